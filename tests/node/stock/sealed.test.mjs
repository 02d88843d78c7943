import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadStock } from '../../lib/stock-page.mjs';
import { nativeCall } from '../../lib/page-core.mjs';

const { STK, run } = loadStock();
const bvCore = run('bvCore');

// A small file kind of its own, so the envelope is tested apart from the
// stock document's rules: a list of item names; "tags" came later.
const kind = STK.envelope('BVTEST1', {
  field: 'doc',
  validate: (d) => {
    const errors = [];
    if (!d || typeof d !== 'object') return { ok: false, errors: [{ code: 'E_NOT_OBJECT' }] };
    if (d.schema !== 1) errors.push({ code: 'E_SCHEMA', got: d.schema });
    (Array.isArray(d.items) ? d.items : [null]).forEach((it, at) => {
      if (typeof it !== 'string') errors.push({ code: 'E_ITEM', at });
    });
    return { ok: errors.length === 0, errors };
  },
  migrate: (d) => (d && typeof d === 'object' && !d.tags ? ((d.tags = []), ['tags']) : []),
  counts: (d) => ({ items: d.items.length }),
});

const doc = () => ({ schema: 1, items: ['رخام أبيض', 'Nero 🙂', 'x"y\\z'], tags: [], meta: { app_version: '2.1.0' } });
const lines = (text) => text.split('\n');
const headerOf = (text) => JSON.parse(lines(text)[1]);
const outcome = (r) => (r.ok ? 'ok' : r.error + '@' + r.stage);
// The file text that the core seals for a document text of our choosing.
const sealed = (text, salt = 7) => bvCore('sealPack', {
  magic: 'BVTEST1', text, salt, schema: 1, written_at: '2026-03-10T12:00:00.000Z', app_version: 'x', counts: {},
});

test('two encodes of one document differ in salt and payload and open to the same document', () => {
  const a = kind.encode(doc());
  const b = kind.encode(doc());
  const [ha, hb] = [headerOf(a), headerOf(b)];
  assert.deepEqual(Object.keys(ha), ['magic', 'schema', 'salt', 'plain', 'cipher', 'written_at', 'app_version', 'counts']);
  assert.deepEqual(Object.keys(ha.plain), ['len', 'crc', 'f', 'b']);
  assert.deepEqual(Object.keys(ha.cipher), ['len', 'crc']);
  assert.notEqual(ha.salt, hb.salt);
  assert.notEqual(lines(a)[2], lines(b)[2]);
  assert.deepEqual(ha.plain, hb.plain);
  assert.equal(ha.plain.len, new TextEncoder().encode(JSON.stringify(doc())).length);
  assert.deepEqual([ha.magic, ha.schema, ha.app_version, ha.counts], ['BVTEST1', 1, '2.1.0', { items: 3 }]);
  assert.match(a, /^BVTEST1\n\{[^\n]*\}\n[A-Za-z0-9+/]+=*\n$/);
  for (const text of [a, b]) {
    const r = kind.decode(text);
    assert.deepEqual(Object.keys(r), ['ok', 'doc', 'header', 'error', 'stage', 'migrated']);
    // Values made inside the page's context compare by their JSON text.
    assert.equal(JSON.stringify(r.doc), JSON.stringify(doc()));
    assert.equal(JSON.stringify(r.migrated), '[]');
  }
  assert.equal(headerOf(kind.encode({ ...doc(), meta: {} })).app_version, 'unknown');
});

