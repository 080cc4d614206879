// Appliqué: a placement run, a tack-down and a cover column round the outline, with trims and
// machine stops between the stages so the operator can place and trim the fabric. Works with y
// pointing up (y negated on the way in and out).
#include <algorithm>
#include <cmath>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/helpers.hpp"
#include "fennorbeck/stitch/generators/satin_centerline.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "fill_dispatch_util.hpp"

namespace fennorbeck::stitch::fill {

namespace {

enum class Layer { Guide, Tack, Cover };
// Shared by both layers, though Run applies to the tack-down alone and Satin to the cover alone.
enum Style { None = 0, Run = 1, Zigzag = 2, EStitch = 3, Satin = 4 };

// A closed ring with its bezier handles (absolute), tenths of a millimetre, y up.
struct OutlineRing {
  // The three lists run in parallel: handlesOut[i] shapes the edge leaving anchor i, handlesIn[i]
  // the edge arriving at it. A handle equal to its anchor means no bend.
  Ring anchors;
  Ring handlesOut, handlesIn;
  bool curved = false;
};

// Lengths are in tenths of a millimetre, so the default cover is 3 mm wide. The defaults stand
// wherever the wire config leaves a value out.
struct AppliqueConfig {
  bool preCut = false;
  double guideLength = 25, guideOffset = 0;
  Style tack = Zigzag;
  double tackWidth = 20, tackSpacing = 20;
  Style cover = Satin;
  double coverWidth = 30, coverSpacing = 4, coverOffset = 0;
  std::string cornerMethod = "miter";
  std::optional<Point> entry, exit;
  double cutAllowance = 0;
};

// Turns wire millimetres with y down into the working system: (1, 2) becomes (10, -20).
Point up(Point mm) { return {mm_to_tenths(mm.x), -mm_to_tenths(mm.y)}; }

// Overlays the wire values on the defaults, derives the cut allowance and then checks just what
// the chosen layers use; a bad tack width is no error when there is no tack-down.
AppliqueConfig read_config(const WireFillStitchConfig& w) {
  AppliqueConfig c;
  const WireApplique a = w.applique.value_or(WireApplique{});
  c.preCut = a.preCut.value_or(false);
  if (a.guideOffsetMm) c.guideOffset = mm_to_tenths(*a.guideOffsetMm);
  // An unknown word falls back to the layer's default instead of failing.
  auto style = [](const std::optional<std::string>& s, Style fallback) {
    if (!s) return fallback;
    if (*s == "none") return None;
    if (*s == "zigzag") return Zigzag;
    if (*s == "estitch") return EStitch;
    return fallback;
  };
  c.tack = a.tack && *a.tack == "run" ? Run : style(a.tack, Zigzag);
  if (a.tack && *a.tack == "satin") c.tack = Zigzag;
  // "run" is not a cover style and ends up as satin through the fallback.
  c.cover = a.cover && *a.cover == "satin" ? Satin : style(a.cover, Satin);
  if (a.tackWidthMm) c.tackWidth = mm_to_tenths(*a.tackWidthMm);
  if (a.tackSpacingMm) c.tackSpacing = mm_to_tenths(*a.tackSpacingMm);
  if (a.coverWidthMm) c.coverWidth = mm_to_tenths(*a.coverWidthMm);
  if (a.coverSpacingMm) c.coverSpacing = mm_to_tenths(*a.coverSpacingMm);
  if (a.coverOffsetMm) c.coverOffset = mm_to_tenths(*a.coverOffsetMm);
  if (a.cornerMethod) c.cornerMethod = *a.cornerMethod;
  if (w.entryPoint) c.entry = up(*w.entryPoint);
  if (w.exitPoint) c.exit = up(*w.exitPoint);
  // The cover's outer edge lies at its offset plus half its width; the cut stays half a millimetre
  // inside it so the stitches hide the fabric edge. The defaults give 0 + 15 - 5 = 10, or 1 mm.
  // Without a cover the cut follows the outline.
  c.cutAllowance = c.cover == None ? 0.0 : std::max(0.0, c.coverOffset + c.coverWidth / 2 - 5.0);

  // The finite test also turns away infinity, which v > 0 alone would let through.
  auto pos = [](double v) { return std::isfinite(v) && v > 0; };
  if (!pos(c.guideLength) || !std::isfinite(c.guideOffset))
    fail("the guide run needs a positive stitch length and a finite offset");
  if (c.tack == Run && !pos(c.tackSpacing))
    fail("the tack run needs a positive stitch length and a finite offset");
  if ((c.tack == Zigzag || c.tack == EStitch) && (!pos(c.tackWidth) || !pos(c.tackSpacing)))
    fail("the tack-down needs a positive width and spacing and a finite offset");
  if (c.cover != None &&
      (!pos(c.coverWidth) || !pos(c.coverSpacing) || !std::isfinite(c.coverOffset)))
    fail("the cover needs a positive width and spacing and a finite offset");
  if ((c.entry && !core::is_finite(*c.entry)) || (c.exit && !core::is_finite(*c.exit)))
    fail("the entry point and the frame-out must be finite");
  if (!std::isfinite(c.cutAllowance)) fail("the cut allowance must be finite");
  return c;
}

// A cubic curve from a to b pulled by h1 and h2; t = 0 gives a and t = 1 gives b.
Point bezier(Point a, Point h1, Point h2, Point b, double t) {
  const double u = 1 - t;
  return a * (u * u * u) + h1 * (3 * u * u * t) + h2 * (3 * u * t * t) + b * (t * t * t);
}

// Curved rings from the wire config take precedence over the flattened shape. Either way the
// result has finite points, at least three anchors per ring, the exterior first and a fixed
// direction, which the offset and run helpers below depend on.
std::vector<OutlineRing> read_outline(const FillShape& shape, const WireFillStitchConfig& w) {
  std::vector<OutlineRing> rings;
  // The conditional produces a temporary; binding it to a const reference keeps it alive to the
  // end of the function.
  const auto& recs = w.applique ? w.applique->rings : std::nullopt;
  if (recs && !recs->empty()) {
    for (const WireBezierRing& br : *recs) {
      OutlineRing r;
      r.curved = true;
      const std::size_t n = br.anchors.size() / 2;
      // Coordinates come as flat x, y pairs, so an odd count is malformed, and the handle lists
      // must be as long as the anchor list.
      if (br.anchors.size() % 2 || br.handlesOut.size() != br.anchors.size() ||
          br.handlesIn.size() != br.anchors.size())
        fail("an appliqué outline ring needs matching anchors and handles");
      for (std::size_t i = 0; i < n; ++i) {
        r.anchors.push_back(up({br.anchors[2 * i], br.anchors[2 * i + 1]}));
        r.handlesOut.push_back(up({br.handlesOut[2 * i], br.handlesOut[2 * i + 1]}));
        r.handlesIn.push_back(up({br.handlesIn[2 * i], br.handlesIn[2 * i + 1]}));
      }
      rings.push_back(std::move(r));
    }
  } else {
    auto add = [&](const Ring& ring) {
      OutlineRing r;
      // Shape points are already in tenths, so y is flipped but nothing is scaled.
      for (Point p : ring) r.anchors.push_back({p.x, -p.y});
      r.handlesOut = r.anchors;
      r.handlesIn = r.anchors;
      rings.push_back(std::move(r));
    };
    add(shape.exterior);
    for (const Ring& h : shape.holes) add(h);
  }
  for (const OutlineRing& r : rings) {
    for (std::size_t i = 0; i < r.anchors.size(); ++i)
      if (!core::is_finite(r.anchors[i]) || !core::is_finite(r.handlesOut[i]) ||
          !core::is_finite(r.handlesIn[i]))
        fail("the outline has a non-finite point");
  }
  for (const OutlineRing& r : rings)
    if (r.anchors.size() < 3) fail("an appliqué outline needs at least three points per ring");
  // Exterior counter-clockwise, holes clockwise (y up): "outwards" is then always to the right.
  for (std::size_t k = 0; k < rings.size(); ++k) {
    // The area is positive for a counter-clockwise ring, so the exterior is reversed when it is
    // not positive and a hole when it is. Along a clockwise hole the right-hand side is the
    // opening, so a positive offset makes holes smaller.
    const double a = core::ring_signed_area(rings[k].anchors);
    if ((k == 0) != (a > 0)) {
      OutlineRing& r = rings[k];
      std::reverse(r.anchors.begin(), r.anchors.end());
      std::reverse(r.handlesOut.begin(), r.handlesOut.end());
      std::reverse(r.handlesIn.begin(), r.handlesIn.end());
      // Walking the ring backwards turns each leaving handle into an arriving one. Without the
      // swap every curve would bend by the wrong handle.
      std::swap(r.handlesOut, r.handlesIn);
    }
  }
  return rings;
}

// The ring moved to the right of its direction by d (outwards), corners mitred (the mitre
// capped at four times the offset so that spikes stay bounded). Handles move with their anchor.
OutlineRing offset_ring(const OutlineRing& r, double d, bool exterior, const char* insideOut,
                        const char* swallowed) {
  if (d == 0) return r;
  const std::size_t n = r.anchors.size();
  OutlineRing out = r;
  for (std::size_t i = 0; i < n; ++i) {
    const Point prev = r.anchors[(i + n - 1) % n], here = r.anchors[i],
                next = r.anchors[(i + 1) % n];
    // Unit normal to the right of the edge: heading (1, 0) gives (0, -1). An edge of no length
    // gives a zero vector instead of dividing by zero.
    auto right = [](Point a, Point b) {
      Point v = b - a;
      const double l = core::length(v);
      return l > 0 ? Point{v.y / l, -v.x / l} : Point{0, 0};
    };
    const Point n1 = right(prev, here), n2 = right(here, next);
    Point m = n1 + n2;
    const double ml = core::length(m);
    Point shift;
    // The two normals cancel where the outline doubles back on itself. There is no mitre direction
    // then, so the first edge's normal is used.
    if (ml < 1e-12) {
      shift = n1 * d;
    } else {
      m = m / ml;
      // c is the cosine between the mitre and the edge normal. At a right angle it is about 0.707,
      // so the corner moves 1.414 d, which is d along each axis. The floor of 0.25 is what limits
      // the move to four times d.
      const double c = std::max(core::dot(m, n1), 0.25);
      shift = m * (d / c);
    }
    out.anchors[i] = here + shift;
    out.handlesOut[i] = r.handlesOut[i] + shift;
    out.handlesIn[i] = r.handlesIn[i] + shift;
  }
  const double before = core::ring_signed_area(r.anchors),
               after = core::ring_signed_area(out.anchors);
  // A ring that is reversed or shrunk to nothing cannot be sewn; the message depends on whether it
  // is the exterior or a hole.
  if ((before > 0) != (after > 0) || after == 0) fail(exterior ? insideOut : swallowed);
  // A mitred offset can pass over itself without flipping the area sign: check that every
  // edge keeps its direction.
  for (std::size_t i = 0; i < n; ++i) {
    // A square hole of side 20 with d = 15 comes out with side -10: its area is still of the same
    // sign, but each edge now points the other way and is caught here.
    const Point a = r.anchors[(i + 1) % n] - r.anchors[i];
    const Point b = out.anchors[(i + 1) % n] - out.anchors[i];
    if (core::dot(a, b) < 0) fail(exterior ? insideOut : swallowed);
  }
  return out;
}

// Yields a ring without a repeated closing point, since each edge contributes its start and leaves
// its end to the next edge.
Ring flatten(const OutlineRing& r) {
  if (!r.curved) return r.anchors;
  Ring out;
  const std::size_t n = r.anchors.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = r.anchors[i], b = r.anchors[(i + 1) % n];
    const Point h1 = r.handlesOut[i], h2 = r.handlesIn[(i + 1) % n];
    // Exact comparison is enough: offset_ring adds the same shift to an anchor and its handles, so
    // equal points stay equal.
    const bool straight = h1 == a && h2 == b;
    const int steps = straight ? 1 : 16;
    for (int k = 0; k < steps; ++k) out.push_back(bezier(a, h1, h2, b, double(k) / steps));
  }
  return out;
}

// Ring 0 is the exterior, as read_outline arranges; the index picks the right error text.
std::vector<OutlineRing> offset_all(const std::vector<OutlineRing>& rings, double d,
                                    const char* insideOut) {
  std::vector<OutlineRing> out;
  for (std::size_t k = 0; k < rings.size(); ++k)
    out.push_back(
        offset_ring(rings[k], d, k == 0, insideOut, "the offset swallows a hole of the outline"));
  return out;
}

// A closed ring as an open path that starts and ends at its vertex nearest `at`.
Polyline closed_from(const Ring& ring, std::optional<Point> at) {
  // Without a point the path starts at the first vertex. Among equally near vertices the earliest
  // is kept.
  std::size_t start = 0;
  if (at) {
    double best = INFINITY;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const double d = core::distance(ring[i], *at);
      if (d < best) {
        best = d;
        start = i;
      }
    }
  }
  Polyline out;
  // The bound is inclusive so that the start is repeated at the end: four vertices from start 2
  // give 2, 3, 0, 1, 2.
  for (std::size_t i = 0; i <= ring.size(); ++i) out.push_back(ring[(start + i) % ring.size()]);
  return out;
}

