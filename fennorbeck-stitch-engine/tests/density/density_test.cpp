// Density and coverage analysis on small patterns: penetration densities and repeat holes,
// coverage grades with gaps and openings, hotspots and their objects, verdicts, encoding by
// format, and maps drawn the way the design looks.
#include "fennorbeck/stitch/analysis/density.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../../src/analysis/density_png.hpp"
#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/picture.hpp"

namespace fs = fennorbeck::stitch;
using fs::CommandKind;
using fs::StitchCommand;

namespace {

const double kUnit = 1.0 / (std::numbers::pi * 0.25);  // one penetration within 0.5 mm

fs::EncodableBlock block(std::string id, std::string color, std::vector<double> v) {
  fs::EncodableBlock b;
  b.id = std::move(id);
  b.color = std::move(color);
  b.vertices = std::move(v);
  return b;
}

// Stitches (mm) at the given points, one thread.
fs::EnginePattern stitches(const std::vector<std::pair<double, double>>& pts) {
  fs::EnginePattern p;
  p.threads.push_back(fs::PatternThread(fs::Rgb{0, 0, 0}));
  for (auto [x, y] : pts) p.add(x * 10, y * 10, StitchCommand::stitch());
  p.add(0, 0, StitchCommand::end());
  return p;
}

fs::DensityReport raw(const fs::EnginePattern& p, fs::Thresholds th = {}) {
  return fs::analyze_pattern_density(p, {}, th, fs::StreamSource::Raw);
}

// A satin-like fill of the rectangle [x0, x1] × [y0, y1]: horizontal stitches `gap` mm apart.
std::vector<std::pair<double, double>> fill(double x0, double y0, double x1, double y1,
                                            double gap) {
  std::vector<std::pair<double, double>> pts;
  bool right = true;
  for (double y = y0; y <= y1 + 1e-9; y += gap) {
    pts.push_back({right ? x0 : x1, y});
    pts.push_back({right ? x1 : x0, y});
    right = !right;
  }
  return pts;
}

template <class F>
std::string error_of_density(F&& f) {
  try {
    f();
  } catch (const fs::EngineError& e) {
    return e.what();
  }
  return "";
}

// Piles of `n` coincident stitches at each point, reached by jumps so that no thread lies
// between them.
fs::EnginePattern piles(const std::vector<std::pair<double, double>>& pts, int n) {
  fs::EnginePattern p;
  for (auto [x, y] : pts) {
    p.add(x * 10, y * 10, StitchCommand::jump());
    for (int i = 0; i < n; ++i) p.add(x * 10, y * 10, StitchCommand::stitch());
  }
  p.add(0, 0, StitchCommand::end());
  return p;
}

}  // namespace

TEST(Density, PenetrationDensityAndRepeatHoles) {
  const fs::DensityReport one = raw(stitches({{3, 4}}));
  ASSERT_EQ(one.per_penetration.size(), 1u);
  EXPECT_NEAR(one.per_penetration[0].density, 1.2732, 1e-4);
  EXPECT_EQ(one.per_penetration[0].holes, 1u);
  EXPECT_EQ(one.grid.cols, 2u);
  EXPECT_DOUBLE_EQ(one.grid.origin_x_mm, 2.5);
  EXPECT_DOUBLE_EQ(one.grid.origin_y_mm, 3.5);
  // The cell that holds the penetration carries its density.
  EXPECT_NEAR(one.penetration.values[1 * 2 + 1], kUnit, 1e-4);

  // Ten penetrations on a 0.4 mm circle's diameter: each sees all ten.
  std::vector<std::pair<double, double>> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({i * 0.04, 0});
  const fs::DensityReport t = raw(stitches(ten));
  for (const auto& pd : t.per_penetration) EXPECT_NEAR(pd.density, 10 * kUnit, 1e-3);
  EXPECT_NEAR(t.penetration_summary.max, 12.732, 1e-3);
  EXPECT_EQ(t.penetration_summary.frac_warn, 1.0);
  EXPECT_EQ(t.penetration_summary.frac_crit, 0.0);
  ASSERT_FALSE(t.hotspots.empty());
  EXPECT_EQ(t.hotspots[0].channel, fs::DensityChannel::Penetration);
  EXPECT_EQ(t.hotspots[0].severity, fs::Severity::Warn);

  // A second penetration within 0.1 mm of an earlier one is a repeat hole; one exactly on it
  // too; the one 0.3 mm away is a new hole.
  const fs::DensityReport r = raw(stitches({{0, 0}, {0.05, 0}, {0, 0}, {0.3, 0}}));
  EXPECT_EQ(r.lengths.repeat_holes, 2u);
  std::vector<std::uint32_t> holes;
  for (const auto& pd : r.per_penetration) holes.push_back(pd.holes);
  EXPECT_EQ(holes, (std::vector<std::uint32_t>{2, 2, 2, 2}));
  EXPECT_NEAR(r.per_penetration[0].density, 4 * kUnit, 1e-4);
  EXPECT_NEAR(r.hole_summary.max, 2 * kUnit, 1e-4);
}

