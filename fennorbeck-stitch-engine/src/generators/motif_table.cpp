/*
 * Holds a fixed table of small motifs and turns an entry into one continuous path for sewing. A
 * lookup by name hands out a copy; run_motif_from_pattern moves its strokes to the corner of their
 * box and picks the points where a run enters and leaves; chain_run_motif scales the result and
 * joins the strokes nearest first. Stroke coordinates have no common unit, because scaling goes by
 * the drawn box, while sizes are in tenths of a millimetre. The table is built once, on first use,
 * and shared.
 */
#include "fennorbeck/stitch/generators/motif_table.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fennorbeck/stitch/units.hpp"

namespace fennorbeck::stitch {
namespace {

using core::Point;
using core::Polyline;
constexpr double kPi = std::numbers::pi;

// The last point repeats the first up to the rounding of sine and cosine, so tests for closed
// strokes need a tolerance.
Polyline ring(int n) {
  Polyline p;
  for (int k = 0; k <= n; ++k) {
    double a = 2.0 * kPi * k / n;
    p.push_back({0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)});
  }
  return p;
}

// Half circle from (0, 0.5) through (0.5, 0) to (1, 0.5) for even n. It is drawn 0.5 high, which
// scaling by the drawn height allows for.
Polyline arch(int n) {
  Polyline p;
  for (int k = 0; k <= n; ++k) {
    double t = kPi * (1.0 - static_cast<double>(k) / n);
    p.push_back({0.5 + 0.5 * std::cos(t), 0.5 - 0.5 * std::sin(t)});
  }
  return p;
}

// An arch's ends lie at y 0.5, so shrunken copies share its base line: at a factor of 0.5, (0,
// 0.5) moves to (0.25, 0.5) and (0.5, 0) to (0.5, 0.25).
Polyline scaled_about_centre(Polyline p, double f) {
  for (auto& q : p) q = (q - Point{0.5, 0.5}) * f + Point{0.5, 0.5};
  return p;
}

// Runs from the notch at (0, -5) to the tip at (0, 17) and back, with x between -16 and 16.
// run_motif_from_pattern normalises these units later.
Polyline heart_curve() {
  Polyline p;
  for (int k = 0; k <= 48; ++k) {
    double t = 2.0 * kPi * k / 48.0;
    double s = std::sin(t);
    p.push_back({16.0 * s * s * s, -(13.0 * std::cos(t) - 5.0 * std::cos(2 * t) -
                                     2.0 * std::cos(3 * t) - std::cos(4 * t))});
  }
  // Exact closure: the formula gives (0, -5) at both ends only up to rounding.
  p.front() = {0.0, -5.0};
  p.back() = {0.0, -5.0};
  return p;
}

// Closed outline centred on (0.5, 0.5), s wide and s high: at s = 0.5 it spans 0.25 to 0.75. The
// second loop starts at k = 1 so that the far tip is not doubled.
Polyline lens(double s) {
  Polyline p;
  for (int k = 0; k <= 32; ++k)
    p.push_back(
        {0.5 + 0.25 * s * (1.0 - std::cos(2 * kPi * k / 32.0)), 0.5 - s / 2 + s * k / 32.0});
  for (int k = 1; k <= 32; ++k) {
    double t = 1.0 - k / 32.0;
    p.push_back({0.5 - 0.25 * s * (1.0 - std::cos(2 * kPi * t)), 0.5 - s / 2 + s * t});
  }
  return p;
}

// Rows are filled by position in millimetres and degrees, so the order of Row's fields has to
// match the initialisers. The last loop converts the units.
std::vector<PatternMotif> build_table() {
  struct Row {
    const char* name;
    MotifFamily family;
    double w, h, ga, gl, rowOffset, orientDeg;
    std::vector<Polyline> strokes;
  };
  using F = MotifFamily;
  const Polyline diamond = {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}, {0.5, 0}};

  Polyline sine;
  // One full period along y, with x swinging between -1 and 1. The axes are swapped later, when
  // the motif is made to run along x.
  for (int k = 0; k <= 96; ++k) sine.push_back({std::sin(2 * kPi * k / 96.0), k / 96.0});

