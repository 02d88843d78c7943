// The page's font faces are in force before the first screen is drawn (the
// page build puts their style sheet ahead of the main script), but a face is
// only read once text asks for it. The start asks for every face at once and
// draws the screens when they are in, so the first layout is in the final
// faces (not laid out in another face and again), and takes the boot panel
// away once the faces of the drawn text are loaded, so that screen is
// painted in them and nothing on it moves or grows when they come.

const BV_FACE_WEIGHTS = [400, 600, 700];
const BV_FACE_FAMILIES = '"IBM Plex Sans Arabic","Brelvano Marks"';
// A letter in each face's range: Latin, Arabic and one of the marks.
const BV_FACE_SAMPLE = 'a\u0627\u2713';
// A face that never loads holds the first screen no longer than this. A face
// that fails says so at once; one decoding on a busy computer may take
// seconds, and a screen drawn before it would jump when it comes.
const BV_FACES_LATE_MS = 8000;

/** Runs `done` once the faces of `text` are loaded (or failed, or late); at once without fonts. */
function bvFacesLoad(text, done) {
  let called = false;
  const once = () => {
    if (called) return;
    called = true;
    done();
  };
  const fonts = typeof document !== 'undefined' ? document.fonts : null;
  if (!fonts || typeof fonts.load !== 'function') return once();
  Promise.all(BV_FACE_WEIGHTS.map((w) => fonts.load(w + ' 15px ' + BV_FACE_FAMILIES, text))).then(once, once);
  setTimeout(once, BV_FACES_LATE_MS);
}

/** Runs `done` once every face the screens are drawn in is loaded (or failed, or late). */
function bvFacesAllThen(done) {
  bvFacesLoad(BV_FACE_SAMPLE, done);
}

/** Runs `done` once the faces of the text under `root` are loaded (or failed, or late). */
function bvFacesThen(root, done) {
  if (!root) return done();
  // Typed values are drawn too (a piece's Arabic label in an English project).
  let text = root.textContent;
  for (const el of root.querySelectorAll('input')) text += el.value;
  bvFacesLoad(text, done);
}
