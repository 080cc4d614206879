#include "fennorbeck/stitch/sync_vertices.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace fennorbeck::stitch {
namespace {

constexpr double kStitch = 1, kStop = 3;
// A bridge needing more stitches than this (10 m at 0.1 mm) is not sewn; the blocks still join.
constexpr double kMaxBridgeStitches = 100000;
// Bridge stitches one call may add in all; later bridges past it are not sewn either, so the
// output stays within the input plus this.
constexpr size_t kMaxBridgeStitchesPerCall = 1'000'000;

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

// The bridge over a gap: n pieces of the gap, n - 1 stitches between its ends.
struct Bridge {
  double n = 0;
  size_t stitches = 0;
};

Bridge bridge_over(Xy from, Xy to, double spacing_mm) {
  const double d = std::hypot(to.x - from.x, to.y - from.y);
  const double n = d > 1e-9 ? std::floor(d / spacing_mm) : 0;
  return {n, n >= 2 && n <= kMaxBridgeStitches ? static_cast<size_t>(n) - 1 : 0};
}

// The later block's vertices (and the bridge before them) appended to p in p's frame.
void append_merged(EncodableBlock& p, const Inverse& inv, Xy from, EncodableBlock&& b, Xy to,
                   Bridge bridge_plan) {
  const double n = bridge_plan.n;
  const size_t bridge = bridge_plan.stitches;
  const size_t count = triples(b), at = p.vertices.size();
  p.vertices.resize(at + 3 * (bridge + count));
  double* out = p.vertices.data() + at;
  auto put = [&out](Xy q, double code) {
    out[0] = q.x, out[1] = q.y, out[2] = code;
    out += 3;
  };
  for (size_t k = 1; k <= bridge; ++k) {
    const double f = static_cast<double>(k) / n;
    put(inv.apply({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}), kStitch);
  }
  const double* v = b.vertices.data();
  for (size_t k = 0; k < count; ++k, v += 3)
    put(inv.apply(to_world(b.transform, v[0], v[1])), k == 0 ? kStitch : v[2]);
  if (!b.id.empty()) p.merged_ids.push_back(std::move(b.id));
  for (std::string& id : b.merged_ids) p.merged_ids.push_back(std::move(id));
}

// What to do with each block, decided before any vertex moves so that each merged block is
// allocated once at its final size.
struct Plan {
  std::vector<char> merge;       // per block: merged into the block before it in the output
  std::vector<Xy> from, to;      // per merged block: the gap it bridges, in world positions
  std::vector<Bridge> bridge;    // per merged block
  std::vector<size_t> appended;  // per block that others merge into: numbers appended
};

// Where a block ends after `b` was merged into one with transform t and inverse inv: at b's last
// stitch (its first vertex counts as one), taken through the same mapping the merge applies.
Xy end_after_merge(const std::array<double, 6>& t, const Inverse& inv, const EncodableBlock& b) {
  size_t k = triples(b) - 1;
  while (k > 0 && b.vertices[3 * k + 2] != kStitch) --k;
  const Xy p = inv.apply(to_world(b.transform, b.vertices[3 * k], b.vertices[3 * k + 1]));
  return to_world(t, p.x, p.y);
}

Plan plan_merges(const std::vector<EncodableBlock>& blocks, double threshold_mm, double spacing_mm,
                 const ConnectionOverrides& overrides) {
  const size_t count = blocks.size();
  Plan plan{std::vector<char>(count, 0), std::vector<Xy>(count), std::vector<Xy>(count),
            std::vector<Bridge>(count), std::vector<size_t>(count, 0)};
  size_t bridge_budget = kMaxBridgeStitchesPerCall;
  size_t head = 0;
  std::optional<Xy> head_end;
  std::optional<Inverse> head_inv;
  std::string key;
  for (size_t i = 0; i < count; ++i) {
    const EncodableBlock& b = blocks[i];
    const std::optional<Xy> start = start_point(b);
    bool merge = false;
    if (i > 0 && head_end && head_inv && start && blocks[head].color == b.color) {
      const std::string& prev_id = blocks[i - 1].id;
      key.clear();
      if (!prev_id.empty() && !b.id.empty()) key.append(prev_id).append("|").append(b.id);
      const auto it = key.empty() ? overrides.end() : overrides.find(key);
      if (it != overrides.end())
        merge = it->second == ConnectionType::Connected;
      else
        merge = threshold_mm > 0 &&
                std::hypot(start->x - head_end->x, start->y - head_end->y) <= threshold_mm;
    }
    if (merge) {
      Bridge bridge = bridge_over(*head_end, *start, spacing_mm);
      if (bridge.stitches > bridge_budget) bridge.stitches = 0;
      bridge_budget -= bridge.stitches;
      plan.bridge[i] = bridge;
      plan.merge[i] = 1;
      plan.from[i] = *head_end;
      plan.to[i] = *start;
      plan.appended[head] += 3 * (bridge.stitches + triples(b));
      head_end = end_after_merge(blocks[head].transform, *head_inv, b);
    } else {
      head = i;
      head_end = end_point(b);
      head_inv = invert(b.transform);
    }
  }
  return plan;
}

}  // namespace

std::vector<EncodableBlock> sync_all_vertices(std::vector<EncodableBlock> blocks,
                                              double threshold_mm, double spacing_mm,
                                              const ConnectionOverrides& overrides) {
  if (!(spacing_mm > 0)) return blocks;
  const Plan plan = plan_merges(blocks, threshold_mm, spacing_mm, overrides);
  std::vector<EncodableBlock> out;
  out.reserve(blocks.size());
  std::optional<Inverse> inv;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (plan.merge[i]) {
      append_merged(out.back(), *inv, plan.from[i], std::move(blocks[i]), plan.to[i],
                    plan.bridge[i]);
      continue;
    }
    out.push_back(std::move(blocks[i]));
    if (plan.appended[i] == 0) continue;
    EncodableBlock& p = out.back();
    inv = invert(p.transform);
    cut_after_last_stitch(p.vertices);
    p.vertices.reserve(p.vertices.size() + plan.appended[i]);
  }
  return out;
}

}  // namespace fennorbeck::stitch
