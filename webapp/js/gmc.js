// The main page: every received line in the log, every count in the plot.
import { CountSeries, parseCount } from './counts.js';
import { mountConnection } from './connection.js';
import { drawCountPlot } from './plot.js';
import { SerialLink } from './serial.js';

const MAX_LOG_LINES = 1000;

const link = new SerialLink();
const series = new CountSeries();
const log = document.getElementById('log');
const canvas = document.getElementById('plot');
const stats = {
  last: document.getElementById('stat-last'),
  min: document.getElementById('stat-min'),
  max: document.getElementById('stat-max'),
  mean: document.getElementById('stat-mean'),
  count: document.getElementById('stat-count'),
};

const clock = new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit', second: '2-digit' });

function appendLog(text, time, count) {
  // Follow the newest line only while the reader has not scrolled back.
  const following = log.scrollHeight - log.scrollTop - log.clientHeight < 24;
  const entry = document.createElement('li');
  const stamp = document.createElement('time');
  stamp.dateTime = new Date(time).toISOString();
  stamp.textContent = clock.format(time);
  const body = document.createElement('span');
  body.textContent = text;
  entry.append(stamp, body);
  if (count !== null) entry.classList.add('has-count');
  log.append(entry);
  while (log.childElementCount > MAX_LOG_LINES) log.firstElementChild.remove();
  if (following) log.scrollTop = log.scrollHeight;
}

function showStats() {
  const summary = series.stats();
  const format = (value) => (summary ? String(Number(value.toFixed(2))) : '–');
  stats.last.textContent = summary ? String(series.last.value) : '–';
  stats.min.textContent = format(summary?.min);
  stats.max.textContent = format(summary?.max);
  stats.mean.textContent = format(summary?.mean);
  stats.count.textContent = String(series.length);
}

let drawPending = false;
function redraw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => {
    drawPending = false;
    drawCountPlot(canvas, series.samples);
  });
}

link.addEventListener('line', ({ detail }) => {
  const count = parseCount(detail.text);
  appendLog(detail.text, detail.time, count);
  if (count === null) return;
  series.add(count, detail.time);
  showStats();
  redraw();
});

document.getElementById('clear').addEventListener('click', () => {
  log.replaceChildren();
  series.clear();
  showStats();
  redraw();
});

new ResizeObserver(redraw).observe(canvas);
mountConnection(link);
showStats();
redraw();
