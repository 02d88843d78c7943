// The page's face of the C++ core: one synchronous WebAssembly module and the
// calls through its seam. A refusal of the core throws an Error that carries
// `code` and `detail` with the same message as the core's, so page code
// catches core errors exactly as it catches its own.
//
// A call that fails inside the module itself (its stack exhausted, memory
// that cannot grow, an abort) may leave the module's own stack and heap
// half-changed, and every later call would fail too. Such a call throws
// E_CORE_FAULT and the module is dropped with all it held; the next call gets
// a fresh one. Objects behind handles (an optimizer) die with it: each
// instance has its own generation, and a handle of an older one is void.

let BV_CORE = null;
let BV_CORE_GEN = 0;

/** The live core, made when there is none. @returns {object} */
function bvCoreNow() {
  if (!BV_CORE) {
    BV_CORE = createBrelvanoCore();
    BV_CORE_GEN += 1;
  }
  return BV_CORE;
}
bvCoreNow();

/** The generation of the live core: handles are valid only within one. @returns {number} */
function bvCoreGen() {
  bvCoreNow();
  return BV_CORE_GEN;
}

/** A coded core error, as the seam's own refusals are. */
function bvCoreErr(code, detail) {
  const err = new Error(detail ? code + ': ' + detail : code);
  err.code = code;
  err.detail = detail || '';
  return err;
}

/** Drops the broken core; the next call makes a new one. */
function bvCoreFault(e) {
  BV_CORE = null;
  return bvCoreErr('E_CORE_FAULT', e && e.message !== undefined ? String(e.message) : String(e));
}

// A lone surrogate (possible in old saved text) is no UTF-8: JSON.stringify
// writes it as a \ud800-style escape, which the core's parser refuses. Each
// such escape becomes U+FFFD, as the project-file codec does, so strings
// reach the core well formed. (Pairs are written as they are, and \\ is
// matched whole, so an escaped backslash before "ud800" is left alone.)
const BV_LONE_ESC = /\\(u[dD][89a-fA-F][0-9a-fA-F]{2}|.)/g;

/** The JSON text of a call's arguments, strings well formed. @param {any} args @returns {string} */
function bvCoreJson(args) {
  let text;
  try {
    text = JSON.stringify(args === undefined ? null : args);
  } catch (e) {
    // Too deep or circular for the page's own writer: the core never sees it.
    throw bvCoreErr('E_ARGS', 'arguments cannot be written as JSON');
  }
  if (text === undefined) return 'null';
  return /\\u[dD][89a-fA-F]/.test(text) ? text.replace(BV_LONE_ESC, (m, g) => (g.length === 5 ? '\\ufffd' : m)) : text;
}

/** Copies a JS text into core memory as NUL-terminated UTF-8; caller frees. */
function bvCoreText(core, text) {
  const len = core.lengthBytesUTF8(text) + 1;
  const ptr = core._malloc(len);
  if (!ptr) throw bvCoreErr('E_MEMORY', 'out of memory');
  core.stringToUTF8(text, ptr, len);
  return ptr;
}

/** Turns a seam reply into a value, or throws its coded error. */
function bvCoreReply(text) {
  const reply = JSON.parse(text);
  if (reply.ok) return reply.value;
  // Memory the module grew for a failed call stays until the module goes.
  if (reply.code === 'E_MEMORY') BV_CORE = null;
  throw bvCoreErr(reply.code, reply.detail);
}

/**
 * One call into the core: `run(core)` gives the reply text. Core memory it
 * took is freed after a sound call; after a fault the module goes whole.
 */
function bvCoreRun(json, run) {
  const core = bvCoreNow();
  let text;
  try {
    text = run(core);
  } catch (e) {
    if (e && e.code === 'E_MEMORY') throw e;
    throw bvCoreFault(e);
  }
  return bvCoreReply(text);
}

/**
 * Calls a named core operation with a JSON-able argument record.
 * @param {string} name @param {any} args @returns {any}
 */
function bvCore(name, args) {
  const json = bvCoreJson(args);
  return bvCoreRun(json, (core) => {
    const n = bvCoreText(core, name);
    let a = 0;
    try {
      a = bvCoreText(core, json);
      return core.UTF8ToString(core._bv_call(n, a));
    } finally {
      core._free(n);
      if (a) core._free(a);
    }
  });
}

/**
 * Calls a core operation that takes and/or gives bytes. Bytes travel
 * through core memory, never as JSON.
 * @param {string} name @param {any} args @param {Uint8Array} [bytes]
 * @returns {{value:any, bytes:Uint8Array}}
 */
function bvCoreBytes(name, args, bytes) {
  const input = bytes || new Uint8Array(0);
  const json = bvCoreJson(args);
  let out = null;
  const value = bvCoreRun(json, (core) => {
    const n = bvCoreText(core, name);
    let a = 0;
    let p = 0;
    try {
      a = bvCoreText(core, json);
      p = core._malloc(Math.max(1, input.length));
      if (!p) throw bvCoreErr('E_MEMORY', 'out of memory');
      core.HEAPU8.set(input, p);
      const text = core.UTF8ToString(core._bv_call_bin(n, a, p, input.length));
      const outPtr = core._bv_out_ptr();
      out = core.HEAPU8.slice(outPtr, outPtr + core._bv_out_len());
      return text;
    } finally {
      core._free(n);
      if (a) core._free(a);
      if (p) core._free(p);
    }
  });
  return { value, bytes: out };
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
  // Piece lengths first (little-endian 32-bit each), then the pieces.
  const input = new Uint8Array(4 * count + bytes.length);
  const head = new DataView(input.buffer);
  for (let i = 0; i < count; i++) head.setUint32(4 * i, lengths[i], true);
  input.set(bytes, 4 * count);
  const out = bvCoreBytes('checksums', { count }, input).bytes;
  const view = new DataView(out.buffer, out.byteOffset, out.byteLength);
  const sums = new Uint32Array(2 * count);
  for (let i = 0; i < sums.length; i++) sums[i] = view.getUint32(4 * i, true);
  return sums;
}