  Polyline pulse = {{0, 0.5}};
  for (int k = 1; k <= 6; ++k) pulse.push_back({0.32 * k / 6.0, (k % 2) ? 0.64 : 0.5});
  for (Point q : {Point{0.36, 0.62}, Point{0.42, 0}, Point{0.5, 1}, Point{0.56, 0.5},
                  Point{0.61, 0.64}, Point{0.66, 0.5}, Point{0.72, 0.28}, Point{0.78, 0.24},
                  Point{0.86, 0.5}, Point{0.93, 0.64}, Point{1, 0.5}})
    pulse.push_back(q);

  Polyline spiral;
  // Three turns outward from (0, 0) to (1, 0). The stroke starts in the middle and not at the left
  // edge, so run_motif_from_pattern takes its outermost points as the reference.
  for (int k = 0; k <= 120; ++k) {
    double r = k / 120.0;
    spiral.push_back({r * std::cos(6 * kPi * r), r * std::sin(6 * kPi * r)});
  }

  std::vector<Polyline> drops = {{{0.18, 0.04}, {0.08, 0.34}},
                                 {{0.52, 0.2}, {0.42, 0.5}},
                                 {{0.88, 0}, {0.78, 0.3}},
                                 {{0.33, 0.55}, {0.23, 0.85}},
                                 {{0.72, 0.62}, {0.62, 0.92}}};

  std::vector<Polyline> bars;
  const double e = 1.0 / 12.0;
  for (double y : {e, 3 * e, 5 * e}) bars.push_back({{0, y}, {0.5, y}});
  for (double x : {7 * e, 9 * e, 11 * e}) bars.push_back({{x, 0}, {x, 0.5}});
  for (double x : {e, 3 * e, 5 * e}) bars.push_back({{x, 0.5}, {x, 1}});
  for (double y : {7 * e, 9 * e, 11 * e}) bars.push_back({{0.5, y}, {1, y}});

  std::vector<Polyline> arches = {arch(40), scaled_about_centre(arch(32), 0.75),
                                  scaled_about_centre(arch(32), 0.5),
                                  scaled_about_centre(arch(32), 0.25)};

  std::vector<Polyline> slants;
  for (int j = 0; j < 4; ++j) {
    slants.push_back({{0, 0.5 + 0.25 * j}, {0.5, 0.25 * j}});
    slants.push_back({{0.5, 0.25 * j}, {1, 0.5 + 0.25 * j}});
  }

  Polyline star;
  for (int k = 0; k <= 10; ++k) {
    double r = (k % 2 == 0) ? 0.5 : 0.191;
    double t = kPi * k / 5.0 - kPi / 2.0;
    star.push_back({0.5 + r * std::cos(t), 0.5 + r * std::sin(t)});
  }

  std::vector<Polyline> bobbin = {
      {{166, 16},  {275, 16},  {275, 43},  {340, 43},  {340, 70},  {306, 103}, {306, 336},
       {340, 369}, {340, 396}, {275, 396}, {275, 423}, {166, 423}, {166, 396}, {100, 396},
       {100, 369}, {134, 336}, {134, 103}, {100, 70},  {100, 43},  {166, 43},  {166, 16}},
      {{148, 110}, {299.5, 197.5}},
      {{140.5, 169.5}, {299.5, 261.5}},
      {{140.5, 237.5}, {299.5, 329.5}}};

  const Polyline stair = {{0, 1},        {0, 0.5},      {0.125, 0.59}, {0.25, 0.5},
                          {0.375, 0.59}, {0.5, 0.5},    {0.5, 0},      {0.625, 0.09},
                          {0.75, 0},     {0.875, 0.09}, {1, 0}};