std::vector<double> run_ring(const Ring& ring, double length, std::optional<Point> at) {
  RunningConfig rc;
  rc.lengths = {length};
  std::vector<double> v = run_points_to_vertices(generate_running_path(closed_from(ring, at), rc));
  // The vertices are triples of x, y and a code, so the third value is stepped over.
  for (std::size_t i = 0; i < v.size(); i += 3) {
    v[i] *= 10;  // kept in tenths like the columns until the end
    v[i + 1] *= 10;
  }
  return v;
}

// Column along a ring, in millimetres (y up).
std::vector<double> column_ring(const OutlineRing& r, double width, double spacing,
                                SatinBorder border, const std::string& cornerMethod) {
  std::vector<double> anchors, hout, hin;
  for (std::size_t i = 0; i < r.anchors.size(); ++i) {
    anchors.insert(anchors.end(), {r.anchors[i].x / 10, r.anchors[i].y / 10});
    hout.insert(hout.end(), {r.handlesOut[i].x / 10, r.handlesOut[i].y / 10});
    hin.insert(hin.end(), {r.handlesIn[i].x / 10, r.handlesIn[i].y / 10});
  }
  WireSatinConfig sc;
  sc.closed = true;
  sc.spacingMode = "fixed";
  sc.zigzagSpacingMm = spacing / 10;
  sc.underlayMode = "manual";
  sc.border = border == SatinBorder::Zigzag    ? "zigzag"
              : border == SatinBorder::EStitch ? "estitch"
                                               : "satin";
  // The column generator takes half the width in millimetres, hence the division by 20: a width of
  // 30 tenths becomes 1.5 mm on either side.
  std::vector<double> v =
      satin_from_centerline_with_method(anchors, hout, hin, width / 20, "miter", cornerMethod, sc);
  for (std::size_t i = 0; i < v.size(); i += 3) {
    v[i] *= 10;  // back to tenths; converted once at the end with the runs
    v[i + 1] *= 10;
  }
  return v;
}

}  // namespace

