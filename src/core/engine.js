// Engine records and free space: the page's face of the core's packing functions.

/**
 * The bounds of one run, the core's own: any length at most `maxLength` in
 * the project unit, at most `maxUnits` pieces and `maxSlabs` slabs in all.
 * @returns {{maxLength:number, maxUnits:number, maxSlabs:number}}
 */
function runLimits() {
  return bvCore('runLimits', {});
}

/**
 * Stone a placement produces: its pieces' areas, an L less its notch.
 * @param {object} p placement {unit, x, y, w, h, rot} @returns {number}
 */
function placedArea(p) {
  return bvCore('placedArea', { p });
}

/**
 * Holes of a placed piece on the slab, round ones as their bounding square;
 * a vein block's members keep theirs, each where the member lies.
 * @param {object} p placement @returns {{x:number,y:number,w:number,h:number,circle:boolean,d:number}[]}
 */
function holeRects(p) {
  // Pieces without holes have none on the slab: a big result asks for
  // thousands of pieces, and the answer needs no call into the core.
  const ms = p && p.unit && Array.isArray(p.unit.members) ? p.unit.members : null;
  const none = (m) => m && typeof m === 'object' && (m.holes == null || (Array.isArray(m.holes) && m.holes.length === 0));
  if (ms && ms.length && ms.every(none)) return [];
  return bvCore('holeRects', { p });
}

/**
 * True when the defect lies inside one of the holes with the hole margin to spare.
 * @param {{x:number,y:number,w:number,h:number}} d @param {object[]} holes from holeRects
 * @returns {boolean}
 */
function defectInHole(d, holes) {
  return bvCore('defectInHole', { d, holes });
}
