#include "fennorbeck/stitch/generators/euler_walk.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fennorbeck/stitch/error.hpp"

namespace fennorbeck::stitch::tatami {

namespace {

// Output bound of one region: far beyond any real design, small enough to stay in memory.
constexpr std::size_t kMaxPoints = 5'000'000;

int other_end(const FillEdge& e, int n) { return e.u == n ? e.v : e.u; }

int nearest_node(const FillGraph& g, Point p) {
  int best = -1;
  double bd = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    if (g.adj[i].empty()) continue;
    double d = core::distance(g.nodes[i].p, p);
    if (d < bd) {
      bd = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void append(Polyline& out, const Polyline& piece) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    Point p = piece[i];
    if (!out.empty() && i == 0 && std::abs(p.x - out.back().x) < 0.01 &&
        std::abs(p.y - out.back().y) < 0.01)
      continue;
    out.push_back(p);
  }
  if (out.size() > kMaxPoints)
    throw EngineError::invalid_input("tatami fill: the fill needs too many stitches");
}

}  // namespace

std::vector<WalkStep> euler_circuits(const FillGraph& g, int start) {
  std::vector<WalkStep> steps;
  std::vector<char> used(g.edges.size(), 0);
  std::vector<std::size_t> ptr(g.nodes.size(), 0);
  std::size_t remaining = g.edges.size();
  int current = start;
  std::size_t scan = 0;
  bool first = true;
  while (remaining > 0) {
    int root = current;
    if (!first || root < 0 || g.adj[static_cast<std::size_t>(root)].empty()) {
      while (scan < g.edges.size() && used[scan]) ++scan;
      if (scan >= g.edges.size()) break;
      root = g.edges[scan].u;
      if (!first && current >= 0 && current != root)
        steps.push_back({-1, current, g.nodes[static_cast<std::size_t>(current)].p,
                         g.nodes[static_cast<std::size_t>(root)].p});
    }
    first = false;
    // Iterative Hierholzer from root.
    std::vector<std::pair<int, int>> stack{{root, -1}}, circuit;
    while (!stack.empty()) {
      auto [v, ein] = stack.back();
      auto& adj = g.adj[static_cast<std::size_t>(v)];
      auto& p = ptr[static_cast<std::size_t>(v)];
      while (p < adj.size() && used[static_cast<std::size_t>(adj[p])]) ++p;
      if (p < adj.size()) {
        int e = adj[p];
        used[static_cast<std::size_t>(e)] = 1;
        --remaining;
        stack.push_back({other_end(g.edges[static_cast<std::size_t>(e)], v), e});
      } else {
        circuit.push_back({v, ein});
        stack.pop_back();
      }
    }
    std::reverse(circuit.begin(), circuit.end());
    for (std::size_t i = 1; i < circuit.size(); ++i)
      steps.push_back({circuit[i].second, circuit[i - 1].first, {}, {}});
    current = circuit.empty() ? root : circuit.back().first;
  }
  return steps;
}

namespace {

// Refuses before sewing when the rows alone would exceed the output bound.
void check_stitch_budget(const std::vector<std::vector<RowSegment>>& rows, const NeedleStyle& st) {
  double estimate = 0;
  for (const auto& row : rows)
    for (const RowSegment& sg : row) estimate += core::distance(sg.a, sg.b) / st.stitch + 2;
  if (!(estimate <= static_cast<double>(kMaxPoints)))
    throw EngineError::invalid_input(
        fill_template("tatami fill: the fill needs about {} stitches — the limit is {}",
                      {std::to_string(static_cast<long long>(std::min(estimate, 9e18))),
                       std::to_string(kMaxPoints)}));
}

// Travel inside the region: a finer interior lattice for underlays and small shapes.
TravelOptions travel_options(const Region& region, const WalkParams& params) {
  TravelOptions topt;
  topt.underpath = params.underpath;
  topt.angle = params.style.angle;
  double area = 0;
  for (std::size_t r = 0; r < region.rings.size(); ++r) {
    const Ring& ring = region.rings[r];
    double a2 = 0;
    for (std::size_t i = 0; i < ring.size(); ++i)
      a2 += core::cross(ring[i], ring[(i + 1) % ring.size()]);
    area += r == 0 ? std::abs(a2) / 2 : -std::abs(a2) / 2;
  }
  topt.interior_spacing = mm_to_px(params.underlay || area >= 10000.0 ? 1.0 : 0.5);
  topt.travel_length = kTravelLength;
  return topt;
}

// The needle path as it is laid down: pieces appended, an inset row's true end added when the
// next piece cannot be reached inside the region, and (diagonal backstitch) odd rows held back
// until the next row shows whether they are needed.
struct WalkSewer {
  const RegionIndex& index;
  Polyline out;
  std::optional<Point> pending_end;  // true end of an inset row
  Polyline held;                     // diagonal backstitch: points not yet sewn