  std::vector<Row> rows = {
      {"heart", F::Separate, 7.0, 6.3, 1.0, 1.2, 0.5, 0, {heart_curve()}},
      {"diamond", F::Separate, 5.4, 5.4, 0.6, 0.6, 0, 0, {diamond}},
      {"triangle",
       F::Separate,
       4.4,
       4.0,
       0.8,
       1.2,
       0.5,
       39,
       {{{0.5, 0}, {1, 1}, {0, 1}, {0.5, 0}}}},
      {"circle", F::Separate, 4.2, 4.2, 0.8, 0.8, 0.5, 0, {ring(32)}},
      {"chevron", F::LinesAcross, 6.0, 3.0, 0, 3.0, 0, 0, {{{0, 1}, {0.5, 0}, {1, 1}}}},
      {"zigzag",
       F::LinesAcross,
       8.0,
       2.8,
       0,
       1.2,
       0,
       0,
       {{{0, 0}, {0.25, 1}, {0.5, 0}, {0.75, 1}, {1, 0}}}},
      {"wave", F::LinesAlong, 4.2, 15.0, 1.8, 0, 0, 0, {sine}},
      {"columns", F::LinesAlong, 0, 4.0, 4.0, 0, 0, 0, {{{0, 0}, {0, 1}}}},
      {"staircase", F::Separate, 11.0, 11.0, 0, 0, 0, 0, {stair}},
      {"heartbeat", F::LinesAcross, 14.0, 8.0, 0, 2.0, 0, 0, {pulse}},
      {"spiral", F::Separate, 11.8, 10.6, 2.2, 3.4, 0, 0, {spiral}},
      {"rainfall", F::Separate, 8.0, 9.2, 2.0, 0.8, 0, 0, drops},
      {"hexweave",
       F::Tessellation,
       9.0,
       10.4,
       0,
       -2.6,
       0.5,
       0,
       {{{0.5, 0}, {1, 0.25}, {1, 0.75}, {0.5, 1}, {0, 0.75}, {0, 0.25}, {0.5, 0}}}},
      {"clamshell", F::Tessellation, 6.0, 3.0, 0, 0, 0.5, 0, {arch(32)}},
      {"brick", F::Separate, 8.0, 4.0, 0, 0, 0.5, 30, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}},
      {"basket", F::Separate, 8.0, 8.0, 0, 0, 0, 30, bars},
      {"chain", F::Tessellation, 4.0, 10.0, 3.0, -3.0, 0, 0, {ring(40)}},
      {"lattice", F::Tessellation, 5.4, 5.4, 0, 0, 0, 0, {diamond}},
      {"seigaiha", F::Tessellation, 13.0, 6.5, 0, 0, 0.5, 0, arches},
      {"herringbone", F::Tessellation, 8.0, 10.0, 0, -2.0, 0, 0, slants},
      {"star", F::Separate, 7.0, 6.6, 1.0, 1.2, 0.5, 0, {star}},
      {"bobbin", F::Separate, 5.9, 10.0, 3.1, 3.0, 0.5, -20, bobbin},
      {"ogee", F::Tessellation, 8.0, 12.8, 0, -6.4, 0.5, 0, {lens(1.0), lens(0.5)}},
  };

  std::vector<PatternMotif> out;
  for (auto& r : rows) {
    PatternMotif m;
    m.name = r.name;
    m.family = r.family;
    m.strokes = std::move(r.strokes);
    // The heart's 7.0 by 6.3 mm becomes 70 by 63. The row offset below is copied without
    // conversion.
    m.width = mm_to_tenths(r.w);
    m.height = mm_to_tenths(r.h);
    m.gapAcross = mm_to_tenths(r.ga);
    m.gapAlong = mm_to_tenths(r.gl);
    m.rowOffset = r.rowOffset;
    m.orientation = r.orientDeg * kPi / 180.0;
    out.push_back(std::move(m));
  }
  return out;
}

const std::vector<PatternMotif>& table() {
  static const std::vector<PatternMotif> t = build_table();
  return t;
}

struct Box {
  // Starts inverted so that the first point sets both limits; valid() is false until then. minY
  // and maxY copy the member declared before them, so that order matters.
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -std::numeric_limits<double>::infinity(), maxY = maxX;
  void add(Point p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  bool valid() const { return minX <= maxX && minY <= maxY; }
};

Box stroke_box(const std::vector<Polyline>& strokes) {
  Box b;
  for (const auto& s : strokes)
    for (Point p : s) b.add(p);
  return b;
}

}  // namespace

