// The sealed three-line file shared by the stock file and the orders file:
// magic, a readable header, and the scrambled document. The core does every
// byte (scrambler, fingerprints, base64, strict UTF-8); this file builds the
// header's values, and parses, migrates and validates the document for its
// file kind. The scrambler keeps prices and customers out of sight of a text
// editor; it obscures, it does not protect.
{
const STK_NS = ((window.Brelvano = window.Brelvano || {}).Stock = window.Brelvano.Stock || {});

const SEAL_STOCK_MAGIC = 'BVSTOCK1';

// Coded error of the stock core: message "CODE" or "CODE: detail".
function sealErr(code, detail) {
  const e = new Error(detail == null || detail === '' ? code : code + ': ' + detail);
  e.code = code;
  e.detail = detail == null ? null : detail;
  return e;
}

// Texts cross into the core as UTF-8 bytes (the seam's sink writes them): a
// lone surrogate becomes U+FFFD, as the seam's JSON writer makes it, and a
// leading U+FEFF is kept as text.
const sealText = new TextDecoder('utf-8', { ignoreBOM: true });

// Pieces of a document's JSON text of about this many bytes: small enough
// that no piece is a large object of its own in the script heap, whose
// fresh memory costs more than the work on it.
const SEAL_PIECE = 32768;

/**
 * Writes JSON.stringify(doc), the very same characters, in pieces: members
 * of the top-level object one by one, and lists there a run of items at a
 * time.
 */
function sealJsonTo(doc, put) {
  bvRunSteps(sealJsonSteps(doc, put));
}

/** sealJsonTo as steps: yields after each run of a list's items. */
function* sealJsonSteps(doc, put) {
  const plain = (v) => v !== null && typeof v === 'object' && typeof v.toJSON !== 'function';
  if (!plain(doc) || Array.isArray(doc)) {
    put(JSON.stringify(doc));
    return;
  }
  let buf = '{';
  const add = (t) => {
    buf += t;
    if (buf.length >= SEAL_PIECE) {
      put(buf);
      buf = '';
    }
  };
  let first = true;
  for (const key of Object.keys(doc)) {
    const v = doc[key];
    if (Array.isArray(v) && plain(v)) {
      add((first ? '' : ',') + JSON.stringify(key) + ':[');
      // A run of items at a time, as long as a piece (judged by the run
      // before): one text each, sent on as it is, never joined to others.
      let run = 16;
      for (let i = 0; i < v.length;) {
        const end = Math.min(v.length, i + run);
        const t = JSON.stringify(v.slice(i, end));
        if (buf) {
          put(buf);
          buf = '';
        }
        if (i) put(',');
        put(t.slice(1, -1));
        run = Math.max(1, Math.min(4096, Math.round(((end - i) * SEAL_PIECE) / Math.max(1, t.length))));
        i = end;
        yield;
      }
      add(']');
      first = false;
      continue;
    }
    const t = JSON.stringify(v);
    if (t === undefined) continue;
    add((first ? '' : ',') + JSON.stringify(key) + ':' + t);
    first = false;
  }
  put(buf + '}');
}

/**
 * The document of its JSON bytes in core memory. Where the core's outline
 * cuts the text, the text around the cut lists and each piece of them are
 * parsed apart and the pieces' items filled into their lists; any doubt and
 * the whole text decides, so the answer is always JSON.parse's.
 */
function sealParse(view, outline) {
  return bvRunSteps(sealParseSteps(view, outline));
}

/** sealParse as steps: yields after each piece. */
function* sealParseSteps(view, outline) {
  if (Array.isArray(outline) && outline.length) {
    try {
      const doc = yield* sealParsePieces(view, outline);
      if (doc) return doc;
    } catch (e) {
      // The whole text below decides.
    }
  }
  return JSON.parse(sealText.decode(view));
}

/**
 * Runs steps with the page's turns between slices: `sl.due()` tells when a
 * slice is used up, `sl.turn()` waits for the page's turn.
 */
async function sealSlices(it, sl) {
  for (;;) {
    const r = it.next();
    if (r.done) return r.value;
    if (sl.due()) await sl.turn();
  }
}

// Code units of the file text written into core memory between two looks at the clock.
const SEAL_TEXT_RUN = 1 << 20;

// A core step of a file sealed or opened in slices aims at this many
// milliseconds, its work sized by the time the last one took: several steps
// fit in one slice, and none holds the page long.
const SEAL_STEP_MS = 8;

// Bytes of an opened document copied out of core memory between two looks at the clock.
const SEAL_READ_RUN = 8 << 20;

/**
 * A sealing or an opening run in core steps on a held input (`begin` names
 * the op that starts it), the page's turns between slices; the answer of
 * sealFinish, its bytes read by `take`, or, without `take`, copied out a
 * run at a time. The core's handle is closed on any way out.
 */
async function sealStepped(held, begin, args, sl, take) {
  const id = held.call(begin, args).value.id;
  let finished = false;
  try {
    let work = 1 << 20;
    for (;;) {
      const t0 = performance.now();
      const st = held.call('sealStep', { id, work }).value;
      if (st.done) break;
      const ms = performance.now() - t0;
      work = Math.max(1 << 14, Math.min(1 << 28, Math.round(work * Math.min(2, SEAL_STEP_MS / Math.max(ms, 0.25)))));
      if (sl.due()) await sl.turn();
    }
    if (take) {
      // The file of a long document is tens of megabytes: what `take` makes of
      // it (one text) is a task of its own, with the page's turns around it.
      await sl.turn();
      const got = held.call('sealFinish', { id }, take);
      finished = true;
      await sl.turn();
      return got;
    }
    const value = held.call('sealFinish', { id, keep: true }).value;
    if (!value.ok) return { value, bytes: null };
    const bytes = new Uint8Array(value.size);
    delete value.size;
    for (let from = 0; from < bytes.length; from += SEAL_READ_RUN) {
      if (sl.due()) await sl.turn();
      held.call('sealRead', { id, from, to: from + SEAL_READ_RUN }, (view) => bytes.set(view, from));
    }
    return { value, bytes };
  } finally {
    if (!finished && held.live) held.call('sealClose', { id });
  }
}

// The items between byte offsets from and to, parsed as one list. The bytes
// just outside them (a bracket or a comma) become brackets for the decode and
// are put back at once, so no piece is copied again to be wrapped.
function sealItems(view, from, to) {
  const before = view[from - 1];
  const after = view[to];
  let t;
  view[from - 1] = 0x5b;
  view[to] = 0x5d;
  try {
    t = sealText.decode(view.subarray(from - 1, to + 1));
  } finally {
    view[from - 1] = before;
    view[to] = after;
  }
  return JSON.parse(t);
}

function* sealParsePieces(view, ol) {
  const text = (from, to) => sealText.decode(view.subarray(from, to));
  const lists = [];
  const around = [];
  let at = 0;
  for (let i = 0; i < ol.length;) {
    const count = ol[i + 4];
    lists.push({ key: JSON.parse(text(ol[i], ol[i + 1])), from: ol[i + 2], to: ol[i + 3], cuts: ol.slice(i + 5, i + 5 + count) });
    around.push(text(at, ol[i + 2]));
    at = ol[i + 3];
    i += 5 + count;
  }
  around.push(text(at, view.length));
  const doc = JSON.parse(around.join(''));
  for (const list of lists) {
    const into = doc[list.key];
    if (!Array.isArray(into) || into.length) return null;
    let from = list.from;
    for (let k = 0; k <= list.cuts.length; k++) {
      const to = k < list.cuts.length ? list.cuts[k] : list.to;
      const items = sealItems(view, from, to);
      // A piece without an item stands for a stray comma.
      if (list.cuts.length && !items.length) return null;
      for (const it of items) into.push(it);
      from = to + 1;
      yield;
    }
  }
  return doc;
}

// A new salt for every file, so two files of one document differ on line 3.
function sealSalt() {
  const a = new Uint32Array(1);
  crypto.getRandomValues(a);
  return a[0];
}

/**
 * The encoder and decoder of one file kind.
 * spec: {field ("doc" when absent), validate(doc) -> {ok, errors},
 * migrate(doc) -> change tags, counts(doc) -> the header's counts}.
 * @param {string} magic @param {any} spec
 * @returns {{encode: (doc: any) => string, decode: (text: any) => any}}
 */
function envelope(magic, spec) {
  const field = spec.field || 'doc';

  const refused = (v) => sealErr('E_ENCODE_INVALID', JSON.stringify(((v && v.errors) || []).slice(0, 3)));

  // The header's values: a new salt and the time of this encoding.
  function packArgs(doc) {
    const meta = doc.meta && typeof doc.meta === 'object' ? doc.meta : {};
    return {
      magic,
      salt: sealSalt(),
      schema: doc.schema,
      written_at: new Date().toISOString(),
      app_version: typeof meta.app_version === 'string' && meta.app_version ? meta.app_version : 'unknown',
      counts: spec.counts(doc),
    };
  }

  function encode(doc) {
    const v = spec.validate(doc);
    if (!v || !v.ok) throw refused(v);
    const args = packArgs(doc);
    // The document's JSON text travels as bytes, never wrapped in the
    // arguments' JSON: a busy year's orders file is megabytes, written into
    // core memory piece by piece and read back from there.
    const put = (sink) => sealJsonTo(doc, (t) => sink.text(t));
    return bvCoreBytes('sealPackBytes', args, put, (view) => sealText.decode(view)).bytes;
  }

  /**
   * encode with the page's turns between slices (`sl`: {due, turn}): the
   * checks, the JSON text and the core's sealing of its bytes go a slice at
   * a time; the file is the one encode writes.
   */
  async function encodeAsync(doc, sl) {
    const v = spec.validateSteps ? await sealSlices(spec.validateSteps(doc), sl) : spec.validate(doc);
    if (!v || !v.ok) throw refused(v);
    const args = packArgs(doc);
    const held = await bvCoreHeldAsync('sealPackBytes', (sink) => sealSlices(sealJsonSteps(doc, (t) => sink.text(t)), sl));
    try {
      return (await sealStepped(held, 'sealPackBegin', args, sl, (view) => sealText.decode(view))).bytes;
    } finally {
      held.free();
    }
  }

  // After the bytes opened: migrated, checked, the result filled in.
  function* afterOpen(res, doc) {
    if (doc === undefined) return Object.assign(res, { error: 'E_JSON', stage: 'json' });
    res.migrated = spec.migrate(doc) || [];
    const v = spec.validateSteps ? yield* spec.validateSteps(doc) : spec.validate(doc);
    if (!v || !v.ok) {
      res.errors = (v && v.errors) || [];
      return Object.assign(res, { error: 'E_INVALID', stage: 'validate' });
    }
    // The counts ride outside the fingerprints, so a changed count still
    // opens: the result carries the document's own, never the line's.
    res.header = Object.assign({}, res.header, { counts: spec.counts(doc) });
    res.ok = true;
    res[field] = doc;
    return res;
  }

  const unexpected = (res, e) => {
    Object.assign(res, { ok: false, [field]: null, error: 'E_UNEXPECTED', stage: 'unknown' });
    res.detail = String((e && e.message) || e);
    return res;
  };

  // The core's answer when the bytes did not open.
  function notOpened(res, got) {
    res.header = got.header;
    Object.assign(res, { error: got.code, stage: got.stage });
    if (got.code === 'E_UNEXPECTED') res.detail = got.detail;
    return res;
  }

  // Stage by stage; the first failure ends it. Never throws.
  function decode(text) {
    const res = { ok: false, [field]: null, header: null, error: null, stage: null };
    const fail = (error, stage) => Object.assign(res, { error, stage });
    try {
      if (typeof text !== 'string' || text.length === 0) return fail('E_EMPTY', 'read');
      const got = bvCoreBytes('sealOpenBytes', { magic, outline: SEAL_PIECE }, text, (view, opened) => {
        if (!opened.ok) return null;
        try {
          return { doc: sealParse(view, opened.outline) };
        } catch (e) {
          return { doc: undefined };
        }
      });
      if (!got.value.ok) return notOpened(res, got.value);
      res.header = got.value.header;
      return bvRunSteps(afterOpen(res, got.bytes.doc));
    } catch (e) {
      return unexpected(res, e);
    }
  }

  /**
   * decode with the page's turns between slices (`sl`: {due, turn}): the
   * text goes into core memory, the core opens its bytes, and the document
   * is parsed and checked, a slice at a time; the result is decode's. Never
   * rejects.
   */
  async function decodeAsync(text, sl) {
    const res = { ok: false, [field]: null, header: null, error: null, stage: null };
    try {
      if (typeof text !== 'string' || text.length === 0) return Object.assign(res, { error: 'E_EMPTY', stage: 'read' });
      const held = await bvCoreHeldAsync('sealOpenBytes', async (sink) => {
        for (let i = 0; i < text.length;) {
          let end = Math.min(text.length, i + SEAL_TEXT_RUN);
          // A pair is never cut: its first half goes with the next run.
          if (end < text.length && (text.charCodeAt(end - 1) & 0xfc00) === 0xd800) end -= 1;
          sink.text(i === 0 && end === text.length ? text : text.substring(i, end));
          i = end;
          if (sl.due()) await sl.turn();
        }
      }, bvSinkSize('sealOpenBytes', text));
      let got;
      try {
        got = await sealStepped(held, 'sealOpenBegin', { magic, outline: SEAL_PIECE }, sl);
      } finally {
        held.free();
      }
      if (!got.value.ok) return notOpened(res, got.value);
      res.header = got.value.header;
      let doc;
      try {
        doc = await sealSlices(sealParseSteps(got.bytes, got.value.outline), sl);
      } catch (e) {
        doc = undefined;
      }
      return await sealSlices(afterOpen(res, doc), sl);
    } catch (e) {
      return unexpected(res, e);
    }
  }

  return { encode, decode, encodeAsync, decodeAsync };
}

const sealListLength = (v) => (Array.isArray(v) ? v.length : 0);

// The stock file's pair. The document rules are looked up when a file is
// written or read, so this file may load before or after them.
const stockEnvelope = envelope(SEAL_STOCK_MAGIC, {
  field: 'stock',
  validate: (doc) => STK_NS.validate(doc),
  validateSteps: (doc) => STK_NS.validateSteps(doc),
  migrate: (doc) => STK_NS.migrate(doc),
  counts: (doc) => ({
    materials: sealListLength(doc.materials),
    lots: sealListLength(doc.lots),
    offcuts: sealListLength(doc.offcuts),
    movements: sealListLength(doc.movements),
  }),
});

STK_NS.envelope = envelope;
/** @param {any} doc @returns {string} the stock file text; throws E_ENCODE_INVALID */
STK_NS.encode = stockEnvelope.encode;
/** @param {any} text @returns {any} DecodeResult with the document in `stock` */
STK_NS.decode = stockEnvelope.decode;
/** encode with the page's turns between slices; the same file. @returns {Promise<string>} */
STK_NS.encodeAsync = stockEnvelope.encodeAsync;
/** decode with the page's turns between slices; the same result, never rejects. */
STK_NS.decodeAsync = stockEnvelope.decodeAsync;
}
