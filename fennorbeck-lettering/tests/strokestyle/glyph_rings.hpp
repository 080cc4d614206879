// Glyph outlines from a TrueType font, prepared as the glyph satin digitizing prepares them:
// scaled so the larger side of the glyph box is 150, outer rings counter-clockwise and holes
// clockwise, resampled at spacing 1, rings under 8 points dropped.
#pragma once

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"

namespace fennorbeck::lettering::testing {

// The constructor loads and parses the font once, and rings() then reads outlines from it, so
// check ok() before calling rings().
class GlyphSource {
 public:
  explicit GlyphSource(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
    // A file that can't be opened leaves bytes_ empty, and the test short-circuits before stb
    // reads a header from it.
    ok_ = !bytes_.empty() &&
          stbtt_InitFont(&font_, bytes_.data(), stbtt_GetFontOffsetForIndex(bytes_.data(), 0));
  }
  bool ok() const { return ok_; }

  Rings rings(int codepoint) const {
    Rings raw;
    stbtt_vertex* v = nullptr;
    const int n = stbtt_GetCodepointShape(&font_, codepoint, &v);
    Point cur;
    for (int i = 0; i < n; ++i) {
      const Point to{double(v[i].x), double(v[i].y)};
      switch (v[i].type) {
        case STBTT_vmove:
          raw.push_back({to});
          break;
        case STBTT_vline:
          if (!raw.empty()) raw.back().push_back(to);
          break;
        case STBTT_vcurve:
          if (!raw.empty()) flatten_quadratic(raw.back(), {double(v[i].cx), double(v[i].cy)}, to, 8);
          break;
        case STBTT_vcubic:
          if (!raw.empty())
            flatten_cubic(raw.back(), {double(v[i].cx), double(v[i].cy)},
                          {double(v[i].cx1), double(v[i].cy1)}, to, 8);
          break;
      }
      cur = to;
    }
    stbtt_FreeShape(&font_, v);
    // With no points at all these bounds stay inverted, and the 1e-9 floor below keeps the divisor
    // positive.
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (auto& r : raw) {
      // Rings are closed implicitly, so a last point that repeats the first is dropped.
      if (r.size() > 1 && r.front() == r.back()) r.pop_back();
      for (Point p : r) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    // One factor for both axes keeps the proportions: a box of 1000 by 1400 units gets s = 0.107
    // and becomes about 107 by 150, with its lower corner at the origin.
    const double s = 150.0 / std::max({x1 - x0, y1 - y0, 1e-9});
    for (auto& r : raw)
      for (Point& p : r) p = {(p.x - x0) * s, (p.y - y0) * s};
    Rings out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i].size() < 3) continue;
      // Depth counts the other rings around this ring's first point: 0 for the outside of an "O",
      // 1 for its hole. One point is enough only while rings don't cross each other.
      int depth = 0;
      for (std::size_t j = 0; j < raw.size(); ++j)
        if (j != i && raw[j].size() >= 3 && core::point_in_ring(raw[i][0], raw[j])) ++depth;
      Ring r = raw[i];
      // Even depth needs positive area and odd depth negative; a hole at depth 1 with positive
      // area gives true != false and is reversed.
      if ((ring_signed_area(r) > 0) != (depth % 2 == 0)) std::reverse(r.begin(), r.end());
      Ring res = core::resample_polyline_uniform(r, 1.0, true);
      // Dropped before the size check, so that a repeated end point doesn't count towards the 8.
      if (res.size() > 1 && res.front() == res.back()) res.pop_back();
      if (res.size() >= 8) out.push_back(std::move(res));
    }
    return out;
  }

  static std::string alphanumerics() {
    std::string s;
    for (char c = 'A'; c <= 'Z'; ++c) s += c;
    for (char c = 'a'; c <= 'z'; ++c) s += c;
    for (char c = '0'; c <= '9'; ++c) s += c;
    return s;
  }

 private:
  std::vector<unsigned char> bytes_;
  // Keeps a pointer into bytes_, which must therefore stay unchanged and outlive it.
  stbtt_fontinfo font_{};
  bool ok_ = false;
};

inline std::string dejavu_sans_path() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
inline std::string lato_path() {
  return std::string(FENNORBECK_SOURCE_ROOT) +
         "/node_modules/@expo-google-fonts/lato/400Regular/Lato_400Regular.ttf";
}

}  // namespace fennorbeck::lettering::testing
