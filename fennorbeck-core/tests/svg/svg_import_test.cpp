/*
 * Feeds SVG text to the importer and checks the paths, colours, strokes, warnings and error
 * messages that come back. Many tests are tables: a loop wraps each body in a document, calls
 * parse and compares the outcome with hand-worked numbers. Input is in CSS pixels with y pointing
 * down, results are in millimetres with y pointing up, so expected points are scaled by kMm and
 * negated in y, and expected areas are scaled by kMm twice. Regions are mostly compared by area,
 * measured from the returned curves, so the choice of nodes does not matter. Some tests skip the
 * parser and call the contour grouping or the stroke outlining directly.
 */
#include "fennorbeck/core/svg_import.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "svg_fixtures.hpp"

using namespace fennorbeck::core;
using fennorbeck::core::test::svg_doc;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Millimetres per CSS pixel: 96 px make one inch of 25.4 mm, so 40 px come to about 10.58 mm.
constexpr double kMm = 25.4 / 96;

// The span only views the string's bytes, so the text has to stay alive until the call returns.
// Its length comes from size(), not from a terminator, so the parser is told exactly how many
// bytes there are.
SvgImportResult parse(const std::string& text, SvgImportOptions options = {}) {
  return parse_svg_bytes(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), options);
}

// Only SvgParseError is turned into text; another exception type escapes and fails the test. The
// fallback string matches no expected message, so input that imports by mistake shows up as a
// mismatch.
std::string parse_error(const std::string& text) {
  try {
    parse(text);
  } catch (const SvgParseError& e) {
    return e.what();
  }
  return "(no error)";
}

// Area under a dense sampling of the curves (finer than any flattening the importer does).
double contour_area(const std::vector<BezierPoint>& pts) {
  // Works on any list of Bezier nodes and treats it as closed, whatever the path's own flag says,
  // because the modulo below joins the last node back to the first.
  Ring ring;
  for (size_t i = 0; i < pts.size(); ++i) {
    const BezierPoint& a = pts[i];
    const BezierPoint& b = pts[(i + 1) % pts.size()];
    // A missing handle falls back to its own anchor. With both missing, the cubic lies on the
    // straight line between the anchors, so corners need no special case.
    const Point p0 = a.anchor(), p1 = a.handleOut.value_or(p0), p3 = b.anchor(),
                p2 = b.handleIn.value_or(p3);
    // Samples t from 0 to 255/256 and leaves out t = 1, since that point is the next segment's
    // first sample and would be doubled.
    for (int k = 0; k < 256; ++k) {
      const double t = k / 256.0, u = 1 - t;
      ring.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) +
                     p3 * (t * t * t));
    }
  }
  // Unsigned, because the flip of the y axis reverses the direction of the contours and holes may
  // run either way.
  return std::abs(ring_signed_area(ring));
}

// Filled area of one result: its outer contour less its holes.
double area(const SvgPathResult& r) {
  // One level of holes is enough: an island inside a hole is returned as a result of its own.
  double a = contour_area(r.points);
  for (const auto& h : r.holes) a -= contour_area(h);
  return a;
}

// Overlapping results are counted twice, which lets the clip tests notice a union that was not
// merged.
double total_area(const std::vector<SvgPathResult>& rs) {
  double a = 0;
  for (const auto& r : rs) a += area(r);
  return a;
}

// Both value() calls throw when the stroke or its outline is absent, so a missing outline fails
// the test instead of counting as zero area.
double outline_area(const SvgPathResult& r) {
  double a = 0;
  for (const StrokeOutlineRegion& o : r.stroke.value().outline.value()) {
    a += contour_area(o.points);
    for (const auto& h : o.holes) a -= contour_area(h);
  }
  return a;
}

std::vector<Point> anchors(const std::vector<BezierPoint>& pts) {
  std::vector<Point> out;
  for (const auto& p : pts) out.push_back(p.anchor());
  return out;
}

// Absolute tolerance on each axis, in the unit of the arguments; for millimetres it allows
// rounding noise only.
MATCHER_P2(Near, x, y, "") { return std::abs(arg.x - x) < 1e-9 && std::abs(arg.y - y) < 1e-9; }

// ---- failures -------------------------------------------------------------------------------

