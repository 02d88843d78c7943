// The page's font faces are in force before the first screen is drawn (the
// page build puts their style sheet ahead of the main script), but a face is
// only read once text asks for it. The start takes the boot panel away once
// the faces the first screen's text uses are loaded, so that screen is
// painted in them and nothing on it moves or grows when they come.

const BV_FACE_WEIGHTS = [400, 600, 700];
// A face that never loads holds the first screen no longer than this. A face
// that fails says so at once; one decoding on a busy computer may take
// seconds, and a screen drawn before it would jump when it comes.
const BV_FACES_LATE_MS = 8000;

/** Runs `done` once the faces of the text under `root` are loaded (or failed, or late). */
function bvFacesThen(root, done) {
  let called = false;
  const once = () => {
    if (called) return;
    called = true;
    done();
  };
  const fonts = typeof document !== 'undefined' ? document.fonts : null;
  if (!fonts || typeof fonts.load !== 'function' || !root) return once();
  // Typed values are drawn too (a piece's Arabic label in an English project).
  let text = root.textContent;
  for (const el of root.querySelectorAll('input')) text += el.value;
  Promise.all(BV_FACE_WEIGHTS.map((w) => fonts.load(w + ' 15px "IBM Plex Sans Arabic","Brelvano Marks"', text))).then(once, once);
  setTimeout(once, BV_FACES_LATE_MS);
}