// LinesAcross is left out because its strokes meet the next motif sideways: a chevron ends at (1,
// 1) and its neighbour begins at its own (0, 1), so a gap would break the line.
bool PatternMotif::gap_across_adjustable() const {
  return family == MotifFamily::LinesAlong || family == MotifFamily::Separate;
}
bool PatternMotif::gap_along_adjustable() const {
  return family == MotifFamily::LinesAcross || family == MotifFamily::Separate;
}
bool PatternMotif::phase_across_adjustable() const { return family != MotifFamily::LinesAcross; }
bool PatternMotif::phase_along_adjustable() const { return family != MotifFamily::LinesAlong; }

// One open stroke is enough for false: the bobbin's slanting lines make it open although its
// outline is closed. The tolerance grows with the drawn size because coordinates range from about
// 1 to several hundred.
bool PatternMotif::is_closed() const {
  if (strokes.empty()) return false;
  Box b = stroke_box(strokes);
  double diag = b.valid() ? std::hypot(b.maxX - b.minX, b.maxY - b.minY) : 0.0;
  double tol = (diag + 1.0) * 1e-9;
  for (const auto& s : strokes) {
    if (s.size() < 4 || core::distance(s.front(), s.back()) > tol) return false;
  }
  return true;
}

// The width test leaves out "columns", whose width is 0, so its tick stays across the run instead
// of being laid along it.
bool PatternMotif::is_upright() const { return family == MotifFamily::LinesAlong && width > 0.0; }

double PatternMotif::run_gap() const { return is_upright() ? gapAlong : gapAcross; }

std::optional<PatternMotif> tatami_pattern_motifs(std::string_view name) {
  for (const auto& m : table())
    if (m.name == name) return m;
  return std::nullopt;
}

const std::vector<std::string>& pattern_motif_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& m : table()) n.push_back(m.name);
    return n;
  }();
  return names;
}

// Prepares a motif to be sewn along +x, with its box corner at the origin and a reference line
// from its left edge to its right.
RunMotif run_motif_from_pattern(const PatternMotif& motif) {
  RunMotif r;
  r.strokes = motif.strokes;
  r.width = motif.width;
  r.height = motif.height;
  r.gap = motif.run_gap();
  if (motif.is_upright()) {
    // Strokes and sizes have to be swapped together, or the wrong axis would be scaled: the wave's
    // 42 by 150 becomes 150 by 42.
    for (auto& s : r.strokes)
      for (auto& p : s) std::swap(p.x, p.y);
    std::swap(r.width, r.height);
  }
  Box b = stroke_box(r.strokes);
  if (!b.valid()) return r;
  // Normalise to the bounding box's corner so that scaling needs no further offset.
  for (auto& s : r.strokes)
    for (auto& p : s) p = p - Point{b.minX, b.minY};
  r.drawWidth = b.maxX - b.minX;
  r.drawHeight = b.maxY - b.minY;
  r.closedTolerance = (std::hypot(r.drawWidth, r.drawHeight) + 1.0) * 1e-9;

  const double xTol = (r.drawWidth + 1.0) * 1e-9;
  // A single stroke from edge to edge supplies the reference with its own ends, reversed if needed
  // to run left to right. The copies a and z are swapped along with it.
  if (r.strokes.size() == 1 && r.strokes[0].size() >= 2) {
    const Polyline& s = r.strokes[0];
    Point a = s.front(), z = s.back();
    bool aLeft = std::abs(a.x) <= xTol, aRight = std::abs(a.x - r.drawWidth) <= xTol;
    bool zLeft = std::abs(z.x) <= xTol, zRight = std::abs(z.x - r.drawWidth) <= xTol;
    // A stroke without width (an upright tick) enters and leaves at one point: it occupies
    // no arc along the line.
    if (r.drawWidth > xTol && ((aLeft && zRight) || (aRight && zLeft))) {
      if (a.x > z.x) {
        std::reverse(r.strokes[0].begin(), r.strokes[0].end());
        std::swap(a, z);
      }
      r.refStart = a;
      r.refEnd = z;
      return r;
    }
  }
  // Otherwise enter at the leftmost point and leave at the rightmost (lowest y on ties).
  bool first = true;
  for (const auto& s : r.strokes) {
    for (Point p : s) {
      // After normalising, the bobbin touches x = 0 at heights 27, 54, 353 and 380. The tie rule
      // picks 27, and likewise at x = 240, so its reference line is level.
      if (first || p.x < r.refStart.x || (p.x == r.refStart.x && p.y < r.refStart.y))
        r.refStart = p;
      if (first || p.x > r.refEnd.x || (p.x == r.refEnd.x && p.y < r.refEnd.y)) r.refEnd = p;
      first = false;
    }
  }
  return r;
}

