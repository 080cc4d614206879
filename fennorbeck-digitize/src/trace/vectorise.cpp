// The tracer's second path: the quantised picture is traced layer by layer (one layer per
// colour) into polygon paths, written as SVG text and read back, then overlaps, the alpha key,
// specks and simplification are settled on the shapes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <string>

#include "colour.hpp"
#include "fennorbeck/core/boolean.hpp"
#include "fennorbeck/core/overlap.hpp"
#include "fennorbeck/digitize/trace_svg.hpp"
#include "vectorise.hpp"

namespace fennorbeck::digitize::detail {

namespace {

using Ring = std::vector<TracePoint>;

// Clusters under this many pixels are folded into a neighbour before tracing (a speckle
// filter of 4 px), so the layers still tile the picture.
constexpr std::size_t kSpeckleArea = 16;

// Signed shoelace area: with y down, a ring running clockwise on screen is positive. The unit
// square (0,0), (1,0), (1,1), (0,1) gives 1, and the same square reversed gives -1.
double ring_area(const Ring& r) {
  double a = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const TracePoint p = r[i], q = r[(i + 1) % r.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

bool ring_contains(const Ring& r, TracePoint p) {
  bool in = false;
  for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const TracePoint a = r[i], b = r[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// A point just inside the ring beside its longest edge, off every vertex another ring could
// share; `positive` tells which side is inside (the right in picture coordinates when true).
TracePoint inner_point(const Ring& r, bool positive) {
  std::size_t best = 0;
  double longest = -1;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const TracePoint a = r[i], b = r[(i + 1) % r.size()];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len > longest) longest = len, best = i;
  }
  const TracePoint a = r[best], b = r[(best + 1) % r.size()];
  if (!(longest > 0)) return a;
  // The edge midpoint is moved 0.001 sideways. For an edge from (0,0) to (10,0) of a positive ring
  // this gives (5, 0.001), just below the edge on screen and so inside.
  const double dx = (b.x - a.x) / longest, dy = (b.y - a.y) / longest, side = positive ? 1e-3 : -1e-3;
  return {(a.x + b.x) / 2 - side * dy, (a.y + b.y) / 2 + side * dx};
}

// A filled area with its holes. The box is a cache of outer that contains() consults first, so
// bound() has to run after outer is set or replaced. Shapes are retired by clearing alive and not
// by erasing them, which keeps indices valid while merge_specks works.
struct Shape {
  Rgb8 colour;
  Ring outer;
  std::vector<Ring> holes;
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  bool alive = true;

  double area() const {
    // Absolute values make the result independent of the direction in which the rings run.
    double a = std::abs(ring_area(outer));
    for (const Ring& h : holes) a -= std::abs(ring_area(h));
    return a;
  }
  void bound() {
    minx = miny = std::numeric_limits<double>::infinity();
    maxx = maxy = -std::numeric_limits<double>::infinity();
    for (const TracePoint& p : outer) {
      minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
      miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
  }
  bool contains(TracePoint p) const {
    if (p.x < minx || p.x > maxx || p.y < miny || p.y > maxy || !ring_contains(outer, p)) return false;
    return std::none_of(holes.begin(), holes.end(), [&](const Ring& h) { return ring_contains(h, p); });
  }
};

// Folds clusters under kSpeckleArea pixels into the neighbouring colour they share the most
// edge with; a cluster with no larger neighbour keeps its colour.
void fold_small_clusters(std::vector<std::uint32_t>& index, std::uint32_t w, std::uint32_t h) {
  // Sizes and labels are computed once and stay fixed while colours change. Votes come only from
  // clusters of at least kSpeckleArea pixels, whose colours this function never rewrites, so the
  // order in which small clusters are visited does not affect the outcome.
  std::vector<std::uint32_t> label;
  const std::uint32_t count = label_components4(index, w, h, label);
  std::vector<std::size_t> size(count, 0);
  for (std::uint32_t l : label) ++size[l];
  std::vector<std::vector<std::size_t>> members(count);
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (size[label[i]] < kSpeckleArea) members[label[i]].push_back(i);
  }
  for (std::uint32_t c = 0; c < count; ++c) {
    if (members[c].empty()) continue;
    std::vector<std::pair<std::uint32_t, std::size_t>> votes;  // colour, shared edge
    for (std::size_t i : members[c]) {
      const std::size_t x = i % w, y = i / w;
      auto look = [&](std::size_t q) {
        // Small neighbours have no vote, since their own colour may be about to change. A cluster
        // touching nothing but small ones therefore collects no votes and is left alone.
        if (size[label[q]] < kSpeckleArea) return;
        const std::uint32_t colour = index[q];
        // Votes are counted per colour and not per cluster, so two separate areas of one colour
        // add up their shared edge.
        auto it = std::find_if(votes.begin(), votes.end(), [&](auto& v) { return v.first == colour; });
        if (it == votes.end()) votes.push_back({colour, 1});
        else ++it->second;
      };
      if (x > 0) look(i - 1);
      if (x + 1 < w) look(i + 1);
      if (y > 0) look(i - w);
      if (y + 1 < h) look(i + w);
    }
    if (votes.empty()) continue;
    std::uint32_t best = votes[0].first;
    std::size_t most = votes[0].second;
    for (auto& v : votes) {
      // A tie goes to the lower colour index, whatever order the votes were met in.
      if (v.second > most || (v.second == most && v.first < best)) best = v.first, most = v.second;
    }
    for (std::size_t i : members[c]) index[i] = best;
  }
}

// Boundary rings of every 4-connected cluster along pixel edges, the cluster on the right of
// each edge in picture coordinates (y down): outer rings have positive shoelace area, holes
// negative. Collinear vertices are merged, so rings carry straight segments only.
std::vector<std::vector<Ring>> cluster_rings(const std::vector<std::uint32_t>& label,
                                             std::uint32_t count, std::uint32_t w,
                                             std::uint32_t h) {
  struct Edge {
    std::uint64_t from;
    std::uint8_t dir;  // 0 right, 1 down, 2 left, 3 up
  };
  // Rings run over pixel corners, and a row of w pixels has w + 1 of them. With w = 4, pixel (2,1)
  // has its top left corner at 1 * 5 + 2 = 7, and its four sides start at corners 7, 8, 13 and 12,
  // going clockwise.
  const std::uint64_t stride = std::uint64_t(w) + 1;
  std::vector<std::vector<Edge>> edges(count);
  auto at = [&](std::int64_t x, std::int64_t y) -> std::int64_t {
    // Outside the picture the label is -1, which equals no cluster, so the picture border produces
    // edges like any other boundary.
    if (x < 0 || y < 0 || x >= w || y >= h) return -1;
    return label[std::size_t(y) * w + x];
  };
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t l = label[std::size_t(y) * w + x];
      const std::uint64_t v = std::uint64_t(y) * stride + x;
      if (at(x, std::int64_t(y) - 1) != l) edges[l].push_back({v, 0});
      if (at(x + 1, y) != l) edges[l].push_back({v + 1, 1});
      if (at(x, y + 1) != l) edges[l].push_back({v + stride + 1, 2});
      if (at(std::int64_t(x) - 1, y) != l) edges[l].push_back({v + stride, 3});
    }
  }
  static constexpr int kDx[4] = {1, 0, -1, 0}, kDy[4] = {0, 1, 0, -1};
  std::vector<std::vector<Ring>> out(count);
  for (std::uint32_t c = 0; c < count; ++c) {
    auto& es = edges[c];
    // Sorting by corner and then direction lets find() use a binary search; both comparisons must
    // stay identical.
    std::sort(es.begin(), es.end(),
              [](const Edge& a, const Edge& b) { return a.from != b.from ? a.from < b.from : a.dir < b.dir; });
    std::vector<std::uint8_t> used(es.size(), 0);
    auto find = [&](std::uint64_t v, std::uint8_t dir) -> std::size_t {
      auto it = std::lower_bound(es.begin(), es.end(), Edge{v, dir}, [](const Edge& a, const Edge& b) {
        return a.from != b.from ? a.from < b.from : a.dir < b.dir;
      });
      if (it == es.end() || it->from != v || it->dir != dir) return SIZE_MAX;
      return std::size_t(it - es.begin());
    };
    for (std::size_t s = 0; s < es.size(); ++s) {
      if (used[s]) continue;
      Ring ring;
      std::size_t e = s;
      int last_dir = -1;
      while (e != SIZE_MAX && !used[e]) {
        used[e] = 1;
        const std::uint64_t v = es[e].from;
        // A corner is recorded only where the direction changes, so a straight run of pixel edges
        // adds a single vertex.
        if (es[e].dir != last_dir) ring.push_back({double(v % stride), double(v / stride)});
        last_dir = es[e].dir;
        // Computed in signed numbers because a step left or up subtracts from the corner number.
        const std::uint64_t to = std::uint64_t(std::int64_t(v) + kDx[last_dir] + kDy[last_dir] * std::int64_t(stride));
        // Turning right first keeps diagonal neighbours apart, as 4-connectivity demands.
        std::size_t next = SIZE_MAX;
        // Turns are added to the direction modulo 4: 1 is right, 0 straight on and 3 left. Heading
        // up (3), a right turn gives (3 + 1) % 4 = 0, which is right. Once no unused edge
        // continues from the corner, the ring is complete.
        for (int turn : {1, 0, 3}) {
          next = find(to, std::uint8_t((last_dir + turn) % 4));
          if (next != SIZE_MAX && !used[next]) break;
          next = SIZE_MAX;
        }
        e = next;
      }
      // If the last edge runs the same way as the first, the starting corner lies in the middle of
      // a straight side and is not a real vertex.
      if (ring.size() > 1 && es[s].dir == last_dir) ring.erase(ring.begin());
      if (ring.size() >= 3) out[c].push_back(std::move(ring));
    }
    // Outer ring first.
    std::stable_sort(out[c].begin(), out[c].end(),
                     [](const Ring& a, const Ring& b) { return ring_area(a) > ring_area(b); });
  }
  return out;
}

// Ring corners are whole pixel positions, so two decimals lose nothing: 12 is written as 12.00.
void put2(std::string& out, double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  out += buf;
}

// The layers as polygon SVG: one path per cluster (outer ring, then its holes), larger
// clusters first so smaller ones stack above them.
std::string layer_svg(const std::vector<std::uint32_t>& index, const std::vector<Rgb8>& palette,
                      std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint32_t> label;
  const std::uint32_t count = label_components4(index, w, h, label);
  std::vector<std::size_t> size(count, 0);
  std::vector<std::uint32_t> colour(count, 0);
  for (std::size_t i = 0; i < label.size(); ++i) {
    ++size[label[i]];
    colour[label[i]] = index[i];
  }
  const auto rings = cluster_rings(label, count, w, h);
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  // The stable sort keeps clusters of equal size in label order, so the same picture gives the
  // same text.
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return size[a] > size[b]; });
  char head[160];
  std::snprintf(head, sizeof head, "<svg width=\"%u\" height=\"%u\" xmlns=\"http://www.w3.org/2000/svg\">", w, h);
  std::string out = head;
  for (std::uint32_t c : order) {
    if (rings[c].empty()) continue;
    // An index beyond the palette is written as black; vectorise() later snaps that to the nearest
    // palette colour.
    const Rgb8 rgb = colour[c] < palette.size() ? palette[colour[c]] : Rgb8{0, 0, 0};
    char fill[64];
    std::snprintf(fill, sizeof fill, "<path fill=\"#%02x%02x%02x\" d=\"", rgb.r, rgb.g, rgb.b);
    out += fill;
    for (const Ring& r : rings[c]) {
      for (std::size_t i = 0; i < r.size(); ++i) {
        // Only M, L and Z are written, the absolute commands that read_polygon_svg accepts; other
        // letters make it throw.
        out += i == 0 ? "M" : "L";
        put2(out, r[i].x);
        out += ' ';
        put2(out, r[i].y);
        out += ' ';
      }
      out += "Z ";
    }
    out += "\" transform=\"translate(0,0)\"/>";
  }
  out += "</svg>";
  return out;
}

