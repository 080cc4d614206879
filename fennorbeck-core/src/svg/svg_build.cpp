// Shapes from the contours of one painted path: nesting by containment, holes by fill rule.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/core/svg_import.hpp"
#include "svg/contour_sampling.hpp"

namespace fennorbeck::core {

namespace svg {

Box ring_box(const Ring& ring) {
  Box b{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (Point p : ring) {
    b.min_x = std::min(b.min_x, p.x);
    b.min_y = std::min(b.min_y, p.y);
    b.max_x = std::max(b.max_x, p.x);
    b.max_y = std::max(b.max_y, p.y);
  }
  return b;
}

int winding_number(Point p, const Ring& ring) {
  int w = 0;
  for (size_t i = 0, n = ring.size(); i < n; ++i) {
    const Point a = ring[i], b = ring[(i + 1) % n];
    if (a.y <= p.y) {
      if (b.y > p.y && cross(b - a, p - a) > 0) ++w;
    } else if (b.y <= p.y && cross(b - a, p - a) < 0) {
      --w;
    }
  }
  return w;
}

}  // namespace svg

void add_import_warning(std::vector<std::string>& warnings, std::string_view text) {
  if (std::find(warnings.begin(), warnings.end(), text) == warnings.end())
    warnings.emplace_back(text);
}

namespace {

struct Closed {
  size_t index;  // into the contour list
  Ring ring;
  svg::Box box;
  double area;  // signed
  Point probe;
  int parent = -1;  // index into the sorted list
};

// True when at least two of the three probes (the probe point and that point moved 0.001 mm
// in x and in y) lie inside `outer`.
bool probes_inside(const Closed& inner, const Closed& outer) {
  static constexpr Point kShift[] = {{0, 0}, {0.001, 0}, {0, 0.001}};
  int inside = 0;
  for (Point s : kShift) {
    const Point p = inner.probe + s;
    if (outer.box.contains(p) && point_in_ring(p, outer.ring)) ++inside;
  }
  return inside >= 2;
}

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BgPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BgBox = bg::model::box<BgPoint>;
using BoxTree = bgi::rtree<std::pair<BgBox, size_t>, bgi::rstar<16>>;

// Bound on the work of nesting one path's contours, counted in boxes found plus ring points
// tested: only hostile paths (thousands of contours nested in each other) reach it, and past
// it contours are left where they are instead of searched further.
constexpr size_t kMaxContainmentWork = 200'000'000;

// Takes `cost` from the budget; false (and the budget emptied) when it does not cover it.
bool charge(size_t& budget, size_t cost) {
  if (cost > budget) {
    budget = 0;
    return false;
  }
  budget -= cost;
  return true;
}

BgBox bg_box(const svg::Box& b) { return {{b.min_x, b.min_y}, {b.max_x, b.max_y}}; }

// Indices of the contours whose boxes hold p, largest index (smallest contour) first.
void boxes_holding(const BoxTree& tree, Point p, std::vector<size_t>& out) {
  out.clear();
  tree.query(bgi::intersects(BgPoint(p.x, p.y)),
             boost::make_function_output_iterator(
                 [&](const std::pair<BgBox, size_t>& v) { out.push_back(v.second); }));
  std::sort(out.rbegin(), out.rend());
}

// The contour's role under the non-zero rule, from the winding numbers of all closed contours
// just inside and just outside it at a few of its edges (the longest and up to eight spread
// along it): 1 when some edge has ink inside and none outside (it bounds the filled area from
// outside), else -1 when some edge has ink only outside (a hole), else 0 (it bounds nothing,
// e.g. lying inside a contour that runs the same way). Nullopt when the budget runs out.
std::optional<int> nonzero_role(const Closed& c, const std::vector<Closed>& all,
                                const BoxTree& tree, size_t& budget) {
  const Ring& r = c.ring;
  const size_t n = r.size();
  size_t longest = 0;
  double longest_len = -1;
  for (size_t i = 0; i < n; ++i) {
    const double l = distance(r[i], r[(i + 1) % n]);
    if (l > longest_len) longest_len = l, longest = i;
  }
  std::vector<size_t> edges{longest};
  const size_t spread = std::min<size_t>(8, n);
  for (size_t k = 0; k < spread; ++k) edges.push_back(k * n / spread);
  std::vector<size_t> hits;
  auto winding_at = [&](Point p) -> std::optional<int> {
    boxes_holding(tree, p, hits);
    if (!charge(budget, hits.size())) return std::nullopt;
    int w = 0;
    for (size_t k : hits) {
      if (!charge(budget, all[k].ring.size())) return std::nullopt;
      w += svg::winding_number(p, all[k].ring);
    }
    return w;
  };
  bool hole = false;
  for (size_t e : edges) {
    const Point a = r[e], b = r[(e + 1) % n];
    const double len = distance(a, b);
    if (!(len > 0)) continue;
    const Point mid = (a + b) / 2;
    const Point left = Point{-(b.y - a.y), b.x - a.x} / len;
    const double eps = std::min(1e-3, len * 0.01);
    // Counter-clockwise rings have their interior on the left.
    const Point in = c.area >= 0 ? mid + left * eps : mid - left * eps;
    const Point out = c.area >= 0 ? mid - left * eps : mid + left * eps;
    const auto wi = winding_at(in), wo = winding_at(out);
    if (!wi || !wo) return std::nullopt;
    if (*wi != 0 && *wo == 0) return 1;
    if (*wi == 0 && *wo != 0) hole = true;
  }
  return hole ? -1 : 0;
}

}  // namespace

std::vector<SvgPathResult> build_svg_path_result(const std::vector<Contour>& contours,
                                                 const std::optional<FillSpec>& fill,
                                                 const std::optional<StrokeSpec>& stroke,
                                                 bool evenOdd) {
  // Results are keyed by the contour that leads them, so they come out in contour order.
  std::vector<std::pair<size_t, SvgPathResult>> keyed;
  std::vector<Closed> closed;
  for (size_t i = 0; i < contours.size(); ++i) {
    const Contour& c = contours[i];
    if (c.points.empty()) continue;
    if (!c.closed) {
      SvgPathResult r;
      r.points = c.points;
      r.closed = false;
      keyed.emplace_back(i, std::move(r));
      continue;
    }
    Closed cc{i, {}, {}, 0, {}};
    closed.push_back(std::move(cc));
  }
  // One closed contour is an outer contour whatever the rule: no sampling needed.
  if (closed.size() > 1)
    for (Closed& cc : closed) {
      const Contour& c = contours[cc.index];
      cc.ring = svg::sample_contour(c.points, true);
      cc.box = svg::ring_box(cc.ring);
      cc.area = ring_signed_area(cc.ring);
      if (!std::isfinite(cc.area)) cc.area = 0;
      cc.probe = interior_probe_point(cc.ring);
    }
  std::stable_sort(closed.begin(), closed.end(), [](const Closed& a, const Closed& b) {
    return std::abs(a.area) > std::abs(b.area);
  });
  // Parents: the smallest earlier (larger) contour holding the probes, found among the
  // contours whose boxes hold the probe point.
  BoxTree tree;
  size_t budget = kMaxContainmentWork;
  std::vector<size_t> hits;
  for (size_t i = 0; i < closed.size(); ++i) {
    if (i > 0 && budget > 0) {
      boxes_holding(tree, closed[i].probe, hits);
      if (!charge(budget, hits.size())) hits.clear();
      for (size_t j : hits) {
        if (!charge(budget, 3 * closed[j].ring.size())) break;
        if (probes_inside(closed[i], closed[j])) {
          closed[i].parent = int(j);
          break;
        }
      }
    }
    if (closed.size() > 1) tree.insert({bg_box(closed[i].box), i});
  }

  // Role of each closed contour: 1 outer, -1 hole, 0 nothing.
  std::vector<int> role(closed.size(), 0);
  if (evenOdd) {
    std::vector<int> depth(closed.size(), 0);
    for (size_t i = 0; i < closed.size(); ++i) {
      depth[i] = closed[i].parent < 0 ? 0 : depth[closed[i].parent] + 1;
      role[i] = depth[i] % 2 == 0 ? 1 : -1;
    }
  } else if (closed.size() == 1) {
    role[0] = 1;
  } else {
    for (size_t i = 0; i < closed.size(); ++i) {
      if (closed[i].area == 0) {
        role[i] = 1;  // no inside: kept as an outline of its own so its stroke survives
        continue;
      }
      if (const auto r = nonzero_role(closed[i], closed, tree, budget)) {
        role[i] = *r;
      } else {
        // Out of budget: a child is a hole when it runs against its parent.
        const int p = closed[i].parent;
        role[i] = p < 0 ? 1 : (closed[i].area > 0) != (closed[p].area > 0) ? -1 : 0;
      }
    }
  }

  std::vector<int> result_of(closed.size(), -1);
  for (size_t i = 0; i < closed.size(); ++i) {
    if (role[i] != 1) continue;
    SvgPathResult r;
    r.points = contours[closed[i].index].points;
    r.closed = true;
    result_of[i] = int(keyed.size());
    keyed.emplace_back(closed[i].index, std::move(r));
  }
  for (size_t i = 0; i < closed.size(); ++i) {
    if (role[i] != -1) continue;
    int p = closed[i].parent;
    while (p >= 0 && role[p] != 1) p = closed[p].parent;
    if (p >= 0) keyed[result_of[p]].second.holes.push_back(contours[closed[i].index].points);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<SvgPathResult> out;
  out.reserve(keyed.size());
  for (auto& [_, r] : keyed) {
    r.fill = fill;
    if (stroke) {
      r.stroke = stroke;
      r.stroke->outline = outline_stroke_region(r, *stroke);
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace fennorbeck::core
