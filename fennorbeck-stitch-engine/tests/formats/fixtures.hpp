// Shared designs for the format tests.
#pragma once

#include <cstdint>
#include <vector>

#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/formats/export.hpp"
#include "fennorbeck/stitch/pattern.hpp"
#include "fennorbeck/stitch/pattern_blocks.hpp"

namespace fixtures {

namespace fs = fennorbeck::stitch;

inline fs::EncodableBlock block(const char* color, std::vector<double> v) {
  fs::EncodableBlock b;
  b.color = color;
  b.vertices = std::move(v);
  return b;
}

// The letter F in design mm (y up), placed at (ox, oy): a 20 mm stem, a 12 mm top bar and an
// 8 mm middle bar, both pointing right. Stitches are 2 mm apart.
inline std::vector<fs::EncodableBlock> letter_f(double ox = 5, double oy = 7) {
  std::vector<double> stem;
  for (int i = 0; i <= 10; ++i) stem.insert(stem.end(), {ox, oy + 2.0 * i, 1});
  for (int i = 1; i <= 6; ++i) stem.insert(stem.end(), {ox + 2.0 * i, oy + 20, 1});
  std::vector<double> bar;
  for (int i = 0; i <= 4; ++i) bar.insert(bar.end(), {ox + 2.0 * i, oy + 10, 1});
  return {block("#1e88e5", stem), block("#e53935", bar)};
}

// Long moves: a 45 mm jump away, then a 30 mm stitch and a diagonal 25 mm stitch.
inline fs::EncodableBlock long_moves() {
  return block("#43a047", {-40, -30, 0, -40, -30, 1, -10, -30, 1, 10, -15, 1, 10.4, -15, 1});
}

// A seeded random walk of n stitches with steps up to ±6 mm.
inline fs::EncodableBlock random_walk(std::size_t n, std::uint64_t seed = 0x9E3779B97F4A7C15ull) {
  std::vector<double> v;
  v.reserve(3 * n);
  double x = 0, y = 0;
  for (std::size_t i = 0; i < n; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    x += static_cast<double>(static_cast<int>(seed % 121) - 60) / 10.0;
    y += static_cast<double>(static_cast<int>((seed >> 20) % 121) - 60) / 10.0;
    if (x > 150 || x < -150) x = 0;
    if (y > 150 || y < -150) y = 0;
    v.insert(v.end(), {x, y, 1});
  }
  return block("#fdd835", v);
}

// The letter F and a small third block above and to the right of it.
inline std::vector<fs::EncodableBlock> letter_f_and_block_above_right(double ox = 5,
                                                                      double oy = 7) {
  auto b = letter_f(ox, oy);
  b.push_back(block("#43a047", {ox + 20, oy + 30, 1, ox + 24, oy + 33, 1}));
  return b;
}

// Where each block that sews ends, relative to where the first one ends: a slip in one block's
// placement moves its end even when its own shape is right. (Entries differ by format: some
// fold the jump to a block's first stitch into that stitch.)
template <class Block>
std::vector<std::pair<double, double>> block_ends(const std::vector<Block>& blocks) {
  std::vector<std::pair<double, double>> out;
  for (const auto& b : blocks) {
    const auto& v = b.vertices;
    for (std::size_t i = v.size() / 3; i-- > 0;) {
      if (v[3 * i + 2] != 1) continue;
      out.push_back({v[3 * i], v[3 * i + 1]});
      break;
    }
  }
  for (std::size_t i = out.size(); i-- > 0;) {
    out[i].first -= out[0].first;
    out[i].second -= out[0].second;
  }
  return out;
}

// STITCH positions in order, consecutive repeats folded (some writers add a zero stitch).
inline std::vector<std::pair<double, double>> stitch_points(const fs::EnginePattern& p) {
  std::vector<std::pair<double, double>> out;
  for (const auto& s : p.stitches) {
    if (s.command.kind != fs::CommandKind::Stitch) continue;
    if (!out.empty() && out.back() == std::make_pair(s.x, s.y)) continue;
    out.push_back({s.x, s.y});
  }
  return out;
}

inline std::vector<std::uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// The display text of the EngineError thrown by f, or "" when nothing is thrown.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const fs::EngineError& e) {
    return e.what();
  }
  return "";
}

}  // namespace fixtures