  void piece(const Polyline& p) {
    if (p.empty()) return;
    if (pending_end) {
      if (!index.segment_inside(out.back(), p.front())) out.push_back(*pending_end);
      pending_end.reset();
    }
    append(out, p);
  }
  void flush() {
    if (!held.empty()) piece(held);
    held.clear();
  }
  // A travel line: held back with the odd row it follows, if any.
  void travel(const Polyline& t) {
    if (!held.empty())
      held.insert(held.end(), t.begin() + 1, t.end());
    else
      piece(t);
  }
  // One row or outline edge from a, with its true end for an inset row.
  void edge(const Polyline& p, Point a, const std::optional<Point>& true_end,
            const NeedleStyle& st) {
    if (st.backstitch == Backstitch::Diagonal) {
      if (row_index(a, st) % 2 != 0) {
        flush();
        held = p;
        return;
      }
      if (!held.empty() && out.size() > 1 && index.segment_inside(out.back(), a)) {
        held.clear();
        piece(split_long_segments(Polyline{out.back(), a}, st.stitch, true));
      } else {
        flush();
      }
      piece(p);
      return;
    }
    if (st.backstitch == Backstitch::Standard && !p.empty() && out.size() > 1 &&
        core::distance(p.front(), a) > 1e-9 && std::abs(out.back().x - a.x) < 0.01 &&
        std::abs(out.back().y - a.y) < 0.01 && out.size() >= 2 &&
        index.segment_inside(out[out.size() - 2], p.front()))
      out.pop_back();  // the inset start replaces its own start node
    piece(p);
    if (true_end && core::distance(p.back(), *true_end) > kBackstitchInset / 2)
      pending_end = true_end;
  }
};

}  // namespace

Polyline sew_rows(const Region& region, const RegionIndex& index,
                  const std::vector<std::vector<RowSegment>>& rows, const WalkParams& params) {
  const NeedleStyle& st = params.style;
  check_stitch_budget(rows, st);
  FillGraph g = build_fill_graph(region, rows);
  if (g.edges.empty()) {
    // Nothing to fill across: a running stitch round the outline.
    Polyline ring(region.exterior().begin(), region.exterior().end());
    if (ring.empty()) return {};
    ring.push_back(ring.front());
    return split_long_segments(ring, kTravelLength, true);
  }
  int S = -1, E = -1;
  if (params.entry) S = insert_ring_node(g, index, *params.entry);
  if (params.exit) E = insert_ring_node(g, index, *params.exit);
  make_even(g);
  if (params.entry && S < 0) S = nearest_node(g, *params.entry);
  if (S < 0) S = nearest_node(g, g.nodes.front().p);
  if (params.exit && E < 0) E = nearest_node(g, *params.exit);
  if (E < 0) E = S;
  Traveller traveller(index, &rows, travel_options(region, params));

  // The walk: entry to the start node, to the end node, the Euler circuits from there, and on
  // to the boundary nearest the exit.
  const Point sp = g.nodes[static_cast<std::size_t>(S)].p;
  const Point ep = g.nodes[static_cast<std::size_t>(E)].p;
  const Point entry_pt = params.entry ? index.clamp_inside(*params.entry) : sp;
  std::vector<WalkStep> walk;
  walk.push_back({-1, -1, entry_pt, sp});
  if (E != S) walk.push_back({-1, -1, sp, ep});
  for (const WalkStep& s : euler_circuits(g, E)) walk.push_back(s);
  {
    Point target = params.exit ? *params.exit : entry_pt;
    RingPosition rp = index.nearest_boundary(target);
    if (rp.ring >= 0) walk.push_back({-1, -1, ep, rp.point});
  }

  WalkSewer sewer{index, {entry_pt}, std::nullopt, {}};
  std::size_t i = 0;
  while (i < walk.size()) {
    const WalkStep& s = walk[i];
    if (s.edge < 0) {
      // Merge consecutive travel steps.
      Point a = s.a, b = s.b;
      std::size_t j = i + 1;
      while (j < walk.size() && walk[j].edge < 0) b = walk[j++].b;
      Polyline t = traveller.sew(a, b);
      t.insert(t.begin(), a);
      sewer.travel(t);
      i = j;
      continue;
    }
    const FillEdge& e = g.edges[static_cast<std::size_t>(s.edge)];
    const int to = other_end(e, s.from);
    const Point a = g.nodes[static_cast<std::size_t>(s.from)].p;
    const Point b = g.nodes[static_cast<std::size_t>(to)].p;
    Polyline piece;
    std::optional<Point> true_end;
    if (e.row) {
      piece = place_needles(a, b, st, &true_end);
      if (e.source >= 0) traveller.mark_sewn(static_cast<std::size_t>(e.source));
    } else {
      // Outline edges follow their ring, never a chord across it.
      piece = split_long_segments(edge_path(g, index, s.edge, s.from), st.stitch, true);
    }
    sewer.edge(piece, a, true_end, st);
    ++i;
  }
  sewer.flush();
  return std::move(sewer.out);
}

}  // namespace fennorbeck::stitch::tatami