test('each damage is refused at its own stage', () => {
  const good = kind.encode(doc());
  const [l1, l2, l3] = lines(good);
  const changedChar = l3.slice(0, 5) + (l3[5] === 'A' ? 'B' : 'A') + l3.slice(6);
  const h = headerOf(good);
  const cases = [
    ['CR LF line ends', good.replace(/\n/g, '\r\n'), 'E_MAGIC@magic'],
    ["another kind's decoder", good, 'E_MAGIC@magic', STK.decode],
    ['payload wrapped at 76', [l1, l2, ...l3.match(/.{1,76}/g), ''].join('\n'), 'ok'],
    ['one base64 character changed', [l1, l2, changedChar, ''].join('\n'), 'E_CIPHER_CORRUPT@cipher'],
    ['plain.f changed', [l1, JSON.stringify({ ...h, plain: { ...h.plain, f: h.plain.f ^ 1 } }), l3, ''].join('\n'),
      'E_BYTE_CORRUPT@bytes'],
    ['line 2 removed', [l1, l3, ''].join('\n'), 'E_HEADER@header'],
    ['empty text', '', 'E_EMPTY@read'],
    ['not a text', null, 'E_EMPTY@read'],
    ['payload outside the alphabet', [l1, l2, l3.replace(/.$/, '!'), ''].join('\n'), 'E_B64@payload'],
    ['document text is not JSON', sealed('{"items":'), 'E_JSON@json'],
    ['document fails its rules', sealed('{"schema":2,"items":[1],"tags":[]}'), 'E_INVALID@validate'],
    ['salt 0', sealed(JSON.stringify(doc()), 0), 'ok'],
  ];
  for (const [name, text, want, decode = kind.decode] of cases) assert.equal(outcome(decode(text)), want, name);

  const nullHeader = kind.decode([l1, 'null', l3, ''].join('\n'));
  assert.equal(outcome(nullHeader), 'E_UNEXPECTED@unknown');
  assert.equal(typeof nullHeader.detail, 'string');
  assert.equal(nullHeader.header, null);

  const invalid = kind.decode(sealed('{"schema":2,"items":[1]}'));
  assert.deepEqual(invalid.migrated, ['tags']);
  assert.deepEqual(invalid.errors, [{ code: 'E_SCHEMA', got: 2 }, { code: 'E_ITEM', at: 0 }]);
  assert.equal(invalid.doc, null);
  assert.equal(invalid.header.salt, 7);
  // A stage failure keeps the header once line 2 was read.
  assert.equal(kind.decode([l1, l2, changedChar, ''].join('\n')).header.salt, h.salt);
});

test('a header without a member the checks rely on is refused; a changed count opens with the document\'s own', () => {
  const good = kind.encode(doc());
  const [l1, , l3] = lines(good);
  const h = headerOf(good);
  const withHeader = (header) => [l1, JSON.stringify(header), l3, ''].join('\n');
  const { cipher, salt, ...rest } = h;
  const { counts, ...noCounts } = h;
  const cases = [
    ['cipher renamed', { ...rest, salt, cypher: cipher }, 'E_HEADER@header'],
    ['cipher null', { ...h, cipher: null }, 'E_HEADER@header'],
    ['an unknown cipher named', { ...h, cipher: 'aes-256-gcm' }, 'E_HEADER@header'],
    ['cipher without its CRC', { ...h, cipher: { len: cipher.len } }, 'E_HEADER@header'],
    ['salt removed', { ...rest, cipher }, 'E_HEADER@header'],
    ['plain without its backward hash', { ...h, plain: { len: h.plain.len, crc: h.plain.crc, f: h.plain.f } }, 'E_HEADER@header'],
    ['members in another order', { counts: h.counts, ...rest, cipher, salt }, 'ok'],
    ['counts of 999', { ...h, counts: { items: 999 } }, 'ok'],
    ['counts removed', noCounts, 'ok'],
  ];
  for (const [name, header, want] of cases) {
    const r = kind.decode(withHeader(header));
    assert.equal(outcome(r), want, name);
    // Only counts checked against the document are handed on.
    if (r.ok) assert.equal(JSON.stringify(r.header.counts), '{"items":3}', name);
    else assert.equal(r.doc, null, name);
  }
  // The stock file's own counts: 999 lots in the header, none in the file.
  const stock = STK.encode(STK.createEmpty({ now: new Date(Date.UTC(2026, 0, 1)) }));
  const [s1, s2, s3] = lines(stock);
  const forged = JSON.parse(s2);
  forged.counts.lots = 999;
  const r = STK.decode([s1, JSON.stringify(forged), s3, ''].join('\n'));
  assert.equal(JSON.stringify(r.header.counts), '{"materials":0,"lots":0,"offcuts":0,"movements":0}');
});

