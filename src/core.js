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

/**
 * FNV-1a 32 and CRC-32 of each piece of a byte run, in one core call, so a
 * whole ledger is checked with one crossing. `lengths[i]` is the byte count
 * of piece i; the pieces lie end to end in `bytes`.
 * @param {Uint8Array} bytes @param {ArrayLike<number>} lengths
 * @returns {Uint32Array} fnv and crc of piece 0, then of piece 1, …
 */
function bvChecksums(bytes, lengths) {
  const count = lengths.length;
  const n = bvCoreText('checksums');
  const a = bvCoreText(JSON.stringify({ count }));
  const size = 4 * count + bytes.length;
  const p = BV_CORE._malloc(Math.max(1, size));
  try {
    // Core memory may grow during a call; take the view after malloc.
    const heap = new DataView(BV_CORE.HEAPU8.buffer, p, size);
    for (let i = 0; i < count; i++) heap.setUint32(4 * i, lengths[i], true);
    BV_CORE.HEAPU8.set(bytes, p + 4 * count);
    bvCoreReply(BV_CORE._bv_call_bin(n, a, p, size));
    const out = new DataView(BV_CORE.HEAPU8.buffer, BV_CORE._bv_out_ptr(), BV_CORE._bv_out_len());
    const sums = new Uint32Array(2 * count);
    for (let i = 0; i < sums.length; i++) sums[i] = out.getUint32(4 * i, true);
    return sums;
  } finally {
    BV_CORE._free(n);
    BV_CORE._free(a);
    BV_CORE._free(p);
  }
}
