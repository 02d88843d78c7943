// The page's face of the C++ core: one synchronous WebAssembly module, made
// on the first call (not at start, so the first screen never waits for it),
// and the calls through its seam. A refusal of the core throws an Error that carries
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

// Two helpers of the documents' pure modules, here because this file loads
// before every one of them.

/**
 * Runs a step generator to its end in one go. Long jobs of the core and the
 * documents are written as steps, so a page can give itself turns between
 * them (bvSlices); every other caller runs them through this.
 * @template T @param {Generator<any, T>} it @returns {T}
 */
function bvRunSteps(it) {
  for (;;) {
    const r = it.next();
    if (r.done) return r.value;
  }
}

// A long list is looked up through an index kept beside it, so a batch of
// many thousand rows does not scan the whole list once per row. The index
// follows items pushed on the list; any other change (the list shorter, its
// last item another) builds it again, and a hit is checked against the
// item itself. The documents' codes, ids and order numbers never change once
// given.
const BV_FIND_INDEXED = 256;
const BV_FIND_INDEX = new WeakMap();

/**
 * The first item of `list` whose `key` is `value`, or null.
 * @param {any[]} list @param {string} key @param {any} value @returns {any}
 */
function bvFindIn(list, key, value) {
  if (!Array.isArray(list)) return null;
  if (list.length >= BV_FIND_INDEXED && value === value) return bvFindIndexed(list, key, value);
  for (const r of list) if (r && r[key] === value) return r;
  return null;
}

function bvFindIndexed(list, key, value) {
  let byKey = BV_FIND_INDEX.get(list);
  if (!byKey) BV_FIND_INDEX.set(list, (byKey = new Map()));
  let ix = byKey.get(key);
  if (!ix || list.length < ix.len || (ix.len > 0 && list[ix.len - 1] !== ix.last)) {
    ix = { at: new Map(), len: 0, last: undefined };
    byKey.set(key, ix);
  }
  for (let i = ix.len; i < list.length; i++) {
    const r = list[i];
    // The first item of a value wins, as in a scan.
    if (r && !ix.at.has(r[key])) ix.at.set(r[key], i);
  }
  ix.len = list.length;
  ix.last = list[list.length - 1];
  const i = ix.at.get(value);
  if (i === undefined) return null;
  const r = list[i];
  if (r && r[key] === value) return r;
  // Changed in place: the scan answers, and the index is built anew next time.
  byKey.delete(key);
  for (const x of list) if (x && x[key] === value) return x;
  return null;
}

/**
 * True once the core can be made: its module is read from a data block that
 * ends the document, so not while the page is still being read.
 * @returns {boolean}
 */
function bvCoreReady() {
  return !!BV_CORE || typeof document === 'undefined' || document.readyState !== 'loading';
}

// The core's module, compiled ahead of its first use (`bvCoreSoon`).
let BV_CORE_MODULE = null;
let BV_CORE_SOON = null;

/**
 * Readies the core's first use once the start is over: the engine unpacks
 * the module's block and compiles it, off the page's thread where it can, so
 * the first run, project or workbook only instantiates it. Never rejects:
 * on a failure the first use unpacks and compiles the module itself and
 * meets the fault there.
 * @returns {Promise<void>}
 */
function bvCoreSoon() {
  if (!BV_CORE_SOON) BV_CORE_SOON = bvCoreCompile().catch(() => {});
  return BV_CORE_SOON;
}

async function bvCoreCompile() {
  const block = typeof document === 'undefined' ? null : document.getElementById('bvCoreWasm');
  if (!block || BV_CORE_MODULE || !bvNativeInflate() || typeof WebAssembly.compile !== 'function') return;
  BV_CORE_MODULE = await WebAssembly.compile(await bvUnpackNative(block));
}

/**
 * What the glue is made with: the module compiled ahead, or in the page the
 * module's bytes from the data block the build packed them in; elsewhere the
 * glue holds its own. `failed` keeps what went wrong in the hook, which the
 * glue would only log.
 * @returns {object}
 */
