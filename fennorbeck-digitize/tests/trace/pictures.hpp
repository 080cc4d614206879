// Pictures drawn for the tracer tests, and a nonzero rasteriser for the SVG they produce.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "fennorbeck/stitch/random.hpp"

namespace fennorbeck::digitize::testing {

// Pixels are stored row by row, four bytes each, so pixel (x, y) starts at (y * w + x) * 4. Later
// paint goes over earlier paint.
struct Canvas {
  std::uint32_t w, h;
  std::vector<std::uint8_t> rgba;
  // The count is widened to size_t before multiplying, so large sizes do not wrap in 32 bits.
  Canvas(std::uint32_t w_, std::uint32_t h_, std::array<std::uint8_t, 4> fill = {255, 255, 255, 255})
      : w(w_), h(h_), rgba(std::size_t(w_) * h_ * 4) {
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
      for (int c = 0; c < 4; ++c) rgba[4 * i + c] = fill[c];
    }
  }
  // Paints `inside` anti-aliased (4 x 4 samples a pixel) in `colour`.
  void paint(const std::function<bool(double, double)>& inside, std::array<std::uint8_t, 3> colour) {
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy) {
          // The samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel in both directions, so none
          // falls on a pixel edge and shapes with whole-number borders are painted without blended
          // pixels.
          for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
        }
        if (hits == 0) continue;
        // The share of samples hit is the blend weight: 8 of 16 hits with red 220 on white 255
        // give 237.5, stored as 238. Alpha is left alone.
        const double a = hits / 16.0;
        std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
        for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::lround(p[c] * (1 - a) + colour[c] * a));
      }
    }
  }
};

// The in_ functions serve both to paint the shapes and to tell the tests the true geometry, so
// changing a dimension moves the picture and the expectation together.
struct Logo {
  Canvas canvas{600, 400};
  // Disc, rounded rectangle with a round hole, ring.
  double disc_cx = 130, disc_cy = 130, disc_r = 80;
  double ring_cx = 130, ring_cy = 300, ring_r = 60, ring_t = 6;
  double rect_x0 = 300, rect_y0 = 60, rect_x1 = 560, rect_y1 = 340, rect_round = 30;
  double hole_cx = 430, hole_cy = 200, hole_r = 55;

  bool in_disc(double x, double y) const { return std::hypot(x - disc_cx, y - disc_cy) <= disc_r; }
  // The band is centred on ring_r: with these numbers it covers distances from 57 to 63.
  bool in_ring(double x, double y) const {
    return std::abs(std::hypot(x - ring_cx, y - ring_cy) - ring_r) <= ring_t / 2;
  }
  bool in_rect(double x, double y) const {
    // How far the point reaches into a corner zone, 0 along the straight sides. At the corner
    // (300, 60) both values are 30 and their hypotenuse of 42.4 exceeds the rounding, so the point
    // is outside; at (300, 200) it is 30 and 0, still inside.
    const double qx = std::max({rect_x0 + rect_round - x, x - (rect_x1 - rect_round), 0.0});
    const double qy = std::max({rect_y0 + rect_round - y, y - (rect_y1 - rect_round), 0.0});
    return x >= rect_x0 && x <= rect_x1 && y >= rect_y0 && y <= rect_y1 &&
           std::hypot(qx, qy) <= rect_round && std::hypot(x - hole_cx, y - hole_cy) > hole_r;
  }

  Logo() {
    canvas.paint([&](double x, double y) { return in_disc(x, y); }, {220, 30, 30});
    canvas.paint([&](double x, double y) { return in_rect(x, y); }, {30, 60, 200});
    canvas.paint([&](double x, double y) { return in_ring(x, y); }, {0, 0, 0});
    // Single-pixel specks on the paper, clear of the shapes.
    stitch::XorShift64 rng(7);
    int placed = 0;
    while (placed < 50) {
      // Gives x from 5 to 594 and y from 5 to 394. The check around it may step past the picture,
      // which is harmless because it tests coordinates and reads no pixel.
      const auto x = std::uint32_t(rng.next_u64() % 590 + 5);
      const auto y = std::uint32_t(rng.next_u64() % 390 + 5);
      bool clear = true;
      for (int dy = -8; dy <= 8 && clear; ++dy) {
        for (int dx = -8; dx <= 8 && clear; ++dx) {
          const double px = x + dx, py = y + dy;
          // The plain box test also keeps specks out of the rectangle's hole and corners, where
          // in_rect is false. The last test does the same for the inside of the ring.
          clear = !in_disc(px, py) && !in_rect(px, py) && !in_ring(px, py) &&
                  !(px >= rect_x0 && px <= rect_x1 && py >= rect_y0 && py <= rect_y1) &&
                  std::hypot(px - ring_cx, py - ring_cy) > ring_r + 10;
        }
      }
      if (!clear) continue;
      std::uint8_t* p = &canvas.rgba[(std::size_t(y) * 600 + x) * 4];
      p[0] = p[1] = p[2] = 40;
      ++placed;
    }
  }
};

struct SvgRegion {
  std::array<int, 3> fill{};
  std::vector<std::vector<std::array<double, 2>>> rings;
};

// The sizes stay 0 and the attributes empty when the header does not match.
struct ParsedSvg {
  std::uint32_t w = 0, h = 0;
  std::string width_attr, height_attr;
  std::vector<SvgRegion> regions;
};

