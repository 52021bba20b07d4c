// Watches one page: the answers it got, how Chromium's network layer came by each (network, disk
// cache, service worker) and every error the page reported.
export class PageRecorder {
  #network = new Map();
  #fromCache = new Set();

  static async attach(page) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Network.enable');
    return new PageRecorder(page, cdp);
  }

  constructor(page, cdp) {
    this.responses = [];
    this.errors = [];
    page.on('response', (response) => this.responses.push(response));
    page.on('console', (message) => {
      if (message.type() === 'error') this.errors.push(`console: ${message.text()} at ${message.location().url}`);
    });
    page.on('pageerror', (error) => this.errors.push(`uncaught: ${error.message}`));
    page.on('requestfailed', (request) => this.errors.push(`failed: ${request.url()} ${request.failure()?.errorText}`));
    cdp.on('Network.responseReceived', ({ requestId, response }) => {
      this.#network.set(requestId, {
        url: response.url,
        status: response.status,
        cached: Boolean(response.fromDiskCache || response.fromPrefetchCache || response.fromServiceWorker),
        bytes: null,
      });
    });
    cdp.on('Network.requestServedFromCache', ({ requestId }) => this.#fromCache.add(requestId));
    cdp.on('Network.loadingFinished', ({ requestId, encodedDataLength }) => {
      const entry = this.#network.get(requestId);
      if (entry) entry.bytes = encodedDataLength;
    });
  }

  reset() {
    this.responses = [];
    this.errors = [];
    this.#network.clear();
    this.#fromCache.clear();
  }

  // One entry per response that reached the page, as the network layer saw it.
  networkEntries() {
    return [...this.#network.entries()].map(([id, entry]) => ({ ...entry, cached: entry.cached || this.#fromCache.has(id) }));
  }
}