TEST(SvgImportFailures, EveryUnreadableFileGetsItsText) {
  // 300 nested groups exceed the limit of 256. The closing tags balance, so depth is the only
  // thing wrong with this input.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<g>";
  for (int i = 0; i < 300; ++i) deep += "</g>";
  struct Case {
    std::string input;
    std::string text;
  } cases[] = {
      {"", "Failed to parse SVG: no root element (line 1)"},
      {"   \n", "Failed to parse SVG: no root element (line 2)"},
      {"<svg>", "Failed to parse SVG: unexpected end of input: <svg> is not closed (line 1)"},
      {"<svg>\n</g>", "Failed to parse SVG: closing tag </g> does not match <svg> (line 2)"},
      {"<html/>", "Failed to parse SVG: the root element is <html>, not <svg>"},
      {"<svg a=1/>", "Failed to parse SVG: attribute value of a is not quoted (line 1)"},
      {"<svg a='1' a='2'/>", "Failed to parse SVG: duplicate attribute a (line 1)"},
      {"<svg>&nope;</svg>", "Failed to parse SVG: undefined entity &nope; (line 1)"},
      {"<svg>a & b</svg>", "Failed to parse SVG: '&' that does not start a reference (line 1)"},
      {"<svg/><svg/>", "Failed to parse SVG: content after the root element (line 1)"},
      {"hello", "Failed to parse SVG: text outside the root element (line 1)"},
      {"<svg><!-- open", "Failed to parse SVG: unterminated comment (line 1)"},
      {"\xFF\xFE<\0s\0", "Failed to parse SVG: UTF-16 text is not supported; save the file as UTF-8 (line 1)"},
      {"<svg>&#xD800;</svg>", "Failed to parse SVG: invalid character reference &#xD800; (line 1)"},
      {"<!DOCTYPE svg [<!ENTITY a \"&a;\">]><svg>&a;</svg>",
       "Failed to parse SVG: entity &a; refers to itself (line 1)"},
      {"<svg>" + deep + "</svg>", "Failed to parse SVG: elements nested deeper than 256 (line 1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.input), c.text) << c.input.substr(0, 60);
}

TEST(SvgImportFailures, EntityBombIsCappedAndExternalEntitiesAreNeverRead) {
  // Ten levels of ten copies: 10^10 bytes if expanded in full.
  std::string dtd = "<!DOCTYPE svg [<!ENTITY e0 \"xxxxxxxxxx\">";
  // Each level refers ten times to the level before it, so the declarations grow by a short line
  // per level while the expanded text grows tenfold.
  for (int i = 1; i <= 10; ++i) {
    dtd += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&e" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  dtd += "]>";
  // Going over the cap refuses the whole file instead of shortening the text, even though the text
  // sits in a title that draws nothing.
  EXPECT_EQ(parse_error(dtd + "<svg><title>&e10;</title></svg>"),
            "Failed to parse SVG: entity expansion exceeds 1048576 bytes (line 1)");

  // An external entity expands to nothing; a parameter entity is never fetched.
  const auto r = parse(
      "<!DOCTYPE svg [<!ENTITY ext SYSTEM \"file:///etc/passwd\"><!ENTITY % p SYSTEM "
      "\"http://127.0.0.1:1/x\"> %p; <!ENTITY fill \"#ff0000\">]>"
      "<svg width='10' height='10'><title>&ext;</title><rect width='5' height='5' "
      "fill='&fill;'/></svg>");
  // The fill entity is declared after the reference to the parameter entity, so the red rectangle
  // also shows that skipping that reference does not lose the declarations behind it.
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(r.paths[0].fill->color, "#ff0000");
}

TEST(SvgImportFailures, OversizedInputIsRefusedBeforeParsing) {
  // One byte over the limit, and all blanks: if parsing had started, the message would have been
  // the one about a missing root element.
  const std::string big(kSvgMaxInputBytes + 1, ' ');
  EXPECT_EQ(parse_error(big), "Failed to parse SVG: the file is larger than 64 MiB");
}

// ---- size, units, viewports -----------------------------------------------------------------

TEST(SvgImportGeometry, RectangleCornersAndDocumentSize) {
  const auto r = parse(svg_doc(96, 96, "<rect x='0' y='0' width='96' height='48' fill='#000'/>"));
  EXPECT_DOUBLE_EQ(r.originalWidthMm, 25.4);
  EXPECT_DOUBLE_EQ(r.originalHeightMm, 25.4);
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_TRUE(r.paths[0].closed);
  // The corners follow the rectangle from its origin along the top edge and round. 48 px down the
  // page becomes y = -12.7 mm.
  EXPECT_THAT(anchors(r.paths[0].points),
              ElementsAre(Near(0, 0), Near(25.4, 0), Near(25.4, -12.7), Near(0, -12.7)));
  EXPECT_EQ(r.paths[0].points[0].nodeType, "corner");
  EXPECT_TRUE(r.warnings.empty());
}

TEST(SvgImportGeometry, UnitsViewBoxAndAspectRatio) {
  struct Case {
    std::string root;
    std::string body;
    double width_mm, height_mm;
    // The test compares this with the first node of the first path, so it relies on rectangles
    // starting at their origin. In the nested viewport case, a 10-unit viewBox in 20 px doubles
    // lengths, and x = 1 lands at 10 + 1 x 2 = 12 px. In the 50% case the root is 15 x 60 px; its
    // 30 x 60 box shrinks by half to 15 x 30 and is centred, which puts the top at 15 px.
    Point first_corner;  // of the first path, in mm
  } cases[] = {
      {"width='1in' height='2cm'", "<rect x='0' y='0' width='10' height='10'/>", 25.4, 20, {0, 0}},
      {"width='50mm' height='20mm' viewBox='0 0 50 20'", "<rect x='10' y='5' width='1' height='1'/>",
       50, 20, {10, -5}},
      // meet: the 10 x 10 box is scaled by 2 and centred in 40 x 20.
      {"width='40' height='20' viewBox='0 0 10 10'", "<rect x='0' y='0' width='1' height='1'/>",
       40 * kMm, 20 * kMm, {10 * kMm, 0}},
      {"width='40' height='20' viewBox='0 0 10 10' preserveAspectRatio='xMinYMin meet'",
       "<rect x='0' y='0' width='1' height='1'/>", 40 * kMm, 20 * kMm, {0, 0}},
      // slice: scaled by 4 to cover 40 x 20, centred, so 10 px of the height fall off the top.
      {"width='40' height='20' viewBox='0 0 10 10' preserveAspectRatio='xMidYMid slice'",
       "<rect x='0' y='5' width='1' height='1'/>", 40 * kMm, 20 * kMm, {0, -10 * kMm}},
      {"width='40' height='20' viewBox='0 0 10 10' preserveAspectRatio='none'",
       "<rect x='1' y='1' width='1' height='1'/>", 40 * kMm, 20 * kMm, {4 * kMm, -2 * kMm}},
      // No size: the viewBox gives it; a percentage scales it.
      {"viewBox='5 5 30 60'", "<rect x='5' y='5' width='1' height='1'/>", 30 * kMm, 60 * kMm, {0, 0}},
      {"width='50%' height='100%' viewBox='0 0 30 60'", "<rect x='0' y='0' width='1' height='1'/>",
       15 * kMm, 60 * kMm, {0, -15 * kMm}},
      // Lengths relative to the font size and the viewport.
      {"width='100' height='100'", "<rect x='1em' y='10%' width='1' height='1' font-size='8'/>",
       100 * kMm, 100 * kMm, {8 * kMm, -10 * kMm}},
      {"width='100' height='100'", "<g transform='translate(10 20) scale(2)'><rect x='1' y='1' "
       "width='1' height='1'/></g>", 100 * kMm, 100 * kMm, {12 * kMm, -22 * kMm}},
      {"width='100' height='100'", "<svg x='10' y='10' width='20' height='20' viewBox='0 0 10 10'>"
       "<rect x='1' y='1' width='1' height='1'/></svg>", 100 * kMm, 100 * kMm, {12 * kMm, -12 * kMm}},
      {"width='100' height='100'", "<defs><rect id='r' x='1' y='2' width='1' height='1'/></defs>"
       "<use href='#r' x='5' y='5'/>", 100 * kMm, 100 * kMm, {6 * kMm, -7 * kMm}},
      {"width='100' height='100' xmlns:xlink='http://www.w3.org/1999/xlink'",
       "<symbol id='s' viewBox='0 0 1 1'><rect width='1' height='1'/></symbol>"
       "<use xlink:href='#s' x='10' y='10' width='4' height='4'/>", 100 * kMm, 100 * kMm,
       {10 * kMm, -10 * kMm}},
  };
  for (const Case& c : cases) {
    // The root tag is written out here instead of by svg_doc, since the cases supply their own
    // width, height and viewBox, or leave them out.
    const auto r = parse("<svg xmlns='http://www.w3.org/2000/svg' " + c.root + ">" + c.body + "</svg>");
    EXPECT_NEAR(r.originalWidthMm, c.width_mm, 1e-9) << c.root;
    EXPECT_NEAR(r.originalHeightMm, c.height_mm, 1e-9) << c.root;
    // Stops the test before points[0] of a missing path is read; the case's root and body are
    // printed to identify it.
    ASSERT_FALSE(r.paths.empty()) << c.root << c.body;
    EXPECT_THAT(r.paths[0].points[0].anchor(), Near(c.first_corner.x, c.first_corner.y))
        << c.root << c.body;
  }
}

TEST(SvgImportGeometry, TransformLists) {
  struct Case {
    std::string transform;
    // Lists apply from right to left. For translate(5) scale(2,3) the point is scaled first: x =
    // 10 x 2 + 5 = 25 and y = 10 x 3 + 0 = 30. One unknown or malformed entry voids the whole
    // list, so the valid scale(2) before foo(1) has no effect either.
    Point corner;  // where the rect's corner (10, 10) lands, in px
  } cases[] = {
      {"rotate(90 50 50)", {90, 10}},
      {"skewX(45)", {20, 10}},
      {"skewY(45)", {10, 20}},
      {"matrix(1 0 0 1 5 6)", {15, 16}},
      {"translate(5) scale(2,3)", {25, 30}},
      {"translate(5,5),rotate(180)", {-5, -5}},
      {"rotate(a)", {10, 10}},     // malformed: ignored
      {"scale(2) foo(1)", {10, 10}},
  };
  for (const Case& c : cases) {
    // The root has no size, so there is no canvas edge to cut away the case that lands at negative
    // coordinates.
    const auto r = parse("<svg><rect x='10' y='10' width='1' height='1' transform='" + c.transform +
                         "'/></svg>");
    ASSERT_EQ(r.paths.size(), 1u) << c.transform;
    EXPECT_NEAR(r.paths[0].points[0].x, c.corner.x * kMm, 1e-9) << c.transform;
    EXPECT_NEAR(r.paths[0].points[0].y, -c.corner.y * kMm, 1e-9) << c.transform;
  }
}

TEST(SvgImportGeometry, ShapesAndPathDataKeepTheirArea) {
  const double pi = std::numbers::pi;
  struct Case {
    std::string body;
    // A rounded corner of radii rx and ry removes (1 - pi/4) rx ry, and four of them (4 - pi) rx
    // ry. With ry = 50 alone, rx takes the same value and both are limited to half the sides, 20
    // and 10, hence the factor 200. The parabola fills two thirds of its 100 x 50 box, and the two
    // halves of the smooth curve cancel out to leave 200 x 100.
    double area_px;  // filled area in px²
  } cases[] = {
      {"<circle cx='50' cy='50' r='10'/>", pi * 100},
      {"<ellipse cx='50' cy='50' rx='20' ry='10'/>", pi * 200},
      {"<rect x='10' y='10' width='40' height='20' rx='5'/>", 800 - (4 - pi) * 25},
      {"<rect x='10' y='10' width='40' height='20' ry='50'/>", 800 - (4 - pi) * 200},
      {"<polygon points='10,10 50,10 50,50'/>", 800},
      {"<path d='M10 10 h40 v20 h-40 z'/>", 800},
      {"<path d='m10,10 40,0 0,20 -40,0z'/>", 800},
      {"<path d='M10 10L50 10 50 30 10 30Z'/>", 800},
      // Arcs: a full circle from two half arcs, relative and absolute.
      {"<path d='M40 50 a10 10 0 0 0 20 0 A10 10 0 0 0 40 50z'/>", pi * 100},
      // Radii too small are scaled up to reach the end point.
      {"<path d='M40 50 A1 1 0 0 1 60 50 Z'/>", pi * 50},
      // Quadratic and smooth forms.
      {"<path d='M0 0 Q 50 100 100 0 Z'/>", 100.0 * 100 / 3},
      {"<path d='M0 50 Q 50 150 100 50 T 200 50 L 200 150 L 0 150 Z'/>", 20000},
      // Compact numbers: "1.5.5" is 1.5 then .5; exponents.
      {"<path d='M0,0h1e1v.5e1H0z'/>", 50},
      // An error ends the data; what came before is kept.
      {"<path d='M0 0 h10 v10 h-10 z M 5 x'/>", 100},
  };
  for (const Case& c : cases) {
    // The 200 x 200 canvas contains all of these shapes, so the cut at its edge takes nothing from
    // the measured area.
    const auto r = parse(svg_doc(200, 200, c.body));
    ASSERT_FALSE(r.paths.empty()) << c.body;
    // Allows 0.4 % of the expected area, since arcs are only approximated by cubics and then
    // sampled; the max keeps the allowance from vanishing for tiny areas.
    EXPECT_NEAR(total_area(r.paths), c.area_px * kMm * kMm, 0.004 * std::max(1.0, c.area_px) * kMm * kMm)
        << c.body;
  }
}

TEST(SvgImportGeometry, NumbersConvertExactlyAsStrtodDoes) {
  // Chosen to cover signs, exponents, leading zeros, a bare leading point and more digits than a
  // double can hold.
  const char* numbers[] = {"0.1",   "-0.3",   "1e-3",  ".5e1",   "123.456", "0.000123",
                           "7E+2",  "-0",     "00012", "12345.678901234567",
                           "1234567890123456e-12", "0.30000000000000004", "4.35",  "1e-30"};
  for (const char* n : numbers) {
    // No size, so no canvas clip: every point comes back.
    const auto r = parse(std::string("<svg><path fill='none' stroke='red' d='M0 0 L") + n +
                         " 0'/></svg>");
    ASSERT_EQ(r.paths.size(), 1u) << n;
    // Exact comparison on purpose: a number that is off in its last bit fails, and so does a
    // conversion to millimetres that rounds differently from one multiplication by kMm.
    EXPECT_EQ(r.paths[0].points.back().x, std::strtod(n, nullptr) * kMm) << n;
  }
}

TEST(SvgImportGeometry, QuadraticBecomesCubicByTheTwoThirdsRule) {
  const auto r = parse(svg_doc(200, 200, "<path d='M0 0 Q 30 60 90 0' fill='none' stroke='red'/>"));
  ASSERT_EQ(r.paths.size(), 1u);
  const auto& pts = r.paths[0].points;
  // Guards the two node accesses below. The control points are p0 + 2/3 (q - p0) and p2 + 2/3 (q -
  // p2): from 0, 90 and q = (30, 60) this gives x = 20 and x = 50, both with y = 40, negated by
  // the flip.
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_THAT(*pts[0].handleOut, Near(20 * kMm, -40 * kMm));
  EXPECT_THAT(*pts[1].handleIn, Near(50 * kMm, -40 * kMm));
  EXPECT_FALSE(r.paths[0].closed);
  EXPECT_FALSE(r.paths[0].fill);
}

// ---- holes ----------------------------------------------------------------------------------

TEST(SvgImportHoles, NestingByFillRule) {
  // Outer ring clockwise on screen; the inner circle either way round.
  const std::string outer = "M10 50 A40 40 0 1 1 90 50 A40 40 0 1 1 10 50 Z ";
  const std::string inner_same = "M30 50 A20 20 0 1 1 70 50 A20 20 0 1 1 30 50 Z";
  // Same circle as inner_same; only the last arc flag, the sweep direction, differs, which turns
  // the contour round and lets its winding cancel the outer one.
  const std::string inner_opposite = "M30 50 A20 20 0 1 0 70 50 A20 20 0 1 0 30 50 Z";
  const std::string tiny_same = "M45 50 A5 5 0 1 1 55 50 A5 5 0 1 1 45 50 Z";
  struct Case {
    std::string d, rule;
    size_t results;
    // One hole count per result, in the order returned: a frame comes before the island lying
    // inside its hole.
    std::vector<size_t> holes;
  } cases[] = {
      {outer + inner_same, "evenodd", 1, {1}},
      {outer + inner_opposite, "evenodd", 1, {1}},
      {outer + inner_opposite, "nonzero", 1, {1}},
      {outer + inner_same, "nonzero", 1, {0}},
      // Three levels: even-odd makes the innermost an island of its own.
      {outer + inner_same + " " + tiny_same, "evenodd", 2, {1, 0}},
      // Nonzero, outer and innermost one way, middle the other: winding 1, 0, 1.
      {outer + inner_opposite + " " + tiny_same, "nonzero", 2, {1, 0}},
      // All the same way: winding 1, 2, 3 — one solid disc.
      {outer + inner_same + " " + tiny_same, "nonzero", 1, {0}},
      // Two separate discs.
      {"M0 0 h10 v10 h-10z M20 0 h10 v10 h-10z", "nonzero", 2, {0, 0}},
      // Overlapping the same way: both stay, whichever edge lies inside the other.
      {"M20 20 h40 v40 h-40z M10 10 h20 v60 h-20z", "nonzero", 2, {0, 0}},
      {"M10 10 h20 v60 h-20z M20 20 h40 v40 h-40z", "nonzero", 2, {0, 0}},
  };
  for (const Case& c : cases) {
    const auto r = parse(svg_doc(100, 100, "<path fill-rule='" + c.rule + "' d='" + c.d + "'/>"));
    // Has to be an assertion, because the loop below indexes both lists up to the expected number
    // of results.
    ASSERT_EQ(r.paths.size(), c.results) << c.d << " " << c.rule;
    for (size_t i = 0; i < c.results; ++i) EXPECT_EQ(r.paths[i].holes.size(), c.holes[i]) << c.d;
  }
}

TEST(SvgImportHoles, ManyContoursInOnePathNestCorrectly) {
  // 20,000 framed squares side by side, then 3,000 squares nested in each other.
  std::string side, nested;
  for (int i = 0; i < 20000; ++i) {
    // Squares 4 px wide on a 5 px pitch, 200 to a row, so that neighbours keep a 1 px gap and
    // never touch.
    const int x = (i % 200) * 5, y = (i / 200) * 5;
    // After z the current point is back at the subpath's start, so the relative m1 1 puts the 2 px
    // hole in the middle of its 4 px square.
    side += "M" + std::to_string(x) + " " + std::to_string(y) + "h4v4h-4z m1 1 h2 v2 h-2z ";
  }
  // Square i starts at (i, i) with side 8000 - 2i, a margin of 1 px inside the one before it. The
  // smallest still measures 2002 px, so no square degenerates.
  for (int i = 0; i < 3000; ++i)
    nested += "M" + std::to_string(i) + " " + std::to_string(i) + "h" + std::to_string(8000 - 2 * i) +
              "v" + std::to_string(8000 - 2 * i) + "h-" + std::to_string(8000 - 2 * i) + "z";
  // 40,000 contours in a single path; testing each against each would take some 1.6 billion
  // comparisons. Leaving the size off the root avoids a canvas cut.
  const auto a = parse("<svg><path fill-rule='evenodd' d='" + side + "'/></svg>");
  ASSERT_EQ(a.paths.size(), 20000u);
  for (const auto& p : a.paths) ASSERT_EQ(p.holes.size(), 1u);
  const auto b = parse("<svg><path fill-rule='evenodd' d='" + nested + "'/></svg>");
  // Even-odd filling pairs each square with the next one as its hole, so 3,000 squares become
  // 1,500 frames.
  ASSERT_EQ(b.paths.size(), 1500u);
  for (const auto& p : b.paths) ASSERT_EQ(p.holes.size(), 1u);
}

TEST(SvgImportHoles, SharedBuilderGroupsContoursForOtherImporters) {
  // The corners are listed counter-clockwise with y up and reversed on request, so a hole can be
  // given the direction opposite to its outline.
  auto square = [](double x0, double y0, double s, bool ccw) {
    Contour c{"", {}, true};
    Ring r{{x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s}, {x0, y0 + s}};
    if (!ccw) std::reverse(r.begin(), r.end());
    for (Point p : r) c.points.push_back({p.x, p.y, std::nullopt, std::nullopt, "corner"});
    return c;
  };
  Contour open{"", {{0, 0, {}, {}, {}}, {5, 5, {}, {}, {}}}, false};
  // The small square lies inside the big one and runs the other way, which makes it a hole under
  // either fill rule. The open contour is passed between the two to show that it does not disturb
  // their grouping.
  const auto rs = build_svg_path_result({square(0, 0, 10, true), open, square(2, 2, 2, false)},
                                        FillSpec{"#123456", 0.5}, std::nullopt, false);
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].holes.size(), 1u);
  // The open contour comes out as a separate result after the closed group, although it was passed
  // in second place.
  EXPECT_FALSE(rs[1].closed);
  EXPECT_EQ(rs[0].fill, (FillSpec{"#123456", 0.5}));
}

