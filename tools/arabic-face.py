#!/usr/bin/python3
# The bundled Arabic face with its marks drawn where they attach, without
# lifting or lowering them at run time:
#   arabic-face.py <WOFF2 font>   writes the WOFF2 font to stdout
# The desktop window's engine places glyphs along the line only: it drops
# every glyph's vertical offset, and the first glyph's offset moves its whole
# run. A word ending in a haraka or tanween (in a right-to-left line its last
# mark is the run's first glyph) then sits above or below the line, and its
# marks cross the letters. So the harakat are drawn at one height above and
# one below the letters, which makes every vertical offset zero, and the tall
# alef (alone, final, and in the lam-alef forms) takes the marks above it as
# one glyph each, drawn where the font itself puts them.
# The same font always gives the same bytes.
import io
import re
import logging
import statistics
import sys
from collections import defaultdict

from fontTools.otlLib.builder import buildLigatureSubstSubtable, buildLookup
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

HARAKA = re.compile(r'^uni(064[B-F]|065[0-2]|0670)+$')
ABOVE_ON_ALEF = [0x064B, 0x064E, 0x064F, 0x0652, 0x0651]
ALEFS = [0x0627, 0xFE8E]
LAM_ALEFS = [0xFEFB, 0xFEFC]


def subtables(gpos, feature):
    idx = sorted({i for fr in gpos.FeatureList.FeatureRecord if fr.FeatureTag == feature for i in fr.Feature.LookupListIndex})
    for i in idx:
        lk = gpos.LookupList.Lookup[i]
        for st in lk.SubTable:
            yield (st.ExtSubTable if lk.LookupType == 9 else st)


def anchor(x, y):
    a = ot.Anchor()
    a.Format, a.XCoordinate, a.YCoordinate = 1, x, y
    return a


def anchor_lists(st):
    """Every list of attachment points by class in a mark-to-letter table."""
    if isinstance(st, ot.MarkBasePos):
        return [r.BaseAnchor for r in st.BaseArray.BaseRecord]
    return [c.LigatureAnchor for att in st.LigatureArray.LigatureAttach for c in att.ComponentRecord]


def letter_anchor(st, letter, c):
    """Where a mark of class c attaches to the letter in a mark-to-letter table
    (on a ligature, its last part), or None."""
    if isinstance(st, ot.MarkBasePos):
        covered = st.BaseCoverage.glyphs
        return st.BaseArray.BaseRecord[covered.index(letter)].BaseAnchor[c] if letter in covered else None
    covered = st.LigatureCoverage.glyphs
    if letter not in covered:
        return None
    parts = st.LigatureArray.LigatureAttach[covered.index(letter)].ComponentRecord
    return parts[-1].LigatureAnchor[c] if parts else None


def class_anchors(st, c):
    return [h[c] for h in anchor_lists(st) if c < len(h) and h[c] is not None]


def shift_glyph(glyf, name, dy, done):
    g = glyf[name]
    if g.isComposite():
        # Components that are themselves moved already carry their part.
        for comp in g.components:
            comp.y += dy - done.get(comp.glyphName, 0)
    elif g.numberOfContours > 0:
        g.coordinates.translate((0, dy))
    g.recalcBounds(glyf)