test('decoding never throws, even when the document rules do', () => {
  const fragile = STK.envelope('BVTEST1', { validate: () => { throw new Error('boom'); }, migrate: () => [], counts: () => ({}) });
  const r = fragile.decode(sealed('{}'));
  assert.deepEqual([r.ok, r.doc, r.error, r.stage, r.detail], [false, null, 'E_UNEXPECTED', 'unknown', 'boom']);
});

test('an invalid document is not encoded and names its first three faults', () => {
  const bad = { schema: 1, items: [1, 2, 3, 4] };
  assert.throws(() => kind.encode(bad), (e) => {
    assert.equal(e.code, 'E_ENCODE_INVALID');
    assert.deepEqual(JSON.parse(e.detail), [0, 1, 2].map((at) => ({ code: 'E_ITEM', at })));
    assert.equal(e.message, 'E_ENCODE_INVALID: ' + e.detail);
    return true;
  });
});

// A damaged file must never open as another document: every single-bit flip
// and every truncation is refused, or opens to the very same document (a
// flip in the header's free text; the final line feed cut off).
test('every bit flip and every truncation of a small file is refused or harmless', () => {
  const good = kind.encode({ schema: 1, items: ['a'], tags: [] });
  const same = JSON.stringify({ schema: 1, items: ['a'], tags: [] });
  const codes = new Set();
  for (let i = 0; i < good.length; i++) {
    for (let bit = 0; bit < 8; bit++) {
      const text = good.slice(0, i) + String.fromCharCode(good.charCodeAt(i) ^ (1 << bit)) + good.slice(i + 1);
      const r = kind.decode(text);
      if (r.ok) assert.equal(JSON.stringify(r.doc), same, `bit ${bit} of ${i}`);
      else codes.add(r.error);
    }
  }
  for (const c of ['E_MAGIC', 'E_HEADER', 'E_B64', 'E_CIPHER_CORRUPT', 'E_BYTE_CORRUPT']) assert.ok(codes.has(c), c);
  for (let n = 0; n < good.length; n++)
    assert.equal(kind.decode(good.slice(0, n)).ok, n === good.length - 1, `cut to ${n}`);
});

test('native and WebAssembly cores seal and open alike', () => {
  const wasm = (name, args) => {
    try {
      return JSON.stringify({ ok: true, value: bvCore(name, args) });
    } catch (e) {
      return JSON.stringify({ ok: false, code: e.code, detail: e.detail });
    }
  };
  const file = sealed('{"a":"رخام ×🙂"}', 4294967295);
  const calls = [
    ['sealPack', { magic: 'BVTEST1', text: '{"a":"رخام"}', salt: 0, schema: 1, written_at: 'w', app_version: 'v', counts: { n: 1 } }],
    ['sealOpen', { text: file, magic: 'BVTEST1' }],
    ['sealOpen', { text: file.replace('BVTEST1\n', 'BVTEST1\r\n'), magic: 'BVTEST1' }],
    ['sealOpen', { text: file.slice(0, -3), magic: 'BVTEST1' }],
    ['sealPack', { magic: 'BV TEST', text: '{}', salt: 1.5, schema: 1, written_at: 'w', app_version: 'v', counts: {} }],
  ];
  for (const [name, args] of calls) assert.equal(wasm(name, args), nativeCall(name, args), name);
});

test('the stock file seals a stock document with its counts and opens it under `stock`', () => {
  const stock = STK.createEmpty({ now: new Date(Date.UTC(2026, 0, 1)), app_version: '3.0' });
  const text = STK.encode(stock);
  const h = headerOf(text);
  assert.equal(lines(text)[0], 'BVSTOCK1');
  assert.equal(JSON.stringify(h.counts), '{"materials":0,"lots":0,"offcuts":0,"movements":0}');
  assert.equal(h.app_version, '3.0');
  const r = STK.decode(text);
  assert.deepEqual(Object.keys(r), ['ok', 'stock', 'header', 'error', 'stage', 'migrated']);
  assert.equal(JSON.stringify(r.stock), JSON.stringify(stock));
  assert.throws(() => STK.encode({ ...stock, schema: 2 }), { code: 'E_ENCODE_INVALID' });
  assert.equal(outcome(kind.decode(text)), 'E_MAGIC@magic');
});

