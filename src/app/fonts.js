// The page's font faces. The stand-alone page keeps their style sheet in a
// template at its end (tools/build-page.mjs) and puts it in force once the
// first screen is painted, which a browser draws with its own fonts until
// the faces swap in anyway: the start then waits neither for a quarter
// megabyte of style sheet nor for the first frame's work on faces still
// loading. The desktop window's document holds them as a style sheet, so
// there is nothing to put in. A print, and whatever reads the page's style
// sheets, puts them in first.

/** Puts the faces' style sheet in force, once; later calls do nothing. */
function bvFontsIn() {
  if (typeof document === 'undefined') return;
  const kept = document.getElementById('bvFonts');
  if (!kept || !kept.content) return;
  kept.remove();
  document.head.appendChild(kept.content);
}
