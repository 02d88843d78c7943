#!/usr/bin/python3
# The bundled Arabic face with its marks drawn where they attach, without
# lifting or lowering them at run time:
#   arabic-face.py <WOFF2 font>   writes the WOFF2 font to stdout
# The desktop window's engine places glyphs along the line only: it drops
# every glyph's vertical offset, and the first glyph's offset moves its whole
# run. A word ending in a haraka or tanween (in a right-to-left line its last
# mark is the run's first glyph) then sits above or below the line, and its
# marks cross the letters. So every haraka attaches with no vertical offset:
# its glyph is drawn at one height above or below the letters, and after a
# letter that needs its marks higher (a hamza, dots, a tall stem) or lower
# (dots or a tail below), a copy of the mark drawn that much farther out takes
# its place. The font's own heights are kept to a step of STEP units, always
# rounded away from the letter, so a mark is never nearer its letter than the
# font puts it, in either engine.
# The same font always gives the same bytes.
import io
import re
import logging
import math
import statistics
import sys
from collections import defaultdict

from fontTools.otlLib.builder import (buildCoverage, buildLookup, buildMarkGlyphSetsDef,
                                      buildSingleSubstSubtable)
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

HARAKA = re.compile(r'^uni(064[B-F]|065[0-2]|0670)+$')
# Font units (of 1000 to the em): the most a mark may sit farther from its
# letter than the font puts it. Finer steps make more copies of the marks.
STEP = 40
# Lookup flag: skip every mark outside the lookup's mark set.
USE_MARK_SET = 0x0010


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


def letter_points(st):
    """(letter, [its attachment points by class, one list per part]) in a mark-to-letter table."""
    if isinstance(st, ot.MarkBasePos):
        return [(g, [r.BaseAnchor]) for g, r in zip(st.BaseCoverage.glyphs, st.BaseArray.BaseRecord)]
    return [(g, [c.LigatureAnchor for c in att.ComponentRecord])
            for g, att in zip(st.LigatureCoverage.glyphs, st.LigatureArray.LigatureAttach)]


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


def own_heights(marks_pos, harakat):
    """{mark: {letter: heights of the points where the font attaches it, one
    a part}}, taken before anything moves."""
    heights = defaultdict(dict)
    for st in marks_pos:
        points = letter_points(st)
        for m, rec in zip(st.MarkCoverage.glyphs, st.MarkArray.MarkRecord):
            if m not in harakat:
                continue
            for letter, parts in points:
                ys = [p[rec.Class].YCoordinate for p in parts if rec.Class < len(p) and p[rec.Class] is not None]
                if ys:
                    heights[m][letter] = ys
    return heights


def set_levels(font, marks_pos, mkmk, harakat):
    """Gives the harakat a class of their own in every attachment table, at one
    height for each side of the letters (above, clear of most letters; below,
    as deep as most need), and draws each mark there. The letters' own dots
    keep theirs. Answers {mark: its height}."""
    glyf = font['glyf']
    pooled = defaultdict(list)
    mark_y = {}
    for st in marks_pos:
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
    # On a mark a haraka would be lifted again: it attaches to its letter only.
    for st in mkmk:
        keep = [(m, r) for m, r in zip(st.Mark1Coverage.glyphs, st.Mark1Array.MarkRecord) if m not in move]
        st.Mark1Coverage.glyphs = [m for m, _ in keep]
        st.Mark1Array.MarkRecord = [r for _, r in keep]
        st.Mark1Array.MarkCount = len(keep)
        for m, r in zip(st.Mark2Coverage.glyphs, st.Mark2Array.Mark2Record):
            if m in move:
                r.Mark2Anchor = [anchor(a.XCoordinate, a.YCoordinate + move[m]) if a is not None else None for a in r.Mark2Anchor]
    return level


def shifts(heights, levels):
    """{mark: {shift: letters}}: how far past its common height each letter
    needs the mark, in whole steps away from the letter. A mark after a
    ligature may sit on any of its parts (substitution cannot tell which), so
    it takes the part that needs it farthest out."""
    out = defaultdict(lambda: defaultdict(set))
    for m, by_letter in heights.items():
        if m not in levels:
            continue
        level = levels[m]
        above = level > 0
        for letter, ys in by_letter.items():
            y = max(ys) if above else min(ys)
            s = (math.ceil if above else math.floor)((y - level) / STEP) * STEP
            if s:
                out[m][s].add(letter)
    return out


