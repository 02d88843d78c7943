// Chromium refuses to compile more than 8 MB of WebAssembly synchronously on
// the main thread; the page compiles the core that way, so stay under 4 MB.
import { readFileSync } from 'node:fs';

const LIMIT = 4 * 1024 * 1024;
const file = process.argv[2];
const m = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(readFileSync(file, 'utf8'));
if (!m) {
  console.error(`check-core-size: no inlined module in ${file}`);
  process.exit(1);
}
const size = Buffer.from(m[1], 'base64').length;
if (size > LIMIT) {
  console.error(`check-core-size: core module is ${size} bytes, above ${LIMIT}`);
  process.exit(1);
}
console.log(`check-core-size: core module ${size} bytes (limit ${LIMIT})`);