// Joins the scaled strokes into one line, going from the current point to the nearest unused
// stroke. The gaps between strokes become straight connections.
Polyline chain_run_motif(const RunMotif& motif, double width, double height, bool mirror,
                         Point* refStart, Point* refEnd) {
  const double refW = std::abs(motif.refEnd.x - motif.refStart.x);
  // Scaling by the reference width puts refStart and refEnd a full width apart in x. An upright
  // tick has no such width; a factor of 0 avoids the division and puts its points at x = 0.
  const double fx = refW < 1e-9 ? 0.0 : width / refW;
  const double fy = motif.drawHeight < 1e-9 ? 0.0 : height / motif.drawHeight;
  auto map = [&](Point p) {
    Point q{p.x * fx, p.y * fy};
    if (mirror) q.y = height - q.y;
    return q;
  };
  std::vector<Polyline> strokes;
  for (const auto& s : motif.strokes) {
    Polyline t;
    for (Point p : s)
      if (core::is_finite(p)) t.push_back(map(p));
    if (!t.empty()) strokes.push_back(std::move(t));
  }
  Point start = map(motif.refStart);
  if (refStart) *refStart = start;
  if (refEnd) *refEnd = map(motif.refEnd);
  const double closedTol = (std::hypot(motif.drawWidth * fx, motif.drawHeight * fy) + 1.0) * 1e-9;

  Polyline out;
  auto push = [&](Point p) {
    // Strokes that share a point, such as the slants meeting at (0.5, 0), would otherwise leave a
    // step of zero length.
    if (out.empty() || core::distance(out.back(), p) > 1e-9) out.push_back(p);
  };
  std::vector<bool> used(strokes.size(), false);
  // The search begins at the reference start, but that point is not itself added. An open stroke
  // is entered at one of its ends, so the spiral begins in its middle and not at its leftmost
  // point.
  Point cur = start;
  for (std::size_t done = 0; done < strokes.size(); ++done) {
    std::size_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    std::size_t bestVertex = 0;
    bool bestReverse = false;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
      if (used[i]) continue;
      const Polyline& s = strokes[i];
      bool closed = s.size() >= 4 && core::distance(s.front(), s.back()) <= closedTol;
      if (closed) {
        for (std::size_t v = 0; v + 1 < s.size(); ++v) {
          double d = core::distance(cur, s[v]);
          if (d < bestD) {
            bestD = d, best = i, bestVertex = v, bestReverse = false;
          }
        }
      } else {
        double d0 = core::distance(cur, s.front()), d1 = core::distance(cur, s.back());
        double d = std::min(d0, d1);
        if (d < bestD) bestD = d, best = i, bestVertex = 0, bestReverse = d1 < d0;
      }
    }
    used[best] = true;
    const Polyline& s = strokes[best];
    bool closed = s.size() >= 4 && core::distance(s.front(), s.back()) <= closedTol;
    if (closed) {
      const std::size_t m = s.size() - 1;
      // A closed stroke is entered at its nearest vertex and followed back to it. The diamond has
      // 5 points, so m is 4, and from vertex 3 the order is 3, 0, 1, 2, 3.
      for (std::size_t k = 0; k <= m; ++k) push(s[(bestVertex + k) % m]);
    } else if (bestReverse) {
      for (auto it = s.rbegin(); it != s.rend(); ++it) push(*it);
    } else {
      for (Point p : s) push(p);
    }
    if (!out.empty()) cur = out.back();
  }
  return out;
}

}  // namespace fennorbeck::stitch
