#!/usr/bin/env python3
"""Writes the small fonts the lettering tests read, with fontTools.

Usage: make_test_fonts.py OUTDIR

Every font starts from the same sample face: .notdef (a box), "A" (a box), "V" (a triangle),
"O" (a square with a square hole), "I" (a quadratic arch), an unmapped bar, "Ä" (A plus the
bar, composite) and a space without outline, at glyph ids 0 to 7. Variants change one thing
each (names, OS/2, post, character map, extra glyphs, CFF outlines, a collection), so a test
names the file that holds the case it checks. A file "fonts.stamp" is written last.
"""

import math
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.pointPen import PointToSegmentPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPointPen
from fontTools.ttLib import TTCollection
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable


def box(x0, y0, x1, y1):
    return [(x0, y0, True), (x0, y1, True), (x1, y1, True), (x1, y0, True)]


# name: (advance, contours or ("components", [(glyph, dx, dy)]), character)
# A contour is a list of (x, y, on-curve) points.
SAMPLE = [
    (".notdef", 500, [box(50, 0, 450, 700)], None),
    ("A", 640, [box(0, 0, 600, 700)], "A"),
    ("V", 620, [[(0, 700, True), (300, 0, True), (600, 700, True)]], "V"),
    ("O", 700, [box(0, 0, 700, 700),
                [(100, 100, True), (600, 100, True), (600, 600, True), (100, 600, True)]], "O"),
    ("I", 300, [[(0, 0, True), (150, 700, False), (300, 0, True)]], "I"),
    ("bar", 0, [box(100, 800, 500, 900)], None),
    ("Adieresis", 640, ("components", [("A", 0, 0), ("bar", 20, 0)]), "\u00c4"),
    ("space", 250, [], " "),
]

# Glyphs the digitizing tests add behind the sample's, at glyph ids 8 to 12.
DIGITIZE_EXTRA = [
    # Quadratics (0,0) (3,3) (6,0) and back through (3,-3).
    ("hump", 500, [[(0, 0, True), (3, 3, False), (6, 0, True), (3, -3, False)]], "h"),
    # One outer ring with two holes.
    ("B", 500, [box(0, 0, 500, 700),
                [(100, 100, True), (400, 100, True), (400, 300, True), (100, 300, True)],
                [(100, 400, True), (400, 400, True), (400, 600, True), (100, 600, True)]], "B"),
    # Two separate regions.
    ("i", 500, [box(0, 0, 100, 500), box(0, 600, 100, 700)], "i"),
    # Zero height.
    ("flat", 500, [[(0, 100, True), (500, 100, True), (200, 100, True)]], None),
    # A hair: no area once the glyph is scaled to 150 units tall.
    ("hair", 500, [box(0, 0, 1, 30000)], None),
]

# Glyphs the satin tests add behind the sample's, at glyph ids 8 to 11.
SATIN_EXTRA = [
    # A round dot 700 units across (64 corners): satin columns cover well under 0.70 of it.
    ("dot", 700, [[(round(350 + 350 * math.cos(-2 * math.pi * k / 64)),
                    round(350 + 350 * math.sin(-2 * math.pi * k / 64)), True) for k in range(64)]],
     None),
    # A thick plus: two crossing columns cover about three quarters of it.
    ("plus", 700, [[(250, 0, True), (250, 250, True), (0, 250, True), (0, 450, True),
                    (250, 450, True), (250, 700, True), (450, 700, True), (450, 450, True),
                    (700, 450, True), (700, 250, True), (450, 250, True), (450, 0, True)]], None),
    # A comb of 200 teeth in one ring: far too long an outline to analyse.
    ("comb", 8000, [[(k * 20, 1000 if k % 2 else 0, True) for k in range(400)] +
                    [(8000, -10, True)]], None),
    # The same teeth, 19 of them: an outline just short enough to be analysed.
    ("comb19", 760, [[(k * 20, 1000 if k % 2 else 0, True) for k in range(38)] +
                     [(760, -10, True)]], None),
]

