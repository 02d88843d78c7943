// The pattern cards of a result on screen, drawn as they come near the
// window so a result of hundreds of slabs opens at once; a print draws them all.

// A big result's cards are drawn as they come near the window: the first ones
// with the screen, up to this many placed pieces in all, the others as empty
// frames of their slab's proportions until then. A print draws them all.
const DR_NOW_PIECES = 150;
// How far beyond the window a card is drawn ahead of the scroll.
const DR_AHEAD = '1500px 0px';

// The cards of the result on screen still to draw: their groups, the
// observer that watches their frames and those that came into view.
let DR_LATE = null;

// The colours of a batch of late cards, read once: reading them asks the
// page for its styles, which after each card put in means styling it all again.
let DR_THEME = null;

function drBatch(fn) {
  if (DR_THEME) return fn();
  DR_THEME = svgTheme();
  try {
    return fn();
  } finally {
    DR_THEME = null;
  }
}

/**
 * Runs `fn`, whose drawings use the colours as they are now: the run's end
 * reads them before it opens the result tab, since reading them just after
 * the switch makes the page work out the styles of every screen there and then.
 * @param {() => any} fn @returns {any}
 */
function drawsWithTheme(fn) {
  return drBatch(fn);
}

/**
 * The saw plan of one slab worked out ahead of its drawing (the run's end
 * does this in steps, so drawing the screen finds every plan ready). A
 * failure is left to the drawing, which meets it again.
 * @param {object} L layout
 */
function drPlanAhead(L) {
  if (!drSaw()) return;
  try {
    drPlan(L);
  } catch (e) { /* the drawing meets it again */ }
}

// A card still to draw: its drawing's frame at the slab's proportions, so
// the page is about as long as when drawn.
function drFrame(L, idx) {
  const s = L.sheet;
  return '<div class="slab" data-pattern="' + idx + '" data-late="1"><div class="sheetwrap" data-z="1"><div class="sheetview">' +
    '<svg class="sheet" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ' + drN(s.w) + ' ' + drN(s.h) +
    '" preserveAspectRatio="xMidYMid meet" role="img"></svg></div></div></div>';
}

function drLateStop() {
  if (!DR_LATE) return;
  if (DR_LATE.observer) DR_LATE.observer.disconnect();
  clearTimeout(DR_LATE.timer);
  clearTimeout(DR_LATE.undraw);
  DR_LATE = null;
}

/**
 * The pattern cards of a result: the first ones drawn (up to `now` placed
 * pieces in all, and the first card always), the rest as frames that
 * `watchCards` draws when they come near the window.
 * @param {{L:object, nums:number[]}[]} groups @param {number} [now] @returns {string}
 */
function patternCards(groups, now = DR_NOW_PIECES) {
  drLateStop();
  let pieces = 0;
  let late = false;
  const out = drBatch(() => groups.map((g, i) => {
    const n = (g.L.placements || []).length;
    late = late || (i > 0 && pieces + n > now);
    if (late) return drFrame(g.L, i);
    pieces += n;
    return slabHTML(g.L, i, g.nums);
  }));
  if (late) DR_LATE = { groups, view: null, observer: null, queue: [], timer: null };
  return out.join('');
}

// Draws one waiting card in place of its frame; the new card, or null.
function drFill(frame) {
  const late = DR_LATE;
  if (!late || !frame.isConnected || !frame.hasAttribute('data-late')) return null;
  if (late.observer) late.observer.unobserve(frame);
  const i = +frame.getAttribute('data-pattern');
  const g = late.groups[i];
  if (!g) return null;
  frame.insertAdjacentHTML('afterend', slabHTML(g.L, i, g.nums));
  const card = frame.nextElementSibling;
  frame.remove();
  return card;
}

// Cards drawn late get what the result's steps gave the others (a run from
// stock draws its slabs at one scale).
function drFilled(cards) {
  if (cards.length) scLateCards(cards);
}

