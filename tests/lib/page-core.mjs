// Loads the built WebAssembly core and chosen page files into one fresh JS
// context, the way the main script runs them, so node tests call the same
// code the page does. Also runs the native core for byte-for-byte checks.
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { pageTexts } from '../../tools/texts.mjs';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
// BV_BUILD names another build tree (make BUILD=<dir>); default build/.
export const BUILD = process.env.BV_BUILD || join(ROOT, 'build');
export const CORE_JS = join(BUILD, 'wasm/seam/brelvano-core.js');
export const BV_CALL = join(BUILD, 'native/seam/bv-call');

let TEXTS = null;

/**
 * A context holding the core and the named src files (without ".js").
 * Top-level declarations are reachable through ctx.run('name'). Without the
 * page's data blocks, the dictionary gets the tables the page build makes
 * (a build without an account server), both read at once.
 */
export function loadPage(files = ['core/seam']) {
  const sandbox = { console, TextEncoder, TextDecoder, setTimeout, clearTimeout, performance, crypto: globalThis.crypto };
  sandbox.window = sandbox;
  sandbox.globalThis = sandbox;
  const context = vm.createContext(sandbox);
  // Hide node's module objects so the glue takes its plain-script road.
  vm.runInContext(readFileSync(CORE_JS, 'utf8').replace(/\s+$/, '') + '\n', context, { filename: 'brelvano-core.js' });
  const standIn = !files.includes('app/packed');
  // Every file may take the page's turns, which the page loads first.
  const order = files.includes('app/turns') ? files : ['app/turns', ...files];
  for (const f of order) {
    if (f === 'app/lang' && standIn) {
      TEXTS = TEXTS || pageTexts(ROOT, { server: false });
      sandbox.bvDictEnglish = () => ({ ...TEXTS.en });
      sandbox.bvDictArabic = () => ({ ...TEXTS.ar });
    }
    vm.runInContext(readFileSync(join(ROOT, 'src', f + '.js'), 'utf8'), context, { filename: f + '.js' });
    if (f === 'app/lang' && standIn) vm.runInContext('STR.ar', context);
  }
  return { context, run: (code) => vm.runInContext(code, context) };
}

/** The native core's reply text for one call (same JSON as the page gets). */
export function nativeCall(name, args, { input } = {}) {
  return execFileSync(BV_CALL, [name, '-'], { input: JSON.stringify(args), encoding: 'utf8' }).trim();
}
