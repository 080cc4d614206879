// Offset rails of a bezier centre line with corner joins (mitre, bevel, round), kept with the
// satin-from-centre-line generator, which also needs the join records.
#include <algorithm>
#include <cmath>
#include <string>

#include "fennorbeck/stitch/generators/satin_centerline.hpp"
#include "running_path_util.hpp"

namespace fennorbeck::stitch {

using core::Point;
using core::Polyline;
using namespace detail;

namespace {

enum class JoinStyle { Miter, Bevel, Round };

Point left_normal(Point d) {
  double l = core::length(d);
  if (l < 1e-6) return {0.0, 1.0};
  return {-d.y / l, d.x / l};
}

struct Bez {
  Point p0, p1, p2, p3;
  bool straight;
  Point at(double t) const {
    double u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
  }
  Point d1(double t) const {
    double u = 1 - t;
    return (p1 - p0) * (3 * u * u) + (p2 - p1) * (6 * u * t) + (p3 - p2) * (3 * t * t);
  }
  Point d2(double t) const {
    return (p2 - p1 * 2 + p0) * (6 * (1 - t)) + (p3 - p2 * 2 + p1) * (6 * t);
  }
  Point start_tangent() const {
    if (straight) return p3 - p0;
    if (core::length(p1 - p0) >= 1e-6) return (p1 - p0) * 3;
    if (core::length(p2 - p0) >= 1e-6) return (p2 - p0) * 3;
    return p3 - p0;
  }
  Point end_tangent() const {
    if (straight) return p3 - p0;
    if (core::length(p3 - p2) >= 1e-6) return (p3 - p2) * 3;
    if (core::length(p3 - p1) >= 1e-6) return (p3 - p1) * 3;
    return p3 - p0;
  }
  // Offset points at t on both sides; the inner side of a bend is limited by its radius.
  bool offset(double t, double h, Point& a, Point& b) const {
    Point d = d1(t);
    if (core::length(d) < 1e-6) {
      d = t < 0.5 ? p1 - p0 : p3 - p2;
      if (core::length(d) < 1e-6) d = p3 - p0;
      if (core::length(d) < 1e-6) return false;
    }
    Point n = left_normal(d);
    Point c = at(t);
    double ha = h, hb = h;
    Point dd = d2(t);
    double cr = core::cross(d, dd);
    if (std::abs(cr) > 1e-12) {
      double R = std::pow(core::length(d), 3) / std::abs(cr);
      if (cr > 0)
        ha = std::min(h, 0.9 * R);
      else
        hb = std::min(h, 0.9 * R);
    }
    a = c + n * ha;
    b = c - n * hb;
    return true;
  }
};

double span_error(const Bez& bz, double h, double t0, double t1) {
  Point a0, b0, a1, b1;
  if (!bz.offset(t0, h, a0, b0) || !bz.offset(t1, h, a1, b1)) return 0.0;
  auto seg_dist = [](Point p, Point a, Point b) {
    Point d = b - a;
    double l2 = core::dot(d, d);
    double t = l2 > 0 ? std::clamp(core::dot(p - a, d) / l2, 0.0, 1.0) : 0.0;
    return core::distance(p, a + d * t);
  };
  double err = 0;
  for (int j = 1; j <= 9; ++j) {
    Point a, b;
    if (!bz.offset(t0 + (t1 - t0) * j / 10.0, h, a, b)) continue;
    err = std::max({err, seg_dist(a, a0, a1), seg_dist(b, b0, b1)});
  }
  return err;
}

void corner_join(Point v, Point n1, Point n2, double h, JoinStyle style, Polyline& A, Polyline& B) {
  Point m = n1 + n2;
  double ml = core::length(m);
  auto bevel = [&] {
    A.push_back(v + n1 * h), A.push_back(v + n2 * h);
    B.push_back(v - n1 * h), B.push_back(v - n2 * h);
  };
  if (ml < 1e-6 || style == JoinStyle::Bevel) return bevel();
  if (style == JoinStyle::Miter) {
    Point mu = m / ml;
    double d = core::dot(n1, mu);
    if (std::abs(d) < 1e-6 || 1 / std::abs(d) > 4) return bevel();
    A.push_back(v + mu * (h / d));
    B.push_back(v - mu * (h / d));
    return;
  }
  double th = std::atan2(core::cross(n1, n2), core::dot(n1, n2));
  int k = std::max(2, static_cast<int>(std::ceil(2 * h * std::abs(th))));
  for (int j = 0; j <= k; ++j) {
    double a = th * j / k;
    Point r{n1.x * std::cos(a) - n1.y * std::sin(a), n1.x * std::sin(a) + n1.y * std::cos(a)};
    A.push_back(v + r * h);
    B.push_back(v - r * h);
  }
}

double bezier_length(const Bez& bz) {
  if (bz.straight) return core::distance(bz.p0, bz.p3);
  double len = 0;
  Point prev = bz.p0;
  for (int i = 1; i <= 64; ++i) {
    Point p = bz.at(i / 64.0);
    len += core::distance(prev, p);
    prev = p;
  }
  return len;
}

}  // namespace

CenterlineRails offset_centerline_rails(std::span<const double> anchors,
                                        std::span<const double> handlesOut,
                                        std::span<const double> handlesIn, double h, bool closed,
                                        std::string_view cornerStyle) {
  if (anchors.size() % 2 != 0) throw GeneratorError("anchors must have even length (x, y pairs)");
  if (handlesOut.size() != anchors.size())
    throw GeneratorError("handles_out must match anchors length");
  if (handlesIn.size() != anchors.size())
    throw GeneratorError("handles_in must match anchors length");
  if (!(std::isfinite(h) && h > 0))
    throw GeneratorError("half_width_mm must be positive and finite");
  for (auto* s : {&anchors, &handlesOut, &handlesIn})
    for (double v : *s)
      if (!std::isfinite(v)) throw GeneratorError("anchors and handles must be finite numbers");
  std::string style(cornerStyle);
  for (auto& ch : style) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  JoinStyle js = style == "bevel"   ? JoinStyle::Bevel
                 : style == "round" ? JoinStyle::Round
                                    : JoinStyle::Miter;

  CenterlineRails r;
  const std::size_t n = anchors.size() / 2;
  if (n < 2) return r;
  auto pt = [](std::span<const double> s, std::size_t i) { return Point{s[2 * i], s[2 * i + 1]}; };
  const std::size_t segs = closed ? n : n - 1;
  std::vector<Bez> bz;
  for (std::size_t i = 0; i < segs; ++i) {
    std::size_t j = (i + 1) % n;
    Bez b{pt(anchors, i), pt(handlesOut, i), pt(handlesIn, j), pt(anchors, j), false};
    b.straight = std::abs(b.p1.x - b.p0.x) <= 0.001 && std::abs(b.p1.y - b.p0.y) <= 0.001 &&
                 std::abs(b.p2.x - b.p3.x) <= 0.001 && std::abs(b.p2.y - b.p3.y) <= 0.001;
    bz.push_back(b);
  }
  std::vector<double> segStart(segs + 1, 0.0);
  for (std::size_t i = 0; i < segs; ++i) segStart[i + 1] = segStart[i] + bezier_length(bz[i]);
  r.length = segStart[segs];

  auto join_at = [&](std::size_t anchor, const Bez& in, const Bez& out, double pos) {
    Point n1 = left_normal(in.end_tangent()), n2 = left_normal(out.start_tangent());
    CenterlineJoin j;
    j.vertex = pt(anchors, anchor);
    j.nIn = n1, j.nOut = n2;
    j.before = r.a.empty() ? 0 : r.a.size() - 1;
    corner_join(j.vertex, n1, n2, h, js, r.a, r.b);
    j.after = r.a.size();
    j.position = pos;
    r.joins.push_back(j);
  };
  if (!closed) {
    Point n0 = left_normal(bz[0].start_tangent());
    r.a.push_back(bz[0].p0 + n0 * h);
    r.b.push_back(bz[0].p0 - n0 * h);
  }
  for (std::size_t i = 0; i < segs; ++i) {
    if (closed)
      join_at(i, bz[(i + segs - 1) % segs], bz[i], segStart[i]);
    else if (i > 0)
      join_at(i, bz[i - 1], bz[i], segStart[i]);
    const Bez& b = bz[i];
    if (b.straight) {
      double L = core::distance(b.p0, b.p3);
      if (L >= 1e-9) {
        Point nn = left_normal(b.p3 - b.p0);
        std::size_t c = static_cast<std::size_t>(std::max(1.0, std::ceil(L) - 1));
        check_output_size(r.a.size() + c);
        for (std::size_t k = 1; k <= c; ++k) {
          Point p = b.p0 + (b.p3 - b.p0) * (static_cast<double>(k) / static_cast<double>(c + 1));
          r.a.push_back(p + nn * h);
          r.b.push_back(p - nn * h);
        }
      }
    } else {
      double t0 = 0.0;
      for (int step = 0; step < 4096; ++step) {
        if (span_error(b, h, t0, 1.0) <= 0.1) break;
        double lo = t0, hi = 1.0;
        for (int it = 0; it < 28; ++it) {
          double mid = 0.5 * (lo + hi);
          if (span_error(b, h, t0, mid) <= 0.1)
            lo = mid;
          else
            hi = mid;
        }
        double t1 = lo;
        if (t1 - t0 < 0.0001) t1 = t0 + 0.02;
        t1 = std::min(t1, 1.0);
        if (t1 >= 0.999999) break;
        Point pa, pb;
        if (b.offset(t1, h, pa, pb)) {
          r.a.push_back(pa);
          r.b.push_back(pb);
        }
        t0 = t1;
      }
    }
  }
  if (!closed) {
    Point nl = left_normal(bz.back().end_tangent());
    r.a.push_back(bz.back().p3 + nl * h);
    r.b.push_back(bz.back().p3 - nl * h);
  }
  return r;
}

}  // namespace fennorbeck::stitch
