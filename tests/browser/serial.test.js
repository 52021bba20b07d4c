// The shared serial connection against simulated ports: what the pages see of a counter that
// talks, fails to open, stumbles or is unplugged.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { SerialLink, serialUnavailableReason } from '../../webapp/js/serial.js';

const encoder = new TextEncoder();

function fakePort({ openError = null } = {}) {
  let controller = null;
  const stream = () => new ReadableStream({ start: (c) => { controller = c; } });
  return {
    readable: null,
    opened: [],
    closed: 0,
    async open(options) {
      if (openError) throw openError;
      this.opened.push(options);
      this.readable = stream();
    },
    async close() {
      this.closed += 1;
      this.readable = null;
    },
    getInfo: () => ({ usbVendorId: 0x2341, usbProductId: 0x43 }),
    send(text) {
      controller.enqueue(encoder.encode(text));
    },
    // A framing error: the current stream fails, the port offers a fresh one.
    stumble() {
      const failing = controller;
      this.readable = stream();
      failing.error(new DOMException('Framing error', 'FramingError'));
    },
    unplug() {
      this.readable = null;
      controller.error(new DOMException('The device has been lost.', 'NetworkError'));
    },
  };
}

function fakeSerial(...choices) {
  const serial = { asked: 0 };
  serial.requestPort = async () => {
    serial.asked += 1;
    const choice = choices.shift();
    if (choice instanceof Error) throw choice;
    return choice;
  };
  return serial;
}

function watch(link) {
  const seen = { lines: [], statuses: [] };
  link.addEventListener('line', ({ detail }) => seen.lines.push(detail.text));
  link.addEventListener('status', ({ detail }) => seen.statuses.push(detail));
  return seen;
}

// Lets the stream's promise chain run; bounded by turns of the event loop, not by time.
async function until(condition) {
  for (let turn = 0; turn < 200 && !condition(); turn += 1) await new Promise(setImmediate);
  assert.ok(condition(), 'condition not reached');
}

describe('SerialLink', () => {
  it('opens the chosen port at the baud rate and reports its lines', async () => {
    const port = fakePort();
    const link = new SerialLink(fakeSerial(port));
    const seen = watch(link);
    await link.connect(57600);
    assert.deepEqual(port.opened, [{ baudRate: 57600 }]);
    assert.equal(link.state, 'connected');
    assert.equal(seen.statuses.at(-1).text, 'Connected to USB device 2341:0043 at 57600 baud.');
    port.send('CPM: 1');
    port.send('7\r\nok\n');
    await until(() => seen.lines.length === 2);
    assert.deepEqual(seen.lines, ['CPM: 17', 'ok']);

    await link.disconnect();
    assert.equal(link.state, 'idle');
    assert.equal(port.closed, 1);
    assert.deepEqual(seen.statuses.map((s) => s.state), ['connecting', 'connected', 'closing', 'idle']);
    assert.equal(seen.statuses.at(-1).text, 'Disconnected.');
  });

  it('ignores Connect while connected', async () => {
    const serial = fakeSerial(fakePort(), fakePort());
    const link = new SerialLink(serial);
    await link.connect(9600);
    await link.connect(9600);
    assert.equal(serial.asked, 1);
    await link.disconnect();
  });

  it('stays idle when no port is chosen, and can connect afterwards', async () => {
    const port = fakePort();
    const link = new SerialLink(fakeSerial(new DOMException('No port selected by the user.', 'NotFoundError'), port));
    const seen = watch(link);
    await link.connect(9600);
    assert.equal(link.state, 'idle');
    assert.equal(seen.statuses.at(-1).text, 'No port chosen.');
    await link.connect(9600);
    assert.equal(link.state, 'connected');
    await link.disconnect();
  });

  it('says why a port could not be opened', async () => {
    const port = fakePort({ openError: new DOMException('Failed to open serial port.', 'NetworkError') });
    const link = new SerialLink(fakeSerial(port));
    const seen = watch(link);
    await link.connect(115200);
    assert.equal(link.state, 'idle');
    assert.match(seen.statuses.at(-1).text, /^Could not open the port .*Failed to open serial port\.$/);
    assert.equal(port.closed, 0);
  });

  it('keeps listening after a read error that leaves the port readable', async () => {
    const port = fakePort();
    const link = new SerialLink(fakeSerial(port));
    const seen = watch(link);
    await link.connect(9600);
    port.send('1\n');
    await until(() => seen.lines.length === 1);
    port.stumble();
    await until(() => seen.statuses.some((s) => s.text.startsWith('Read error')));
    port.send('2\n');
    await until(() => seen.lines.length === 2);
    assert.deepEqual(seen.lines, ['1', '2']);
    assert.equal(link.state, 'connected');
    await link.disconnect();
  });

  it('ends the connection when the device is unplugged, keeping its last words', async () => {
    const port = fakePort();
    const link = new SerialLink(fakeSerial(port));
    const seen = watch(link);
    await link.connect(9600);
    port.send('CPM: 5');
    port.unplug();
    await until(() => link.state === 'idle');
    assert.deepEqual(seen.lines, ['CPM: 5']);
    assert.equal(seen.statuses.at(-1).text, 'Connection lost: The device has been lost.');
    assert.equal(port.closed, 1);
  });
});

describe('serialUnavailableReason', () => {
  it('puts an insecure context first, since it hides Web Serial', () => {
    const reason = serialUnavailableReason({ isSecureContext: false, navigator: { serial: {} } });
    assert.match(reason, /not a secure context/);
  });

  it('names a browser without Web Serial', () => {
    assert.match(serialUnavailableReason({ isSecureContext: true, navigator: {} }), /no Web Serial support/);
  });

  it('has nothing to say when Web Serial is there', () => {
    assert.equal(serialUnavailableReason({ isSecureContext: true, navigator: { serial: {} } }), null);
  });
});