// Builds each layer as a stage of separately sewn rings, then strings the stages together with
// trims and stops. The result is a flat list of x, y, code triples in millimetres with y down.
std::vector<double> applique_fill(const FillShape& shape, const WireFillStitchConfig& w) {
  const AppliqueConfig c = read_config(w);
  const std::vector<OutlineRing> outline = read_outline(shape, w);

  struct Stage {
    std::vector<std::vector<double>> rings;  // StitchVertices per ring, tenths
    bool stopAfter = false;
  };
  std::vector<Stage> stages;
  const char* insideOut = "the offset turns the outline inside out";

  // Layers present, in order, so that the last one is known before it is built.
  std::vector<Layer> layers{Layer::Guide};
  if (c.tack != None) layers.push_back(Layer::Tack);
  if (c.cover != None) layers.push_back(Layer::Cover);
  const Layer last = layers.back();
  // A closed run can be started at any vertex, so it can honour the exit point; columns get no
  // such point.
  const bool lastIsRun = last == Layer::Guide || (last == Layer::Tack && c.tack == Run);

  for (Layer layer : layers) {
    Stage st;
    const bool isLast = layer == last;
    // A closed run ends where it starts, so beginning the final run near the exit leaves the
    // needle there.
    const std::optional<Point> at = isLast && lastIsRun && c.exit ? c.exit : c.entry;
    if (layer == Layer::Guide) {
      for (const OutlineRing& r : offset_all(outline, c.guideOffset, insideOut))
        st.rings.push_back(run_ring(flatten(r), c.guideLength, at));
      // The operator lays the fabric on the placement line during this stop.
      st.stopAfter = true;
    } else if (layer == Layer::Tack) {
      if (c.tack == Run) {
        for (const OutlineRing& r : outline)
          st.rings.push_back(run_ring(flatten(r), c.tackSpacing, at));
      } else {
        const SatinBorder b = c.tack == EStitch ? SatinBorder::EStitch : SatinBorder::Zigzag;
        for (const OutlineRing& r : outline)
          st.rings.push_back(column_ring(r, c.tackWidth, c.tackSpacing, b, c.cornerMethod));
      }
      // This stop is for trimming the fabric, which is unnecessary when the piece was cut
      // beforehand.
      st.stopAfter = !c.preCut;
    } else {
      const SatinBorder b = c.cover == Zigzag    ? SatinBorder::Zigzag
                            : c.cover == EStitch ? SatinBorder::EStitch
                                                 : SatinBorder::Satin;
      for (const OutlineRing& r : offset_all(outline, c.coverOffset, insideOut))
        st.rings.push_back(column_ring(r, c.coverWidth, c.coverSpacing, b, c.cornerMethod));
    }
    // Nothing follows the final layer, so there is nothing to stop for.
    if (isLast) st.stopAfter = false;
    stages.push_back(std::move(st));
  }

  std::vector<double> out;
  bool first = true, afterStop = false;
  auto lastPoint = [&]() { return std::pair{out[out.size() - 3], out[out.size() - 2]}; };
  for (const Stage& st : stages) {
    bool wrote = false;
    for (const auto& ring : st.rings) {
      if (ring.empty()) continue;
      // Separate rings are joined by a trim at the last point. After a stop the thread has been
      // trimmed already and a second trim would be redundant.
      if (!first && !afterStop) {
        auto [x, y] = lastPoint();
        out.insert(out.end(), {x, y, 2.0});
      }
      out.insert(out.end(), ring.begin(), ring.end());
      first = false;
      afterStop = false;
      wrote = true;
    }
    // Trims and stops repeat the last position, so there must be one. An outline with one hole
    // gives ring, trim, ring, trim, stop for the guide.
    if (st.stopAfter && !out.empty()) {
      auto [x, y] = lastPoint();
      // A stage that wrote no stitches adds its stop without another trim.
      if (wrote) out.insert(out.end(), {x, y, 2.0});
      out.insert(out.end(), {x, y, 3.0});
      afterStop = true;
    }
  }
  // Back to millimetres with y down; the code in each third slot is left alone.
  for (std::size_t i = 0; i + 2 < out.size(); i += 3) {
    out[i] *= 0.1;
    out[i + 1] *= -0.1;
  }
  return out;
}

// Returns the outline along which the fabric is cut, pushed outwards by the cut allowance. Rings
// are offset before they are flattened, so the curves move with their anchors.
std::vector<double> applique_cut(const FillShape& shape, const WireFillStitchConfig& w) {
  const AppliqueConfig c = read_config(w);
  const std::vector<OutlineRing> outline = read_outline(shape, w);
  std::vector<Ring> rings;
  for (std::size_t k = 0; k < outline.size(); ++k)
    rings.push_back(flatten(offset_ring(outline[k], c.cutAllowance, k == 0,
                                        "the cut allowance turns the outline inside out",
                                        "the offset swallows a hole of the outline")));
  // The list describes its own layout: the number of rings, the point count of each, then all
  // points as x, y pairs. A square with a triangular hole starts 2, 4, 3 and continues with 14
  // coordinates.
  std::vector<double> out{double(rings.size())};
  for (const Ring& r : rings) out.push_back(double(r.size()));
  for (const Ring& r : rings)
    for (Point p : r) out.insert(out.end(), {tenths_to_mm(p.x), -tenths_to_mm(p.y)});
  return out;
}

}  // namespace fennorbeck::stitch::fill
