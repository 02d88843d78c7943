// Dialogs and file saving: one in-app modal at a time, the native boxes and
// their fall-backs, and the three roads of a saved file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openApp } from './lib.mjs';
import { partLefts } from '../../lib/reading-order.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const modalOpen = (page) => page.evaluate(() => !document.getElementById('modal').classList.contains('hide'));

test('one modal at a time: a new dialog answers the pending question no; buttons, background and Escape', async () => {
  const page = await openApp(browser);
  const r = await page.evaluate(async () => {
    const out = {};
    const first = askInApp('Delete <b>all</b>?\nReally?');
    out.markup = document.querySelector('#modalBody b') === null;
    out.lines = document.querySelectorAll('#modalBody br').length;
    out.buttons = [document.getElementById('ciOk').className, document.getElementById('ciNo').className];
    const second = askInApp('Second');
    out.first = await first;
    document.getElementById('ciOk').click();
    out.second = await second;
    out.closed = document.getElementById('modal').classList.contains('hide');
    const third = askInApp('Third');
    document.getElementById('modalBg').click();
    out.third = await third;
    // Information content (no resolver) displaces a question too.
    const fourth = askInApp('Fourth');
    modalTake(null);
    out.fourth = await fourth;
    modalClose();
    return out;
  });
  assert.deepEqual(r, { markup: true, lines: 1, buttons: ['', 'mini'], first: false, second: true, closed: true, third: false, fourth: false });

  // Escape: nothing while closed; closes and answers no while open.
  await page.keyboard.press('Escape');
  assert.equal(await modalOpen(page), false);
  const pending = page.evaluate(() => askInApp('Esc?'));
  await page.waitForSelector('#ciNo');
  assert.equal(await modalOpen(page), true);
  await page.keyboard.press('Escape');
  assert.equal(await pending, false);
  assert.equal(await modalOpen(page), false);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('ask: a native answer, an awaited host promise, and the in-app box when confirm throws or rejects', async () => {
  const page = await openApp(browser);
  page.on('dialog', (d) => d.accept());
  assert.equal(await page.evaluate(() => ask('Plain?')), true);
  await page.evaluate(async () => {
    const out = window.__out = {};
    window.confirm = () => Promise.resolve(true);
    out.hostYes = await ask('Host?');
    window.confirm = () => Promise.resolve(false);
    out.hostNo = await ask('Host?');
    window.confirm = () => Promise.reject(new Error('no permission'));
    window.__rejected = ask('Rejected?');
  });
  // The in-app box comes once the refusal is back.
  await page.waitForSelector('#ciOk');
  const r = await page.evaluate(async () => {
    const out = window.__out;
    document.getElementById('ciOk').click();
    out.rejected = await window.__rejected;
    window.confirm = () => { throw new Error('blocked'); };
    const thrown = ask('Thrown?');
    document.getElementById('ciNo').click();
    out.thrown = await thrown;
    window.alert = () => { throw new Error('no box'); };
    out.say = await say('ignored').then(() => 'resolved');
    window.prompt = () => Promise.resolve('typed');
    out.text = await askText('Name?', 'x');
    window.prompt = () => { throw new Error('no prompt'); };
    out.noText = await askText('Name?');
    return out;
  });
  assert.deepEqual(r, { hostYes: true, hostNo: false, rejected: true, thrown: false, say: 'resolved', text: 'typed', noText: null });
  await page.context().close();
});

test('sayFlash puts a status line on top of the visible view for 2.5 s', async () => {
  const page = await openApp(browser, { clock: true });
  const got = await page.evaluate(() => {
    sayFlash('Busy <b>now</b>', 'wait');
    const line = document.querySelector('#v-pieces > .bv-flash');
    return [line === document.getElementById('v-pieces').firstChild, line.getAttribute('role'), line.textContent,
      getComputedStyle(line).color];
  });
  await page.clock.runFor(2600);
  const r = [...got, await page.evaluate(() => document.querySelectorAll('.bv-flash').length)];
  assert.deepEqual(r, [true, 'status', 'Busy <b>now</b>', 'rgb(146, 64, 14)', 0]);
  await page.context().close();
});

test('download in the browser: true at once, a file with the name and the text', async () => {
  const page = await openApp(browser);
  const [dl, result] = await Promise.all([
    page.waitForEvent('download'),
    page.evaluate(() => download('plan-ع.csv', 'a;b\nج;1', 'text/csv')),
  ]);
  assert.equal(result, true);
  assert.equal(dl.suggestedFilename(), 'plan-ع.csv');
  const chunks = [];
  for await (const c of await dl.createReadStream()) chunks.push(c);
  assert.equal(Buffer.concat(chunks).toString('utf8'), 'a;b\nج;1');
  assert.equal(await page.evaluate(() => envKind()), 'web');
  await page.context().close();
});

test('a failed browser download opens the copy box; "Copy all" keeps its caption when the copy fails', async () => {
  const page = await openApp(browser);
  await page.evaluate(async () => {
    URL.createObjectURL = () => { throw new Error('blocked <i>here</i>'); };
    const pending = askInApp('Waiting');
    const ok = download('list.txt', 'line 1\n</textarea><b>x</b>', 'text/plain');
    const out = window.__out = { ok, pending: await pending, box: document.getElementById('dlBox').value,
      why: document.querySelector('#modalBody .note').textContent, markup: document.querySelector('#modalBody i, #modalBody b:not(.note b)') };
    // Each finished copy is counted, so the checks wait for it and not for a time.
    const copy = copyText;
    window.__copies = 0;
    copyText = (t) => copy(t).finally(() => { window.__copies++; });
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new Error('no')) }, configurable: true });
    document.execCommand = () => false;
    document.getElementById('dlCopy').click();
  });
  await page.waitForFunction(() => window.__copies === 1);
  await page.evaluate(() => {
    window.__out.caption = document.getElementById('dlCopy').textContent;
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.resolve() }, configurable: true });
    document.getElementById('dlCopy').click();
  });
  await page.waitForFunction(() => window.__copies === 2);
  const r = await page.evaluate(() => {
    const out = window.__out;
    out.copied = document.getElementById('dlCopy').textContent;
    document.getElementById('dlX').click();
    out.closed = document.getElementById('modal').classList.contains('hide');
    out.markup = out.markup === null;
    return out;
  });
  assert.equal(r.ok, false);
  assert.equal(r.pending, false, 'the waiting question is answered no');
  assert.equal(r.box, 'line 1\n</textarea><b>x</b>');
  assert.match(r.why, /^blocked <i>here<\/i>/);
  assert.match(r.why, /list\.txt$/);
  assert.equal(r.markup, true);
  assert.equal(r.caption, 'Copy all');
  assert.equal(r.copied, 'Copied ✓');
  assert.equal(r.closed, true);
  await page.context().close();
});

