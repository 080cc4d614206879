/*
 * Checks text layout from the outside: text and a font go in, and pens, baselines, clusters,
 * outlines, warnings and error messages are compared with values worked out by hand or read from
 * the font's own tables. The compiled-in DejaVu Sans serves for realistic text, while small built
 * fonts give round numbers and can be altered one field at a time. The later tests follow the same
 * fallback face into two other frames: outlines with y pointing down, and text inside an imported
 * SVG, which ends up in millimetres with y pointing up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../font_builder.hpp"
#include "../test_fonts.hpp"
#include "fennorbeck/core/svg_import.hpp"
#include "fennorbeck/lettering/fallback_font.hpp"
#include "fennorbeck/lettering/text_layout.hpp"

namespace fennorbeck::lettering {
namespace {

using testing::FontBuilder;
using testing::sample_font;

// Defaults stand for a 10 mm, left-aligned text with the font's own line height. The sample fonts
// have 1000 units per em, so a size of 1000 makes one font unit equal 1 mm and the expected
// numbers can be read as font units.
TextLayoutResult lay(std::span<const std::uint8_t> font, std::string_view text, double size = 10,
                     double spacing = 0, std::optional<double> lineHeight = std::nullopt,
                     std::string_view align = "left", std::uint32_t face = 0) {
  return layout_text(font, face, {text, size, spacing, lineHeight, align});
}

// DejaVu Sans (the compiled-in face): 2048 units per em; hhea ascender 1901, descender -483,
// line gap 0; USE_TYPO_METRICS is not set.
constexpr double kDejaVuUpem = 2048;
// Ascender minus descender, 2384 units: at 10 mm a line is 10 / 2048 * 2384 = 11.640625 mm high.
constexpr double kDejaVuLineUnits = 1901 + 483;

// The font's own hmtx advance of a glyph, read independently of the layout code.
int hmtx_advance(std::span<const std::uint8_t> f, std::uint32_t gid) {
  // Font files are big-endian, so the bytes are put together by hand.
  auto u16 = [&](std::size_t at) { return f[at] << 8 | f[at + 1]; };
  auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) << 16 | u16(at + 2); };
  std::size_t hmtx = 0, hhea = 0;
  // The table count is at byte 4 and the 16-byte records start at byte 12, with a table's offset 8
  // bytes into its record. This holds for a single-face file, not for a collection.
  for (int i = 0; i < u16(4); ++i) {
    const std::size_t rec = 12 + 16 * i;
    const std::string tag(reinterpret_cast<const char*>(&f[rec]), 4);
    if (tag == "hmtx") hmtx = u32(rec + 8);
    if (tag == "hhea") hhea = u32(rec + 8);
  }
  const std::uint32_t longs = u16(hhea + 34);
  // Full records are 4 bytes each, and glyphs past the last one share its advance: with 3 records,
  // glyph 7 reads record 2.
  return u16(hmtx + 4 * std::min(gid, longs - 1));
}

TEST(TextLayout, RefusesSizesThatAreNotPositiveAndFiniteBeforeReadingTheFont) {
  // Not a font at all: if the size were checked after parsing, the message would be about the font
  // instead.
  const std::vector<std::uint8_t> garbage = {1, 2, 3};
  for (double size : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()}) {
    try {
      lay(garbage, "A", size);
      FAIL() << size;
    } catch (const LayoutError& e) {
      EXPECT_STREQ(e.what(), "font_size_mm must be finite and greater than zero") << size;
    }
  }
}

TEST(TextLayout, AlignmentWordsAreCaseSensitive) {
  const auto font = fallback_font();
  const std::string text = "Wide line\nab";
  const auto left = lay(font, text, 10, 0, std::nullopt, "left");
  const auto center = lay(font, text, 10, 0, std::nullopt, "center");
  const auto capital = lay(font, text, 10, 0, std::nullopt, "Center");
  const auto right = lay(font, text, 10, 0, std::nullopt, "right");
  // Counting back two assumes that "a" and "b" each give one glyph.
  const std::size_t b = left.perGlyph.size() - 2;  // first glyph of the short line
  // "Wide line" takes 9 bytes and the break one more, so the short line starts at byte 10.
  ASSERT_EQ(left.perGlyph[b].cluster, 10u);
  // An unknown word is no error; it lays out as "left".
  EXPECT_EQ(capital.perGlyph[b].penXMm, 0.0);
  EXPECT_EQ(left.perGlyph[b].penXMm, 0.0);
  // Both advances make up the whole line because no letter spacing is set. Right alignment shifts
  // the line by all of the leftover width, centring by half of it.
  const double shortWidth = left.perGlyph[b].advanceMm + left.perGlyph[b + 1].advanceMm;
  EXPECT_NEAR(right.perGlyph[b].penXMm, left.advanceWidthMm - shortWidth, 1e-9);
  EXPECT_NEAR(center.perGlyph[b].penXMm, (left.advanceWidthMm - shortWidth) / 2, 1e-9);
  EXPECT_EQ(center.perGlyph[0].penXMm, 0.0);  // the widest line does not move
}

TEST(TextLayout, CarriageReturnLineFeedIsOneBreak) {
  const auto font = fallback_font();
  const double h = 10 / kDejaVuUpem * kDejaVuLineUnits;
  const auto r = lay(font, "A\r\nB");
  ASSERT_EQ(r.perGlyph.size(), 2u);
  // "B" is byte 3 of the input, yet its cluster is 2: clusters count the CR LF pair as a single
  // byte.
  EXPECT_EQ(r.perGlyph[1].cluster, 2u);
  EXPECT_NEAR(r.perGlyph[1].baselineYMm, -h, 1e-12);
  EXPECT_EQ(r.perGlyph[1].penXMm, 0.0);
  // A lone carriage return breaks too; a trailing break adds an empty line; an empty text is one
  // empty line.
  EXPECT_EQ(lay(font, "A\rB").perGlyph[1].baselineYMm, r.perGlyph[1].baselineYMm);
  // The empty line between the two breaks still takes a full line height, so "B" sits two lines
  // down.
  EXPECT_EQ(lay(font, "A\n\nB").perGlyph[1].baselineYMm, -2 * h);
  EXPECT_EQ(lay(font, "A\n\nB").perGlyph[1].cluster, 3u);
  const auto empty = lay(font, "");
  EXPECT_TRUE(empty.perGlyph.empty());
  EXPECT_EQ(empty.advanceWidthMm, 0.0);
}

TEST(TextLayout, ASpaceHasASpanButNoPathsAndNoBox) {
  const auto r = lay(fallback_font(), " ");
  ASSERT_EQ(r.perGlyph.size(), 1u);
  // The span stays so that clusters and pens remain complete, even with nothing to draw.
  EXPECT_TRUE(r.perGlyph[0].fillPathIndices.empty());
  EXPECT_TRUE(r.fillPaths.empty());
  EXPECT_FALSE(r.bbox.has_value());
  EXPECT_GT(r.advanceWidthMm, 0.0);
  EXPECT_TRUE(r.warnings.empty());
}

TEST(TextLayout, LetterSpacingGoesBetweenGlyphsOnly) {
  const auto font = fallback_font();
  const auto plain = lay(font, "HIH");
  const auto spaced = lay(font, "HIH", 10, 1);
  double sum = 0;
  for (const auto& g : plain.perGlyph) sum += g.advanceMm;
  EXPECT_NEAR(plain.advanceWidthMm, sum, 1e-12);
  // Three glyphs have two gaps, hence + 2 and not + 3.
  EXPECT_NEAR(spaced.advanceWidthMm, sum + 2, 1e-12);
  EXPECT_NEAR(spaced.perGlyph[2].penXMm, plain.perGlyph[2].penXMm + 2, 1e-12);
  // With one glyph there is no gap, so spacing must not widen the text.
  EXPECT_EQ(lay(font, "H", 10, 1).advanceWidthMm, lay(font, "H").advanceWidthMm);
}

TEST(TextLayout, LineHeightGivenZeroNullOrNonFinite) {
  const auto font = fallback_font();
  const double natural = 10 / kDejaVuUpem * kDejaVuLineUnits;
  struct Case {
    std::optional<double> given;
    double expected;
  };
  // Zero and negative heights are taken as given: 0 stacks all lines on one baseline, and -3 sends
  // the third line up to +6. NaN and infinity count as not given.
  for (const Case& c : {Case{0.0, 0.0}, Case{std::nullopt, natural}, Case{7.5, 7.5},
                        Case{-3.0, -3.0}, Case{std::numeric_limits<double>::quiet_NaN(), natural},
                        Case{std::numeric_limits<double>::infinity(), natural}}) {
    const auto r = lay(font, "A\nB\nC", 10, 0, c.given);
    ASSERT_EQ(r.perGlyph.size(), 3u);
    EXPECT_EQ(r.perGlyph[0].baselineYMm, 0.0);
    // Measured on the third line, so the height must apply at each break and not just at the
    // first.
    EXPECT_NEAR(r.perGlyph[2].baselineYMm, -2 * c.expected, 1e-12);
  }
}

TEST(TextLayout, MissingCharactersWarnOncePerOccurrenceAndStillAdvance) {
  const auto font = fallback_font();
  // U+4E00 is not in DejaVu Sans; each is 3 bytes.
  const auto r = lay(font, "a\u4E00b\u4E00");
  ASSERT_EQ(r.perGlyph.size(), 4u);
  // Positions are byte offsets: "a" is byte 0, the first missing character bytes 1 to 3, "b" byte
  // 4, the second from byte 5.
  EXPECT_THAT(r.warnings,
              ::testing::ElementsAre("no glyph for input at byte 1 (.notdef substituted)",
                                     "no glyph for input at byte 5 (.notdef substituted)"));
  EXPECT_EQ(r.perGlyph[1].glyphId, 0u);
  EXPECT_GT(r.perGlyph[1].advanceMm, 0.0);
  EXPECT_NEAR(r.perGlyph[2].penXMm, r.perGlyph[1].penXMm + r.perGlyph[1].advanceMm, 1e-12);
  EXPECT_EQ(r.perGlyph[2].cluster, 4u);
  EXPECT_FALSE(r.perGlyph[1].fillPathIndices.empty());  // .notdef is drawn
}

TEST(TextLayout, InvalidUtf8ReadsAsReplacementCharacters) {
  // The length is passed explicitly: 7 bytes, none of them a terminator. The truncated pair E2 82
  // becomes one replacement, which is why the clusters jump from 3 to 5.
  const auto r = lay(fallback_font(), std::string("a\xC3(\xE2\x82z\xFF", 7));
  std::vector<std::uint32_t> clusters;
  for (const auto& g : r.perGlyph) clusters.push_back(g.cluster);
  // a, U+FFFD for C3, "(", U+FFFD for the truncated E2 82, "z", U+FFFD for FF.
  EXPECT_THAT(clusters, ::testing::ElementsAre(0u, 1u, 2u, 3u, 5u, 6u));
  // All three bad sequences must map to the same glyph.
  EXPECT_EQ(r.perGlyph[1].glyphId, r.perGlyph[3].glyphId);
  EXPECT_EQ(r.perGlyph[1].glyphId, r.perGlyph[5].glyphId);
}

TEST(TextLayout, AdvancesAreTheFontsHorizontalMetricsScaled) {
  const auto font = fallback_font();
  const double s = 12 / kDejaVuUpem;
  // One glyph at a time: within a text, a kerning pair changes its left glyph's advance.
  for (char c : std::string("Hamburgefonstiv 0123")) {
    const auto r = lay(font, std::string(1, c), 12);
    EXPECT_NEAR(r.perGlyph[0].advanceMm, s * hmtx_advance(font, r.perGlyph[0].glyphId), 1e-12) << c;
  }
}

TEST(TextLayout, KerningNarrowsAPair) {
  const auto dejavu = fallback_font();
  // The 0.1 mm margin keeps rounding noise from passing as kerning.
  EXPECT_LT(lay(dejavu, "AV").advanceWidthMm,
            lay(dejavu, "A").advanceWidthMm + lay(dejavu, "V").advanceWidthMm - 0.1);

  // Exact amounts from a `kern` table and from a GPOS pair lookup.
  for (bool gpos : {false, true}) {
    FontBuilder f = sample_font();
    // Both tables must lead to the same numbers, so one set of expectations serves both rounds.
    auto& pairs = gpos ? f.gposPairs : f.kernPairs;
    pairs.push_back({1, 2, -80});  // A, V
    const auto bytes = f.truetype();
    const auto r = lay(bytes, "AVA", 1000);
    ASSERT_EQ(r.perGlyph.size(), 3u);
    // The pair shortens the advance of its left glyph: 640 - 80 = 560. Pairs are ordered, so "V"
    // before "A" keeps its 620, and the last "A" its 640.
    EXPECT_DOUBLE_EQ(r.perGlyph[0].advanceMm, 560) << gpos;
    EXPECT_DOUBLE_EQ(r.perGlyph[2].penXMm, 560 + 620) << gpos;
    EXPECT_DOUBLE_EQ(r.advanceWidthMm, 560 + 620 + 640) << gpos;
  }
}

TEST(TextLayout, PlacesOutlinesAtPenAndBaselineWithHoles) {
  const auto bytes = sample_font().truetype();
  const auto r = lay(bytes, "AO\nI", 10, 0.5, 20.0);  // s = 0.01
  ASSERT_EQ(r.perGlyph.size(), 3u);
  ASSERT_EQ(r.fillPaths.size(), 3u);
  // Indices run on through the whole text, across the line break, and don't restart per glyph or
  // line.
  EXPECT_THAT(r.perGlyph[0].fillPathIndices, ::testing::ElementsAre(0u));
  EXPECT_THAT(r.perGlyph[1].fillPathIndices, ::testing::ElementsAre(1u));
  EXPECT_THAT(r.perGlyph[2].fillPathIndices, ::testing::ElementsAre(2u));
  // "O" starts after A's 6.4 mm and the 0.5 mm spacing; its square hole stays with it.
  const FillPath& o = r.fillPaths[1];
  ASSERT_EQ(o.holes.size(), 1u);
  EXPECT_DOUBLE_EQ(o.points[0].x, 6.9);
  EXPECT_DOUBLE_EQ(o.points[2].y, 7.0);
  // The hole begins 100 units inside the outline: 6.9 + 1.0.
  EXPECT_DOUBLE_EQ(o.holes[0][0].x, 7.9);
  // The quadratic "I" on the second line (baseline -20): a cubic with handles at two thirds.
  const FillPath& i = r.fillPaths[2];
  ASSERT_EQ(i.points.size(), 2u);
  EXPECT_DOUBLE_EQ(i.points[0].y, -20);
  ASSERT_TRUE(i.points[0].handleOut && i.points[1].handleIn);
  EXPECT_DOUBLE_EQ(i.points[0].handleOut->x, 1.0);
  // The control point is 7 mm above the baseline, so the handle is at -20 + 14 / 3, about -15.33.
  EXPECT_NEAR(i.points[0].handleOut->y, -20 + 7 * 2.0 / 3, 1e-12);
  EXPECT_DOUBLE_EQ(i.points[1].handleIn->x, 2.0);
  for (const auto& p : r.fillPaths)
    for (const auto& pt : p.points) EXPECT_EQ(pt.nodeType, "corner");
  ASSERT_TRUE(r.bbox);
  EXPECT_DOUBLE_EQ(r.bbox->minX, 0);
  // The box covers both lines: the bottom comes from the second line's baseline, the top from the
  // first line's letters.
  EXPECT_DOUBLE_EQ(r.bbox->minY, -20);
  EXPECT_DOUBLE_EQ(r.bbox->maxX, 6.9 + 7);
  EXPECT_DOUBLE_EQ(r.bbox->maxY, 7);
}

TEST(TextLayout, CompositeGlyphsAreDrawnFromTheirComponents) {
  const auto bytes = sample_font().truetype();
  const auto r = lay(bytes, "\u00C4", 1000);
  // One character yields two separate paths, in component order.
  ASSERT_EQ(r.fillPaths.size(), 2u);
  EXPECT_DOUBLE_EQ(r.fillPaths[0].points[2].x, 600);  // A's box
  // The bar's own left edge is at 100; the component offset adds 20.
  EXPECT_DOUBLE_EQ(r.fillPaths[1].points[0].x, 120);  // the bar, moved 20 right
  EXPECT_DOUBLE_EQ(r.fillPaths[1].points[0].y, 800);
  EXPECT_DOUBLE_EQ(r.bbox->maxY, 900);
}

// A TrueType face and a CFF face whose "A" is 900 wide.
TEST(TextLayout, FaceIsChosenFromACollection) {
  const auto ttc = testing::test_font("two-faces.ttc");
  // The empty braces stand for no line height.
  EXPECT_DOUBLE_EQ(lay(ttc, "A", 1000, 0, {}, "left", 0).advanceWidthMm, 640);
  EXPECT_DOUBLE_EQ(lay(ttc, "A", 1000, 0, {}, "left", 1).advanceWidthMm, 900);
  try {
    lay(ttc, "A", 1000, 0, {}, "left", 2);
    FAIL();
  } catch (const LayoutError& e) {
    // The collection has faces 0 and 1, so 2 is the first index out of range, and the message must
    // name it.
    EXPECT_STREQ(e.what(), "could not parse font face at index 2");
  }
}

TEST(TextLayout, TypographicMetricsWhenTheFontAsksForThem) {
  FontBuilder f = sample_font();
  // Without the flag the line height comes from the ordinary ascender and descender, 1000 units
  // here.
  EXPECT_DOUBLE_EQ(lay(f.truetype(), "A\nA", 1000).perGlyph[1].baselineYMm, -1000);
  f.useTypoMetrics = true;  // 750 + 250 + 100
  EXPECT_DOUBLE_EQ(lay(f.truetype(), "A\nA", 1000).perGlyph[1].baselineYMm, -1100);
  // Metrics that add up to nothing fall back to 1.2 em.
  f.useTypoMetrics = false;
  // The flag has to be cleared first, or the typographic metrics would still give 1100 units and
  // the fallback would not be reached. Here 10 mm * 1.2 = 12.
  f.ascender = 0, f.descender = 0;
  EXPECT_DOUBLE_EQ(lay(f.truetype(), "A\nA", 10).perGlyph[1].baselineYMm, -12);
}

TEST(TextLayout, CffOutlines) {
  const auto r = lay(testing::test_font("sample-cff.otf"), "AV", 1000);
  ASSERT_EQ(r.fillPaths.size(), 2u);
  EXPECT_EQ(r.fillPaths[1].points.size(), 3u);
  // "V" starts at the unkerned advance of "A", 640, and its second point is 300 units into the
  // glyph.
  EXPECT_DOUBLE_EQ(r.fillPaths[1].points[1].x, 640 + 300);
  ASSERT_TRUE(r.bbox);
  EXPECT_DOUBLE_EQ(r.bbox->maxX, 640 + 600);
  EXPECT_DOUBLE_EQ(r.bbox->maxY, 700);
}

TEST(TextLayout, ZeroUnitsPerEmIsReported) {
  FontBuilder f = sample_font();
  // The scale divides by this value, so zero has to end in an error and not in infinite
  // coordinates.
  f.unitsPerEm = 0;
  try {
    lay(f.truetype(), "A");
    FAIL();
  } catch (const LayoutError& e) {
    EXPECT_STREQ(e.what(), "font reports units_per_em = 0 (corrupt head table)");
  }
}

}  // namespace
}  // namespace fennorbeck::lettering

namespace fennorbeck::lettering {
namespace {

TEST(FallbackTextOutlines, SizedAndAnchoredInAYDownFrame) {
  // "I" in DejaVu Sans: a bar from x 201 to 403 font units, baseline to cap height 1493.
  const double s = 20.0 / 2048;
  const auto start = fallback_text_outlines("I", 20, 100, 50, "start");
  ASSERT_EQ(start.size(), 1u);
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  // Anchors alone give the exact box because the bar has straight sides.
  for (const auto& p : start[0].points)
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y),
    maxY = std::max(maxY, p.y);
  // The anchor marks the pen, not the ink: the 201-unit side bearing puts the left edge at about
  // 101.96, not 100.
  EXPECT_NEAR(minX, 100 + 201 * s, 1e-9);
  EXPECT_NEAR(maxX, 100 + 403 * s, 1e-9);
  EXPECT_NEAR(maxY, 50, 1e-9);  // on the baseline, growing upwards = towards smaller y
  EXPECT_NEAR(minY, 50 - 1493 * s, 1e-9);
  const double advance = 604 * s;  // hmtx of "I"
  const auto middle = fallback_text_outlines("I", 20, 100, 50, "middle");
  const auto end = fallback_text_outlines("I", 20, 100, 50, "end");
  // Shifts go by the advance, not the ink width: 604 units are about 5.90, so "middle" moves left
  // by about 2.95.
  EXPECT_NEAR(middle[0].points[0].x, start[0].points[0].x - advance / 2, 1e-9);
  EXPECT_NEAR(end[0].points[0].x, start[0].points[0].x - advance, 1e-9);
  // "o" keeps its hole as a second contour; bad sizes give nothing.
  EXPECT_EQ(fallback_text_outlines("o", 20, 0, 0, "start").size(), 2u);
  // Unlike layout_text, which throws for such sizes, this gives an empty list.
  EXPECT_TRUE(fallback_text_outlines("o", 0, 0, 0, "start").empty());
  EXPECT_TRUE(fallback_text_outlines("o", std::nan(""), 0, 0, "start").empty());
}

}  // namespace
}  // namespace fennorbeck::lettering

namespace fennorbeck::lettering {
namespace {

TEST(SvgTextImport, TextBecomesOutlinesOfTheRightSizeAndPlace) {
  // "I" at 40 px, anchored in its middle at (100, 60), inside a group moved 10 px right.
  const std::string svg =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)svg"
      R"svg(<g transform="translate(10 0)"><text x="100" y="60" font-size="40")svg"
      R"svg( font-family="Nope" text-anchor="middle" fill="#112233">I</text></g></svg>)svg";
  core::SvgImportOptions options;
  // The importer gets its text outlines through this hook. The family named in the SVG doesn't
  // exist, so the fallback face's measurements apply.
  options.textOutliner = fallback_svg_text_outliner();
  const auto result = core::parse_svg_bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()), options);
  EXPECT_THAT(result.warnings,
              ::testing::ElementsAre("Text elements rendered as outlines (font fidelity not guaranteed)"));
  ASSERT_EQ(result.paths.size(), 1u);
  ASSERT_TRUE(result.paths[0].fill);
  EXPECT_EQ(result.paths[0].fill->color, "#112233");
  // DejaVu Sans "I": x 201..403 of a 604 advance, cap height 1493, 2048 units per em.
  const double px = 25.4 / 96, s = 40.0 / 2048, left = 110 - 604 * s / 2;
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const auto& p : result.paths[0].points)
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y),
    maxY = std::max(maxY, p.y);
  EXPECT_NEAR(minX, (left + 201 * s) * px, 1e-6);
  EXPECT_NEAR(maxX, (left + 403 * s) * px, 1e-6);
  // 60 px down becomes -15.875 mm. Flipping the axis also swaps the extremes, so the baseline is
  // now the minimum and the cap height the maximum.
  EXPECT_NEAR(minY, -60 * px, 1e-6);  // the baseline, y up
  EXPECT_NEAR(maxY, -(60 - 1493 * s) * px, 1e-6);
}

}  // namespace
}  // namespace fennorbeck::lettering