def main(path):
    logging.disable(logging.WARNING)
    font = TTFont(path, recalcTimestamp=False)
    glyf = font['glyf']
    gpos = font['GPOS'].table
    cmap = font.getBestCmap()
    marks_pos = list(subtables(gpos, 'mark'))
    mkmk = list(subtables(gpos, 'mkmk'))

    # The font's own offset of a mark on the alef forms, taken before anything moves.
    alef_offsets = {}
    for st in marks_pos:
        if st.Format != 1:
            continue
        letters = ALEFS if isinstance(st, ot.MarkBasePos) else LAM_ALEFS if isinstance(st, ot.MarkLigPos) else []
        for m, rec in zip(st.MarkCoverage.glyphs, st.MarkArray.MarkRecord):
            for cp in letters:
                b = cmap.get(cp)
                a = letter_anchor(st, b, rec.Class)
                if a is not None:
                    alef_offsets[(b, m)] = (a.XCoordinate - rec.MarkAnchor.XCoordinate, a.YCoordinate - rec.MarkAnchor.YCoordinate)

    # The harakat (tanween, fatha, damma, kasra, shadda, sukun, dagger alef
    # and their stacked forms) get a class of their own in every attachment
    # table, at one height for each side of the letters: above, clear of most
    # letters; below, as deep as most need. The letters' own dots keep theirs.
    gdef = font['GDEF'].table
    marks = {n for n, c in gdef.GlyphClassDef.classDefs.items() if c == 3}
    harakat = {n for n in marks if HARAKA.match(n)}
    pooled = defaultdict(list)
    mark_y = {}
    for st in marks_pos:
        if st.Format != 1:
            continue
        for m, rec in zip(st.MarkCoverage.glyphs, st.MarkArray.MarkRecord):
            if m in harakat:
                mark_y.setdefault(m, rec.MarkAnchor.YCoordinate)
                pooled[m].extend(a.YCoordinate for a in class_anchors(st, rec.Class))
    level = {}
    for m, ys in pooled.items():
        if ys:
            ys.sort()
            above = statistics.median(ys) > 0
            level[m] = ys[(3 * len(ys)) // 4] if above else ys[len(ys) // 4]
    for st in marks_pos:
        if st.Format != 1:
            continue
        added = {}
        for m, rec in zip(st.MarkCoverage.glyphs, st.MarkArray.MarkRecord):
            if m not in level:
                continue
            key = (rec.Class, level[m])
            if key not in added:
                added[key] = st.ClassCount
                st.ClassCount += 1
                for holder in anchor_lists(st):
                    old = holder[rec.Class] if rec.Class < len(holder) else None
                    holder.append(anchor(old.XCoordinate, level[m]) if old is not None else None)
            rec.Class = added[key]
            rec.MarkAnchor = anchor(rec.MarkAnchor.XCoordinate, level[m])
    move = {m: level[m] - mark_y[m] for m in level}
    for m in sorted(move, key=lambda n: (glyf[n].isComposite(), font.getGlyphID(n))):
        shift_glyph(glyf, m, move[m], move)
    # On a mark (the dots) a haraka would be lifted again: it attaches to its letter only.
    for st in mkmk:
        if st.Format != 1:
            continue
        keep = [(m, r) for m, r in zip(st.Mark1Coverage.glyphs, st.Mark1Array.MarkRecord) if m not in move]
        st.Mark1Coverage.glyphs = [m for m, _ in keep]
        st.Mark1Array.MarkRecord = [r for _, r in keep]
        st.Mark1Array.MarkCount = len(keep)
        for m, r in zip(st.Mark2Coverage.glyphs, st.Mark2Array.Mark2Record):
            if m in move:
                r.Mark2Anchor = [anchor(a.XCoordinate, a.YCoordinate + move[m]) if a is not None else None for a in r.Mark2Anchor]

    # The alef forms with a mark above: one glyph each, the mark where the font put it.
    order = font.getGlyphOrder()
    hmtx = font['hmtx']
    ligatures = {}
    new = []
    for cp in ALEFS + LAM_ALEFS:
        b = cmap.get(cp)
        for mcp in ABOVE_ON_ALEF:
            m = cmap.get(mcp)
            if not b or not m or (b, m) not in alef_offsets:
                continue
            dx, dy = alef_offsets[(b, m)]
            name = '%s_%s' % (b, m)
            g = Glyph()
            g.numberOfContours = -1
            g.components = []
            for comp, x, y in ((b, 0, 0), (m, dx, dy - move.get(m, 0))):
                c = GlyphComponent()
                c.glyphName, c.x, c.y, c.flags = comp, x, y, 0
                g.components.append(c)
            glyf.glyphs[name] = g
            new.append(name)
            ligatures[(b, m)] = name
    font.setGlyphOrder(order + new)
    glyf.glyphOrder = order + new
    for name in new:
        glyf[name].recalcBounds(glyf)
        base = glyf[name].components[0].glyphName
        hmtx[name] = (hmtx[base][0], getattr(glyf[name], 'xMin', 0))
    for name in new:
        gdef.GlyphClassDef.classDefs[name] = 1
    if ligatures:
        lookup = buildLookup([buildLigatureSubstSubtable({k: v for k, v in ligatures.items()})], flags=0)
        gsub = font['GSUB'].table
        gsub.LookupList.Lookup.append(lookup)
        gsub.LookupList.LookupCount = len(gsub.LookupList.Lookup)
        index = len(gsub.LookupList.Lookup) - 1
        calt = [fr for fr in gsub.FeatureList.FeatureRecord if fr.FeatureTag == 'calt']
        if not calt:
            sys.exit('arabic-face: the font has no calt feature to carry the alef forms')
        for fr in calt:
            fr.Feature.LookupListIndex.append(index)
            fr.Feature.LookupCount = len(fr.Feature.LookupListIndex)
    font.flavor = 'woff2'
    out = io.BytesIO()
    font.save(out)
    sys.stdout.buffer.write(out.getvalue())


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: arabic-face.py <font>')
    main(sys.argv[1])