// Draws the cards that came into view, a slice of time per task.
function drDrain() {
  const late = DR_LATE;
  if (!late) return;
  late.timer = null;
  const end = Date.now() + BV_SLICE_MS;
  const done = [];
  drBatch(() => {
    while (late.queue.length && Date.now() < end) {
      const card = drFill(late.queue.shift());
      if (card) done.push(card);
    }
  });
  drFilled(done);
  if (DR_LATE === late && late.queue.length) late.timer = setTimeout(drDrain, 0);
}

/**
 * Watches the frames of the cards still to draw inside `view` and draws each
 * as it comes near the window. Without an observer they are drawn at once.
 * @param {Element} view
 */
function watchCards(view) {
  const late = DR_LATE;
  if (!late) return;
  late.view = view;
  if (typeof IntersectionObserver !== 'function') {
    drawAllCards();
    return;
  }
  late.observer = new IntersectionObserver((entries) => {
    for (const e of entries) if (e.isIntersecting && !late.queue.includes(e.target)) late.queue.push(e.target);
    if (late.queue.length && !late.timer) late.timer = setTimeout(drDrain, 0);
  }, { rootMargin: DR_AHEAD });
  for (const f of view.querySelectorAll('.slab[data-late]')) late.observer.observe(f);
}

/**
 * Draws every card still waiting (a print, a saved report), at once.
 * @returns {{groups:object[], view:Element, cards:Element[]}|null} what it drew
 */
function drawAllCards() {
  const late = DR_LATE;
  if (!late || !late.view) return null;
  const done = [];
  drBatch(() => {
    for (const f of [...late.view.querySelectorAll('.slab[data-late]')]) {
      const card = drFill(f);
      if (card) done.push(card);
    }
  });
  drLateStop();
  drFilled(done);
  return { groups: late.groups, view: late.view, cards: done };
}

// The cards the last print drew, to be put back as frames after it.
let DR_PRINTED = null;

/**
 * After a print, the cards it drew away from the window go back to frames,
 * a slice of time per task, and are drawn again as they come near: a screen
 * that keeps hundreds of drawn cards makes each later switch of tabs slow.
 */
function drUndrawPrinted() {
  const p = DR_PRINTED;
  DR_PRINTED = null;
  if (!p || !p.cards.length || DR_LATE || !p.view.isConnected) return;
  const late = { groups: p.groups, view: p.view, observer: null, queue: [], timer: null, undraw: null };
  DR_LATE = late;
  watchCards(p.view);
  // Only cards below the window and its margin: a frame is not quite a
  // card's height, and what is on view must not move (places read once).
  const shown = !p.view.classList.contains('hide');
  const edge = (window.innerHeight || 0) + 1500;
  const cards = p.cards.filter((c) => c.isConnected && (!shown || c.getBoundingClientRect().top > edge));
  const step = () => {
    late.undraw = null;
    if (DR_LATE !== late) return;
    const end = Date.now() + BV_SLICE_MS;
    while (cards.length && Date.now() < end) {
      const card = cards.shift();
      const i = +card.getAttribute('data-pattern');
      if (!card.isConnected || !late.groups[i]) continue;
      card.insertAdjacentHTML('afterend', drFrame(late.groups[i].L, i));
      const frame = card.nextElementSibling;
      card.remove();
      if (late.observer) late.observer.observe(frame);
    }
    if (cards.length) late.undraw = setTimeout(step, 0);
  };
  late.undraw = setTimeout(step, 0);
}

// A printed report shows every pattern, and every cut-order list that goes
// to paper opened.
if (typeof window !== 'undefined' && window.addEventListener) {
  window.addEventListener('beforeprint', () => {
    DR_PRINTED = drawAllCards();
    for (const d of document.querySelectorAll('details.cutplan')) d.open = true;
  });
  window.addEventListener('afterprint', drUndrawPrinted);
}