// ---- style ----------------------------------------------------------------------------------

TEST(SvgImportStyle, CascadeInheritanceAndColours) {
  // The cases rise through the cascade: attribute, then style sheet, then style attribute, with
  // !important above them; within a sheet an id beats a class, and two classes beat one. Nested
  // opacities multiply with fill-opacity, 0.5 x 0.5 x 0.5 = 0.125. A half channel, 127.5, rounds
  // up to 80 in hex.
  struct Case {
    std::string body;
    std::string fill;  // of the first path; "" for none
    double opacity;
  } cases[] = {
      {"<rect width='5' height='5'/>", "#000000", 1},
      {"<rect width='5' height='5' fill='RED'/>", "#ff0000", 1},
      {"<rect width='5' height='5' fill='#AbC'/>", "#aabbcc", 1},
      {"<rect width='5' height='5' fill='rgb(10, 20, 30)'/>", "#0a141e", 1},
      {"<rect width='5' height='5' fill='rgb(100%, 0%, 50%)'/>", "#ff0080", 1},
      {"<rect width='5' height='5' fill='hsl(120, 100%, 25%)'/>", "#008000", 1},
      {"<rect width='5' height='5' fill='rebeccapurple'/>", "#663399", 1},
      {"<rect width='5' height='5' fill='#ff000080'/>", "#ff0000", 128 / 255.0},
      {"<g fill='blue'><rect width='5' height='5'/></g>", "#0000ff", 1},
      {"<g fill='blue'><rect width='5' height='5' fill='inherit'/></g>", "#0000ff", 1},
      {"<g color='teal'><rect width='5' height='5' fill='currentColor'/></g>", "#008080", 1},
      {"<rect width='5' height='5' style='fill: green; fill-opacity: 0.5'/>", "#008000", 0.5},
      {"<style>rect { fill: yellow }</style><rect width='5' height='5' fill='red'/>", "#ffff00", 1},
      {"<style>.a { fill: yellow } #b { fill: lime } rect { fill: red }</style>"
       "<rect id='b' class='a' width='5' height='5'/>", "#00ff00", 1},
      {"<style>.a.c { fill: yellow } .a { fill: red }</style>"
       "<rect class='c a' width='5' height='5'/>", "#ffff00", 1},
      {"<style>.a { fill: yellow !important }</style>"
       "<rect class='a' style='fill: red' width='5' height='5'/>", "#ffff00", 1},
      {"<style><![CDATA[ /* c */ @media print { rect { fill: red } } g > rect { fill: red }"
       " .s0, .s1 { fill: #010203 } ]]></style><rect class='s1' width='5' height='5'/>",
       "#010203", 1},
      {"<g opacity='0.5'><rect width='5' height='5' opacity='0.5' fill-opacity='0.5'/></g>",
       "#000000", 0.125},
      {"<rect width='5' height='5' fill='url(#missing) #00ff00'/>", "#00ff00", 1},
      {"<rect width='5' height='5' fill='none' stroke='red'/>", "", 1},
  };
  for (const Case& c : cases) {
    const auto r = parse(svg_doc(10, 10, c.body));
    ASSERT_EQ(r.paths.size(), 1u) << c.body;
    // An unfilled path has no fill object to look into, so this case is finished here and the loop
    // moves on.
    if (c.fill.empty()) {
      EXPECT_FALSE(r.paths[0].fill) << c.body;
      continue;
    }
    ASSERT_TRUE(r.paths[0].fill) << c.body;
    EXPECT_EQ(r.paths[0].fill->color, c.fill) << c.body;
    EXPECT_NEAR(r.paths[0].fill->opacity, c.opacity, 1e-9) << c.body;
  }
}