// A pile of coincident penetrations is counted as one site: every one sees the whole pile.
TEST(Density, CoincidentPile) {
  std::vector<std::pair<double, double>> pile(60000, {1, 1});
  pile.push_back({5, 5});
  const fs::DensityReport r = raw(stitches(pile));
  EXPECT_NEAR(r.per_penetration[0].density, 60000 * kUnit, 1);
  EXPECT_EQ(r.per_penetration[0].holes, 1u);
  EXPECT_NEAR(r.per_penetration.back().density, kUnit, 1e-4);
  EXPECT_EQ(r.lengths.repeat_holes, 59999u);
}

TEST(Density, EmptyPattern) {
  const fs::DensityAnalysis a = fs::analyze_density({}, {});
  const fs::DensityReport& r = a.report;
  EXPECT_EQ(r.grid.cols, 2u);
  EXPECT_EQ(r.grid.rows, 2u);
  EXPECT_EQ(r.grid.origin_x_mm, -0.5);
  EXPECT_EQ(r.penetration_summary.max, 0);
  EXPECT_EQ(r.coverage_summary.mean, 0);
  EXPECT_EQ(r.lengths.total, 0u);
  ASSERT_EQ(r.per_thread.size(), 1u);
  EXPECT_EQ(r.per_thread[0].weight, 40);
  EXPECT_EQ(r.verdict, fs::Verdict::Pass);
  EXPECT_EQ(r.source, fs::StreamSource::Encoded);
  EXPECT_EQ(a.format, "dst");
  ASSERT_TRUE(a.maps.has_value());
  EXPECT_EQ(fs::decode_picture(a.maps->coverage).width, 6u);  // 2 cells × 3 pixels
}

TEST(Density, CoverageLayersAndLengths) {
  // One 2 mm stitch along a row of cells: 0.25 mm × 0.5 mm per cell over 0.25 mm² = 0.5 layer.
  const fs::DensityReport r = raw(stitches({{0.1, 0.2}, {2.1, 0.2}}));
  const std::size_t row = 1;  // the stitch row, above the margin
  for (std::size_t col = 2; col <= 4; ++col) {
    EXPECT_NEAR(r.coverage.values[row * r.grid.cols + col], 0.5, 1e-6) << col;
  }
  EXPECT_EQ(r.lengths.total, 1u);
  EXPECT_EQ(r.lengths.normal, 1u);
  EXPECT_DOUBLE_EQ(r.lengths.thread_mm, 2.0);
  EXPECT_DOUBLE_EQ(r.per_thread[0].thread_mm, 2.0);
  EXPECT_EQ(r.per_thread[0].penetrations, 2u);

  // Lengths fall into their classes at the class edges (pattern units, so 12.1 mm is exact).
  fs::EnginePattern edges;
  for (int len : {4, 5, 10, 70, 75, 121, 130}) {
    edges.add(0, len, StitchCommand::jump());
    edges.add(len, len, StitchCommand::stitch());
  }
  edges.add(0, 0, StitchCommand::end());
  const fs::LengthHistogram h = raw(edges).lengths;
  EXPECT_EQ(std::vector<std::uint32_t>({h.micro, h.short_, h.normal, h.long_, h.over_limit}),
            std::vector<std::uint32_t>({1, 1, 2, 2, 1}));
  EXPECT_DOUBLE_EQ(h.min_mm, 0.4);
  EXPECT_DOUBLE_EQ(h.max_mm, 13.0);
  EXPECT_DOUBLE_EQ(h.p50_mm, 7.0);  // index round(6 × 0.5) = 3 of the sorted lengths

  // Heavier thread is thinner: weight 60 gives 0.25 × √(40/60).
  fs::EnginePattern p = stitches({{0.1, 0.2}, {2.1, 0.2}});
  const fs::DensityReport w = fs::analyze_pattern_density(p, {60.0}, {}, fs::StreamSource::Raw);
  EXPECT_NEAR(w.per_thread[0].width_mm, 0.25 * std::sqrt(40.0 / 60.0), 1e-12);
  EXPECT_NEAR(w.coverage.values[row * w.grid.cols + 3], 0.5 * std::sqrt(40.0 / 60.0), 1e-6);
  EXPECT_EQ(
      error_of_density([&] { fs::analyze_pattern_density(p, {0.0}, {}, fs::StreamSource::Raw); }),
      "invalid input: density: thread weight 0 must be finite and positive, got 0");
}