// Matches one exact spelling, with fixed attribute order and lower-case hex colours. A path
// written otherwise is skipped without an error, so callers should check the number of regions.
inline ParsedSvg parse_svg(const std::string& svg) {
  ParsedSvg out;
  std::smatch m;
  if (std::regex_search(svg, m, std::regex("viewBox=\"0 0 (\\d+) (\\d+)\" width=\"([^\"]+)\" height=\"([^\"]+)\""))) {
    out.w = std::stoul(m[1]);
    out.h = std::stoul(m[2]);
    out.width_attr = m[3];
    out.height_attr = m[4];
  }
  const std::regex path("<path d=\"([^\"]*)\" fill=\"#([0-9a-f]{6})\" fill-rule=\"nonzero\"/>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it) {
    SvgRegion r;
    const std::string hex = (*it)[2];
    for (int c = 0; c < 3; ++c) r.fill[c] = std::stoi(hex.substr(2 * c, 2), nullptr, 16);
    const std::string d = (*it)[1];
    std::size_t i = 0;
    // M opens a ring and L extends it, so a path has to begin with M. Other characters, Z
    // included, are stepped over; rings count as closed anyway.
    while (i < d.size()) {
      const char c = d[i];
      if (c == 'M') r.rings.emplace_back();
      if (c == 'M' || c == 'L') {
        double x, y;
        int used = 0;
        // %n reports how many characters the two numbers took. In "M10 5L20 5" that is 4, so i
        // moves from 0 to 5, onto the L.
        std::sscanf(d.c_str() + i + 1, " %lf %lf%n", &x, &y, &used);
        r.rings.back().push_back({x, y});
        i += 1 + used;
      } else {
        ++i;
      }
    }
    out.regions.push_back(std::move(r));
  }
  return out;
}

// Nonzero coverage of the rings at pixel centres of a w x h grid.
inline std::vector<std::uint8_t> rasterise(const std::vector<std::vector<std::array<double, 2>>>& rings,
                                           std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out(std::size_t(w) * h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    const double py = y + 0.5;
    // Where the row's centre line crosses an edge: the x, and +1 or -1 for the edge's direction.
    std::vector<std::pair<double, int>> xs;
    for (const auto& r : rings) {
      for (std::size_t i = 0; i < r.size(); ++i) {
        const auto a = r[i], b = r[(i + 1) % r.size()];
        // Counts an end exactly on the line as above it for both edges that meet there, so a
        // vertex is not crossed twice. Level edges drop out too, which keeps the division below
        // from dividing by zero.
        if ((a[1] <= py) == (b[1] <= py)) continue;
        const double t = (py - a[1]) / (b[1] - a[1]);
        xs.push_back({a[0] + t * (b[0] - a[0]), b[1] > a[1] ? 1 : -1});
      }
    }
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (std::size_t k = 0; k + 1 < xs.size() + 1 && k < xs.size(); ++k) {
      wind += xs[k].second;
      // A span is filled while the running sum is not 0. A hole drawn against its outline brings
      // the sum from 1 back to 0 and stays empty.
      if (wind == 0 || k + 1 >= xs.size()) continue;
      const double x0 = xs[k].first, x1 = xs[k + 1].first;
      // Takes pixels whose centre lies in [x0, x1): from 10 to 20 these are 10 to 19. Shapes
      // sharing a border therefore neither both claim a pixel nor leave one out.
      for (auto x = std::int64_t(std::ceil(x0 - 0.5)); x + 0.5 < x1 && x < std::int64_t(w); ++x) {
        if (x >= 0) out[std::size_t(y) * w + x] = 1;
      }
    }
  }
  return out;
}

}  // namespace fennorbeck::digitize::testing

namespace fennorbeck::digitize::testing {

// The small picture the module's tests draw too: a red disc and a blue bar on white.
inline std::vector<std::uint8_t> small_picture(int channels) {
  const int w = 24, h = 16;
  std::vector<std::uint8_t> out(std::size_t(w) * h * channels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::array<std::uint8_t, 3> c{255, 255, 255};
      // Tested at the pixel centre without blending, so the picture holds exactly three colours.
      if (std::hypot(x + 0.5 - 7, y + 0.5 - 8) < 5) c = {220, 30, 30};
      else if (x >= 15 && x < 21 && y >= 3 && y < 13) c = {30, 60, 200};
      std::uint8_t* p = &out[(std::size_t(y) * w + x) * channels];
      for (int k = 0; k < 3; ++k) p[k] = c[k];
      if (channels == 4) p[3] = 255;
    }
  }
  return out;
}

// Compares with a committed file; FENNORBECK_WRITE_FIXTURES=1 rewrites it instead.
inline std::string fixture_text(const std::string& path, const std::string& fresh) {
  // Any value of the variable switches writing on, even 0. The stream is a temporary and closes at
  // the end of the statement, so the read below sees the new text and the comparison passes.
  if (std::getenv("FENNORBECK_WRITE_FIXTURES")) {
    std::ofstream(path, std::ios::binary) << fresh;
  }
  // A file that cannot be opened yields an empty string, which shows up as a mismatch in the
  // caller.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace fennorbeck::digitize::testing
