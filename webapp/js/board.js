// The board view: the counter drawn as it would look on the bench, its tube flashing once for
// every counted pulse, spread over the interval in which the board counted them.
import { CountSeries, parseCount, pulseOffsets } from './counts.js';
import { mountConnection } from './connection.js';
import { SerialLink } from './serial.js';

const link = new SerialLink();
const series = new CountSeries();
const glow = document.getElementById('tube-glow');
const led = document.getElementById('pulse-led');
const lastCount = document.getElementById('last-count');
const readings = document.getElementById('readings');
const pulses = document.getElementById('pulses');
const lastLine = document.getElementById('last-line');
const sound = document.getElementById('sound');

const calm = matchMedia('(prefers-reduced-motion: reduce)');
let audio = null;
let pulsesShown = 0;

// The browser lets audio start only from a user's action, so the context is made when the box is ticked.
sound.addEventListener('change', () => {
  if (!sound.checked) return;
  audio ??= new AudioContext();
  audio.resume();
});

// A short noise burst, close to the click of a counter's speaker.
function click() {
  const length = Math.floor(audio.sampleRate * 0.004);
  const buffer = audio.createBuffer(1, length, audio.sampleRate);
  const data = buffer.getChannelData(0);
  for (let i = 0; i < length; i += 1) data[i] = (Math.random() * 2 - 1) * (1 - i / length);
  const source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.destination);
  source.start();
}

function flash() {
  pulsesShown += 1;
  pulses.textContent = String(pulsesShown);
  if (!calm.matches) {
    const fade = { duration: 140, easing: 'ease-out' };
    glow.animate([{ opacity: 0.95 }, { opacity: 0 }], fade);
    led.animate([{ opacity: 1 }, { opacity: 0.15 }], fade);
  }
  if (sound.checked && audio) click();
}

link.addEventListener('line', ({ detail }) => {
  lastLine.textContent = detail.text;
  const count = parseCount(detail.text);
  if (count === null) return;
  series.add(count, detail.time);
  lastCount.textContent = String(count);
  readings.textContent = String(series.length);
  for (const offset of pulseOffsets(count, series.interval())) setTimeout(flash, offset);
});

link.addEventListener('status', ({ detail }) => {
  document.getElementById('board').classList.toggle('powered', detail.state === 'connected');
});

mountConnection(link);