TEST(SvgImportStyle, HiddenAndUnpaintedShapesAreSkipped) {
  struct Case {
    std::string body;
    // display removes a whole subtree, while a child can undo an inherited visibility, hence 0 and
    // 1 for the two group cases. A switch draws only its first child that can be shown:
    // foreignObject is passed over and the second rectangle is never reached.
    size_t paths;
  } cases[] = {
      {"<rect width='5' height='5' display='none'/>", 0},
      {"<g style='display:none'><rect width='5' height='5'/></g>", 0},
      {"<g visibility='hidden'><rect width='5' height='5'/>"
       "<rect width='5' height='5' visibility='visible'/></g>", 1},
      {"<rect width='5' height='5' fill='none'/>", 0},
      {"<rect width='5' height='5' fill='transparent'/>", 0},
      {"<rect width='5' height='5' fill='url(#a) url(#b)'/>", 0},
      {"<rect width='5' height='5' fill='red' opacity='0'/>", 0},
      {"<rect width='5' height='5' fill='none' stroke='red' stroke-width='0'/>", 0},
      {"<rect width='0' height='5'/>", 0},
      {"<defs><rect width='5' height='5'/></defs><clipPath><rect width='5' height='5'/></clipPath>",
       0},
      {"<switch><foreignObject/><rect width='5' height='5'/><rect width='5' height='5'/></switch>",
       1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse(svg_doc(10, 10, c.body)).paths.size(), c.paths) << c.body;
}

// ---- paints and warnings --------------------------------------------------------------------

TEST(SvgImportWarnings, UnsupportedContentBecomesWarningsOnce) {
  // Gradient g has no stops of its own and must fetch them from base through its href; the one
  // called empty has none to fetch, so shapes filled with it get no colour and disappear.
  const std::string gradients =
      "<defs><linearGradient id='base'><stop offset='0' stop-color='#102030'/>"
      "<stop offset='1' stop-color='white'/></linearGradient>"
      "<radialGradient id='g' href='#base'/>"
      "<linearGradient id='empty'/>"
      "<pattern id='p' width='2' height='2'><rect width='1' height='1'/></pattern></defs>";
  struct Case {
    std::string body;
    std::vector<std::string> fills;
    // Compared as a whole list, so a repeated, extra or reordered warning fails. The first case
    // uses two gradients yet expects a single entry.
    std::vector<std::string> warnings;
  } cases[] = {
      {gradients + "<rect width='5' height='5' fill='url(#g)'/>"
                   "<rect width='5' height='5' fill='url(#base)'/>",
       {"#102030", "#102030"}, {"Gradient flattened to first stop color"}},
      {gradients + "<rect width='5' height='5' fill='url(#empty)'/>", {},
       {"Gradient flattened to first stop color"}},
      {gradients + "<rect width='5' height='5' fill='url(#p)'/>", {}, {"Pattern fill ignored"}},
      {"<image href='a.png' width='5' height='5'/><text x='1' y='5'>Hi</text>"
       "<rect width='5' height='5'/>",
       {"#000000"},
       {"Embedded raster images ignored",
        "Text elements rendered as outlines (font fidelity not guaranteed)"}},
      {"<mask id='m'><rect width='5' height='5' fill='white'/></mask>"
       "<g mask='url(#m)'><rect width='5' height='5'/></g>",
       {"#000000"}, {"Masked elements imported without the mask"}},
      {"<clipPath id='inner'><rect width='2' height='2'/></clipPath>"
       "<clipPath id='outer' clip-path='url(#inner)'><rect width='4' height='4'/></clipPath>"
       "<rect width='8' height='8' clip-path='url(#outer)'/>",
       {"#000000"}, {"Nested clip-path only partially applied (outer clip honored)"}},
      // A clip made of text is left off rather than cutting everything away.
      {"<clipPath id='t'><text x='1' y='4'>Hi</text></clipPath>"
       "<rect width='5' height='5' clip-path='url(#t)'/>",
       {"#000000"}, {"Text elements rendered as outlines (font fidelity not guaranteed)"}},
      {"<g id='a'><use href='#a'/><rect width='5' height='5'/></g>", {"#000000"},
       {"Circular use reference skipped"}},
      {"<g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g>", {},
       {"Circular use reference skipped"}},
      // Coordinates (or a stroke) beyond 100 m would only cost time to flatten and cut.
      {"<path d='M0 0 C 1e40 0 0 1e40 5 5 Z'/><rect width='5' height='5' fill='none' "
       "stroke='red' stroke-width='1e9'/><rect width='5' height='5'/>",
       {"#000000"}, {"Shapes far outside the drawing ignored"}},
  };
  for (const Case& c : cases) {
    const auto r = parse(svg_doc(10, 10, c.body));
    std::vector<std::string> fills;
    // A path without fill is written as "none", so that a stroke-only result would still show up
    // in the comparison instead of being skipped.
    for (const auto& p : r.paths) fills.push_back(p.fill ? p.fill->color : "none");
    EXPECT_EQ(fills, c.fills) << c.body;
    EXPECT_EQ(r.warnings, c.warnings) << c.body;
  }
}

TEST(SvgImportWarnings, UseExpansionIsCapped) {
  // Each level uses the previous one ten times: 10^9 copies if nothing stopped it.
  std::string body = "<defs><rect id='l0' width='1' height='1'/>";
  // Level i holds ten uses of level i - 1, so the document stays small while the last use stands
  // for 10^9 rectangles.
  for (int i = 1; i <= 9; ++i) {
    body += "<g id='l" + std::to_string(i) + "'>";
    for (int k = 0; k < 10; ++k) body += "<use href='#l" + std::to_string(i - 1) + "'/>";
    body += "</g>";
  }
  body += "</defs><use href='#l9'/>";
  const auto r = parse(svg_doc(10, 10, body));
  EXPECT_THAT(r.warnings, ElementsAre("Too many use instances; the rest skipped"));
  // Only an upper bound: a use that points at a group draws nothing itself, so there can be fewer
  // paths than expanded uses.
  EXPECT_LE(r.paths.size(), kSvgMaxUseInstances);
}

TEST(SvgImportWarnings, LongUseChainsStopAtTheWalkDepth) {
  // Each group uses the next: nesting grows with every link, not with the XML's own depth.
  std::string body = "<defs>";
  // The groups are siblings inside defs, so the limit on nested elements does not apply; the depth
  // arises only while following the references.
  for (int i = 0; i < 2000; ++i)
    body += "<g id='g" + std::to_string(i) + "'><use href='#g" + std::to_string(i + 1) + "'/></g>";
  body += "<rect id='g2000' width='1' height='1'/></defs><use href='#g0'/>";
  const auto r = parse(svg_doc(10, 10, body));
  // The only shape sits at the very end of the chain, so stopping early leaves nothing to draw.
  // The warning appears once, not once per abandoned level.
  EXPECT_TRUE(r.paths.empty());
  EXPECT_THAT(r.warnings, ElementsAre("Drawing too complex; the rest skipped"));
  // A short chain reaches its shape.
  const auto short_chain = parse(svg_doc(10, 10,
      "<defs><g id='a'><use href='#b'/></g><g id='b'><use href='#c'/></g>"
      "<rect id='c' width='1' height='1' fill='red'/></defs><use href='#a'/>"));
  ASSERT_EQ(short_chain.paths.size(), 1u);
  EXPECT_TRUE(short_chain.warnings.empty());
}

TEST(SvgImportWarnings, TextIsOutlinedThroughTheCallback) {
  SvgImportOptions options;
  std::vector<SvgTextRequest> seen;
  // The lambda keeps references to the local variables, so options may be used only while seen is
  // alive. Both parse calls below append to seen, which is why its size is checked before the
  // second one.
  options.textOutliner = [&](const SvgTextRequest& req) {
    seen.push_back(req);
    // A 10 x 10 box standing on the baseline at the anchor.
    Contour c{"", {}, true};
    // The callback answers in the same pixel space as the request, with y down, so the top of the
    // box is y - 10. The importer converts the contours to millimetres afterwards.
    for (Point p : {Point{req.x, req.y}, Point{req.x + 10, req.y}, Point{req.x + 10, req.y - 10},
                    Point{req.x, req.y - 10}})
      c.points.push_back({p.x, p.y, std::nullopt, std::nullopt, std::nullopt});
    return std::vector<Contour>{c};
  };
  const auto r = parse(svg_doc(100, 100,
                               "<text x='20 30' y='40' font-size='12' text-anchor='middle' "
                               "font-family='Sans' fill='red'>  Hello\n <tspan>world</tspan></text>"),
                       options);
  ASSERT_EQ(seen.size(), 1u);
  // The text and its tspan arrive as one request, with outer blanks trimmed and the newline and
  // indentation reduced to one space.
  EXPECT_EQ(seen[0].text, "Hello world");
  EXPECT_EQ(seen[0].fontSize, 12);
  EXPECT_EQ(seen[0].anchor, "middle");
  EXPECT_EQ(seen[0].fontFamily, "Sans");
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(r.paths[0].fill->color, "#ff0000");
  // Of the two x values in the attribute, the first one places the text.
  EXPECT_THAT(r.paths[0].points[0].anchor(), Near(20 * kMm, -40 * kMm));
  EXPECT_THAT(r.warnings, ElementsAre("Text elements rendered as outlines (font fidelity not guaranteed)"));

  // Glyphs in a clip path clip like any shape.
  const auto clipped = parse(svg_doc(100, 100,
                                     "<clipPath id='t'><text x='10' y='20'>A</text></clipPath>"
                                     "<rect width='100' height='100' clip-path='url(#t)'/>"),
                             options);
  // The 100 px square is cut down to the 10 x 10 box that the callback returns for the letter,
  // hence the expected 100 px².
  ASSERT_EQ(clipped.paths.size(), 1u);
  EXPECT_NEAR(area(clipped.paths[0]), 100 * kMm * kMm, 1e-6);  // the overlay's grid
}

// ---- strokes --------------------------------------------------------------------------------

TEST(SvgImportStroke, WidthFollowsTheTransform) {
  const auto r = parse(svg_doc(100, 100,
                               "<g transform='scale(2)'><path d='M0 0 L10 0' stroke='#0000FF' "
                               "stroke-width='2' stroke-linejoin='round' stroke-linecap='square' "
                               "stroke-opacity='0.5'/></g>"));
  ASSERT_EQ(r.paths.size(), 1u);
  const StrokeSpec& s = r.paths[0].stroke.value();
  // The width is scaled along with the group: 2 x 2 = 4 px, then converted to millimetres.
  EXPECT_DOUBLE_EQ(s.widthMm, 4 * 25.4 / 96);
  EXPECT_EQ(s.color, "#0000ff");
  EXPECT_EQ(s.linejoin, "round");
  EXPECT_EQ(s.linecap, "square");
  EXPECT_DOUBLE_EQ(s.opacity, 0.5);
}

TEST(SvgImportStroke, OutlineCoversTheStrokedArea) {
  const double pi = std::numbers::pi;
  // Areas in mm² of a stroke of width 2 mm.
  struct Case {
    std::vector<Point> pts;
    bool closed;
    std::string join, cap;
    double miter_limit;
    // With half width 1, two 10 x 2 arms overlap in a 1 x 1 square at the bend and cover 39. The
    // mitre adds the outer 1 x 1 square for 40, the bevel half of it for 39.5, and the round join
    // pi/4. Square caps add 1 x 2 at each end, and two round caps together make one full disc, pi.
    double area;
  } cases[] = {
      {{{0, 0}, {10, 0}}, false, "miter", "butt", 4, 20},
      {{{0, 0}, {10, 0}}, false, "miter", "square", 4, 24},
      {{{0, 0}, {10, 0}}, false, "miter", "round", 4, 20 + pi},
      // A right-angle corner: the mitre fills the outer square, the bevel half of it, the round
      // join a quarter disc.
      {{{0, 0}, {10, 0}, {10, 10}}, false, "miter", "butt", 4, 40},
      {{{0, 0}, {10, 0}, {10, 10}}, false, "bevel", "butt", 4, 39.5},
      {{{0, 0}, {10, 0}, {10, 10}}, false, "round", "butt", 4, 39 + pi / 4},
      // Past the miter limit (sqrt 2 for a right angle) the corner is bevelled.
      {{{0, 0}, {10, 0}, {10, 10}}, false, "miter", "butt", 1.2, 39.5},
      // A closed 10 mm square: a frame 12 mm outside, 8 mm inside.
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, "miter", "butt", 4, 144 - 64},
      // Zero length with round caps: a dot.
      {{{5, 5}}, false, "miter", "round", 4, pi},
  };
  for (const Case& c : cases) {
    // Built by hand in millimetres, so that outlining is tested on its own, with no parsing, unit
    // conversion or clipping involved.
    SvgPathResult r;
    for (Point p : c.pts) r.points.push_back({p.x, p.y, std::nullopt, std::nullopt, "corner"});
    r.closed = c.closed;
    StrokeSpec s;
    s.color = "#000000";
    s.widthMm = 2;
    s.linejoin = c.join;
    s.linecap = c.cap;
    s.miterLimit = c.miter_limit;
    r.stroke = s;
    // The stroke must be assigned first, since the outline is stored inside it.
    r.stroke->outline = outline_stroke_region(r, s);
    // The slack of 0.05 mm² leaves room for approximated arcs, yet still separates the corner
    // styles: 40, 39.5 and about 39.79.
    EXPECT_NEAR(outline_area(r), c.area, 0.05) << c.join << " " << c.cap << " " << c.pts.size();
  }
  // The closed square's frame is one region with one hole.
  SvgPathResult sq;
  for (Point p : {Point{0, 0}, Point{10, 0}, Point{10, 10}, Point{0, 10}})
    sq.points.push_back({p.x, p.y, std::nullopt, std::nullopt, std::nullopt});
  sq.closed = true;
  StrokeSpec s;
  s.widthMm = 2;
  // The spec is handed over as an argument while sq.stroke stays empty, so the function can be
  // used before a stroke is attached.
  const auto regions = outline_stroke_region(sq, s);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].holes.size(), 1u);
}

