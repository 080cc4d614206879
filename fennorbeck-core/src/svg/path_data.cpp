/*
 * Turns SVG number, transform and path strings into doubles, affine matrices and subpaths made of
 * lines and cubics. The parsers share Scanner, a cursor that checks a token against the grammar
 * before to_double converts the slice. parse_path_data carries the current point, last control
 * point and previous command from one segment to the next, because relative, smooth and implicitly
 * repeated commands depend on them. Arcs go through append_arc and quadratics are raised, so the
 * output holds just two kinds of segment. Bad input ends a path or number list early with the
 * earlier part kept, while a transform list is rejected whole.
 */
#include "svg/path_data.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>

namespace fennorbeck::core::svg {

namespace {

bool is_sep(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A number already checked against SVG's grammar. Most coordinates have few digits and a small
// exponent, which one exact multiplication or division by a power of ten converts correctly
// rounded (both operands are exact doubles); the rest go through strtod.
double to_double(std::string_view t) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  uint64_t mant = 0;
  int digits = 0, exp10 = 0;
  bool exact = true;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    // Leading zeros do not use up the 15 digits that keep the mantissa exact.
    if (mant == 0 && t[i] == '0') continue;
    if (++digits > 15) exact = false;
    else mant = mant * 10 + uint64_t(t[i] - '0');
  }
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      // Zeros right after the point just lower the exponent: "0.0025" ends as mantissa 25 with
      // exp10 -4, so the result is 25 / 1e4.
      if (mant == 0 && t[i] == '0') {
        --exp10;
        continue;
      }
      if (++digits > 15) exact = false;
      else mant = mant * 10 + uint64_t(t[i] - '0'), --exp10;
    }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    int e = 0;
    // The cap keeps a very long exponent from overflowing int; a capped value is far outside the
    // fast range and goes to strtod.
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) e = std::min(e * 10 + (t[i] - '0'), 100000);
    exp10 += eneg ? -e : e;
  }
  // Returning before the exponent is looked at makes "0e999" plain zero, and the sign survives as
  // -0.0.
  if (mant == 0) return neg ? -0.0 : 0.0;
  if (exact && exp10 >= -22 && exp10 <= 22) {
    const double m = double(mant);
    // Divides for negative exponents because 1e-4 and its like are not exact doubles, whereas 1e4
    // is.
    const double v = exp10 >= 0 ? m * kPow10[exp10] : m / kPow10[-exp10];
    return neg ? -v : v;
  }
  // strtod needs a terminated string, which a view into the path text is not, hence the copy.
  return std::strtod(std::string(t).c_str(), nullptr);
}

// Reads numbers and flags from path data and number lists.
struct Scanner {
  std::string_view s;
  size_t i = 0;

  void skip_sep() {
    while (i < s.size() && is_sep(s[i])) ++i;
  }
  void skip_comma_sep() {
    skip_sep();
    if (i < s.size() && s[i] == ',') {
      ++i;
      skip_sep();
    }
  }
  bool at_end() {
    skip_sep();
    return i >= s.size();
  }

  // A number in SVG's grammar: sign, digits, fraction, exponent ("1.5.5" is 1.5 then .5).
  std::optional<double> number() {
    skip_sep();
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
    }
    // A lone sign or point is no number; the cursor goes back so the caller sees the text unread.
    // "5." and ".5" both pass.
    if (!digits) {
      i = start;
      return std::nullopt;
    }
    // The exponent is taken only when a digit follows, so "2em" reads as 2 and leaves "em".
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      size_t j = i + 1;
      if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
      if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        i = j;
      }
    }
    const double v = to_double(s.substr(start, i - start));
    // Overflow such as "1e999" counts as a failed read, so callers never receive an infinity.
    if (!std::isfinite(v)) {
      i = start;
      return std::nullopt;
    }
    return v;
  }

  // Swallows at most one comma after the number: "1,2," yields two values, but in "1,,2" the read
  // after 1 fails.
  std::optional<double> arg() {
    auto v = number();
    if (v) skip_comma_sep();
    return v;
  }

  // Reads exactly one character, since arc flags may be run together: "01.5.5" is false, true,
  // then .5 and .5 as coordinates.
  std::optional<bool> flag() {
    skip_sep();
    if (i < s.size() && (s[i] == '0' || s[i] == '1')) {
      const bool f = s[i++] == '1';
      skip_comma_sep();
      return f;
    }
    return std::nullopt;
  }
};

