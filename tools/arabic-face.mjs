// The bundled Arabic face as the page embeds it: the npm font with its
// harakat and tanween drawn where they attach (tools/arabic-face.py says why).
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
// Debian's own interpreter: its fontTools and brotli come with set-up.
const PYTHON = '/usr/bin/python3';

/** The WOFF2 bytes of one Arabic face, from the npm font file `file`. */
export function arabicFace(file) {
  if (!existsSync(PYTHON)) throw new Error(`arabic face: ${PYTHON} is missing (run tools/setup.sh)`);
  return execFileSync(PYTHON, [join(HERE, 'arabic-face.py'), file], { maxBuffer: 1 << 24, stdio: ['ignore', 'pipe', 'inherit'] });
}