TEST(SvgImportStroke, CurvedOutlineIsABandAroundTheCurve) {
  // A 100-unit viewBox on 100 mm makes one unit one millimetre, so the expected ring can be
  // written directly as pi (11² - 9²).
  const auto r = parse("<svg width='100mm' height='100mm' viewBox='0 0 100 100'><circle cx='50' "
                       "cy='50' r='10' fill='none' stroke='red' stroke-width='2'/></svg>");
  ASSERT_EQ(r.paths.size(), 1u);
  ASSERT_EQ(r.paths[0].stroke->outline->size(), 1u);
  EXPECT_EQ((*r.paths[0].stroke->outline)[0].holes.size(), 1u);
  // Within the flattening of the centre line (0.05 mm chords).
  EXPECT_NEAR(outline_area(r.paths[0]), std::numbers::pi * (121 - 81), 0.005 * 40 * std::numbers::pi);
}

TEST(SvgImportStroke, RoundStrokesCoverExactlyThePointsWithinHalfTheWidth) {
  // With round joins and caps the stroke is every point within h of the line, which a fine
  // grid measures independently: tight folds, reversals and self-crossings included.
  const std::vector<std::vector<Point>> lines = {
      {{0, 0}, {10, 0}, {0, 1}},                        // a fold sharper than the width
      {{0, 0}, {10, 0}, {0, 0}},                        // a full reversal
      {{0, 0}, {8, 8}, {8, 0}, {0, 8}},                 // crossing itself
      {{0, 0}, {1, 3}, {2, 0}, {3, 3}, {4, 0}, {5, 3}}, // a zigzag tighter than the width
  };
  // h is half the stroke width. A step of 0.01 puts 120 samples across it, fine enough for the 1 %
  // comparison below.
  const double h = 1.2, step = 0.01;
  for (const auto& line : lines) {
    SvgPathResult r;
    for (Point p : line) r.points.push_back({p.x, p.y, std::nullopt, std::nullopt, "corner"});
    StrokeSpec s;
    s.widthMm = 2 * h;
    s.linejoin = "round";
    s.linecap = "round";
    r.stroke = s;
    r.stroke->outline = outline_stroke_region(r, s);
    double lo_x = 1e9, lo_y = 1e9, hi_x = -1e9, hi_y = -1e9;
    for (Point p : line) lo_x = std::min(lo_x, p.x), lo_y = std::min(lo_y, p.y),
                         hi_x = std::max(hi_x, p.x), hi_y = std::max(hi_y, p.y);
    size_t inside = 0;
    // The scanned box is the line's bounding box widened by h on all sides, the furthest a round
    // stroke can reach.
    for (double y = lo_y - h; y <= hi_y + h; y += step)
      for (double x = lo_x - h; x <= hi_x + h; x += step) {
        // Starts at a large value and takes the nearest of all segments, so a point covered by
        // several folds is still counted once.
        double d = 1e9;
        for (size_t i = 0; i + 1 < line.size(); ++i)
          d = std::min(d, point_segment_distance({x, y}, line[i], line[i + 1]));
        inside += d < h;
      }
    // Each sample stands for one cell of step x step, 0.0001 mm².
    const double expected = inside * step * step;
    EXPECT_NEAR(outline_area(r), expected, 0.01 * expected) << line.size();
  }
}