// Enclosed empty areas narrower than 5 cells are gaps (UnderCovered); wider ones are openings.
TEST(Density, CoverageGradesGapsAndOpenings) {
  fs::DensityReport r;
  r.grid = {0, 0, 0.5, 24, 14};
  r.coverage.values.assign(24 * 14, 0.0f);
  auto at = [&](int x, int y) -> float& { return r.coverage.values[y * 24 + x]; };
  for (int y = 1; y < 13; ++y) {
    for (int x = 1; x < 23; ++x) at(x, y) = 1.0f;
  }
  for (int y = 3; y < 6; ++y) {
    for (int x = 3; x < 6; ++x) at(x, y) = 0;  // 3 × 3 gap
  }
  for (int y = 3; y < 10; ++y) {
    for (int x = 10; x < 17; ++x) at(x, y) = 0;  // 7 × 7 opening
  }
  at(20, 5) = 0.3f;  // thin but covered
  at(20, 8) = 4.5f;
  at(20, 9) = 6.0f;
  const std::vector<fs::Severity> g = fs::coverage_grades(r);
  auto grade = [&](int x, int y) { return g[y * 24 + x]; };
  EXPECT_EQ(grade(4, 4), fs::Severity::UnderCovered);
  EXPECT_EQ(grade(3, 5), fs::Severity::UnderCovered);
  EXPECT_EQ(grade(13, 6), fs::Severity::Ok);
  EXPECT_EQ(grade(10, 3), fs::Severity::Ok);
  EXPECT_EQ(grade(0, 0), fs::Severity::Ok);
  EXPECT_EQ(grade(20, 5), fs::Severity::UnderCovered);
  EXPECT_EQ(grade(1, 1), fs::Severity::Ok);  // edge of the region: not interior
  EXPECT_EQ(grade(20, 8), fs::Severity::Warn);
  EXPECT_EQ(grade(20, 9), fs::Severity::Critical);
  int under = 0;
  for (auto s : g) under += s == fs::Severity::UnderCovered;
  EXPECT_EQ(under, 10);
}

TEST(Density, HotspotsAreCountedSortedAndCut) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < 150; ++i) pts.push_back({(i % 15) * 2.0, (i / 15) * 2.0});
  const fs::DensityReport r = raw(piles(pts, 10));
  EXPECT_EQ(r.hotspots_total, 150u);
  ASSERT_EQ(r.hotspots.size(), 100u);
  for (std::size_t i = 1; i < r.hotspots.size(); ++i) {
    EXPECT_LE(r.hotspots[i - 1].bounds_mm, r.hotspots[i].bounds_mm);
  }
  const fs::Hotspot& h = r.hotspots[0];  // the pile at (0, 0), in the cell [0, 0.5) × [0, 0.5)
  EXPECT_EQ(h.channel, fs::DensityChannel::Penetration);
  EXPECT_EQ(h.severity, fs::Severity::Warn);
  EXPECT_EQ(h.bounds_mm, (std::array<double, 4>{0.0, 0.0, 0.5, 0.5}));
  EXPECT_EQ(h.centroid_mm, (std::array<double, 2>{0.25, 0.25}));
  EXPECT_EQ(h.cells, 1u);
  EXPECT_DOUBLE_EQ(h.area_mm2, 0.25);
  EXPECT_NEAR(h.peak, 10 * kUnit, 1e-4);
  EXPECT_NEAR(h.score, (10 * kUnit - 12) * 0.25, 1e-4);
  EXPECT_EQ(h.threads, (std::vector<std::uint16_t>{0}));
  ASSERT_TRUE(h.stitch_range.has_value());
  EXPECT_EQ(*h.stitch_range, (std::array<std::uint32_t, 2>{1, 10}));
  ASSERT_TRUE(h.holes.has_value());
  EXPECT_EQ(h.holes->punctures, 10u);
  EXPECT_EQ(h.holes->holes, 1u);
  EXPECT_EQ(h.holes->peak_punctures, 10u);
  EXPECT_EQ(h.holes->peak_holes, 1u);
}