test('texts travelling as bytes write and open the same files as texts inside JSON', () => {
  const bvCoreBytes = run('bvCoreBytes');
  const utf8 = new TextEncoder();
  const hex = (bytes) => Buffer.from(bytes).toString('hex');
  const opened = (file) => {
    const j = bvCore('sealOpen', { text: file, magic: 'BVTEST1' });
    const b = bvCoreBytes('sealOpenBytes', { magic: 'BVTEST1' }, utf8.encode(file));
    const text = j.ok ? j.text : null;
    delete j.text;
    assert.equal(JSON.stringify(b.value), JSON.stringify(j), 'reply');
    assert.equal(hex(b.bytes), j.ok ? hex(utf8.encode(text)) : '', 'document bytes');
    return text;
  };
  // Items as a shop's saved text may hold them: Arabic, astral, a NUL, a
  // U+FEFF, and lone surrogates, which the document's JSON keeps as escapes.
  const items = ['رخام أبيض ١٢', 'Nero 🙂𝄞', 'a\u0000b', '\ufeff', 'x\ud800', '\udfffy', 'z\ud83d', '\\ud800'];
  for (const item of items) {
    const d = { schema: 1, items: [item], tags: [], meta: { app_version: 'v\udc00' } };
    const file = kind.encode(d);
    const h = headerOf(file);
    const viaJson = bvCore('sealPack', {
      magic: 'BVTEST1', text: JSON.stringify(d), salt: h.salt, schema: 1,
      written_at: h.written_at, app_version: 'v\udc00', counts: { items: 1 },
    });
    assert.equal(file, viaJson, JSON.stringify(item));
    assert.equal(opened(file), JSON.stringify(d));
    const r = kind.decode(file);
    assert.equal(outcome(r), 'ok');
    assert.equal(JSON.stringify(r.doc), JSON.stringify(d));
    assert.equal(r.doc.items[0], item);
  }
  // Damaged, foreign and odd file texts get the same answer either way.
  const good = sealed('{"schema":1,"items":[]}');
  const odd = [good, good.replace('BVTEST1\n', 'BVTEST1\r\n'), good.slice(0, -4) + '\n', good.replace('"x"', '"\ud800"'),
    good + '\ud800', sealed('\ufeff{"schema":1,"items":[]}'), sealed('{"a":"\u0000"}'), 'BVTEST1\n', 'BVTEST1'];
  for (const file of odd) opened(file);
  assert.equal(outcome(kind.decode(sealed('\ufeff{"schema":1,"items":[]}'))), 'E_JSON@json');
  assert.equal(outcome(kind.decode(good + '\ud800')), 'E_B64@payload');
  // Bytes that are not UTF-8 make no file.
  const args = { magic: 'BVTEST1', salt: 1, schema: 1, written_at: 'w', app_version: 'v', counts: {} };
  assert.throws(() => bvCoreBytes('sealPackBytes', args, new Uint8Array([0x7b, 0xc3, 0x7d])), { code: 'E_ARGS' });
  assert.equal(hex(bvCoreBytes('sealPackBytes', args, utf8.encode('{"a":"رخام"}')).bytes),
    hex(utf8.encode(bvCore('sealPack', { ...args, text: '{"a":"رخام"}' }))));
});