// ---- clipping -------------------------------------------------------------------------------

TEST(SvgImportClip, ClipRegionsCutResults) {
  const double pi = std::numbers::pi;
  struct Case {
    std::string body;
    // For the two clip circles, the lens they share is 2r² acos(d / 2r) - (d / 2) sqrt(4r² - d²);
    // with r = 20 and d = 20 that is 800 acos(0.5) - 10 sqrt(1200), taken off the sum of both
    // discs so that it counts once. For the bounding-box clip, half of 40 px times the full 40 px
    // gives 800.
    double area_px;
    size_t paths;
  } cases[] = {
      // Partly outside the canvas: cut at its edge.
      {"<rect x='50' y='50' width='100' height='100'/>", 2500, 1},
      {"<rect x='150' y='150' width='10' height='10'/>", 0, 0},
      {"<clipPath id='c'><rect x='0' y='0' width='20' height='20'/></clipPath>"
       "<rect x='10' y='10' width='20' height='20' clip-path='url(#c)'/>", 100, 1},
      // Held wholly by a rectangular region: kept as it is.
      {"<clipPath id='c'><rect x='0' y='0' width='50' height='50'/></clipPath>"
       "<g clip-path='url(#c)'><circle cx='25' cy='25' r='10'/></g>", pi * 100, 1},
      // Two overlapping clip circles: the union, no area twice.
      {"<clipPath id='c'><circle cx='40' cy='50' r='20'/><circle cx='60' cy='50' r='20'/></clipPath>"
       "<rect x='0' y='0' width='100' height='100' clip-path='url(#c)'/>",
       2 * pi * 400 - (2 * 400 * std::acos(0.5) - 10 * std::sqrt(1200.0)), 1},
      // Clip in the bounding box's units.
      {"<clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='0.5' height='1'/></clipPath>"
       "<rect x='20' y='20' width='40' height='40' clip-path='url(#c)'/>", 800, 1},
      // The clip path's transform.
      {"<clipPath id='c' transform='translate(30 0)'><rect width='20' height='100'/></clipPath>"
       "<rect x='0' y='0' width='100' height='10' clip-path='url(#c)'/>", 200, 1},
      // Cut in two.
      {"<clipPath id='c'><rect width='10' height='100'/><rect x='20' width='10' height='100'/></clipPath>"
       "<rect x='0' y='0' width='100' height='10' clip-path='url(#c)'/>", 200, 2},
      // A nested viewport clips to its box.
      {"<svg x='10' y='10' width='10' height='10'><rect width='50' height='50'/></svg>", 100, 1},
      // Inner clip, then outer clip.
      {"<clipPath id='a'><rect width='30' height='100'/></clipPath>"
       "<clipPath id='b'><rect width='100' height='30'/></clipPath>"
       "<g clip-path='url(#a)'><g clip-path='url(#b)'><rect width='100' height='100'/></g></g>",
       900, 1},
  };
  for (const Case& c : cases) {
    const auto r = parse(svg_doc(100, 100, c.body));
    EXPECT_EQ(r.paths.size(), c.paths) << c.body;
    // 1 % of the expected area, plus a tiny constant so that the empty case, whose expected area
    // is 0, still has a non-zero tolerance.
    EXPECT_NEAR(total_area(r.paths), c.area_px * kMm * kMm, 0.01 * c.area_px * kMm * kMm + 1e-9)
        << c.body;
  }
}

