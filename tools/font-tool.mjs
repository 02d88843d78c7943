// Runs one of the build's font scripts (fontTools) with Debian's own
// interpreter, whose fontTools and brotli come with set-up; the default
// python3 of a machine may be another one without them.
//
// The faces take most of a page build's time and depend on nothing a test
// build changes (the server address, its key). With BV_FONT_CACHE naming a
// folder, a face is kept there under the digest of its script and inputs,
// and the next build with the same ones reads it back.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const PYTHON = '/usr/bin/python3';

/** The digest of a run: the script, and each argument as its file's bytes or as the text it is. */
function runDigest(script, args) {
  const h = createHash('sha256').update(readFileSync(join(HERE, script)));
  for (const a of args) h.update('\0').update(existsSync(a) ? readFileSync(a) : Buffer.from(a, 'utf8'));
  return h.digest('hex');
}

/** The bytes `tools/<script>` writes with `args`; `what` names the font in errors. */
export function fontTool(what, script, args) {
  if (!existsSync(PYTHON)) throw new Error(`${what}: ${PYTHON} is missing (run tools/setup.sh)`);
  const dir = process.env.BV_FONT_CACHE;
  const kept = dir ? join(dir, runDigest(script, args) + '.bin') : null;
  if (kept && existsSync(kept)) return readFileSync(kept);
  const out = execFileSync(PYTHON, [join(HERE, script), ...args], { maxBuffer: 1 << 24, stdio: ['ignore', 'pipe', 'inherit'] });
  if (kept) {
    // Builds side by side may keep the same face: each writes its own file
    // and the rename puts one whole file in place.
    mkdirSync(dir, { recursive: true });
    const tmp = `${kept}.${process.pid}.tmp`;
    writeFileSync(tmp, out);
    renameSync(tmp, kept);
  }
  return out;
}