std::vector<core::BezierPoint> to_bezier(const Ring& r) {
  std::vector<core::BezierPoint> out;
  out.reserve(r.size());
  for (const TracePoint& p : r) out.push_back({p.x, p.y, std::nullopt, std::nullopt, std::nullopt});
  return out;
}

Ring from_bezier(const std::vector<core::BezierPoint>& pts) {
  Ring r;
  for (const auto& p : pts) r.push_back({p.x, p.y});
  // Rings here close implicitly from the last vertex to the first, so a repeated end point would
  // add a side of zero length.
  if (r.size() > 1 && r.front() == r.back()) r.pop_back();
  return r;
}

Ring from_core(const core::Contour& c) {
  return from_bezier(c.points);
}

core::CompoundPath to_compound(const Shape& s) {
  core::CompoundPath path;
  // The outer ring goes first and the holes follow, the same order in which merge_specks reads the
  // contours of a union result.
  path.contours.push_back({"", to_bezier(s.outer), true});
  for (const Ring& h : s.holes) path.contours.push_back({"", to_bezier(h), true});
  return path;
}

// Joins each shape smaller than min_area to the live shape it shares the most outline with,
// smallest first. The neighbour keeps its colour and takes over the speck's area. Quadratic or
// worse in the number of shapes, as each speck edge may test every shape.
void merge_specks(std::vector<Shape>& shapes, double min_area) {
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (shapes[i].area() < min_area) candidates.push_back(i);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](auto a, auto b) { return shapes[a].area() < shapes[b].area(); });
  for (std::size_t ci : candidates) {
    Shape& cand = shapes[ci];
    if (!cand.alive) continue;
    const double cand_area = cand.area();
    // The area is measured again because an earlier, smaller speck may have been merged into this
    // one and lifted it over the limit.
    if (!(cand_area < min_area)) continue;
    std::vector<double> collected(shapes.size(), 0.0);
    bool any = false;
    const Ring& r = cand.outer;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const TracePoint a = r[i], b = r[(i + 1) % r.size()];
      const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
      if (!(len >= 1e-9)) continue;
      const TracePoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
      // Looks 0.35 of a pixel to one side of the edge midpoint, and to the other side if the first
      // point falls inside the speck. For an edge from (0,0) to (10,0) the points are (5, 0.35)
      // and (5, -0.35). Testing the side avoids relying on ring direction.
      TracePoint probe{mid.x - 0.35 * dy / len, mid.y + 0.35 * dx / len};
      if (cand.contains(probe)) probe = {mid.x + 0.35 * dy / len, mid.y - 0.35 * dx / len};
      for (std::size_t j = 0; j < shapes.size(); ++j) {
        if (j == ci || !shapes[j].alive || !shapes[j].contains(probe)) continue;
        // The whole edge length is credited to the first live shape that contains the probe, and
        // the break stops the edge from counting twice.
        collected[j] += len;
        any = true;
        break;
      }
    }
    // No live shape borders the speck, for instance because its surroundings were removed with the
    // key colour, so it is dropped.
    if (!any) {
      cand.alive = false;
      continue;
    }
    std::size_t nb = 0;
    for (std::size_t j = 0; j < shapes.size(); ++j) {
      // With equal shares the shape later in the list wins.
      if (collected[j] > 0 && collected[j] >= collected[nb]) nb = j;
    }
    Shape& neighbour = shapes[nb];
    core::BooleanOpResult u;
    try {
      u = core::boolean_op_compound_paths(to_compound(neighbour), to_compound(cand), "union");
    } catch (const std::exception&) {
      continue;  // the union failed: the speck stays as it was
    }
    // The union may come back in several pieces; the one with the largest outer ring replaces the
    // neighbour. In each piece the first contour with at least three points is taken as the outer
    // ring and the rest as holes.
    std::optional<Shape> best;
    double best_area = 0;
    for (const core::CompoundPath& piece : u.resultShapes) {
      Shape s;
      s.colour = neighbour.colour;
      for (const core::Contour& c : piece.contours) {
        Ring ring = from_core(c);
        if (ring.size() < 3) continue;
        if (s.outer.empty()) s.outer = std::move(ring);
        else s.holes.push_back(std::move(ring));
      }
      if (s.outer.empty()) continue;
      const double a = std::abs(ring_area(s.outer));
      if (!best || a >= best_area) best = std::move(s), best_area = a;
    }
    // The result counts only if the net area grew by at least half the speck. With a neighbour of
    // 100 and a speck of 4, it has to reach 102; below that, both shapes stay as they were.
    // Closing part of a hole counts as growth, because holes are subtracted.
    if (!best || best->area() < neighbour.area() + cand_area / 2) continue;
    // The box must match the merged outline before later specks probe this neighbour.
    best->bound();
    neighbour = std::move(*best);
    cand.alive = false;
  }
}