def add_copies(font, marks_pos, wanted):
    """One copy of a mark for each shift it needs, drawn that much out, placed
    along the line as the mark is. Answers {(mark, shift): copy}."""
    glyf, hmtx, gdef = font['glyf'], font['hmtx'], font['GDEF'].table
    order = font.getGlyphOrder()
    copies = {}
    for m in sorted(wanted, key=font.getGlyphID):
        for s in sorted(wanted[m]):
            name = '%s.%s%d' % (m, 'up' if s > 0 else 'dn', abs(s))
            g = Glyph()
            g.numberOfContours = -1
            c = GlyphComponent()
            c.glyphName, c.x, c.y, c.flags = m, 0, s, 0
            g.components = [c]
            glyf.glyphs[name] = g
            copies[(m, s)] = name
    new = list(copies.values())
    font.setGlyphOrder(order + new)
    glyf.glyphOrder = order + new
    for (m, _), name in copies.items():
        glyf[name].recalcBounds(glyf)
        hmtx[name] = (hmtx[m][0], getattr(glyf[name], 'xMin', 0))
        gdef.GlyphClassDef.classDefs[name] = 3
    # New glyphs come last in the order, so appending keeps each coverage sorted.
    for st in marks_pos:
        records = dict(zip(st.MarkCoverage.glyphs, st.MarkArray.MarkRecord))
        for (m, _), name in copies.items():
            if m in records:
                rec = ot.MarkRecord()
                rec.Class, rec.MarkAnchor = records[m].Class, records[m].MarkAnchor
                st.MarkCoverage.glyphs.append(name)
                st.MarkArray.MarkRecord.append(rec)
        st.MarkArray.MarkCount = len(st.MarkArray.MarkRecord)
    return copies


def chain_rule(font, letters, marks, lookup_index):
    st = ot.ChainContextSubst()
    st.Format = 3
    rev = font.getReverseGlyphMap()
    st.BacktrackGlyphCount, st.BacktrackCoverage = 1, [buildCoverage(letters, rev)]
    st.InputGlyphCount, st.InputCoverage = 1, [buildCoverage(marks, rev)]
    st.LookAheadGlyphCount, st.LookAheadCoverage = 0, []
    rec = ot.SubstLookupRecord()
    rec.SequenceIndex, rec.LookupListIndex = 0, lookup_index
    st.SubstCount, st.SubstLookupRecord = 1, [rec]
    return st


def mark_set(font, glyphs):
    """Index of a new mark glyph set in GDEF holding `glyphs`."""
    gdef = font['GDEF'].table
    sets = getattr(gdef, 'MarkGlyphSetsDef', None)
    if sets is None:
        gdef.Version = 0x00010002
        gdef.MarkGlyphSetsDef = buildMarkGlyphSetsDef([glyphs], font.getReverseGlyphMap())
        return 0
    sets.Coverage.append(buildCoverage(glyphs, font.getReverseGlyphMap()))
    sets.MarkSetCount = len(sets.Coverage)
    return sets.MarkSetCount - 1


def substitute_copies(font, wanted, copies, levels):
    """After a letter, a haraka gives way to its copy at the letter's shift.
    Marks on the other side of the letter are skipped, so a kasra between a
    letter and its fatha changes nothing."""
    gsub = font['GSUB'].table
    lookups = gsub.LookupList.Lookup
    by_shift = defaultdict(dict)
    for (m, s), name in copies.items():
        by_shift[s][m] = name
    single = {}
    for s in sorted(by_shift):
        lookups.append(buildLookup([buildSingleSubstSubtable(by_shift[s])], flags=0))
        single[s] = len(lookups) - 1
    added = []
    for above in (True, False):
        side = sorted((m for m in wanted if (levels[m] > 0) == above), key=font.getGlyphID)
        if not side:
            continue
        groups = defaultdict(list)
        for m in side:
            for s, letters in wanted[m].items():
                groups[(s, tuple(sorted(letters, key=font.getGlyphID)))].append(m)
        rules = [chain_rule(font, list(letters), marks, single[s]) for (s, letters), marks in sorted(groups.items())]
        lookups.append(buildLookup(rules, flags=USE_MARK_SET, markFilterSet=mark_set(font, side)))
        added.append(len(lookups) - 1)
    gsub.LookupList.LookupCount = len(lookups)
    calt = [fr for fr in gsub.FeatureList.FeatureRecord if fr.FeatureTag == 'calt']
    if not calt:
        sys.exit('arabic-face: the font has no calt feature to carry the marks\' copies')
    for fr in calt:
        fr.Feature.LookupListIndex.extend(added)
        fr.Feature.LookupCount = len(fr.Feature.LookupListIndex)


def main(path):
    logging.disable(logging.WARNING)
    font = TTFont(path, recalcTimestamp=False)
    gpos = font['GPOS'].table
    marks_pos = [st for st in subtables(gpos, 'mark') if st.Format == 1]
    mkmk = [st for st in subtables(gpos, 'mkmk') if st.Format == 1]
    gdef = font['GDEF'].table
    marks = {n for n, c in gdef.GlyphClassDef.classDefs.items() if c == 3}
    harakat = {n for n in marks if HARAKA.match(n)}
    heights = own_heights(marks_pos, harakat)
    levels = set_levels(font, marks_pos, mkmk, harakat)
    wanted = shifts(heights, levels)
    copies = add_copies(font, marks_pos, wanted)
    substitute_copies(font, wanted, copies, levels)
    font.flavor = 'woff2'
    out = io.BytesIO()
    font.save(out)
    sys.stdout.buffer.write(out.getvalue())


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: arabic-face.py <font>')
    main(sys.argv[1])
