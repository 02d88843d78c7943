// Data blocks the page build puts beside the main script. The dictionary's
// texts are JSON, read as the files load, but for the Arabic side of most
// files' blocks, packed like the core's module and read the first time
// Arabic is asked for (src/app/lang.js). The core's module is base64 of
// raw DEFLATE bytes, unpacked when the core is first made: packed, it makes
// the document a quarter smaller, and the browser reads and decodes every
// byte of the document before the first screen (`bvFflate()` gives the
// build's inflater).

/**
 * The bytes packed in a data block element.
 * @param {Element} block @returns {Uint8Array}
 */
function bvUnpack(block) {
  const bin = atob(block.textContent);
  const packed = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) packed[i] = bin.charCodeAt(i);
  return bvFflate().inflateSync(packed);
}

let BV_DICT = null;

/**
 * Dictionary block `i` of the page's texts, in the order of the
 * files (the build put `bvDict(i)` where the block's literal stood).
 * @param {number} i @returns {any}
 */
function bvDict(i) {
  if (!BV_DICT) {
    const block = document.getElementById('bvDict');
    if (!block) throw new Error('bvDict: the page has no dictionary block');
    BV_DICT = JSON.parse(block.textContent);
  }
  return BV_DICT[i];
}

/**
 * The packed Arabic texts of the dictionary's blocks, by the number the
 * build gave each (a block's `ar`).
 * @returns {Object<string,string>[]}
 */
function bvDictArabic() {
  const block = document.getElementById('bvDictAr');
  if (!block) throw new Error('bvDictArabic: the page has no Arabic block');
  return JSON.parse(new TextDecoder().decode(bvUnpack(block)));
}
