// The bundled Arabic face as the page embeds it: the npm font with its
// harakat and tanween drawn where they attach (tools/arabic-face.py says why).
import { fontTool } from './font-tool.mjs';

/** The WOFF2 bytes of one Arabic face, from the npm font file `file`. */
export function arabicFace(file) {
  return fontTool('arabic face', 'arabic-face.py', [file]);
}
