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

// Texts cross into the core as UTF-8 bytes: a lone surrogate becomes U+FFFD,
// as the seam's JSON writer makes it, and a leading U+FEFF is kept as text.
const sealUtf8 = new TextEncoder();
const sealText = new TextDecoder('utf-8', { ignoreBOM: true });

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

  function encode(doc) {
    const v = spec.validate(doc);
    if (!v || !v.ok) throw sealErr('E_ENCODE_INVALID', JSON.stringify(((v && v.errors) || []).slice(0, 3)));
    const meta = doc.meta && typeof doc.meta === 'object' ? doc.meta : {};
    // The document's JSON text travels as bytes, never wrapped in the
    // arguments' JSON: a busy year's orders file is megabytes.
    const text = sealUtf8.encode(JSON.stringify(doc));
    const args = {
      magic,
      salt: sealSalt(),
      schema: doc.schema,
      written_at: new Date().toISOString(),
      app_version: typeof meta.app_version === 'string' && meta.app_version ? meta.app_version : 'unknown',
      counts: spec.counts(doc),
    };
    return sealText.decode(bvCoreBytes('sealPackBytes', args, text).bytes);
  }

  // Stage by stage; the first failure ends it. Never throws.
  function decode(text) {
    const res = { ok: false, [field]: null, header: null, error: null, stage: null };
    const fail = (error, stage) => Object.assign(res, { error, stage });
    try {
      if (typeof text !== 'string' || text.length === 0) return fail('E_EMPTY', 'read');
      const got = bvCoreBytes('sealOpenBytes', { magic }, sealUtf8.encode(text));
      const opened = got.value;
      res.header = opened.header;
      if (!opened.ok) {
        fail(opened.code, opened.stage);
        if (opened.code === 'E_UNEXPECTED') res.detail = opened.detail;
        return res;
      }
      let doc;
      try {
        doc = JSON.parse(sealText.decode(got.bytes));
      } catch (e) {
        return fail('E_JSON', 'json');
      }
      res.migrated = spec.migrate(doc) || [];
      const v = spec.validate(doc);
      if (!v || !v.ok) {
        res.errors = (v && v.errors) || [];
        return fail('E_INVALID', 'validate');
      }
      res.ok = true;
      res[field] = doc;
      return res;
    } catch (e) {
      res.ok = false;
      res[field] = null;
      fail('E_UNEXPECTED', 'unknown');
      res.detail = String((e && e.message) || e);
      return res;
    }
  }

  return { encode, decode };
}

const sealListLength = (v) => (Array.isArray(v) ? v.length : 0);

// The stock file's pair. The document rules are looked up when a file is
// written or read, so this file may load before or after them.
const stockEnvelope = envelope(SEAL_STOCK_MAGIC, {
  field: 'stock',
  validate: (doc) => STK_NS.validate(doc),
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
}