function bvCoreArgs(failed) {
  const module = BV_CORE_MODULE;
  if (module) {
    return {
      instantiateWasm(imports, receive) {
        try {
          const instance = new WebAssembly.Instance(module, imports);
          receive(instance, module);
          return instance.exports;
        } catch (e) {
          failed.push(e);
          return false;
        }
      },
    };
  }
  const block = typeof document === 'undefined' ? null : document.getElementById('bvCoreWasm');
  return block ? { wasmBinary: bvUnpack(block) } : {};
}

/** The live core, made when there is none. @returns {object} */
function bvCoreNow() {
  if (!BV_CORE) {
    const failed = [];
    const core = createBrelvanoCore(bvCoreArgs(failed));
    if (failed.length) throw failed[0];
    BV_CORE = core;
    BV_CORE_GEN += 1;
  }
  return BV_CORE;
}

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

// Texts are written into core memory as UTF-8 in slices of this many code
// units, straight into the space they go to: a text of megabytes never needs
// a byte array of its own (fresh memory of that size costs more than the
// coding, while core memory is reused from call to call).
const BV_SLICE = 32768;
const BV_UTF8_OUT = new TextEncoder();

/** Space in core memory that grows as bytes and texts are written on. */
function bvCoreSink(core, size) {
  let cap = Math.max(16, size);
  let len = 0;
  let ptr = core._malloc(cap);
  if (!ptr) throw bvCoreErr('E_MEMORY', 'out of memory');
  const grow = (need) => {
    const n = Math.max(cap * 2, need);
    const p = core._malloc(n);
    if (!p) throw bvCoreErr('E_MEMORY', 'out of memory');
    core.HEAPU8.copyWithin(p, ptr, ptr + len);
    core._free(ptr);
    ptr = p;
    cap = n;
  };
  const sink = {
    get ptr() { return ptr; },
    get len() { return len; },
    bytes(u8) {
      if (cap - len < u8.length) grow(len + u8.length);
      core.HEAPU8.set(u8, ptr + len);
      len += u8.length;
    },
    /**
     * As UTF-8, the bytes TextEncoder gives (a lone surrogate becomes
     * U+FFFD), written straight into core memory a slice at a time.
     */
    text(t) {
      const n = t.length;
      for (let i = 0; i < n;) {
        let end = Math.min(n, i + BV_SLICE);
        // A pair is never cut: its first half goes with the next slice.
        if (end < n && (t.charCodeAt(end - 1) & 0xfc00) === 0xd800) end -= 1;
        // Room for the slice at its longest.
        if (cap - len < 3 * (end - i)) grow(len + 3 * (end - i));
        const part = i === 0 && end === n ? t : t.substring(i, end);
        const done = BV_UTF8_OUT.encodeInto(part, core.HEAPU8.subarray(ptr + len, ptr + cap));
        if (done.read !== end - i) throw new Error('text did not fit its room in core memory');
        len += done.written;
        i = end;
      }
    },
    free() { core._free(ptr); },
  };
  return sink;
}

// Bytes a written input of each operation came to last time: a file saved
// again is about as long, and space taken at its size never grows (each
// growth copies all written so far).
const BV_SINK_SEEN = new Map();

/** The space to take first for a call's input. */
function bvSinkSize(name, input) {
  if (typeof input === 'function') return Math.max(1 << 20, Math.ceil((BV_SINK_SEEN.get(name) || 0) * 1.125));
  // A text as UTF-8 needs its length and more; the slices' room at the end.
  if (typeof input === 'string') return input.length + 3 * BV_SLICE;
  return input ? input.length : 0;
}

