// The connection panel that both instrument pages show: baud rate, Connect, Disconnect, status.
import { BAUD_RATES, DEFAULT_BAUD_RATE, serialUnavailableReason } from './serial.js';

const BAUD_KEY = 'ostrel-gmc.baud-rate';

function savedBaudRate() {
  try {
    const saved = Number(localStorage.getItem(BAUD_KEY));
    return BAUD_RATES.includes(saved) ? saved : DEFAULT_BAUD_RATE;
  } catch {
    return DEFAULT_BAUD_RATE; // storage may be switched off; the default serves
  }
}

function rememberBaudRate(rate) {
  try {
    localStorage.setItem(BAUD_KEY, String(rate));
  } catch {
    // not remembering is harmless
  }
}

export function mountConnection(link, root = document) {
  const notice = root.getElementById('support-notice');
  const baud = root.getElementById('baud-rate');
  const connect = root.getElementById('connect');
  const disconnect = root.getElementById('disconnect');
  const status = root.getElementById('status');

  const chosen = savedBaudRate();
  for (const rate of BAUD_RATES) {
    baud.add(new Option(`${rate} baud`, String(rate), false, rate === chosen));
  }

  const reason = serialUnavailableReason();
  if (reason !== null) {
    notice.textContent = reason;
    notice.hidden = false;
    connect.disabled = true;
    baud.disabled = true;
    status.textContent = 'Web Serial is not available in this browser window.';
    document.body.dataset.connection = 'unavailable';
    return;
  }

  baud.addEventListener('change', () => rememberBaudRate(Number(baud.value)));
  connect.addEventListener('click', () => link.connect(Number(baud.value)));
  disconnect.addEventListener('click', () => link.disconnect());
  link.addEventListener('status', ({ detail }) => {
    status.textContent = detail.text;
    connect.disabled = detail.state !== 'idle';
    baud.disabled = detail.state !== 'idle';
    disconnect.disabled = detail.state !== 'connected';
    document.body.dataset.connection = detail.state;
  });
  document.body.dataset.connection = link.state;
}
