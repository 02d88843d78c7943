// The manager phone page, the build's third document: m/index.html with its
// one inline script (the manager summary module byte for byte, then the page
// logic) under its own meta content policy, its digest list, the web
// manifest and the icon. Written before the main page, whose built-in
// digest of this page must be this build's.
import { readFileSync, writeFileSync, mkdirSync, renameSync, existsSync, statSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { createHash } from 'node:crypto';
import { inlineScripts, scriptDigest } from './page-parts.mjs';
import { renderPng } from './icons.mjs';
import { markFaces } from './mark-faces.mjs';

export const PHONE_MODULE = 'src/account/mgr-sync.js';
const PHONE_DIR = 'src/phone';

/**
 * The page's own policy: only its one script, requests to its own origin,
 * and the marks' face it carries as data.
 */
export function phonePolicy(digest) {
  return ["default-src 'none'", `script-src ${digest}`, "style-src 'unsafe-inline'", "connect-src 'self'",
    "img-src 'self' data:", "font-src data:", "manifest-src 'self'", "base-uri 'none'", "form-action 'none'"].join('; ');
}

/** True when `path` already holds exactly `bytes` (text or a buffer). */
export function sameFile(path, bytes) {
  if (!existsSync(path)) return false;
  const want = Buffer.isBuffer(bytes) ? bytes : Buffer.from(bytes, 'utf8');
  return statSync(path).size === want.length && readFileSync(path).equals(want);
}

// An unchanged file keeps its time: the host packs only what changed.
function writeSafe(path, bytes) {
  if (sameFile(path, bytes)) return;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path + '.tmp', bytes);
  renameSync(path + '.tmp', path);
}

/** Builds root/src/phone into out/m; returns the SHA-256 (hex) of m/index.html. */
export function buildPhonePage(root, out) {
  const read = (p) => readFileSync(join(root, p), 'utf8');
  const script = read(PHONE_MODULE) + read(join(PHONE_DIR, 'page.js'));
  if (/<\/script/i.test(script)) throw new Error('the phone page script contains a closing script tag');
  const digest = scriptDigest(script);
  let html = read(join(PHONE_DIR, 'index.html'));
  for (const key of ['csp', 'script', 'fonts'])
    if (html.split(`@@${key}@@`).length !== 2) throw new Error(`src/phone/index.html must hold @@${key}@@ exactly once`);
  html = html.replace('@@csp@@', () => phonePolicy(digest)).replace('@@fonts@@', () => markFaces(root))
    .replace('@@script@@', () => script);
  const scripts = inlineScripts(html);
  if (scripts.length !== 1 || scripts[0] !== script) throw new Error('the phone page must have exactly its one inline script');
  const manifest = read(join(PHONE_DIR, 'manifest.webmanifest'));
  JSON.parse(manifest);
  const dir = join(out, 'm');
  writeSafe(join(dir, 'manifest.webmanifest'), manifest);
  writeSafe(join(dir, 'icon-256.png'), renderPng(read(join(PHONE_DIR, 'icon.svg')), 256));
  writeSafe(join(dir, 'index.html.digests'), digest + '\n');
  writeSafe(join(dir, 'index.html'), html);
  return createHash('sha256').update(html, 'utf8').digest('hex');
}
