#include "fennorbeck/stitch/sync_vertices.hpp"

#include <cmath>
#include <optional>

namespace fennorbeck::stitch {
namespace {

constexpr double kStitch = 1, kStop = 3;
// A bridge needing more stitches than this (10 m at 0.1 mm) is not sewn; the blocks still join.
constexpr double kMaxBridgeStitches = 100000;

struct Xy {
  double x, y;
};

Xy to_world(const std::array<double, 6>& t, double x, double y) {
  return {t[0] * x + t[2] * y + t[4], t[1] * x + t[3] * y + t[5]};
}

// The inverse of a block's transform; none when it is (nearly) singular or not finite.
struct Inverse {
  std::array<double, 6> t;
  Xy apply(Xy p) const {
    const double x = p.x - t[4], y = p.y - t[5];
    return {t[0] * x + t[2] * y, t[1] * x + t[3] * y};
  }
};

std::optional<Inverse> invert(const std::array<double, 6>& t) {
  const double det = t[0] * t[3] - t[1] * t[2];
  if (!(std::abs(det) >= 1e-12) || !std::isfinite(det)) return std::nullopt;
  for (double v : t)
    if (!std::isfinite(v)) return std::nullopt;
  return Inverse{{t[3] / det, -t[1] / det, -t[2] / det, t[0] / det, t[4], t[5]}};
}

size_t triples(const EncodableBlock& b) { return b.vertices.size() / 3; }

// World position of the last stitch; none when the block has none.
std::optional<Xy> end_point(const EncodableBlock& b) {
  for (size_t k = triples(b); k-- > 0;)
    if (b.vertices[3 * k + 2] == kStitch)
      return to_world(b.transform, b.vertices[3 * k], b.vertices[3 * k + 1]);
  return std::nullopt;
}

std::optional<Xy> start_point(const EncodableBlock& b) {
  if (triples(b) == 0) return std::nullopt;
  return to_world(b.transform, b.vertices[0], b.vertices[1]);
}

// Cuts the block after its last stitch, keeping the stops that follow it (a deliberate pause
// the user placed) and dropping jumps, trims and anything else.
void cut_after_last_stitch(std::vector<double>& v) {
  size_t n = v.size() / 3, last = n;
  for (size_t k = n; k-- > 0;)
    if (v[3 * k + 2] == kStitch) {
      last = k;
      break;
    }
  if (last == n) return;
  size_t out = last + 1;
  for (size_t k = last + 1; k < n; ++k)
    if (v[3 * k + 2] == kStop) {
      v[3 * out] = v[3 * k], v[3 * out + 1] = v[3 * k + 1], v[3 * out + 2] = kStop;
      ++out;
    }
  v.resize(3 * out);
}

void push(std::vector<double>& v, Xy p, double code) {
  v.push_back(p.x);
  v.push_back(p.y);
  v.push_back(code);
}

void merge_into(EncodableBlock& p, const Inverse& inv, Xy from, EncodableBlock&& b, Xy to,
                double spacing_mm) {
  cut_after_last_stitch(p.vertices);
  const double d = std::hypot(to.x - from.x, to.y - from.y);
  const double n = d > 1e-9 ? std::floor(d / spacing_mm) : 0;
  const size_t bridge = n >= 2 && n <= kMaxBridgeStitches ? static_cast<size_t>(n) - 1 : 0;
  p.vertices.reserve(p.vertices.size() + 3 * (bridge + triples(b)));
  for (size_t k = 1; k <= bridge; ++k) {
    const double f = static_cast<double>(k) / n;
    push(p.vertices, inv.apply({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}),
         kStitch);
  }
  for (size_t k = 0; k < triples(b); ++k) {
    const Xy w = to_world(b.transform, b.vertices[3 * k], b.vertices[3 * k + 1]);
    push(p.vertices, inv.apply(w), k == 0 ? kStitch : b.vertices[3 * k + 2]);
  }
  if (!b.id.empty()) p.merged_ids.push_back(std::move(b.id));
  for (std::string& id : b.merged_ids) p.merged_ids.push_back(std::move(id));
}

}  // namespace

std::vector<EncodableBlock> sync_all_vertices(std::vector<EncodableBlock> blocks,
                                              double threshold_mm, double spacing_mm,
                                              const ConnectionOverrides& overrides) {
  if (!(spacing_mm > 0)) return blocks;
  std::vector<EncodableBlock> out;
  out.reserve(blocks.size());
  std::string prev_id;
  std::string key;
  for (EncodableBlock& b : blocks) {
    std::string id = b.id;
    bool merge = false;
    std::optional<Xy> from, to;
    std::optional<Inverse> inv;
    if (!out.empty() && out.back().color == b.color) {
      from = end_point(out.back());
      to = start_point(b);
      if (from && to) inv = invert(out.back().transform);
    }
    if (inv) {
      key.clear();
      if (!prev_id.empty() && !id.empty()) key = prev_id + "|" + id;
      const auto it = key.empty() ? overrides.end() : overrides.find(key);
      if (it != overrides.end())
        merge = it->second == ConnectionType::Connected;
      else
        merge = threshold_mm > 0 && std::hypot(to->x - from->x, to->y - from->y) <= threshold_mm;
    }
    if (merge)
      merge_into(out.back(), *inv, *from, std::move(b), *to, spacing_mm);
    else
      out.push_back(std::move(b));
    prev_id = std::move(id);
  }
  return out;
}

}  // namespace fennorbeck::stitch
