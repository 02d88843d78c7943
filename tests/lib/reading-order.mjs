// Where the page draws each part of a text: read from a Range around it,
// since markup that looks right can still draw 180×300 in Arabic.

/**
 * The left edges at which the parts are drawn inside the first element
 * matching `sel` (each part found in its first text node holding it), or
 * "no <sel>" when there is no such element.
 */
export function partLefts(page, sel, parts) {
  return page.evaluate(({ sel, parts }) => {
    const el = document.querySelector(sel);
    if (!el) return 'no ' + sel;
    const found = parts.map(() => null);
    const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      parts.forEach((p, i) => {
        const at = n.data.indexOf(p);
        if (found[i] !== null || at < 0) return;
        const r = document.createRange();
        r.setStart(n, at);
        r.setEnd(n, at + p.length);
        found[i] = r.getBoundingClientRect().left;
      });
    }
    return found;
  }, { sel, parts });
}