Point lerp(Point a, Point b, double t) { return a + (b - a) * t; }

}  // namespace

std::optional<Affine> Affine::inverse() const {
  const double det_ = det();
  // The negated comparison also rejects a NaN determinant.
  if (!(std::abs(det_) > 1e-300) || !std::isfinite(det_)) return std::nullopt;
  const double ia = d / det_, ib = -b / det_, ic = -c / det_, id = a / det_;
  // The new translation is the inverted linear part applied to (e, f), negated.
  return Affine{ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
}

std::optional<double> parse_number(std::string_view text, std::string_view* rest) {
  Scanner sc{text};
  auto v = sc.number();
  // Set on failure too, when it starts at the first non-space character. Spaces after a number
  // stay in it, as number() does not skip them.
  if (rest) *rest = text.substr(sc.i);
  return v;
}

std::vector<double> parse_number_list(std::string_view text) {
  Scanner sc{text};
  std::vector<double> out;
  while (!sc.at_end()) {
    auto v = sc.arg();
    if (!v) break;
    out.push_back(*v);
  }
  return out;
}

// Empty or blank text gives the identity. Function names are matched case-sensitively, and a wrong
// argument count fails the whole list.
std::optional<Affine> parse_transform(std::string_view text) {
  Scanner sc{text};
  Affine m;
  for (;;) {
    sc.skip_comma_sep();
    if (sc.i >= text.size()) return m;
    const size_t start = sc.i;
    while (sc.i < text.size() && ((text[sc.i] >= 'a' && text[sc.i] <= 'z') ||
                                  (text[sc.i] >= 'A' && text[sc.i] <= 'Z')))
      ++sc.i;
    const std::string_view name = text.substr(start, sc.i - start);
    sc.skip_sep();
    if (sc.i >= text.size() || text[sc.i] != '(') return std::nullopt;
    ++sc.i;
    double v[6];
    int n = 0;
    for (;;) {
      sc.skip_sep();
      if (sc.i < text.size() && text[sc.i] == ')') {
        ++sc.i;
        break;
      }
      // Refuses a seventh argument before it could be written past the end of v.
      if (n == 6) return std::nullopt;
      auto x = sc.arg();
      if (!x) return std::nullopt;
      v[n++] = *x;
    }
    Affine t;
    constexpr double kDeg = std::numbers::pi / 180;
    if (name == "matrix" && n == 6) {
      t = {v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (name == "translate" && (n == 1 || n == 2)) {
      t = Affine::translate(v[0], n == 2 ? v[1] : 0);
    } else if (name == "scale" && (n == 1 || n == 2)) {
      t = Affine::scale(v[0], n == 2 ? v[1] : v[0]);
    } else if (name == "rotate" && (n == 1 || n == 3)) {
      const double cs = std::cos(v[0] * kDeg), sn = std::sin(v[0] * kDeg);
      t = {cs, sn, -sn, cs, 0, 0};
      // Read right to left: moves the centre to the origin, rotates, then moves it back.
      if (n == 3) t = Affine::translate(v[1], v[2]) * t * Affine::translate(-v[1], -v[2]);
    } else if (name == "skewX" && n == 1) {
      t = {1, 0, std::tan(v[0] * kDeg), 1, 0, 0};
    } else if (name == "skewY" && n == 1) {
      t = {1, std::tan(v[0] * kDeg), 0, 1, 0, 0};
    } else {
      return std::nullopt;
    }
    // The rightmost function acts on a point first: "translate(10) scale(2)" takes x = 1 to 2 and
    // then to 12.
    m = m * t;
  }
}

void append_arc(std::vector<PathSeg>& segs, Point p0, double rx, double ry, double rotation_deg,
                bool large_arc, bool sweep, Point p) {
  if (p0 == p) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  // An arc with a zero radius becomes a straight line; the negated tests send NaN radii the same
  // way.
  if (!(rx > 0) || !(ry > 0)) {
    segs.push_back({p0, p, p, true});
    return;
  }
  const double phi = rotation_deg * std::numbers::pi / 180;
  const double cs = std::cos(phi), sn = std::sin(phi);
  // Endpoint to centre parameterisation, radii scaled up when too small.
  const double dx = (p0.x - p.x) / 2, dy = (p0.y - p.y) / 2;
  // Half the chord, turned into the frame where the ellipse's axes lie along x and y.
  const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
  // Above 1 the ellipse cannot span the chord. With both radii 1 and end points 4 apart, lambda is
  // 4, so the radii double to 2 and just reach.
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After scaling, num should be zero but rounding can leave it slightly negative, so it is
  // clamped before the root.
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two ellipses pass through both end points; the sign picks the centre that fits the two flags.
  if (large_arc == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  const double cx = cs * cx1 - sn * cy1 + (p0.x + p.x) / 2;
  const double cy = sn * cx1 + cs * cy1 + (p0.y + p.y) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  // atan2 gives the shorter way round, so a turn against the sweep direction is replaced by its
  // complement: 90 degrees without sweep becomes -270.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
    segs.push_back({p0, p, p, true});
    return;
  }
  // Pieces span at most a quarter turn, so there are at most four. The small subtraction stops
  // rounding noise from adding an extra piece to an exact quarter or half turn.
  const int pieces = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const double step = delta / pieces;
  // Handle length relative to the derivative, about 0.552 for a quarter turn. It is negative for a
  // negative step, which points the handles along the direction of travel.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto at = [&](double t) {
    const double ex = rx * std::cos(t), ey = ry * std::sin(t);
    return Point{cs * ex - sn * ey + cx, sn * ex + cs * ey + cy};
  };
  auto deriv = [&](double t) {
    const double ex = -rx * std::sin(t), ey = ry * std::cos(t);
    return Point{cs * ex - sn * ey, sn * ex + cs * ey};
  };
  Point from = p0;
  for (int j = 0; j < pieces; ++j) {
    const double t0 = theta1 + step * j, t1 = t0 + step;
    // The last piece ends on p itself, not on a computed point, so the next segment joins without
    // a gap.
    const Point to = j + 1 == pieces ? p : at(t1);
    segs.push_back({from + deriv(t0) * k, to - deriv(t1) * k, to, false});
    from = to;
  }
}

bool parse_path_data(std::string_view d, UserPath& out, size_t& budget) {
  Scanner sc{d};
  Point cur{0, 0}, start{0, 0};
  Point last_ctrl{0, 0};
  char prev = 0;
  char cmd = 0;
  // Points into out, whose push_back may move the elements, so begin_sub takes the address again
  // after adding. Starting at null means subpaths already in out are not extended.
  SubPath* sub = nullptr;
  auto begin_sub = [&](Point p) {
    out.push_back({p, {}, false});
    sub = &out.back();
    start = p;
  };
  auto ensure_sub = [&] {
    // Drawing after a close starts a new subpath at the current point, which the close moved back
    // to the old start.
    if (!sub || sub->closed) begin_sub(cur);
  };
  while (!sc.at_end()) {
    const char c = d[sc.i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      cmd = c;
      ++sc.i;
      sc.skip_sep();
    } else if (!cmd || cmd == 'z' || cmd == 'Z') {
      return true;  // numbers without a command: an error, the rest is ignored
    }
    // Tested only while text remains, so a path that uses up its budget with its last segment
    // still returns true.
    if (budget == 0) return false;
    const bool rel = cmd >= 'a';
    // Fixed for the whole segment: the three points of a relative cubic are all offset from where
    // it starts, not from one another.
    const Point base = rel ? cur : Point{0, 0};
    auto pt = [&]() -> std::optional<Point> {
      auto x = sc.arg();
      if (!x) return std::nullopt;
      auto y = sc.arg();
      if (!y) return std::nullopt;
      return Point{*x, *y} + base;
    };
    switch (cmd) {
      case 'M':
      case 'm': {
        auto p = pt();
        if (!p) return true;
        cur = *p;
        begin_sub(cur);
        cmd = rel ? 'l' : 'L';  // further pairs are line-tos
        prev = 'M';
        continue;
      }
      case 'Z':
      case 'z':
        if (sub && !sub->closed) {
          sub->closed = true;
          cur = start;
        }
        prev = 'Z';
        continue;
      case 'L':
      case 'l': {
        auto p = pt();
        if (!p) return true;
        ensure_sub();
        sub->segs.push_back({cur, *p, *p, true});
        cur = *p;
        break;
      }
      case 'H':
      case 'h':
      case 'V':
      case 'v': {
        auto v = sc.arg();
        if (!v) return true;
        ensure_sub();
        Point p = cur;
        if (cmd == 'H' || cmd == 'h') p.x = *v + (rel ? cur.x : 0);
        else p.y = *v + (rel ? cur.y : 0);
        sub->segs.push_back({cur, p, p, true});
        cur = p;
        break;
      }
      case 'C':
      case 'c': {
        auto c1 = pt();
        // Once one point fails the later reads are skipped, and nothing is added for an incomplete
        // segment.
        auto c2 = c1 ? pt() : std::nullopt;
        auto p = c2 ? pt() : std::nullopt;
        if (!p) return true;
        ensure_sub();
        sub->segs.push_back({*c1, *c2, *p, false});
        last_ctrl = *c2;
        cur = *p;
        break;
      }
      case 'S':
      case 's': {
        auto c2 = pt();
        auto p = c2 ? pt() : std::nullopt;
        if (!p) return true;
        ensure_sub();
        const bool smooth = prev == 'C' || prev == 'S';
        // Mirrors the previous second control through the current point: from (10, 0) with control
        // (8, 3) it gives (12, -3). After any other command the control is the current point.
        const Point c1 = smooth ? cur * 2 - last_ctrl : cur;
        sub->segs.push_back({c1, *c2, *p, false});
        last_ctrl = *c2;
        cur = *p;
        break;
      }
      case 'Q':
      case 'q':
      case 'T':
      case 't': {
        Point q;
        std::optional<Point> p;
        if (cmd == 'Q' || cmd == 'q') {
          auto qq = pt();
          p = qq ? pt() : std::nullopt;
          if (!p) return true;
          q = *qq;
        } else {
          p = pt();
          if (!p) return true;
          const bool smooth = prev == 'Q' || prev == 'T';
          q = smooth ? cur * 2 - last_ctrl : cur;
        }
        ensure_sub();
        // Raised to a cubic by the two-thirds rule.
        sub->segs.push_back({lerp(cur, q, 2.0 / 3), lerp(*p, q, 2.0 / 3), *p, false});
        // Keeps the quadratic's own control, not a raised one, because a following T mirrors this
        // point.
        last_ctrl = q;
        cur = *p;
        break;
      }
      case 'A':
      case 'a': {
        auto rx = sc.arg();
        auto ry = rx ? sc.arg() : std::nullopt;
        auto rot = ry ? sc.arg() : std::nullopt;
        auto large = rot ? sc.flag() : std::nullopt;
        auto sweep = large ? sc.flag() : std::nullopt;
        auto p = sweep ? pt() : std::nullopt;
        if (!p) return true;
        ensure_sub();
        const size_t before = sub->segs.size();
        append_arc(sub->segs, cur, *rx, *ry, *rot, *large, *sweep, *p);
        // An arc can add more cubics than the budget has left; the min keeps the unsigned count
        // from wrapping.
        budget -= std::min(budget, sub->segs.size() - before);
        cur = *p;
        break;
      }
      default:
        return true;
    }
    if (budget) --budget;
    // Folding case lets the smooth tests above compare against capitals alone.
    prev = char(cmd & ~0x20);  // upper case
  }
  return true;
}

}  // namespace fennorbeck::core::svg