// For distinct a and b this is the distance to the line through them, so (2,3) lies 3 from the
// line through (0,0) and (4,0). If they coincide there is no line, and the distance to the point
// is used.
double segment_distance(TracePoint p, TracePoint a, TracePoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  if (len == 0) return std::hypot(p.x - a.x, p.y - a.y);
  return std::abs(dx * (a.y - p.y) - dy * (a.x - p.x)) / len;
}

// Simplifies the run from the first vertex to the last, both of which are kept. The ring must not
// be empty, which the caller checks. An explicit stack of spans replaces recursion, so long rings
// cannot exhaust the call stack.
Ring douglas_peucker(const Ring& r, double eps) {
  std::vector<std::uint8_t> keep(r.size(), 0);
  keep.front() = keep.back() = 1;
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, r.size() - 1}};
  while (!spans.empty()) {
    const auto [i, j] = spans.back();
    spans.pop_back();
    double far = -1;
    std::size_t at = i;
    for (std::size_t k = i + 1; k < j; ++k) {
      const double d = segment_distance(r[k], r[i], r[j]);
      if (d > far) far = d, at = k;
    }
    // A span ends when it has no inner vertex or none farther away than eps. With eps 0.5, the
    // middle of (0,0), (5,0.3), (10,0) is dropped; a distance of exactly 0.5 would be dropped too.
    if (at == i || !(far > eps)) continue;
    keep[at] = 1;
    spans.push_back({at, j});
    spans.push_back({i, at});
  }
  Ring out;
  for (std::size_t k = 0; k < r.size(); ++k) {
    if (keep[k]) out.push_back(r[k]);
  }
  return out;
}

}  // namespace