SAMPLE_NAMES = [(3, 1, 1, "Sample"), (3, 1, 6, "Sample-Regular")]


def draw_points(pen, contours):
    for contour in contours:
        pen.beginPath()
        n = len(contour)
        for k, (x, y, on) in enumerate(contour):
            prev_on = contour[(k - 1) % n][2]
            kind = None if not on else ("line" if prev_on else "qcurve")
            pen.addPoint((x, y), segmentType=kind)
        pen.endPath()


def decomposed(glyphs, name):
    drawing = glyphs[name]
    if isinstance(drawing, tuple):
        out = []
        for base, dx, dy in drawing[1]:
            out += [[(x + dx, y + dy, on) for x, y, on in c] for c in decomposed(glyphs, base)]
        return out
    return drawing


def name_table(fb, records):
    fb.setupNameTable({})
    table = fb.font["name"]
    table.names = []
    for platform, encoding, name_id, text in records:
        lang = 0x409 if platform == 3 else 0
        table.setName(text, name_id, platform, encoding, lang)


def build(glyph_list=SAMPLE, names=SAMPLE_NAMES, weight=400, width=5, selection=0,
          italic_angle=0, cff=False):
    order = [g[0] for g in glyph_list]
    shapes = {g[0]: g[2] for g in glyph_list}
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(g[3]): g[0] for g in glyph_list if g[3]})
    if cff:
        charstrings = {}
        for name in order:
            pen = T2CharStringPen(glyph_list[order.index(name)][1], None)
            draw_points(PointToSegmentPen(pen), decomposed(shapes, name))
            charstrings[name] = pen.getCharString()
        ps_name = next((t for p, e, i, t in names if i == 6), "Test")
        fb.setupCFF(ps_name, {"FullName": ps_name}, charstrings, {})
    else:
        glyphs = {}
        for name in order:
            pen = TTGlyphPointPen(glyphs)
            drawing = shapes[name]
            if isinstance(drawing, tuple):
                for base, dx, dy in drawing[1]:
                    pen.addComponent(base, (1, 0, 0, 1, dx, dy))
            else:
                draw_points(pen, drawing)
            glyphs[name] = pen.glyph()
        fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g[0]: (g[1], 0) for g in glyph_list})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    name_table(fb, names)
    fb.setupOS2(version=4, usWeightClass=weight, usWidthClass=width, fsSelection=selection,
                sTypoAscender=750, sTypoDescender=-250, sTypoLineGap=100)
    fb.updateHead(macStyle=2 if selection & 1 else 0)
    fb.setupPost(italicAngle=italic_angle)
    return fb.font


def cut_os2(font, length):
    """Replaces the OS/2 table by its first `length` bytes."""
    raw = DefaultTable("OS/2")
    raw.data = font["OS/2"].compile(font)[:length]
    font["OS/2"] = raw


def groups_subtable(fmt, groups):
    """A format 12 or 13 subtable (platform 3, encoding 10) holding the groups exactly as
    given (start, end, glyph), overlaps and out-of-range values included."""
    sub = CmapSubtable.newSubtable(fmt)
    sub.platformID, sub.platEncID, sub.language, sub.reserved = 3, 10, 0, 0
    sub.nGroups = len(groups)
    sub.length = 16 + 12 * len(groups)
    sub.data = b"".join(struct.pack(">LLL", *g) for g in groups)
    sub.cmap = {}
    return sub


def with_groups(fmt, groups, repeats=1, glyph_list=SAMPLE):
    font = build(glyph_list, names=[(3, 1, 1, "F"), (3, 1, 6, "F")])
    sub = groups_subtable(fmt, groups)
    font["cmap"].tables += [sub] * repeats
    return font


