// The manager phone summary: link fragments, the sealed box (format judged
// before the key, role bound into the cipher, padded size, size limit) and
// the summary of the orders file under two time zones.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT } from '../../lib/page-core.mjs';
import { inZones, workshop, plain, local, loadOrders } from '../orders/kit.mjs';

const AD_PREFIX = /MGS_AD_PREFIX = '([^']+)'/.exec(readFileSync(join(ROOT, 'src/account/mgr-sync.js'), 'utf8'))[1];

inZones(import.meta.url, ({ page }) => {
  page.run(readFileSync(join(ROOT, 'src/account/mgr-sync.js'), 'utf8'));
  const OM = page.run('window.Brelvano.Orders');
  const MGS = page.run('window.Brelvano.MgrSync');
  const rejects = (p, code, detail) => assert.rejects(p, (e) => e.code === code && (detail === undefined || e.detail === String(detail)));
  const secret = MGS.newSecret();
  const box = (payload) => ({ v: 1, role: 'manager', generated_at: '2026-03-10T09:00:00.000Z', orders: [], ...payload });

  test('fragments: only the tags m and f with exactly 43 base64url characters make a link', () => {
    assert.match(secret, /^[A-Za-z0-9_-]{43}$/);
    assert.equal(MGS.fragment('floor', secret), '#f.' + secret);
    const cases = [
      ['#m.' + secret, { role: 'manager', secret }],
      ['f.' + secret, { role: 'floor', secret }],
      ['#x.' + secret, null],
      ['#m.' + secret.slice(1), null],
      ['#m.' + secret + 'A', null],
      ['#m.' + secret.slice(1) + '+', null],
      ['##m.' + secret, null],
      ['#.' + secret, null],
      ['#mm.' + secret, null],
      ['#m' + secret, null],
      ['', null],
      [null, null],
    ];
    for (const [hash, want] of cases) assert.deepEqual(plain(MGS.parseFragment(hash)), want, String(hash));
    assert.throws(() => MGS.fragment('owner', secret), (e) => e.code === 'E_MGR_ROLE');
  });

  test('a secret derives the same token and th every time; a secret that is not 32 bytes is refused', async () => {
    const a = await MGS.derive(secret);
    const b = await MGS.derive(secret);
    assert.equal(a.token, b.token);
    assert.match(a.token, /^[0-9a-f]{64}$/);
    const th = Buffer.from(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(a.token))).toString('hex');
    assert.equal(a.th, th);
    assert.equal(a.key.extractable, false);
    assert.deepEqual(plain(a.key.usages).sort(), ['decrypt', 'encrypt']);
    assert.notEqual((await MGS.derive(MGS.newSecret())).th, a.th);
    // 42 characters, a padded one, and a last character with stray bits set.
    for (const bad of [secret.slice(1), secret + '=', secret.slice(0, 42) + 'B', '', 'a'.repeat(44)])
      await rejects(MGS.derive(bad), 'E_MGR_SECRET');
  });

  test('a box opens only with its own secret and role, and only unaltered', async () => {
    const sealed = await MGS.seal(secret, 'manager', box({ customer: 'هالة <b>' }));
    assert.equal(sealed.th, (await MGS.derive(secret)).th);
    assert.match(sealed.data, /^BVENC1\.[A-Za-z0-9_-]{16}\.[A-Za-z0-9_-]+$/);
    assert.equal((await MGS.open(secret, 'manager', sealed.data)).customer, 'هالة <b>');
    const [, iv, ct] = sealed.data.split('.');
    const flip = (s, i) => s.slice(0, i) + (s[i] === 'A' ? 'B' : 'A') + s.slice(i + 1);
    const wrongKey = [
      ['opened as floor', secret, 'floor', sealed.data],
      ['another secret', MGS.newSecret(), 'manager', sealed.data],
      ['one byte of the ciphertext', secret, 'manager', `BVENC1.${iv}.${flip(ct, 100)}`],
      ['one byte of the tag', secret, 'manager', `BVENC1.${iv}.${flip(ct, ct.length - 3)}`],
      ['one byte of the vector', secret, 'manager', `BVENC1.${flip(iv, 2)}.${ct}`],
    ];
    for (const [why, s, role, data] of wrongKey) await rejects(MGS.open(s, role, data), 'E_MGR_DECRYPT').catch((e) => { throw new Error(why + ': ' + e.message); });
    const damaged = [
      ['+ in the vector', `BVENC1.${iv.slice(0, -1)}+.${ct}`, 'b64'],
      ['padding', `BVENC1.${iv}.${ct}=`, 'b64'],
      ['other magic', `BVENC2.${iv}.${ct}`, 'magic'],
      ['four parts', `BVENC1.${iv}.${ct}.x`, 'magic'],
      ['not a text', 42, 'magic'],
      ['short vector', `BVENC1.${iv.slice(4)}.${ct}`, 'iv'],
      ['ciphertext under a tag', `BVENC1.${iv}.${ct.slice(0, 20)}`, 'ct'],
    ];
    // A damaged text is judged before the key: even a wrong secret gets the format error.
    for (const [why, data, detail] of damaged) {
      await rejects(MGS.open(MGS.newSecret(), 'manager', data), 'E_MGR_FORMAT', detail).catch((e) => { throw new Error(why + ': ' + e.message); });
    }
    await rejects(MGS.open(secret, 'boss', sealed.data), 'E_MGR_ROLE');
  });

  test('inside a good cipher, a box that states too much, is not JSON or is not a summary of this role is refused', async () => {
    const { key } = await MGS.derive(secret);
    const sealBytes = async (bytes, role = 'manager') => {
      const iv = crypto.getRandomValues(new Uint8Array(12));
      const ct = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv, additionalData: new TextEncoder().encode(AD_PREFIX + role) }, key, bytes));
      return 'BVENC1.' + MGS.b64uOf(iv) + '.' + MGS.b64uOf(ct);
    };
    const framed = (text, stated) => {
      const json = new TextEncoder().encode(text);
      const b = new Uint8Array(4096);
      new DataView(b.buffer).setUint32(0, stated ?? json.length);
      b.set(json, 4);
      return b;
    };
    const cases = [
      ['three bytes', new Uint8Array(3), 'short'],
      ['stated past the box', framed('{}', 4093), 'len'],
      ['not JSON', framed('{"v":1,'), 'json'],
      ['another version', framed(JSON.stringify(box({ v: 2 }))), 'shape'],
      ['the other role inside', framed(JSON.stringify(box({ role: 'floor' }))), 'shape'],
      ['no order list', framed(JSON.stringify(box({ orders: {} }))), 'shape'],
      ['a list', framed('[1]'), 'shape'],
    ];
    for (const [why, bytes, detail] of cases)
      await rejects(MGS.open(secret, 'manager', await sealBytes(bytes)), 'E_MGR_FORMAT', detail).catch((e) => { throw new Error(why + ': ' + e.message); });
    // The same framing with a true summary opens, so each refusal above is its own.
    assert.equal((await MGS.open(secret, 'manager', await sealBytes(framed(JSON.stringify(box({})))))).v, 1);
  });

  test('the box is padded to whole 4096-byte blocks, and a sealed text past 2 MiB is refused', async () => {
    const sizeOf = async (jsonBytes) => {
      const base = JSON.stringify(box({ pad: '' })).length;
      const payload = box({ pad: 'x'.repeat(jsonBytes - base) });
      assert.equal(JSON.stringify(payload).length, jsonBytes);
      const { data } = await MGS.seal(secret, 'manager', payload);
      assert.equal((await MGS.open(secret, 'manager', data)).pad.length, jsonBytes - base);
      return { box: MGS.b64uBytes(data.split('.')[2]).length - 16, chars: data.length };
    };
    assert.equal((await sizeOf(5000)).box, 8192);
    assert.equal((await sizeOf(4092)).box, 4096, 'a box that fills its block exactly gets no more');
    assert.equal((await sizeOf(4093)).box, 8192);
    // 383 blocks still fit under 2097152 characters; 384 do not.
    const biggest = await sizeOf(383 * 4096 - 4);
    assert.ok(biggest.chars <= MGS.MAX_CHARS);
    const over = box({ pad: 'x'.repeat(383 * 4096) });
    const blocks = Math.ceil((JSON.stringify(over).length + 4) / 4096);
    await rejects(MGS.seal(secret, 'manager', over), 'E_MGR_TOO_BIG', 'BVENC1..'.length + 16 + Math.ceil(((blocks * 4096 + 16) * 4) / 3));
    await rejects(MGS.open(secret, 'manager', 'BVENC1.' + 'A'.repeat(MGS.MAX_CHARS)), 'E_MGR_TOO_BIG', MGS.MAX_CHARS + 7);
  });

  test('the summary keeps live orders and those archived since local midnight 14 days ago, never cancelled ones', () => {
    const { doc, order } = workshop(OM);
    const today = local(2026, 3, 24, 23, 59);
    const tomorrow = local(2026, 3, 25, 0, 1);
    order({ customer: 'live' });
    const morning = order({ customer: 'archived 14 days ago at 09:00' });
    morning.archived_at = local(2026, 3, 10, 9, 0);
    const before = order({ customer: 'archived the evening before' });
    before.archived_at = local(2026, 3, 9, 23, 59);
    const cancelledLive = order({ customer: 'cancelled, live' });
    cancelledLive.cancelled = { at: local(2026, 3, 20), link: 'released' };
    const cancelled = order({ customer: 'cancelled, archived' });
    cancelled.cancelled = { at: local(2026, 3, 23), link: 'undone' };
    cancelled.archived_at = local(2026, 3, 23);
    const names = (now) => plain(MGS.summary(doc, 'floor', { now }).orders).map((o) => o.customer);
    assert.deepEqual(names(today), ['live', 'archived 14 days ago at 09:00']);
    assert.deepEqual(names(tomorrow), ['live']);
  });

  test('the summary carries members in their order; the floor gets no value and no rep at all', () => {
    const { doc, order } = workshop(OM);
    const o = order({ shop_ref: 'K-7', material_name: 'Galaxy', thickness: 2, type_id: 'TYP-01', rep_id: 'REP-01', value: 1250.5, due_date: '2026-03-12' });
    o.stages['STG-01'] = { status: 'doing', day: '2026-03-11', seq: 1 };
    o.recut.pending = true;
    o.link = { state: 'released', at: '2026-03-10T09:00:00.000Z' };
    order({ m2: null });
    const man = plain(MGS.summary(doc, 'manager', { now: '2026-03-10T09:00:00.000Z' }));
    assert.deepEqual(Object.keys(man), ['v', 'role', 'generated_at', 'week_start', 'week_days', 'currency', 'stages', 'orders']);
    assert.deepEqual([man.v, man.role, man.generated_at, man.week_start, man.week_days, man.currency],
      [1, 'manager', '2026-03-10T09:00:00.000Z', 6, 6, '']);
    assert.deepEqual(man.stages, [
      { id: 'STG-01', ar: 'قص', en: 'Cutting', cut: true },
      { id: 'STG-02', ar: 'تلميع', en: 'Polishing', cut: false },
      { id: 'STG-03', ar: 'تركيب', en: 'Installed', cut: false },
    ]);
    assert.deepEqual(man.orders[0], {
      ref: o.ref, shop: 'K-7', customer: 'Hala', material: 'Galaxy', th: 2, type: { ar: 'مطبخ', en: 'Kitchen' }, m2: 4,
      date: o.date, due: '2026-03-12', cut_day: '2026-03-11', st: { 'STG-01': 'doing', 'STG-02': 'todo', 'STG-03': 'todo' },
      link: 'released', recut: 1, archived: null, value: 1250.5, rep: { ar: 'سامي', en: 'Sami' },
    });
    assert.deepEqual([man.orders[1].m2, man.orders[1].value, man.orders[1].rep, man.orders[1].type, man.orders[1].th, man.orders[1].due],
      [0, null, null, null, null, null]);
    const floor = plain(MGS.summary(doc, 'floor', { now: '2026-03-10T09:00:00.000Z' }));
    for (const x of floor.orders) assert.deepEqual(['value', 'rep'].filter((k) => k in x), []);
    assert.equal(floor.role, 'floor');
    // Without a cutting stage no order has a cutting day.
    doc.stages[0].load = 'works';
    assert.equal(MGS.summary(doc, 'manager', { now: '2026-03-10T09:00:00.000Z' }).orders[0].cut_day, null);
    assert.throws(() => MGS.summary(doc, 'owner'), (e) => e.code === 'E_MGR_ROLE');
  });

  test('without the orders module there is no summary', () => {
    const { page: bare } = loadOrders({ stock: false });
    bare.run('delete window.Brelvano.Orders');
    bare.run(readFileSync(join(ROOT, 'src/account/mgr-sync.js'), 'utf8'));
    assert.throws(() => bare.run('window.Brelvano.MgrSync').summary({ orders: [] }, 'manager'), (e) => e.code === 'E_MGR_NO_ORDERS');
  });
});
