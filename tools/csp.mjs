// The content policy the desktop host sends with every HTML document, with
// the digests of that document's own inline scripts. WebAssembly needs
// 'wasm-unsafe-eval'; nothing else is added to script-src, and style-src is
// never extended (the page writes style elements and attributes at run time).
export const BRIDGE_ORIGIN = 'http://ipc.localhost';

/** @param {string[]} digests @param {{server?: string}} [opts] */
export function policyFor(digests, opts = {}) {
  const connect = ["'self'", 'ipc:', BRIDGE_ORIGIN];
  if (opts.server) connect.push(new URL(opts.server).origin);
  return [
    "default-src 'self'",
    ["script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'", ...digests].join(' '),
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob:",
    "font-src 'self' data:",
    'connect-src ' + connect.join(' '),
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
}