# Name records: each case a file.
NAME_CASES = {
    "typographic": [(3, 1, 1, "Fam"), (3, 1, 16, "Typo"), (3, 1, 6, "PS")],
    "family-only": [(3, 1, 1, "Fam"), (3, 1, 6, "PS")],
    # A Mac Roman record ahead of a Windows one.
    "mac-first": [(1, 0, 1, "Mac"), (3, 1, 1, "Win"), (3, 1, 6, "PS")],
    "symbol": [(3, 0, 1, "Sym\u00e9"), (3, 1, 6, "PS")],
    "surrogate-pair": [(0, 3, 1, "\U0001F600x"), (3, 1, 6, "PS")],
    "no-family": [(3, 1, 6, "PS")],
    "mac-family-only": [(1, 0, 1, "Mac"), (3, 1, 6, "PS")],
    "no-postscript": [(3, 1, 1, "Fam")],
}

# OS/2 weight, width class, selection flags, post italic angle and OS/2 length (None: whole).
STYLE_CASES = [
    (700, 1, 0, 0, None), (400, 2, 0, 0, None), (400, 4, 0, 0, None), (400, 9, 0, 0, None),
    (400, 10, 0, 0, None), (400, 0, 0, 0, None), (400, 5, 1, 0, None), (400, 5, 1 << 9, 0, None),
    (400, 5, 0, -12, None), (400, 5, 1, 0, 62), (300, 3, 0, 0, 7), (300, 3, 0, 0, 5),
]


def style_file(weight, width, selection, angle, length):
    """The file name of a style case; the tests build the same name."""
    return f"style-{weight}-{width}-{selection}-{angle}-{length or 'full'}.ttf"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_test_fonts.py OUTDIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    path = lambda name: os.path.join(out, name)

    build().save(path("sample.ttf"))
    for case, names in NAME_CASES.items():
        build(names=names).save(path(f"names-{case}.ttf"))
    for weight, width, selection, angle, length in STYLE_CASES:
        font = build(weight=weight, width=width, selection=selection, italic_angle=angle)
        if length is not None:
            cut_os2(font, length)
        font.save(path(style_file(weight, width, selection, angle, length)))
    no_os2 = build(names=[(3, 1, 1, "F"), (3, 1, 6, "F-Bold")])
    del no_os2["OS/2"]
    no_os2.save(path("no-os2.ttf"))
    build(names=[(3, 1, 1, "F"), (3, 1, 6, "F-ExtraLight")]).save(path("name-extralight.ttf"))

    # "A" again through a format 12 subtable listed twice; a stepped group over V, O, I; a group
    # past U+10FFFF; groups to glyph 0 and beyond the face.
    with_groups(12, [(0x41, 0x41, 1), (0x61, 0x63, 2), (0x10FFFE, 0x110005, 1), (0x30, 0x30, 0),
                     (0x31, 0x31, 99)], repeats=2).save(path("cmap12-groups.ttf"))
    with_groups(13, [(0xD7FE, 0xE001, 2)]).save(path("cmap13-surrogates.ttf"))
    with_groups(13, [(0, 0x10FFFF, 1)], repeats=3).save(path("cmap13-whole-range.ttf"))
    many = SAMPLE + [(f"box{k}", 20, [box(0, 0, 10, 10)], None) for k in range(len(SAMPLE), 101)]
    with_groups(13, [(0, 0x10FFFF, g) for g in range(1, 101)],
                glyph_list=many).save(path("cmap13-whole-range-100-glyphs.ttf"))

    build(SAMPLE + DIGITIZE_EXTRA).save(path("digitize.ttf"))
    build(SAMPLE + SATIN_EXTRA).save(path("satin.ttf"))

    build(cff=True).save(path("sample-cff.otf"))
    # The second face: CFF outlines, named "C", and an "A" 900 wide that tells the faces apart.
    wide_a = [("A", 900) + g[2:] if g[0] == "A" else g for g in SAMPLE]
    faces = TTCollection()
    faces.fonts = [build(), build(wide_a, names=[(3, 1, 1, "C"), (3, 1, 6, "C-Bold")], cff=True)]
    faces.save(path("two-faces.ttc"))

    with open(path("fonts.stamp"), "w") as stamp:
        stamp.write("written by make_test_fonts.py\n")


if __name__ == "__main__":
    main()
