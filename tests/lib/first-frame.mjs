// The first screen as the frame that shows it draws it, against the same
// screen once the start is over: the boxes of its tabs, buttons and table
// heads, whether the faces its text is drawn in were loaded in that frame,
// and the layout shifts after it. Shared by the start test and the start
// benchmark; watches the page from outside, wrapping none of its functions.

/**
 * Runs in the page before its first script (addInitScript). Once the boot
 * panel is gone, the next frame's callbacks see the layout that frame
 * paints: the boxes are read there.
 */
export function watchFirstFrame() {
  const w = (window.__firstFrame = { at: 0, shifts: 0, shifted: [], shiftsBefore: 0, faced: null, els: [], boxes: [], lost: false });
  const FAMILIES = '"IBM Plex Sans Arabic","Brelvano Marks"';
  const box = (el) => {
    const r = el.getBoundingClientRect();
    return [r.x, r.y, r.width, r.height].map((v) => Math.round(v * 2) / 2);
  };
  const shown = () => [...document.querySelectorAll('.wrap button, .wrap th')].filter((el) => el.getClientRects().length > 0);
  const textOf = (root) => {
    let text = root ? root.textContent : '';
    if (root) for (const el of root.querySelectorAll('input')) text += el.value;
    return text;
  };
  w.faces = () => {
    const text = textOf(document.querySelector('.wrap'));
    return [400, 600, 700].every((wt) => document.fonts.check(wt + ' 15px ' + FAMILIES, text));
  };
  w.measure = () => ({ boxes: w.els.map(box), count: shown().length });
  let seen = false;
  new MutationObserver((_, obs) => {
    if (document.getElementById('bootPanel')) seen = true;
    else if (seen) {
      obs.disconnect();
      requestAnimationFrame(() => {
        w.at = performance.now();
        w.faced = w.faces();
        w.els = shown();
        w.boxes = w.els.map(box);
      });
    }
  }).observe(document, { childList: true, subtree: true });
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (e.hadRecentInput) continue;
        if (w.at && e.startTime >= w.at) {
          w.shifts += e.value;
          for (const src of e.sources || []) w.shifted.push(src.node ? src.node.nodeName + (src.node.id ? '#' + src.node.id : '') + '.' + (src.node.className || '') : '?');
        }
        else w.shiftsBefore += e.value;
      }
    }).observe({ type: 'layout-shift', buffered: true });
  } catch (e) { /* an engine without layout shifts */ }
}

/**
 * In the page, once the start is over: what moved since the first frame.
 * {faced, shifts, moved: [{what, first, now}], first, now} with `first` and
 * `now` the counts of boxes shown then and now.
 */
export function firstFrameMoves() {
  const w = window.__firstFrame;
  const now = w.measure();
  const name = (el) => el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') + (el.dataset.t ? '[' + el.dataset.t + ']' : '') +
    ' "' + el.textContent.trim().slice(0, 24) + '"';
  const moved = [];
  w.els.forEach((el, i) => {
    if (now.boxes[i].some((v, k) => Math.abs(v - w.boxes[i][k]) > 0.5)) moved.push({ what: name(el), first: w.boxes[i], now: now.boxes[i] });
  });
  return { faced: w.faced, shifts: w.shifts, shifted: w.shifted, moved, first: w.els.length, now: now.count };
}

/** In the page: true once the start is over (held screens drawn, page and faces loaded). */
export function startSettled() {
  const w = window.__firstFrame;
  return !!w && w.at > 0 && document.readyState === 'complete' && document.fonts.status === 'loaded' &&
    typeof BV_HELD !== 'undefined' && !BV_HELD;
}
