// Draws the program's icons from the one mark in public/icon.svg: the app
// icons, the maskable icon (the mark shrunk into the safe zone on a full
// square), the Apple touch icon and the favicon. The SVG is rasterised by
// gdk-pixbuf's librsvg loader through gdk-pixbuf-thumbnailer; the time and
// text chunks that tool writes are dropped so every build gives the same bytes.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const RASTERISER = 'gdk-pixbuf-thumbnailer';
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
// Ancillary chunks that carry the tool's file name or the time of drawing.
const DROPPED_CHUNKS = new Set(['tEXt', 'zTXt', 'iTXt', 'tIME']);

/** The maskable drawing: no rounded corners, mark scaled to 78 % about the centre. */
export function maskableSvg(svg) {
  const ground = /<rect id="ground"[^>]*\/>/.exec(svg);
  const mark = /<g id="mark"[\s\S]*?<\/g>/.exec(svg);
  if (!ground || !mark) throw new Error('icon.svg must hold rect#ground and g#mark');
  const flat = ground[0].replace(/\s(rx|ry)="[^"]*"/g, '');
  return svg.replace(ground[0], flat)
    .replace(mark[0], `<g transform="translate(256 256) scale(0.78) translate(-256 -256)">${mark[0]}</g>`);
}

/** PNG bytes without the chunks that would make two builds differ. */
export function stripPng(png) {
  if (!png.subarray(0, 8).equals(PNG_SIGNATURE)) throw new Error('rasteriser did not write a PNG');
  const parts = [PNG_SIGNATURE];
  for (let at = 8; at < png.length;) {
    const len = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const end = at + 12 + len;
    if (!DROPPED_CHUNKS.has(type)) parts.push(png.subarray(at, end));
    at = end;
  }
  return Buffer.concat(parts);
}

function pngSize(png) {
  return [png.readUInt32BE(16), png.readUInt32BE(20)];
}

/** ICO container holding PNG images (allowed since Windows Vista). */
export function icoOf(pngs) {
  const head = Buffer.alloc(6 + 16 * pngs.length);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2); // 1 = icon
  head.writeUInt16LE(pngs.length, 4);
  let offset = head.length;
  pngs.forEach((png, i) => {
    const [w, h] = pngSize(png);
    const e = 6 + 16 * i;
    head.writeUInt8(w >= 256 ? 0 : w, e);
    head.writeUInt8(h >= 256 ? 0 : h, e + 1);
    head.writeUInt16LE(1, e + 4); // colour planes
    head.writeUInt16LE(32, e + 6); // bits per pixel
    head.writeUInt32LE(png.length, e + 8);
    head.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([head, ...pngs]);
}

/** {file name: bytes} for every icon the asset table carries. */
export function renderIcons(svgPath) {
  const svg = readFileSync(svgPath, 'utf8');
  const dir = mkdtempSync(join(tmpdir(), 'bv-icons-'));
  try {
    writeFileSync(join(dir, 'icon.svg'), svg);
    writeFileSync(join(dir, 'maskable.svg'), maskableSvg(svg));
    const draw = (src, size) => {
      const out = join(dir, `${src}-${size}.png`);
      try {
        execFileSync(RASTERISER, ['-s', String(size), join(dir, src + '.svg'), out], { stdio: ['ignore', 'ignore', 'pipe'] });
      } catch (e) {
        throw new Error(`${RASTERISER} failed (package libgdk-pixbuf2.0-bin with librsvg2-common): ${e.message}`);
      }
      const png = stripPng(readFileSync(out));
      const [w, h] = pngSize(png);
      if (w !== size || h !== size) throw new Error(`icon ${src} drawn ${w}x${h}, wanted ${size}x${size}`);
      return png;
    };
    return {
      'favicon.ico': icoOf([draw('icon', 16), draw('icon', 32), draw('icon', 48)]),
      'icon-192.png': draw('icon', 192),
      'icon-512.png': draw('icon', 512),
      'icon-maskable-512.png': draw('maskable', 512),
      'apple-touch-icon.png': draw('icon', 180),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** PNG bytes of one SVG drawing at `size` × `size` pixels. */
export function renderPng(svg, size) {
  const dir = mkdtempSync(join(tmpdir(), 'bv-icon-'));
  try {
    const src = join(dir, 'icon.svg');
    const out = join(dir, 'icon.png');
    writeFileSync(src, svg);
    try {
      execFileSync(RASTERISER, ['-s', String(size), src, out], { stdio: ['ignore', 'ignore', 'pipe'] });
    } catch (e) {
      throw new Error(`${RASTERISER} failed (package libgdk-pixbuf2.0-bin with librsvg2-common): ${e.message}`);
    }
    const png = stripPng(readFileSync(out));
    const [w, h] = pngSize(png);
    if (w !== size || h !== size) throw new Error(`icon drawn ${w}x${h}, wanted ${size}x${size}`);
    return png;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
