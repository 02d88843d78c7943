// The page's face of the C++ core: one synchronous WebAssembly module and the
// calls through its seam. A refusal of the core throws an Error that carries
// `code` and `detail` with the same message as the core's, so page code
// catches core errors exactly as it catches its own.

const BV_CORE = createBrelvanoCore();

/** Copies a JS text into core memory as NUL-terminated UTF-8; caller frees. */
function bvCoreText(text) {
  const len = BV_CORE.lengthBytesUTF8(text) + 1;
  const ptr = BV_CORE._malloc(len);
  BV_CORE.stringToUTF8(text, ptr, len);
  return ptr;
}

/** Turns a seam reply into a value, or throws its coded error. */
function bvCoreReply(ptr) {
  const reply = JSON.parse(BV_CORE.UTF8ToString(ptr));
  if (reply.ok) return reply.value;
  const err = new Error(reply.detail ? reply.code + ': ' + reply.detail : reply.code);
  err.code = reply.code;
  err.detail = reply.detail || '';
  throw err;
}

/**
 * Calls a named core operation with a JSON-able argument record.
 * @param {string} name @param {any} args @returns {any}
 */
function bvCore(name, args) {
  const n = bvCoreText(name);
  const a = bvCoreText(JSON.stringify(args === undefined ? null : args));
  try {
    return bvCoreReply(BV_CORE._bv_call(n, a));
  } finally {
    BV_CORE._free(n);
    BV_CORE._free(a);
  }
}

/**
 * Calls a core operation that takes and/or gives bytes. Bytes travel
 * through core memory, never as JSON.
 * @param {string} name @param {any} args @param {Uint8Array} [bytes]
 * @returns {{value:any, bytes:Uint8Array}}
 */
function bvCoreBytes(name, args, bytes) {
  const input = bytes || new Uint8Array(0);
  const n = bvCoreText(name);
  const a = bvCoreText(JSON.stringify(args === undefined ? null : args));
  const p = BV_CORE._malloc(Math.max(1, input.length));
  try {
    BV_CORE.HEAPU8.set(input, p);
    const value = bvCoreReply(BV_CORE._bv_call_bin(n, a, p, input.length));
    const outPtr = BV_CORE._bv_out_ptr();
    const out = BV_CORE.HEAPU8.slice(outPtr, outPtr + BV_CORE._bv_out_len());
    return { value, bytes: out };
  } finally {
    BV_CORE._free(n);
    BV_CORE._free(a);
    BV_CORE._free(p);
  }
}