// index_in holds one palette index per pixel, row by row. The order of the stages matters: equal
// colours are unified before clusters are labelled, key-coloured shapes go before specks are
// merged so that no speck joins the background, and simplification comes last so that unions work
// on full outlines.
VectorisedPicture vectorise(const std::vector<std::uint32_t>& index_in,
                            const std::vector<Rgb8>& palette, std::uint32_t w, std::uint32_t h,
                            const std::optional<Rgb8>& key, double px_per_mm,
                            const TraceParams& p) {
  // Layers: each distinct colour once, whichever palette entries carry it.
  std::vector<std::uint32_t> index(index_in);
  // Maps each entry to the first one of the same colour. A palette of red, blue, red gives 0, 1,
  // 0, so touching areas of entries 0 and 2 become one cluster instead of two.
  std::vector<std::uint32_t> canonical(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i) {
    canonical[i] = std::uint32_t(i);
    for (std::size_t j = 0; j < i; ++j) {
      if (palette[j] == palette[i]) {
        canonical[i] = std::uint32_t(j);
        break;
      }
    }
  }
  for (auto& i : index) i = i < canonical.size() ? canonical[i] : i;
  fold_small_clusters(index, w, h);

  PolygonSvg svg;
  try {
    svg = read_polygon_svg(layer_svg(index, palette, w, h));
  } catch (const TraceError& e) {
    throw TraceError(std::string("auto-trace SVG parse error: ") + e.what());
  }

  // Fill colours snapped to the palette.
  std::vector<Lab> pal_lab;
  for (const Rgb8& c : palette) pal_lab.push_back(to_lab(c));
  // Picks the nearest palette entry by Lab distance, the earlier one on a tie. With an empty
  // palette the colour passes through unchanged.
  auto snap = [&](Rgb8 c) {
    if (pal_lab.empty()) return c;
    const Lab l = to_lab(c);
    std::size_t best = 0;
    for (std::size_t i = 1; i < pal_lab.size(); ++i) {
      if (lab_d2(l, pal_lab[i]) < lab_d2(l, pal_lab[best])) best = i;
    }
    return palette[best];
  };

  // Each path is one shape (outer ring, then holes) for overlap resolution.
  struct Entry {
    // The type is local to this function, so resolve_path_overlaps can accept it only as a
    // template, and the field names have to stay what that template expects.
    std::vector<core::BezierPoint> points;
    bool closed = true;
    std::vector<std::vector<core::BezierPoint>> holes;
    bool fill = true;
    Rgb8 colour;
  };
  std::vector<Entry> entries;
  for (const PolygonPath& path : svg.paths) {
    Entry e;
    e.colour = snap(path.fill);
    for (const TraceContour& c : path.contours) {
      if (c.points.size() < 3) continue;
      // The first usable contour becomes the outline, which relies on layer_svg writing the outer
      // ring before the holes.
      if (e.points.empty()) e.points = to_bezier(c.points);
      else e.holes.push_back(to_bezier(c.points));
    }
    if (!e.points.empty()) entries.push_back(std::move(e));
  }
  std::vector<Shape> shapes;
  for (const Entry& e : core::resolve_path_overlaps(entries)) {
    Shape s;
    s.colour = e.colour;
    s.outer = from_bezier(e.points);
    // Overlap resolution may return outlines with too few points to enclose anything; these are
    // skipped, and such holes are left out.
    if (s.outer.size() < 3) continue;
    for (const auto& hole : e.holes) {
      Ring r = from_bezier(hole);
      if (r.size() >= 3) s.holes.push_back(std::move(r));
    }
    s.bound();
    shapes.push_back(std::move(s));
  }

  if (key) {
    const Lab k = to_lab(*key);
    std::erase_if(shapes, [&](const Shape& s) { return lab_d2(to_lab(s.colour), k) < 0.0025; });
  }

  // An area takes the scale twice, a length once: at 10 px per mm, 0.5 mm² becomes 50 px², while a
  // tolerance of 0.1 mm becomes 1 px.
  const double min_area = px_per_mm * px_per_mm * p.min_area_mm2;
  if (min_area > 0) merge_specks(shapes, min_area);

  const double eps = px_per_mm * p.rdp_eps_mm;
  VectorisedPicture out;
  out.width = svg.width;
  out.height = svg.height;
  for (Shape& s : shapes) {
    if (!s.alive) continue;
    std::vector<Ring> rings;
    auto take = [&](Ring r) {
      // Size is judged before simplification. Holes pass through the same test, so one smaller
      // than min_area disappears and is filled in.
      if (std::abs(ring_area(r)) < min_area || r.size() < 3) return;
      if (eps > 0) r = douglas_peucker(r, eps);
      // Simplification can reduce a thin ring to its two end points, which no longer enclose
      // anything.
      if (r.size() >= 3) rings.push_back(std::move(r));
    };
    take(std::move(s.outer));
    // Recorded before the holes are added, since afterwards rings could be non-empty without an
    // outline.
    const bool outer_kept = !rings.empty();
    for (Ring& hole : s.holes) take(std::move(hole));
    if (!outer_kept) continue;  // holes without their outer ring would paint, not cut
    // Dropping vertices can make sides cross, so the repair has to follow simplification and
    // precede the nesting count.
    rings = repair_self_crossings(std::move(rings));
    if (rings.empty()) continue;
    // Nonzero filling leaves a hole empty only when it runs against the ring around it: rings
    // nested an even number of deep run one way, odd ones the other. The repair may split a
    // shape into several outer rings, so depth is counted rather than assumed.
    TracedRegion region;
    region.color = s.colour;
    // Taken from the first repaired ring alone, without subtracting holes.
    region.area = std::abs(ring_area(rings[0]));
    for (std::size_t i = 0; i < rings.size(); ++i) {
      const bool positive = ring_area(rings[i]) > 0;
      const TracePoint probe = inner_point(rings[i], positive);
      int depth = 0;
      for (std::size_t j = 0; j < rings.size(); ++j) depth += j != i && ring_contains(rings[j], probe);
      // An outer ring at depth 0 should be positive and a hole at depth 1 negative; a ring that
      // disagrees is reversed. Reversing one leaves the depth of the others unchanged, because
      // ring_contains ignores direction. The probe depends on the old direction, so it is computed
      // first.
      if (positive != (depth % 2 == 0)) std::reverse(rings[i].begin(), rings[i].end());
    }
    for (Ring& r : rings) region.contours.push_back({std::move(r), true});
    out.regions.push_back(std::move(region));
  }
  return out;
}

}  // namespace fennorbeck::digitize::detail