/**
 * Calls a core operation that takes and/or gives bytes. Bytes travel
 * through core memory, never as JSON. `input` is a byte array, a text
 * (written as UTF-8) or a function given a sink to write texts and bytes
 * into, piece by piece. `take(view, value)`, when given, reads the byte
 * answer where it lies in core memory (the view is good until the next core
 * call) and its result is returned as `bytes`; else `bytes` is a copy.
 * @param {string} name @param {any} args
 * @param {Uint8Array|string|((sink: any) => void)} [input]
 * @param {(view: Uint8Array, value: any) => any} [take]
 * @returns {{value:any, bytes:any}}
 */
function bvCoreBytes(name, args, input, take) {
  // This call's copy of its input is freed when it returns: only an input
  // kept across calls (bvCoreHeldAsync) may be held by the core.
  if (args && args.held) throw bvCoreErr('E_ARGS', 'only an input kept across calls may be held');
  const json = bvCoreJson(args);
  const core = bvCoreNow();
  const sink = bvCoreSink(core, bvSinkSize(name, input));
  try {
    if (typeof input === 'function') {
      input(sink);
      BV_SINK_SEEN.set(name, sink.len);
    } else if (typeof input === 'string') sink.text(input);
    else if (input) sink.bytes(input);
  } catch (e) {
    // The page's own errors (a document JSON cannot write) pass as they are.
    if (e instanceof WebAssembly.RuntimeError) throw bvCoreFault(e);
    sink.free();
    throw e;
  }
  return bvCoreCallSink(name, json, core, sink, take);
}

/**
 * An input of `name` written into core memory by `fill(sink)`, which may
 * await between its pieces; `size` is the space to take first. On a failure
 * the input is freed, unless the core was made anew meanwhile.
 * @returns {Promise<{core:any, sink:any}>}
 */
async function bvCoreFill(name, fill, size) {
  const core = bvCoreNow();
  const sink = bvCoreSink(core, size > 0 ? size : bvSinkSize(name, fill));
  try {
    await fill(sink);
    BV_SINK_SEEN.set(name, sink.len);
  } catch (e) {
    if (e instanceof WebAssembly.RuntimeError) throw bvCoreFault(e);
    if (BV_CORE === core) sink.free();
    throw e;
  }
  return { core, sink };
}

/**
 * An input written into core memory over several turns of the page
 * (bvCoreFill) and kept there for several calls (a file
 * sealed or opened in slices hands the same bytes to every step):
 * `call(name, args, take)` answers as bvCoreBytes does; `free()` lets go
 * of the input. A core made anew meanwhile holds none of it: a call then
 * throws E_CORE_FAULT, and `live` is false. `size`, when the caller knows
 * it, is the space to take first (every growth copies all written so far).
 * @param {string} name @param {(sink: any) => Promise<void>} fill @param {number} [size]
 */
async function bvCoreHeldAsync(name, fill, size) {
  const { core, sink } = await bvCoreFill(name, fill, size);
  let held = true;
  return {
    get live() { return held && BV_CORE === core; },
    call(op, args, take) {
      if (!this.live) throw bvCoreErr('E_CORE_FAULT', 'the core was made anew while the input was held');
      return bvCoreCallSink(op, bvCoreJson(args), core, sink, take, true);
    },
    free() {
      if (this.live) sink.free();
      held = false;
    },
  };
}

/** The call of a byte operation on its written input; the input is freed unless `keep`. */
function bvCoreCallSink(name, json, core, sink, take, keep) {
  let at = 0;
  let size = 0;
  const value = bvCoreRun(json, (c) => {
    const n = bvCoreText(c, name);
    let a = 0;
    try {
      a = bvCoreText(c, json);
      const text = c.UTF8ToString(c._bv_call_bin(n, a, sink.ptr, sink.len));
      at = c._bv_out_ptr();
      size = c._bv_out_len();
      return text;
    } finally {
      c._free(n);
      if (a) c._free(a);
      if (!keep) sink.free();
    }
  });
  // The byte answer stays in core memory until the next call.
  const view = core.HEAPU8.subarray(at, at + size);
  return { value, bytes: take ? take(view, value) : view.slice() };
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
