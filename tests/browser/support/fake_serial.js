// Runs inside the page before its scripts: the port chooser hands out a simulated counter whose
// received bytes the test supplies. Only requestPort is replaced; navigator.serial stays the
// browser's own.
export function installFakeSerial() {
  const encoder = new TextEncoder();
  const state = { baudRates: [], closed: 0, controller: null };
  const port = {
    readable: null,
    async open({ baudRate }) {
      state.baudRates.push(baudRate);
      this.readable = new ReadableStream({ start: (controller) => { state.controller = controller; } });
    },
    async close() {
      this.readable = null;
      state.closed += 1;
    },
    getInfo: () => ({ usbVendorId: 0x1234, usbProductId: 0x5678 }),
  };
  navigator.serial.requestPort = async () => port;
  window.fakeSerial = {
    state,
    send: (text) => state.controller.enqueue(encoder.encode(text)),
  };
}

// Simulates a browser without Web Serial.
export function removeSerial() {
  delete Navigator.prototype.serial;
}

// Simulates a page reached over an insecure address.
export function pretendInsecure() {
  Object.defineProperty(window, 'isSecureContext', { get: () => false });
}
