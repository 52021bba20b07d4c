// The serial connection that every page shares: the user picks a port, the page reads text lines
// from it until the user disconnects or the device goes away.
import { LineSplitter } from './counts.js';

export const BAUD_RATES = [9600, 19200, 38400, 57600, 115200];
export const DEFAULT_BAUD_RATE = 115200;

// Why this page cannot reach a serial port, or null when it can. Web Serial exists only in secure
// contexts, so an insecure page is told that first: the missing API would only mislead.
export function serialUnavailableReason(scope = globalThis) {
  if (!scope.isSecureContext) {
    return 'This page is not a secure context, so the browser does not offer Web Serial here. ' +
      'Open it from the launcher at http://127.0.0.1:8012/ (or any https:// address).';
  }
  if (!('serial' in scope.navigator)) {
    return 'This browser has no Web Serial support. ' +
      'Use a desktop Chrome- or Edge-family browser to connect the counter.';
  }
  return null;
}

// Describes the port for the status line: USB ids where the browser tells them.
function describePort(port) {
  const info = port.getInfo?.() ?? {};
  if (info.usbVendorId === undefined) return 'serial port';
  const hex = (id) => id.toString(16).padStart(4, '0');
  return `USB device ${hex(info.usbVendorId)}:${hex(info.usbProductId ?? 0)}`;
}

// Events: "line" (detail: { text, time }) for every received line, and "status"
// (detail: { state, text }) where state is "idle", "connecting", "connected" or "closing".
export class SerialLink extends EventTarget {
  #serial;
  #port = null;
  #reader = null;
  #reading = null;
  #state = 'idle';
  #stopping = false;

  constructor(serial = globalThis.navigator?.serial) {
    super();
    this.#serial = serial;
  }

  get state() {
    return this.#state;
  }

  // Must be called from a user gesture: the browser shows its port chooser.
  async connect(baudRate) {
    if (this.#state !== 'idle') return;
    this.#setState('connecting', 'Choose the counter\'s port…');
    let port;
    try {
      port = await this.#serial.requestPort();
    } catch (error) {
      const cancelled = error?.name === 'NotFoundError';
      this.#setState('idle', cancelled ? 'No port chosen.' : `Could not choose a port: ${error.message}`);
      return;
    }
    try {
      await port.open({ baudRate });
    } catch (error) {
      this.#setState('idle', `Could not open the port (is another page or program using it?): ${error.message}`);
      return;
    }
    this.#port = port;
    this.#stopping = false;
    this.#setState('connected', `Connected to ${describePort(port)} at ${baudRate} baud.`);
    this.#reading = this.#readLoop(port);
  }

  async disconnect() {
    if (this.#state !== 'connected') return;
    this.#stopping = true;
    this.#setState('closing', 'Disconnecting…');
    await this.#reader?.cancel().catch(() => {});
    await this.#reading;
  }

  async #readLoop(port) {
    const splitter = new LineSplitter();
    const decoder = new TextDecoder();
    let ending = null;
    // A framing or parity error ends one reader but leaves the port readable; only a lost device
    // (readable becomes null), the end of the stream or our own cancel ends the loop.
    while (port.readable && !this.#stopping && ending === null) {
      this.#reader = port.readable.getReader();
      try {
        for (;;) {
          const { value, done } = await this.#reader.read();
          if (done) {
            ending = 'The device closed the connection.';
            break;
          }
          this.#emitLines(splitter.push(decoder.decode(value, { stream: true })));
        }
      } catch (error) {
        if (port.readable) this.#emitStatus(`Read error, still listening: ${error.message}`);
        else ending = `Connection lost: ${error.message}`;
      } finally {
        this.#reader.releaseLock();
        this.#reader = null;
      }
    }
    this.#emitLines(splitter.push(decoder.decode()));
    this.#emitLines(splitter.flush());
    await port.close().catch(() => {});
    this.#port = null;
    this.#reading = null;
    this.#setState('idle', this.#stopping ? 'Disconnected.' : ending ?? 'Connection lost.');
  }

  #emitLines(lines) {
    const time = Date.now();
    for (const text of lines) this.dispatchEvent(new CustomEvent('line', { detail: { text, time } }));
  }

  #setState(state, text) {
    this.#state = state;
    this.#emitStatus(text);
  }

  #emitStatus(text) {
    this.dispatchEvent(new CustomEvent('status', { detail: { state: this.#state, text } }));
  }
}