// A line sewn ten times over in thread 0 and ten more in a second thread stacks into a
// critical coverage hotspot that names both threads and spans all their stitches, whether the
// second thread's index is small or beyond 63.
TEST(Density, CoverageHotspotThreadsAndStitchRange) {
  for (std::uint16_t second : {5, 70}) {
    SCOPED_TRACE(second);
    fs::EnginePattern p;
    for (int t = 0; t <= second; ++t) p.threads.push_back(fs::PatternThread(fs::Rgb{0, 0, 0}));
    auto passes = [&] {
      for (int i = 0; i < 10; ++i) {
        p.add(0, 0, StitchCommand::stitch());
        p.add(30, 0, StitchCommand::stitch());
      }
    };
    passes();
    p.add(30, 0, StitchCommand::color_change(second));
    passes();
    p.add(30, 0, StitchCommand::end());
    const fs::DensityReport r = raw(p);
    std::size_t coverage = 0;
    for (const fs::Hotspot& h : r.hotspots) {
      if (h.channel != fs::DensityChannel::Coverage) continue;
      ++coverage;
      EXPECT_EQ(h.severity, fs::Severity::Critical);
      EXPECT_EQ(h.threads, (std::vector<std::uint16_t>{0, second}));
      ASSERT_TRUE(h.stitch_range.has_value());
      // Segments end at stitches 1..19, then (after the colour change at 20) 22..40.
      EXPECT_EQ(*h.stitch_range, (std::array<std::uint32_t, 2>{1, 40}));
    }
    EXPECT_EQ(coverage, 1u);
  }
}

TEST(Density, VerdictFromCriticalShares) {
  // Isolated penetrations on a 1 mm lattice and one pile of 15 (critical on standard fabric).
  auto design = [](int isolated) {
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < isolated; ++i) pts.push_back({(i % 50) * 1.0, (i / 50) * 1.0 + 5});
    fs::EnginePattern p = piles(pts, 1);
    fs::EnginePattern pile = piles({{0, 0}}, 15);
    p.stitches.insert(p.stitches.end() - 1, pile.stitches.begin(), pile.stitches.end() - 1);
    return raw(p).verdict;
  };
  EXPECT_EQ(design(1985), fs::Verdict::Pass);  // 0.75 %
  EXPECT_EQ(design(985), fs::Verdict::Warn);   // 1.5 %
  EXPECT_EQ(design(485), fs::Verdict::Fail);   // 3 %
}

TEST(Density, OptionsFormatsAndThresholds) {
  const std::vector<fs::EncodableBlock> long_stitch = {
      block("", "#000000", {0, 0, 1, 0, 0, 1, 30, 0, 1})};
  fs::AnalyzeDensityOptions o;
  o.maps = false;
  o.format = "xxx";
  const fs::DensityAnalysis x = fs::analyze_density(long_stitch, o);
  EXPECT_LE(x.report.lengths.max_mm, 12.4);
  EXPECT_EQ(x.report.lengths.over_limit, 0u);
  EXPECT_FALSE(x.maps.has_value());
  o.format = "DST";  // not a known format name: unlimited moves
  const fs::DensityAnalysis d = fs::analyze_density(long_stitch, o);
  EXPECT_DOUBLE_EQ(d.report.lengths.max_mm, 30.0);
  EXPECT_EQ(d.format, "DST");
  o.encoded = false;
  EXPECT_EQ(fs::analyze_density(long_stitch, o).report.source, fs::StreamSource::Raw);

  EXPECT_EQ(fs::fabric_thresholds("nonWoven"), (fs::Thresholds{3.5, 5.5, 0.5, 6, 9}));
  EXPECT_EQ(fs::fabric_thresholds("NonWoven"), std::nullopt);
  o.thresholds = {1, 2, 0.25, 3, 4};
  EXPECT_EQ(fs::analyze_density(long_stitch, o).report.thresholds, o.thresholds);
  EXPECT_EQ(fs::analyze_density(long_stitch, {}).report.thresholds,
            (fs::Thresholds{4.0, 6.0, 0.5, 12, 18}));
}