test('the copy box draws a file name in reading order in both languages: the date and extension left to right', async () => {
  const page = await openApp(browser);
  // [language, file name, its parts from left to right as drawn]
  const cases = [
    ['ar', 'مشروع-قص-2026-12-16.brel', ['2026', '12', '16', '.brel', 'قص', 'مشروع']],
    ['en', 'مشروع-قص-2026-12-16.brel', ['2026', '12', '16', '.brel', 'قص', 'مشروع']],
    ['ar', 'Kitchen-2026-12-16.brel', ['Kitchen', '2026', '12', '16', '.brel']],
  ];
  for (const [lang, name, parts] of cases) {
    const text = await page.evaluate(({ lang, name }) => {
      S.lang = lang;
      applyLang();
      showCopyBox(name, 'text', '');
      return document.querySelector('#modalBody .note b').textContent;
    }, { lang, name });
    const xs = { text, found: await partLefts(page, '#modalBody .note b', parts) };
    await page.evaluate(() => modalClose());
    assert.equal(xs.text, name, 'the name itself unchanged');
    assert.ok(xs.found.every((x, i) => typeof x === 'number' && (i === 0 || x > xs.found[i - 1])),
      `${lang} ${name}: ${parts.join(' ')} drawn at ${xs.found.join(', ')}`);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('download on the desktop: one filter of the extension, "pending", cancel is silent, a failed write falls back', async () => {
  const page = await openApp(browser);
  await page.evaluate(() => {
    const t = window.__t = { calls: [], answer: 'C:/work/plan.DXF', writeFails: false, web: [], saved: 0, roads: 0, out: {} };
    window.BrelvanoHost = {
      dialog: { save: async (o) => { t.calls.push(['save', o]); return t.answer; } },
      fs: {
        writeTextFile: async (p, x) => { t.calls.push(['write', p, x]); if (t.writeFails) throw new Error('denied'); },
        writeFile: async (p, x) => { t.calls.push(['writeBytes', p, Array.from(x)]); },
      },
    };
    t.realWeb = downloadWeb;
    // Count the browser fall-backs without starting a real download.
    window.downloadWeb = (n) => { t.web.push(n); return true; };
    // Each save counted once its road has ended, so every step waits for the one before.
    const road = saveViaDesktop;
    saveViaDesktop = (...a) => road(...a).finally(() => { t.roads++; });
    t.out.kind = envKind();
    // A drawing in its own code page goes as bytes.
    t.out.first = download('plan.DXF', new Uint8Array([0x30, 0x0A, 0xE1]), 'application/dxf', () => t.saved++);
  });
  await page.waitForFunction(() => window.__t.roads === 1);
  await page.evaluate(() => {
    const t = window.__t;
    t.answer = null;
    t.out.cancel = download('plan.DXF', 'x', 'application/dxf', () => t.saved++);
  });
  await page.waitForFunction(() => window.__t.roads === 2);
  await page.evaluate(() => {
    const t = window.__t;
    t.answer = 'C:/work/b.csv';
    t.writeFails = true;
    t.out.failed = download('b.csv', 'y', 'text/csv', () => t.saved++);
  });
  await page.waitForFunction(() => window.__t.roads === 3);
  const r = await page.evaluate(() => {
    const t = window.__t;
    window.downloadWeb = t.realWeb;
    return { ...t.out, calls: t.calls, saved: t.saved, web: t.web };
  });
  assert.equal(r.kind, 'desktop');
  assert.deepEqual([r.first, r.cancel, r.failed], ['pending', 'pending', 'pending']);
  assert.deepEqual(r.calls[0], ['save', { defaultPath: 'plan.DXF', filters: [{ name: 'DXF', extensions: ['dxf'] }] }]);
  assert.deepEqual(r.calls[1], ['writeBytes', 'C:/work/plan.DXF', [0x30, 0x0A, 0xE1]]);
  assert.deepEqual(r.calls.map((c) => c[0]), ['save', 'writeBytes', 'save', 'save', 'write']);
  assert.equal(r.saved, 1, 'onSaved only after the real save');
  assert.deepEqual(r.web, ['b.csv'], 'only the failed write becomes a browser download');
  await page.context().close();
});

test('a desktop save on a full disk says so in both languages, keeps the text to copy and starts no download', async () => {
  const page = await openApp(browser);
  await page.evaluate(() => {
    const t = window.__t = { web: [], said: [] };
    window.downloadWeb = (n) => { t.web.push(n); return true; };
    window.alert = (m) => { t.said.push(String(m)); };
    const full = () => Promise.reject(Object.assign(new Error('E_DISK_FULL: /home/shop/x: No space left on device'), { code: 'E_DISK_FULL' }));
    window.BrelvanoHost = { dialog: { save: async (o) => '/home/shop/' + o.defaultPath }, fs: { writeTextFile: full, writeFile: full } };
  });
  const boxes = [];
  for (const lang of ['en', 'ar']) {
    await page.evaluate((l) => { S.lang = l; download('plan.csv', 'a;b', 'text/csv'); }, lang);
    await page.waitForFunction(() => !!document.getElementById('dlBox'));
    boxes.push(await page.evaluate(() => ({ note: document.querySelector('#modalBody .note').textContent, text: document.getElementById('dlBox').value })));
    await page.evaluate(() => modalClose());
  }
  assert.deepEqual(boxes, [
    { note: 'The disk is full — nothing was written; free some space and try again.Copy the text below and save it yourself as plan.csv', text: 'a;b' },
    { note: 'القرص ممتلئ — لم يُكتب شيء؛ أفرغ بعض المساحة ثم حاول مجدداً.' + (await page.evaluate(() => T('dlFailB'))) + ' plan.csv', text: 'a;b' },
  ]);
  // A workbook has no text to copy: the reason is said and nothing is saved.
  const sheet = await page.evaluate(async () => { S.lang = 'en'; return downloadBytes('stock.xlsx', new Uint8Array([1, 2])); });
  const t = await page.evaluate(() => window.__t);
  assert.deepEqual([sheet, t.said, t.web], ['cancel', ['The disk is full — nothing was written; free some space and try again.'], []]);
  await page.context().close();
});

test('the phone shell: documents folder and share sheet, a browser download without the plug-in, sheets to its print bridge', async () => {
  const page = await openApp(browser);
  await page.evaluate(() => {
    const t = window.__t = { calls: [], web: [], saved: 0, roads: 0 };
    window.downloadWeb = (n) => { t.web.push(n); return true; };
    window.Capacitor = { isNativePlatform: () => true, Plugins: {
      Filesystem: { writeFile: async (o) => { t.calls.push(['write', o]); return { uri: 'file:///docs/' + o.path }; } },
      Share: { share: async (o) => { t.calls.push(['share', o]); } },
    } };
    // Each save counted once its road has ended.
    const road = saveViaCapacitor;
    saveViaCapacitor = (...a) => road(...a).finally(() => { t.roads++; });
    t.kind = envKind();
    t.first = download('cut.csv', 'a;b', 'text/csv', () => t.saved++);
  });
  await page.waitForFunction(() => window.__t.roads === 1);
  await page.evaluate(() => { download('plan.dxf', new Uint8Array([0xE1, 0xE6]), 'application/dxf', () => window.__t.saved++); });
  await page.waitForFunction(() => window.__t.roads === 2);
  await page.evaluate(() => {
    const t = window.__t;
    delete window.Capacitor.Plugins.Filesystem;
    download('plan.dxf', 'x', 'application/dxf', () => t.saved++);
  });
  await page.waitForFunction(() => window.__t.roads === 3);
  const r = await page.evaluate(() => {
    const t = window.__t;
    window.BrelvanoPrint = { print: (html, title) => t.calls.push(['print', title, html]) };
    bvPrintSheet('labels', () => { throw new Error('the screen sheet is not for the phone'); }, () => '<html>doc</html>');
    return { kind: t.kind, first: t.first, calls: t.calls, saved: t.saved, web: t.web, sheets: document.querySelectorAll('#qprint').length };
  });
  assert.equal(r.kind, 'cap');
  assert.equal(r.first, 'pending');
  assert.deepEqual(r.calls, [
    ['write', { path: 'cut.csv', data: 'a;b', directory: 'DOCUMENTS', encoding: 'utf8' }],
    ['share', { title: 'cut.csv', url: 'file:///docs/cut.csv' }],
    ['write', { path: 'plan.dxf', data: '4eY=', directory: 'DOCUMENTS' }],
    ['share', { title: 'plan.dxf', url: 'file:///docs/plan.dxf' }],
    ['print', 'labels', '<html>doc</html>'],
  ]);
  assert.equal(r.saved, 2);
  assert.deepEqual(r.web, ['plan.dxf']);
  assert.equal(r.sheets, 0);
  await page.context().close();
});

test('the save-project flash: a second flash during the first still ends with the own caption', async () => {
  const page = await openApp(browser, { clock: true });
  const during = await page.evaluate(() => {
    // The screens' own save buttons are set aside so this one takes the flash
    // (the held clock keeps back the hidden screens the start draws later).
    bvDrawHeld();
    for (const id of ['expProj', 'saveProj']) document.getElementById(id)?.removeAttribute('id');
    const b = document.createElement('button');
    b.id = 'saveProj';
    b.innerHTML = 'Save <b>project</b>';
    document.body.appendChild(b);
    flashSaved();
    return b.textContent.trim();
  });
  await page.clock.runFor(900);
  await page.evaluate(() => flashSaved());
  await page.clock.runFor(1200);
  const still = await page.evaluate(() => document.getElementById('saveProj').textContent.trim());
  await page.clock.runFor(800);
  const r = [during, still, ...await page.evaluate(() => {
    const b = document.getElementById('saveProj');
    return [b.innerHTML, b.hasAttribute('data-bv-label')];
  })];
  assert.deepEqual(r, ['Saved', 'Saved', 'Save <b>project</b>', false]);
  await page.context().close();
});
