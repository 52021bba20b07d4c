// Loads the web app's scripts as the browser does. As ES modules, whatever Node.js would take them
// for: webapp/ has no package.json to say so (it is served as it is), and Node.js 18 reads a .js
// file outside a "module" package scope as CommonJS. With CustomEvent, which Node.js 18 lacks
// (its Event and EventTarget are there). Preloaded with `node --import`.
import { register } from 'node:module';

register('./web_modules_hooks.js', import.meta.url);

globalThis.CustomEvent ??= class CustomEvent extends Event {
  constructor(type, options = {}) {
    super(type, options);
    this.detail = options.detail ?? null;
  }
};
