/*
 * These tests check satin columns at two levels: whole glyphs through the digitizer's JSON, and
 * the column functions on hand-made rungs. For real fonts, the outline is flattened and the
 * record's quads are drawn again on a separate grid, so the reported coverage and folds are
 * checked by independent code. Satin requests are made with different minimum coverages to
 * separate a poor reading, which falls back to tatami with its coverage, from an outline that
 * gives no column at all. In a column each rung joins the left rail to the right one, and two
 * neighbouring rungs bound one quad.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "../test_fonts.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/lettering/font.hpp"
#include "fennorbeck/lettering/glyph_digitize.hpp"
#include "fennorbeck/lettering/satin_columns.hpp"

namespace fennorbeck::lettering {
namespace {

using core::Point;
using Json = nlohmann::json;
using Poly = std::vector<Point>;

// A path that cannot be opened gives an empty vector rather than an error, so a caller has to
// check for that if the font may be absent.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The glyph's outline with curves cut finer than the engine does, one polygon per contour.
std::vector<Poly> outline_polygons(const FontFace& face, std::uint32_t gid) {
  // The outline has to begin with a Move, since later commands append to the last polygon. The
  // closing edge is not added here: the sampler joins the last point to the first.
  std::vector<Poly> out;
  Point at;
  for (const OutlineCommand& c : face.outline(gid)) {
    // The end point is the last of the command's points, so its index depends on the kind: 1 for
    // Quad, 2 for Cubic, 0 for the others.
    const Point e = c.kind == OutlineCommand::Quad    ? Point{c.p[1][0], c.p[1][1]}
                    : c.kind == OutlineCommand::Cubic ? Point{c.p[2][0], c.p[2][1]}
                                                      : Point{c.p[0][0], c.p[0][1]};
    if (c.kind == OutlineCommand::Move) {
      out.push_back({e});
    } else if (c.kind == OutlineCommand::Line) {
      out.back().push_back(e);
    } else {
      const Point c1{c.p[0][0], c.p[0][1]};
      const Point c2 = c.kind == OutlineCommand::Cubic ? Point{c.p[1][0], c.p[1][1]} : c1;
      // The count starts at 1 because the start point is already in the polygon, and at k = 40 t
      // is 1, so the last step lands exactly on the end point.
      for (int k = 1; k <= 40; ++k) {
        const double t = k / 40.0, u = 1 - t;
        out.back().push_back(c.kind == OutlineCommand::Quad
                                 ? at * (u * u) + c1 * (2 * u * t) + e * (t * t)
                                 : at * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) +
                                       e * (t * t * t));
      }
    }
    // The next curve starts here. Without this update its first control term would use a stale
    // point.
    at = e;
  }
  return out;
}

// Rows of cell-centre samples: for each row, the x positions where the polygons' even-odd
// inside changes, sorted.
struct Sampler {
  double x0, y0, cell;
  int w, h;
  // The result holds one byte per cell, 0 or 1, row by row, so column c of row r is at r * w + c.
  // Masks from the same Sampler can therefore be combined cell by cell.
  std::vector<std::uint8_t> mask(const std::vector<Poly>& polys) const {
    std::vector<std::uint8_t> m(std::size_t(w) * h, 0);
    std::vector<double> xs;
    for (int r = 0; r < h; ++r) {
      const double y = y0 + (r + 0.5) * cell;
      xs.clear();
      for (const Poly& p : polys)
        for (std::size_t i = 0; i < p.size(); ++i) {
          const Point a = p[i], b = p[(i + 1) % p.size()];
          // An edge counts when exactly one of its ends lies above the scan line. A vertex lying
          // on the line is thus counted once where the outline passes through it, and a horizontal
          // edge is skipped, which keeps the divisor away from zero.
          if ((a.y > y) != (b.y > y)) xs.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
        }
      std::sort(xs.begin(), xs.end());
      // Sorted crossings pair up as entry and exit, which is the even-odd rule: with four
      // crossings the cells between the second and the third stay empty, as in the hole of an "O".
      for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
        for (int c = 0; c < w; ++c) {
          const double x = x0 + (c + 0.5) * cell;
          if (x >= xs[k] && x < xs[k + 1]) m[std::size_t(r) * w + c] = 1;
        }
    }
    return m;
  }
};

struct SatinStats {
  // Both are shares of the glyph's own area. The outside value is the quad area beyond the glyph
  // divided by the glyph's area, not by that of the quads.
  double coverage = 0, outside = 0;
  int folds = 0;
};

// Two segments cross when each one has the other's ends strictly on opposite sides. A shared or
// touching end makes one side value zero, so the product is not negative and it does not count.
bool crosses(Point a, Point b, Point c, Point d) {
  auto side = [](Point p, Point q, Point r) { return core::cross(q - p, r - p); };
  const double s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
  return s1 * s2 < 0 && s3 * s4 < 0;
}

// Coverage at 1000 cells across, quads outside the glyph and folds, recounted from the record.
SatinStats recount(const std::vector<Poly>& glyph, const Json& record) {
  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (const Poly& p : glyph)
    for (Point q : p) lx = std::min(lx, q.x), ly = std::min(ly, q.y), hx = std::max(hx, q.x), hy = std::max(hy, q.y);
  const double cell = std::max(hx - lx, hy - ly) / 1000;
  // A margin of 50 cells on each side leaves room for quads that reach past the glyph's box, so
  // that they show up as outside area.
  const Sampler s{lx - 50 * cell, ly - 50 * cell, cell, int((hx - lx) / cell) + 100,
                  int((hy - ly) / cell) + 100};
  const auto g = s.mask(glyph);
  std::vector<std::uint8_t> q(g.size(), 0);
  SatinStats out;
  for (const Json& o : record["objects"]) {
    std::vector<std::array<Point, 2>> rungs;
    for (const Json& r : o["shape"]["parametric"]["rungs"])
      rungs.push_back({Point{r[0]["x"], r[0]["y"]}, Point{r[1]["x"], r[1]["y"]}});
    const bool closed = o["shape"]["parametric"]["closed"];
    const std::size_t n = rungs.size();
    // An open column of n rungs has n - 1 quads, and a closed one also joins the last rung to the
    // first. Adding to i instead of subtracting from n keeps the unsigned arithmetic right for an
    // empty list.
    for (std::size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
      const auto& a = rungs[i];
      const auto& b = rungs[(i + 1) % n];
      // The corners go along one rail and back along the other. Listing both ends of a rung in the
      // same order would give a bow tie with half its area missing.
      const auto m = s.mask({{a[0], b[0], b[1], a[1]}});
      // Each quad is drawn alone and merged with OR. In one even-odd fill, overlapping quads would
      // cancel and lower the coverage.
      for (std::size_t k = 0; k < m.size(); ++k) q[k] |= m[k];
      out.folds += crosses(a[0], a[1], b[0], b[1]);
    }
  }
  std::size_t in = 0, both = 0, quadOnly = 0;
  for (std::size_t k = 0; k < g.size(); ++k) in += g[k], both += g[k] & q[k], quadOnly += q[k] & !g[k];
  out.coverage = double(both) / double(in);
  out.outside = double(quadOnly) / double(in);
  return out;
}

class GlyphSatinFont : public ::testing::TestWithParam<std::string> {};

TEST_P(GlyphSatinFont, LettersAndDigitsReadAsCoveringColumns) {
  const std::vector<std::uint8_t> bytes = read_file(GetParam());
  ASSERT_FALSE(bytes.empty()) << GetParam();
  const FontFace face(bytes, 0);
  // For letters of plain shape the number of columns and whether they close are fixed: a ring
  // reads as one closed column, a "T" as bar and stem, an "H" as three strokes.
  const std::map<char, std::pair<int, bool>> columns = {
      {'I', {1, false}}, {'l', {1, false}}, {'o', {1, true}}, {'O', {1, true}},
      {'T', {2, false}}, {'H', {3, false}}};
  int fallbacks = 0;
  for (char ch : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")) {
    SCOPED_TRACE(std::string(1, ch));
    const std::uint32_t gid = face.glyph_index(char32_t(ch));
    const Json strict = Json::parse(lettering_digitize_glyph(bytes, 0, gid, "satin", 0.75));
    fallbacks += strict.contains("fallback");
    // With a minimum of 0 poor coverage cannot cause a fallback, so the columns can be examined
    // even where the strict call above gave up, and "no column" is the one reason left.
    const Json j = Json::parse(lettering_digitize_glyph(bytes, 0, gid, "satin", 0));
    if (j.contains("fallback")) {
      EXPECT_EQ(j["fallback"], "no column");
      continue;
    }
    if (!strict.contains("fallback")) EXPECT_GE(strict["coverage"].get<double>(), 0.75);
    const Json record = Json::parse(j["glyphJson"].get<std::string>());
    const SatinStats st = recount(outline_polygons(face, gid), record);
    // The margin allows for the recount using finer curves and its own grid. Folds have no such
    // margin and must agree exactly.
    EXPECT_NEAR(st.coverage, j["coverage"].get<double>(), 0.02);
    EXPECT_LE(st.outside, 0.03);
    EXPECT_EQ(st.folds, j["folds"].get<int>());
    EXPECT_EQ(j["columns"].get<std::size_t>(), record["objects"].size());
    if (const auto it = columns.find(ch); it != columns.end()) {
      EXPECT_EQ(j["columns"], it->second.first);
      EXPECT_EQ(j["folds"], 0);
      for (const Json& o : record["objects"]) {
        EXPECT_EQ(o["shape"]["parametric"]["closed"], it->second.second);
        EXPECT_EQ(o["shape"]["contours"][0]["closed"], it->second.second);
      }
    }
  }
  EXPECT_LE(fallbacks, 6);  // 10 % of 62
}

INSTANTIATE_TEST_SUITE_P(
    RealFonts, GlyphSatinFont,
    ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                      std::string(FENNORBECK_SOURCE_ROOT) +
                          "/node_modules/@expo-google-fonts/lato/400Regular/Lato_400Regular.ttf"));

// The coverage of a satin request that cannot fall back.
double free_coverage(const std::vector<std::uint8_t>& bytes, std::uint64_t gid) {
  // No number compares as less than NaN, so the threshold can never trigger. If the coverage key
  // is missing the result is NaN too, which fails a later comparison.
  const Json j = Json::parse(lettering_digitize_glyph(bytes, 0, gid, "satin", NAN));
  EXPECT_EQ(j["method"], "satin");
  return j.value("coverage", NAN);
}

// A satin request under `minCoverage` for a glyph that reads at `coverage` ends as tatami,
// its reason the coverage with two decimals.
void expect_coverage_fallback(const std::vector<std::uint8_t>& bytes, std::uint64_t gid,
                              double minCoverage, double coverage) {
  char want[32];
  std::snprintf(want, sizeof want, "coverage %.2f", coverage);
  const Json fb = Json::parse(lettering_digitize_glyph(bytes, 0, gid, "satin", minCoverage));
  EXPECT_EQ(fb["method"], "tatami");
  EXPECT_EQ(fb["fallback"], want);
  // The pattern also demands a value below one, so "coverage 1.00" would fail here even if it
  // matched the formatted text.
  EXPECT_TRUE(std::regex_match(fb["fallback"].get<std::string>(), std::regex("coverage 0\\.\\d\\d")));
  EXPECT_FALSE(fb.contains("coverage"));
  EXPECT_EQ(fb["columns"], 0);
  EXPECT_EQ(Json::parse(fb["glyphJson"].get<std::string>())["objects"][0]["fillParams"]["fillType"],
            "tatami");
}

// Just above a real glyph's coverage.
TEST(GlyphSatin, CoverageShortfallFallsBackWithTwoDecimals) {
  const auto bytes = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const std::uint32_t gid = FontFace(bytes, 0).glyph_index(U'B');
  const double c = free_coverage(bytes, gid);
  // The coverage is measured first, so the test depends on no fixed figure: half a hundredth above
  // it must be enough to refuse satin.
  expect_coverage_fallback(bytes, gid, c + 0.005, c);
}

// Rails and rungs of the record repeat each other; deterministic across calls.
TEST(GlyphSatin, RecordRailsCarryTheRungEnds) {
  const auto bytes = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const FontFace face(bytes, 0);
  const std::uint32_t gid = face.glyph_index(U'o');
  const std::string first = lettering_digitize_glyph(bytes, 0, gid, "satin", 0.75);
  EXPECT_EQ(first, lettering_digitize_glyph(bytes, 0, gid, "satin", 0.75));
  const Json record = Json::parse(Json::parse(first)["glyphJson"].get<std::string>());
  for (const Json& o : record["objects"]) {
    EXPECT_EQ(o["fillParams"], Json::parse(R"({"fillType":"satin"})"));
    const Json& p = o["shape"]["parametric"];
    EXPECT_EQ(p["kind"], "satin_column");
    ASSERT_EQ(o["shape"]["contours"][0]["points"].size(), p["rungs"].size());
    for (std::size_t i = 0; i < p["rungs"].size(); ++i) {
      // Equality of the JSON objects also means that the rail points carry x and y alone, without
      // handles.
      EXPECT_EQ(o["shape"]["contours"][0]["points"][i], p["rungs"][i][0]);
      EXPECT_EQ(o["shape"]["contours"][1]["points"][i], p["rungs"][i][1]);
    }
  }
}

// Glyphs the fixture script adds to the sample font in satin.ttf.
constexpr std::uint64_t kDot = 8, kPlus = 9, kComb = 10;

// The front end's real threshold: a round dot reads far below it and falls back with its
// coverage; a thick plus reads above it and stays satin.
TEST(GlyphSatin, CoverageUnderThePointSeventyThresholdFallsBack) {
  const auto bytes = testing::test_font("satin.ttf");
  const double dot = free_coverage(bytes, kDot);
  // The fallback check below means something only if the dot really reads under the threshold,
  // hence the hard stop.
  ASSERT_LT(dot, 0.70);
  expect_coverage_fallback(bytes, kDot, 0.70, dot);

  const Json plus = Json::parse(lettering_digitize_glyph(bytes, 0, kPlus, "satin", 0.70));
  EXPECT_EQ(plus["method"], "satin");
  EXPECT_GE(plus["coverage"].get<double>(), 0.70);
  EXPECT_FALSE(plus.contains("fallback"));
}

// An outline far too long to analyse ends as tatami with "no column", quickly.
TEST(GlyphSatin, HostileOutlineIsNotAnalysed) {
  const Json j = Json::parse(lettering_digitize_glyph(testing::test_font("satin.ttf"), 0, kComb, "satin", 0.75));
  EXPECT_EQ(j["method"], "tatami");
  EXPECT_EQ(j["fallback"], "no column");
}

Rung rung(double ax, double ay, double bx, double by) { return {Point{ax, ay}, Point{bx, by}}; }

// Where a stroke's region is cut off from its neighbour's (the stem of a "T" under the bar), that
// end stays open: a pointed end there would leave a notch between the two columns.
TEST(SatinColumns, EndsMeetingAnotherStrokeStayOpen) {
  // The stem is 30 wide, from x = 60 to 90, and meets the bar at y = 120. The ring is resampled to
  // points about one unit apart.
  const core::Ring t = core::resample_polyline_uniform(
      {{60, 120}, {60, 0}, {90, 0}, {90, 120}, {150, 120}, {150, 150}, {0, 150}, {0, 120}}, 1.0, true);
  const std::vector<SatinColumn> columns = glyph_satin_columns({t});
  ASSERT_EQ(columns.size(), 2u);
  int stems = 0;
  for (const SatinColumn& c : columns)
    for (const Rung* end : {&c.rungs.front(), &c.rungs.back()}) {
      const Point mid = ((*end)[0] + (*end)[1]) / 2.0;
      if (mid.x < 55 || mid.x > 95 || mid.y < 100 || mid.y > 125) continue;  // the stem's top
      ++stems;
      EXPECT_GE(core::distance((*end)[0], (*end)[1]), 0.8 * 30);
    }
  // Without this count the test would pass when no end fell into the window at all.
  EXPECT_EQ(stems, 1);
}

TEST(SatinColumns, ThinningKeepsWhatTheRailsNeed) {
  struct Case {
    const char* name;
    std::vector<Rung> rungs;
    bool closed;
    double tolerance;
    std::vector<std::size_t> kept;
    double outward = INFINITY;
  };
  std::vector<Rung> straight, bent, dented, ring;
  for (int i = 0; i <= 10; ++i) straight.push_back(rung(i, 1, i, -1));
  // The bump is 3 high at rung 6. With tolerance 2, rung 5 has to stay as well: the chord from 0
  // to 6 passes 2.24 from its left end, while the chord from 6 to 10 passes only 1.8 from that of
  // rung 7.
  for (int i = 0; i <= 10; ++i) bent.push_back(rung(i, 1 + (i == 6 ? 3 : 0), i, -1));
  // The left rail dips towards the right one: the chord over the dip runs outside the outline.
  for (int i = 0; i <= 10; ++i) dented.push_back(rung(i, 1 - (i == 6 ? 1.5 : 0), i, -1));
  // Eight rungs stand 45 degrees apart, so rung 4 lies opposite rung 0. It stays even at tolerance
  // 100, which would otherwise let the ring collapse, and so does the last rung, 7.
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4;
    ring.push_back(rung(10 * std::cos(a), 10 * std::sin(a), 5 * std::cos(a), 5 * std::sin(a)));
  }
  const std::vector<Case> cases = {
      {"straight rails keep their ends", straight, false, 2.0, {0, 10}},
      {"a bump beyond the tolerance stays", bent, false, 2.0, {0, 5, 6, 10}},
      {"a bump within the tolerance goes", bent, false, 3.5, {0, 10}},
      {"a ring keeps the rung opposite its first", ring, true, 100, {0, 4, 7}},
      {"a dip within the tolerance goes", dented, false, 2.0, {0, 10}},
      {"a dip beyond the outward tolerance stays", dented, false, 2.0, {0, 6, 10}, 1.0},
      {"a bump is held to the plain tolerance only", bent, false, 3.5, {0, 10}, 1.0},
  };
  for (const Case& c : cases) {
    const auto out = thin_rungs(c.rungs, c.closed, c.tolerance, c.outward);
    std::vector<Rung> want;
    for (std::size_t k : c.kept) want.push_back(c.rungs[k]);
    EXPECT_EQ(out, want) << c.name;
  }
}

TEST(SatinColumns, FoldsCountProperCrossingsIncludingTheWrapAround) {
  struct Case {
    const char* name;
    SatinColumn column;
    int folds;
  };
  // In the closed case the last rung runs from (1,-1) to (-1,1) and cuts the first one at the
  // origin. No direct neighbours cross there, so the same rungs give 1 when closed and 0 when
  // open.
  const std::vector<Case> cases = {
      {"parallel rungs", {{rung(0, 1, 0, -1), rung(1, 1, 1, -1)}, false}, 0},
      {"crossed rungs", {{rung(0, 1, 1, -1), rung(1, 1, 0, -1)}, false}, 1},
      {"touching ends are no fold", {{rung(0, 1, 0, -1), rung(0, 1, 1, -1)}, false}, 0},
      {"open column skips the wrap", {{rung(0, 1, 1, -1), rung(2, 1, 3, -1), rung(3, 1, 4, -1)}, false}, 0},
      {"closed column counts the wrap",
       {{rung(0, 1, 0, -1), rung(2, 1, 2, -1), rung(1, -1, -1, 1)}, true}, 1},
      {"the same rungs open", {{rung(0, 1, 0, -1), rung(2, 1, 2, -1), rung(1, -1, -1, 1)}, false}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(count_folds(c.column), c.folds) << c.name;
}

TEST(SatinColumns, OverlappingQuadsKeepTheirCoverage) {
  const core::Rings square = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  // Two columns over the same square, and one column whose neighbour quads overlap (a rung
  // going back over its predecessor): under an even-odd fill of all quads these cancel.
  const SatinColumn whole{{rung(0, 10, 0, 0), rung(10, 10, 10, 0)}, false};
  // The second quad runs back from x = 10 to x = 5 and covers the right half again. An even-odd
  // fill of both would leave only 0.5.
  const SatinColumn back{{rung(0, 10, 0, 0), rung(10, 10, 10, 0), rung(5, 10, 5, 0)}, false};
  const std::vector<std::pair<std::vector<SatinColumn>, double>> cases = {
      {{whole}, 1.0}, {{whole, whole}, 1.0}, {{back}, 1.0}, {{}, 0.0}};
  for (const auto& [columns, want] : cases) EXPECT_NEAR(quad_coverage(square, columns, 1.0), want, 1e-9);
  // A glyph without rings counts as fully covered, so an empty area gives neither a shortfall nor
  // a NaN.
  EXPECT_EQ(quad_coverage({}, {whole}, 1.0), 1.0);
}

}  // namespace
}  // namespace fennorbeck::lettering
