#!/usr/bin/python3
# One small font of the marks the page uses, cut from well-kept fonts:
#   mark-face.py <source font> <characters> [<source font> <characters>…]
# writes a WOFF2 font to stdout holding exactly the glyphs of the given
# characters, each from the source named before it (the first source gives
# the font's metrics). The same sources always give the same bytes.
import io
import logging
import sys

from fontTools import subset
from fontTools.merge import Merger
from fontTools.ttLib import TTFont

# Tables a mark font does without: shaping, hinting, vertical metrics, math.
DROP = ['GSUB', 'GPOS', 'GDEF', 'kern', 'gasp', 'FFTM', 'prep', 'fpgm', 'cvt ', 'MATH', 'vhea', 'vmtx', 'VORG']
FAMILY = 'Brelvano Marks'


def cut(path, chars):
    font = TTFont(path, recalcTimestamp=False)
    opts = subset.Options()
    opts.layout_features = []
    opts.hinting = False
    opts.glyph_names = False
    opts.notdef_outline = False
    opts.recalc_timestamp = False
    opts.name_IDs = [0, 1, 2, 13, 14]
    opts.drop_tables += DROP
    sub = subset.Subsetter(opts)
    sub.populate(unicodes=[ord(c) for c in chars])
    sub.subset(font)
    missing = [c for c in chars if ord(c) not in font.getBestCmap()]
    if missing:
        sys.exit('mark-face: %s has no glyph for %s' % (path, ' '.join(missing)))
    out = io.BytesIO()
    font.save(out)
    out.seek(0)
    return out, font['name'].getDebugName(0) or ''


def main(args):
    if len(args) < 2 or len(args) % 2:
        sys.exit('usage: mark-face.py <font> <characters> [<font> <characters>…]')
    logging.disable(logging.WARNING)
    pairs = list(zip(args[0::2], args[1::2]))
    parts = [cut(path, chars) for path, chars in pairs]
    font = Merger().merge([p[0] for p in parts]) if len(parts) > 1 else TTFont(parts[0][0], recalcTimestamp=False)
    # The merge stamps the time of day; the first source's dates keep the bytes the same.
    first = TTFont(pairs[0][0])['head']
    font['head'].created = first.created
    font['head'].modified = first.modified
    font.recalcTimestamp = False
    names = font['name']
    names.setName('; '.join(dict.fromkeys(p[1] for p in parts if p[1])), 0, 3, 1, 0x409)
    names.setName(FAMILY, 1, 3, 1, 0x409)
    names.names = [n for n in names.names if n.platformID == 3]
    font.flavor = 'woff2'
    out = io.BytesIO()
    font.save(out)
    sys.stdout.buffer.write(out.getvalue())


if __name__ == '__main__':
    main(sys.argv[1:])