// Hotspots name the objects that sew there; blocks are placed with their transforms in the
// design frame (y up), as the pattern is.
TEST(Density, HotspotObjects) {
  std::vector<double> pile;
  for (int i = 0; i < 11; ++i) pile.insert(pile.end(), {0, 0, 1});
  fs::EncodableBlock a = block("a", "#ff0000", pile);
  a.merged_ids = {"m1", "m2"};
  fs::EncodableBlock c = block("c", "#ff0000", pile);
  c.transform = {1, 0, 0, 1, 0, 10};  // 10 mm up
  fs::EncodableBlock other = block("o", "#00ff00", {3, 0, 1, 3, 0.2, 1});
  fs::AnalyzeDensityOptions o;
  o.encoded = false;
  o.maps = false;
  const fs::DensityAnalysis r = fs::analyze_density({a, c, other}, o);
  ASSERT_EQ(r.report.hotspots.size(), 2u);
  ASSERT_EQ(r.hotspot_objects.size(), 2u);
  EXPECT_EQ(r.threads, (std::vector<std::string>{"#ff0000", "#00ff00"}));
  for (std::size_t i = 0; i < 2; ++i) {
    const bool upper = r.report.hotspots[i].centroid_mm[1] > 5;
    const std::vector<std::string> expected =
        upper ? std::vector<std::string>{"c"} : std::vector<std::string>{"a", "m1", "m2"};
    EXPECT_EQ(r.hotspot_objects[i], expected);
  }
}

// The maps show the design as it looks: a stitch at the top of the design is drawn in the top
// rows of every picture.
TEST(Density, MapsShowTheDesignUpright) {
  fs::EnginePattern p;
  p.threads.push_back(fs::PatternThread(fs::Rgb{0x12, 0x34, 0x56}));
  p.add(0, 0, StitchCommand::stitch());
  p.add(0, 50, StitchCommand::jump());
  p.add(0, 50, StitchCommand::stitch());
  p.add(20, 50, StitchCommand::stitch());
  p.add(20, 50, StitchCommand::end());
  const fs::DensityReport r = raw(p);
  ASSERT_EQ(r.grid.rows, 12u);
  const fs::DensityMaps m = fs::draw_density_maps(r, p, 0);  // 0 counts as 1
  const fs::Picture stitches = fs::decode_picture(m.stitches);
  ASSERT_EQ(stitches.height, 12u);
  ASSERT_EQ(stitches.width, 6u);
  auto alpha = [](const fs::Picture& pic, std::uint32_t x, std::uint32_t y) {
    return pic.rgba[(y * pic.width + x) * 4 + 3];
  };
  // The line at y = 5 mm lies in the top rows of the picture.
  int top = 0, bottom = 0;
  for (std::uint32_t y = 0; y < 12; ++y) {
    for (std::uint32_t x = 0; x < 6; ++x) (y < 3 ? top : bottom) += alpha(stitches, x, y) != 0;
  }
  EXPECT_GE(top, 5);
  EXPECT_EQ(bottom, 0);
  const std::uint8_t* px = &stitches.rgba[(0 * 6 + 1) * 4];
  EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{0x12, 0x34, 0x56, 255}));

  const fs::Picture cov = fs::decode_picture(m.coverage);
  const fs::Picture pen = fs::decode_picture(m.penetration);
  // The coverage lies in the top grid row (11), so picture row 0.
  EXPECT_NE(alpha(cov, 2, 0), 0);
  EXPECT_EQ(alpha(cov, 2, 10), 0);
  // The lone penetration at the origin is in grid row 1, picture row 10.
  EXPECT_NE(alpha(pen, 1, 10), 0);
  EXPECT_EQ(alpha(pen, 1, 1), 0);
}

// The maps' own PNG encoder: runs, repeated rows, single pixels and odd widths decode back to
// the same pixels.
TEST(Density, MapPngDecodesToTheSamePixels) {
  for (std::uint32_t w : {1u, 2u, 7u, 130u}) {
    const std::uint32_t h = 9;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 0);
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        if (y % 3 == 2) {  // a copy of the row above
          std::copy(p - 4 * w, p - 4 * w + 4, p);
          continue;
        }
        seed = seed * 1103515245u + 12345u;
        const bool fresh = (seed >> 16) % 4 == 0 || x == 0;
        for (int c = 0; c < 4; ++c) {
          p[c] = fresh ? static_cast<std::uint8_t>(seed >> (8 * c)) : p[c - 4];
        }
      }
    }
    const fs::Picture pic = fs::decode_picture(fs::detail::encode_map_png(w, h, rgba));
    EXPECT_EQ(pic.width, w);
    EXPECT_EQ(pic.rgba, rgba) << w;
  }
}