test('a file of many pieces holds the bytes JSON.stringify writes and opens to what JSON.parse reads', () => {
  const bvCoreBytes = run('bvCoreBytes');
  const tricky = ['رخام ١٢', 'Nero 🙂', '],"items":[', 'a\\"b', '{[,]}', 'x\ud800', '', ' , '];
  const items = Array.from({ length: 3000 }, (_, i) => tricky[i % tricky.length] + i);
  const log = Array.from({ length: 2000 }, (_, i) => ({ at: i, sub: [[i, '],['], { k: 'ع,' }], n: i % 3 ? null : -0.5 }));
  // Items JSON.stringify writes as null, through toJSON, or not at all.
  const odd = Array.from({ length: 6000 }, (_, i) => [undefined, () => i, new Date(i * 1e9), { f: () => 1, u: undefined, i }][i % 4]);
  delete odd[4001];
  const d = { 1: 'one', schema: 1, items, tags: ['t'], log, odd, gone: undefined, note: '],['.repeat(20000), meta: { app_version: '3' } };
  const file = kind.encode(d);
  const outline = bvCoreBytes('sealOpenBytes', { magic: 'BVTEST1', outline: 32768 }, file).value.outline;
  assert.ok(outline.length > 10, 'the lists are cut into pieces');
  assert.equal(bvCore('sealOpen', { text: file, magic: 'BVTEST1' }).text, JSON.stringify(d));
  const r = kind.decode(file);
  assert.equal(outcome(r), 'ok');
  assert.equal(JSON.stringify(r.doc), JSON.stringify(d));

  // Texts the writer never makes get JSON.parse's answer, or E_JSON.
  const big = JSON.stringify(items).slice(1, -1);
  const cases = [
    ['{"schema":1,"items":[' + big + '],"items":["x"]}', '["x"]'],
    ['{"schema":1,"items":[' + big + '],"items":[]}', '[]'],
    ['{"schema":1,"items":["x"],"items":[' + big + ']}', JSON.stringify(items)],
    ['{"schema":1,"items":[' + big + '],"note":' + JSON.stringify('],['.repeat(20000)) + '}', JSON.stringify(items)],
    ['{"schema":1,"items":[' + big.replace(',', ',,') + ']}', 'E_JSON@json'],
    ['{"schema":1,"items":[' + big + ', ]}', 'E_JSON@json'],
    ['{"schema":1,"items":[' + big + ']]}', 'E_JSON@json'],
    ['{"schema":1,"items":[' + big + ']', 'E_JSON@json'],
  ];
  for (const [text, want] of cases) {
    const got = kind.decode(sealed(text));
    assert.equal(got.ok ? JSON.stringify(got.doc.items) : outcome(got), want, text.slice(-40));
  }
});

/** Slices of the shortest kind: the page's turn after every step, counted. */
function everyStep() {
  const sl = { turns: 0, due: () => true, turn: () => new Promise((r) => setImmediate(() => { sl.turns++; r(); })) };
  return sl;
}

test('a file written and opened in slices is the file written and opened at once', async () => {
  const tricky = ['رخام ١٢', 'Nero 🙂', '],"items":[', 'a\\"b', '{[,]}', 'x\ud800', '', ' , '];
  const items = Array.from({ length: 3000 }, (_, i) => tricky[i % tricky.length] + i);
  const log = Array.from({ length: 2000 }, (_, i) => ({ at: i * 1.5, sub: [[i, '],['], { k: 'ع,', n: { m: [null, true] } }], n: i % 3 ? null : -0.5 }));
  const odd = Array.from({ length: 600 }, (_, i) => [undefined, () => i, new Date(i * 1e9), { f: () => 1, u: undefined, i }][i % 4]);
  const d = { 1: 'one', schema: 1, items, tags: ['t'], log, odd, gone: undefined, note: '],['.repeat(20000), meta: { app_version: '3' } };
  const sl = everyStep();
  const file = await kind.encodeAsync(d, sl);
  assert.ok(sl.turns > 10, 'the text was written over many turns');
  // The document's bytes are JSON.stringify's, and the header is the one encode writes (salt and time aside).
  assert.equal(bvCore('sealOpen', { text: file, magic: 'BVTEST1' }).text, JSON.stringify(d));
  const same = (h) => [h.magic, h.schema, h.plain, h.cipher.len, h.app_version, h.counts];
  assert.deepEqual(same(headerOf(file)), same(headerOf(kind.encode(d))));

  const opened = everyStep();
  const r = await kind.decodeAsync(file, opened);
  assert.ok(opened.turns > 4, 'the document was read over several turns (' + opened.turns + ')');
  assert.equal(JSON.stringify(r), JSON.stringify(kind.decode(file)));
  assert.equal(JSON.stringify(r.doc), JSON.stringify(d));

  // Every refusal and every odd text opens to decode's answer.
  const good = kind.encode(doc());
  const [l1, l2, l3] = lines(good);
  const big = JSON.stringify(items).slice(1, -1);
  const texts = ['', 'BVTEST1', [l1, l2, 'A' + l3.slice(1), ''].join('\n'), good.replace('BVTEST1', 'BVTEST2'), [l1, 'null', l3, ''].join('\n'),
    sealed('{"schema":1,"items":[' + big + '],"items":["x"]}'), sealed('{"schema":1,"items":[' + big.replace(',', ',,') + ']}'),
    sealed('{"schema":2,"items":[1]}'), sealed('{"schema":1,"items":["a"]}'), 42];
  for (const t of texts) assert.equal(JSON.stringify(await kind.decodeAsync(t, everyStep())), JSON.stringify(kind.decode(t)), String(t).slice(0, 40));
  await assert.rejects(kind.encodeAsync({ schema: 1, items: [1] }, everyStep()), (e) => e.code === 'E_ENCODE_INVALID');
});

