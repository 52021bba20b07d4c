// The module loader hooks that support/web_modules.js registers: a .js file under webapp/ is a module.
const WEB_APP = new URL('../../../webapp/', import.meta.url).href;

export async function load(url, context, nextLoad) {
  if (url.startsWith(WEB_APP) && url.endsWith('.js')) return nextLoad(url, { ...context, format: 'module' });
  return nextLoad(url, context);
}