TEST(SvgImportClip, StrokedLinesAreCutAsLines) {
  const auto r = parse(svg_doc(100, 100,
                               "<clipPath id='c'><rect x='20' y='0' width='20' height='100'/></clipPath>"
                               "<path d='M0 50 H100' stroke='black' stroke-width='4' "
                               "fill='none' clip-path='url(#c)'/>"));
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_FALSE(r.paths[0].closed);
  // Clipping an open line keeps it open: two new end points where it meets the clip at 20 and 40
  // px, and no edges added along the clip boundary.
  EXPECT_THAT(anchors(r.paths[0].points), ElementsAre(Near(20 * kMm, -50 * kMm), Near(40 * kMm, -50 * kMm)));
  // The outline is cut to the clip too: 20 x 4 px.
  EXPECT_NEAR(outline_area(r.paths[0]), 80 * kMm * kMm, 1e-3);
}

}  // namespace

namespace {

TEST(SvgImportOverlaps, LaterShapesCutEarlierOnesWhenAsked) {
  // Later elements paint over earlier ones, so the blue square hides the right half of the red
  // one. The green line lies at y = 60, clear of both.
  const std::string body =
      "<rect x='0' y='0' width='40' height='40' fill='red' stroke='black'/>"
      "<rect x='20' y='0' width='40' height='40' fill='blue'/>"
      "<path d='M0 60 H100' stroke='green' fill='none'/>";
  const auto plain = parse(svg_doc(100, 100, body));
  ASSERT_EQ(plain.paths.size(), 3u);
  SvgImportOptions options;
  options.resolveOverlaps = true;
  const auto resolved = parse(svg_doc(100, 100, body), options);
  ASSERT_EQ(resolved.paths.size(), 3u);
  // The lower square keeps its left half and its colours; the upper one and the line stay.
  EXPECT_NEAR(area(resolved.paths[0]), 800 * kMm * kMm, 1e-6);
  EXPECT_EQ(resolved.paths[0].fill->color, "#ff0000");
  EXPECT_EQ(resolved.paths[0].stroke->color, "#000000");
  // Compares the complete results, so shapes that nothing covers must come through the overlap
  // step unchanged in points and style alike.
  EXPECT_EQ(resolved.paths[1], plain.paths[1]);
  EXPECT_EQ(resolved.paths[2], plain.paths[2]);
}

}  // namespace

namespace {

// The seed documents import without failing; with FENNORBECK_SVG_CORPUS set they are also
// written there (how the fuzzer's committed corpus was made).
TEST(SvgImportSeeds, SeedDocumentsImport) {
  // Null when the variable is unset, in which case the test only imports and writes nothing.
  const char* dir = std::getenv("FENNORBECK_SVG_CORPUS");
  for (const auto& [name, text] : fennorbeck::core::test::svg_seed_documents()) {
    // Runs with default options, so the leading tab or newline of the last two documents is mere
    // white space here and switches nothing on.
    const auto r = parse(text);
    EXPECT_FALSE(r.paths.empty()) << name;
    // Binary mode keeps the bytes as they are, including the leading newline. The temporary stream
    // closes at the end of the statement, and since it does not create folders, the directory has
    // to exist beforehand.
    if (dir) std::ofstream(std::string(dir) + "/" + name + ".svg", std::ios::binary) << text;
  }
}

}  // namespace
