// Data blocks the page build puts beside the main script. The dictionary's
// English table is JSON, read as the page starts; its Arabic table is
// packed like the core's module and read the first time Arabic is asked
// for (src/app/lang.js). The core's module is base64 of raw DEFLATE bytes:
// packed, it makes the document a quarter smaller, and the browser reads
// and decodes every byte of the document before the first screen.
//
// A packed block is unpacked by the engine's own DEFLATE where it can wait
// for it: natively, several times faster than in script, with no inflater to
// make first. A read that cannot wait takes the build's inflater
// (`bvFflate()`), made on its first use.

/**
 * The bytes of a data block's base64 text.
 * @param {Element} block @returns {Uint8Array}
 */
function bvBlockBytes(block) {
  const text = block.textContent;
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  const bin = atob(text);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

/**
 * The bytes packed in a data block element, at once.
 * @param {Element} block @returns {Uint8Array}
 */
function bvUnpack(block) {
  return bvFflate().inflateSync(bvBlockBytes(block));
}

/** The engine unpacks DEFLATE itself. @returns {boolean} */
function bvNativeInflate() {
  return typeof DecompressionStream === 'function';
}

/**
 * The same bytes, unpacked by the engine. Only promises drive the stream,
 * so it is done before the next task runs: a Blob's or a Response's body is
 * read in tasks, and the parser, the load event and the stock and orders
 * files opened then would all come before a start in Arabic is drawn.
 * @param {Element} block @returns {Promise<Uint8Array>}
 */
async function bvUnpackNative(block) {
  const inflate = new DecompressionStream('deflate-raw');
  const writer = inflate.writable.getWriter();
  writer.write(bvBlockBytes(block)).catch(() => {});
  writer.close().catch(() => {});
  const reader = inflate.readable.getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(value);
    size += value.length;
  }
  if (parts.length === 1) return parts[0];
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/**
 * The dictionary's English table (src/app/lang.js).
 * @returns {Object<string,string>}
 */
function bvDictEnglish() {
  const block = document.getElementById('bvDict');
  if (!block) throw new Error('bvDict: the page has no dictionary block');
  return JSON.parse(block.textContent);
}

/** The Arabic table's block. @returns {Element} */
function bvDictArBlock() {
  const block = document.getElementById('bvDictAr');
  if (!block) throw new Error('bvDictArabic: the page has no Arabic block');
  return block;
}

/** @param {Uint8Array} bytes @returns {Object<string,string>} */
function bvDictArOf(bytes) {
  return JSON.parse(new TextDecoder().decode(bytes));
}

/** The dictionary's Arabic table, unpacked now. @returns {Object<string,string>} */
function bvDictArabic() {
  return bvDictArOf(bvUnpack(bvDictArBlock()));
}

/** The same table, unpacked by the engine. @returns {Promise<Object<string,string>>} */
async function bvDictArabicNative() {
  return bvDictArOf(await bvUnpackNative(bvDictArBlock()));
}