test('the core seals and opens a long file in steps, each file and outcome those of one call', async () => {
  // The core's calls as they go, counted by name.
  const calls = [];
  run('(() => { const at = bvCoreCallSink; bvCoreCallSink = function (name, ...rest) { globalThis.__sealCalls.push(name); return at(name, ...rest); }; })()');
  run('globalThis').__sealCalls = calls;
  const count = (name) => calls.filter((c) => c === name).length;
  const items = (n, word) => Array.from({ length: n }, (_, i) => word + i);
  // Files of one item to about three megabytes, lengths odd and even, ASCII, Arabic and astral.
  const docs = [[], ['a'], items(7, 'x'), items(20000, 'رخام 🙂 '), items(300001, 'stock ')]
    .map((list) => ({ schema: 1, items: list, tags: [], meta: { app_version: '3' } }));
  for (const d of docs) {
    calls.length = 0;
    const file = await kind.encodeAsync(d, everyStep());
    const h = headerOf(file);
    const once = bvCore('sealPack', {
      magic: 'BVTEST1', text: JSON.stringify(d), salt: h.salt, schema: 1, written_at: h.written_at, app_version: '3',
      counts: { items: d.items.length },
    });
    assert.equal(file, once, d.items.length + ' items');
    assert.equal(count('sealPackBytes'), 0);
    if (file.length > 2e6) assert.ok(count('sealStep') > 2, 'sealed over several steps (' + count('sealStep') + ')');
    calls.length = 0;
    const r = await kind.decodeAsync(file, everyStep());
    assert.equal(count('sealOpenBytes'), 0);
    if (file.length > 2e6) assert.ok(count('sealStep') > 2, 'opened over several steps (' + count('sealStep') + ')');
    assert.equal(JSON.stringify(r), JSON.stringify(kind.decode(file)));
  }
  // Damage to the long file at each stage, as decode judges it.
  const good = kind.encode(docs[4]);
  const [l1, l2, l3] = lines(good);
  const at = (i, c) => l3.slice(0, i) + (l3[i] === c ? 'B' : c) + l3.slice(i + 1);
  const texts = [
    [l1, l2, at(5, 'A'), ''], [l1, l2, at(l3.length >> 1, '*'), ''], [l1, l2, at(l3.length - 3, 'A'), ''],
    [l1, l2, ...l3.match(/.{1,76}/g), ''], [l1, l2.replace('"salt":', '"salt":1.5,"x":'), l3, ''], [l1, '{"magic":', l3, ''],
    ['BVTEST2', l2, l3, ''],
  ].map((t) => t.join('\n'));
  for (const t of texts) assert.equal(JSON.stringify(await kind.decodeAsync(t, everyStep())), JSON.stringify(kind.decode(t)), t.slice(0, 30));
  // A job stopped between the core's steps (its turn throws) lets go of the core's handle.
  const stopping = { due: () => true, turn: async () => { if (calls.includes('sealStep')) throw Object.assign(new Error('E_CANCELLED'), { code: 'E_CANCELLED' }); } };
  calls.length = 0;
  await assert.rejects(kind.encodeAsync(docs[4], stopping), (e) => e.code === 'E_CANCELLED');
  assert.deepEqual([count('sealStep'), count('sealClose'), count('sealFinish')], [1, 1, 0]);
  calls.length = 0;
  assert.equal(outcome(await kind.decodeAsync(good, stopping)), 'E_UNEXPECTED@unknown');
  assert.deepEqual([count('sealStep'), count('sealClose'), count('sealFinish')], [1, 1, 0]);
  assert.equal(outcome(await kind.decodeAsync(good, everyStep())), 'ok');
});
