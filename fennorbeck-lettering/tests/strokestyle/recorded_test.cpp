// The recorded block-letter results that the engine module's Node tests compare against: the
// native build must still produce them (within 1e-6), so a change here renews both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fennorbeck/lettering/strokestyle.hpp"

namespace fennorbeck::lettering {
namespace {

Polyline points(const nlohmann::json& j) {
  Polyline out;
  for (const auto& p : j) out.push_back({p[0].get<double>(), p[1].get<double>()});
  return out;
}

nlohmann::json to_json(const Polyline& line) {
  nlohmann::json out = nlohmann::json::array();
  for (Point p : line) out.push_back({p.x, p.y});
  return out;
}

// With FENNORBECK_RENEW_RECORD set, the record is rewritten from the native results (the rings
// kept) instead of compared: for a deliberate change of the analysis.
void renew(nlohmann::json cases, const std::string& path) {
  for (auto& c : cases) {
    Rings rings;
    for (const auto& r : c["rings"]) rings.push_back(points(r));
    const StrokeAnalysis a = glyph_outline_to_strokes(rings);
    c["strokes"] = nlohmann::json::array();
    for (const LetterStroke& s : a.strokes)
      c["strokes"].push_back(
          {{"centre", to_json(s.centre)}, {"halfWidths", s.half_widths}, {"closed", s.closed != 0}});
    c["junctions"] = nlohmann::json::array();
    for (const auto& j : a.graph.junctions) c["junctions"].push_back(j.kind);
  }
  std::ofstream(path) << cases.dump();
}

TEST(StrokeRecorded, NativeMatchesRecord) {
  const std::string path = std::string(FENNORBECK_TEST_DATA) + "/block_letters.json";
  std::ifstream in(path);
  ASSERT_TRUE(in.good());
  const auto cases = nlohmann::json::parse(in);
  ASSERT_FALSE(cases.empty());
  if (std::getenv("FENNORBECK_RENEW_RECORD")) renew(cases, path);
  for (const auto& c : cases) {
    Rings rings;
    for (const auto& r : c["rings"]) rings.push_back(points(r));
    const StrokeAnalysis a = glyph_outline_to_strokes(rings);
    const std::string name = c["name"];
    ASSERT_EQ(a.strokes.size(), c["strokes"].size()) << name;
    for (std::size_t s = 0; s < a.strokes.size(); ++s) {
      const auto& want = c["strokes"][s];
      const Polyline centre = points(want["centre"]);
      ASSERT_EQ(a.strokes[s].centre.size(), centre.size()) << name;
      for (std::size_t k = 0; k < centre.size(); ++k) {
        EXPECT_NEAR(a.strokes[s].centre[k].x, centre[k].x, 1e-6) << name;
        EXPECT_NEAR(a.strokes[s].centre[k].y, centre[k].y, 1e-6) << name;
        EXPECT_NEAR(a.strokes[s].half_widths[k], want["halfWidths"][k].get<double>(), 1e-6) << name;
      }
      EXPECT_EQ(a.strokes[s].closed != 0, want["closed"].get<bool>()) << name;
    }
    std::vector<std::string> kinds;
    for (const auto& j : a.graph.junctions) kinds.push_back(j.kind);
    EXPECT_EQ(kinds, c["junctions"].get<std::vector<std::string>>()) << name;
  }
}

}  // namespace
}  // namespace fennorbeck::lettering
