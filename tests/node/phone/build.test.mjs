// The manager phone page as the page build writes it: one inline script
// that opens with the summary module's exact bytes and that its own content
// policy names, its manifest and icon, and the office page carrying this
// build's digest of it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, writeFileSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, CORE_JS } from '../../lib/page-core.mjs';
import { inlineScripts, scriptDigest } from '../../../tools/page-parts.mjs';

test('the phone page opens its one script with the module, and the office page carries its digest', () => {
  const out = mkdtempSync(join(tmpdir(), 'bv-build-phone-'));
  try {
    // A leftover page from an older build must never lend its digest.
    mkdirSync(join(out, 'm'));
    writeFileSync(join(out, 'm', 'index.html'), '<!doctype html><title>old</title>');
    const r = spawnSync(process.execPath, ['tools/build-page.mjs', '--core', CORE_JS, '--out', out], { cwd: ROOT, encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    const bytes = readFileSync(join(out, 'm', 'index.html'));
    const html = bytes.toString('utf8');
    const scripts = inlineScripts(html);
    assert.equal(scripts.length, 1);
    assert.ok(scripts[0].startsWith(readFileSync(join(ROOT, 'src/account/mgr-sync.js'), 'utf8')), 'the module, byte for byte, comes first');
    const digest = scriptDigest(scripts[0]);
    const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]+)">/.exec(html)[1];
    assert.equal(policy, `default-src 'none'; script-src ${digest}; style-src 'unsafe-inline'; connect-src 'self'; img-src 'self' data:; font-src data:; ` +
      "manifest-src 'self'; base-uri 'none'; form-action 'none'");
    assert.equal(readFileSync(join(out, 'm', 'index.html.digests'), 'utf8'), digest + '\n');
    assert.ok(!/\b(src|href)="(https?:)?\/\//i.test(html), 'no outside resource');
    // The marks' face travels in the page, named in its font list.
    assert.match(html, /@font-face\{font-family:'Brelvano Marks';[^}]*url\(data:font\/woff2;base64,/);
    assert.match(html, /body\{font:[^}]*"Brelvano Marks"/);
    const sha = createHash('sha256').update(bytes).digest('hex');
    for (const page of ['index.html', 'brelvano-standalone.html'])
      assert.ok(readFileSync(join(out, page), 'utf8').includes(`const BV_MGR_PAGE_SHA="${sha}";`), page);
    const manifest = JSON.parse(readFileSync(join(out, 'm', 'manifest.webmanifest'), 'utf8'));
    assert.deepEqual([manifest.name, manifest.display, manifest.lang, manifest.dir, manifest.icons],
      ['Brelvano — المدير', 'standalone', 'ar', 'rtl', [{ src: 'icon-256.png', sizes: '256x256', type: 'image/png' }]]);
    const png = readFileSync(join(out, 'm', 'icon-256.png'));
    assert.deepEqual([png.toString('latin1', 1, 4), png.readUInt32BE(16), png.readUInt32BE(20)], ['PNG', 256, 256]);
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});
