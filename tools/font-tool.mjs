// Runs one of the build's font scripts (fontTools) with Debian's own
// interpreter, whose fontTools and brotli come with set-up; the default
// python3 of a machine may be another one without them.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const PYTHON = '/usr/bin/python3';

/** The bytes `tools/<script>` writes with `args`; `what` names the font in errors. */
export function fontTool(what, script, args) {
  if (!existsSync(PYTHON)) throw new Error(`${what}: ${PYTHON} is missing (run tools/setup.sh)`);
  return execFileSync(PYTHON, [join(HERE, script), ...args], { maxBuffer: 1 << 24, stdio: ['ignore', 'pipe', 'inherit'] });
}
