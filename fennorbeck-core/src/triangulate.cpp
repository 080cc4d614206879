#include "fennorbeck/core/triangulate.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fennorbeck::core {
namespace {

constexpr int32_t kNil = -1;

// Rings above this size look ears up through a z-order list instead of scanning every vertex.
constexpr size_t kZOrderThreshold = 80;

struct Vertex {
  uint32_t index;  // into the caller's points
  double x, y;
  int32_t prev = kNil, next = kNil;
  int32_t prev_z = kNil, next_z = kNil;
  uint32_t z = 0;
};

double area2(const Vertex& p, const Vertex& q, const Vertex& r) {
  return (q.y - p.y) * (r.x - q.x) - (q.x - p.x) * (r.y - q.y);
}

bool same_point(const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y; }

bool point_in_triangle(double ax, double ay, double bx, double by, double cx, double cy, double px,
                       double py) {
  return (cx - px) * (ay - py) >= (ax - px) * (cy - py) &&
         (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
         (bx - px) * (cy - py) >= (cx - px) * (by - py);
}

int sign(double v) { return (v > 0) - (v < 0); }

bool on_segment(const Vertex& p, const Vertex& q, const Vertex& r) {
  return q.x <= std::max(p.x, r.x) && q.x >= std::min(p.x, r.x) && q.y <= std::max(p.y, r.y) &&
         q.y >= std::min(p.y, r.y);
}

bool segments_meet(const Vertex& p1, const Vertex& q1, const Vertex& p2, const Vertex& q2) {
  const int o1 = sign(area2(p1, q1, p2)), o2 = sign(area2(p1, q1, q2));
  const int o3 = sign(area2(p2, q2, p1)), o4 = sign(area2(p2, q2, q1));
  if (o1 != o2 && o3 != o4) return true;
  return (o1 == 0 && on_segment(p1, p2, q1)) || (o2 == 0 && on_segment(p1, q2, q1)) ||
         (o3 == 0 && on_segment(p2, p1, q2)) || (o4 == 0 && on_segment(p2, q1, q2));
}

class EarClipper {
 public:
  std::vector<std::array<uint32_t, 3>> run(const Ring& exterior, const Rings& holes);

 private:
  std::vector<Vertex> v_;
  std::vector<std::array<uint32_t, 3>> out_;
  double minx_ = 0, miny_ = 0, inv_size_ = 0;  // z-order frame; inv_size_ 0 means none
  // Vertex visits left. Ear clipping is near linear on real outlines, but scribbles that keep
  // getting stuck make it split rings over and over; past the budget the rest stays undrawn.
  size_t work_left_ = 0;
  bool spend() { return work_left_ > 0 && (--work_left_, true); }

  Vertex& at(int32_t i) { return v_[static_cast<size_t>(i)]; }
  int32_t append(uint32_t index, Point p, int32_t last);
  int32_t link_ring(const Ring& ring, uint32_t first_index, bool counter_clockwise);
  void unlink(int32_t i);
  int32_t drop_repeats(int32_t start, int32_t end = kNil);
  int32_t bridge_holes(int32_t outer, const std::vector<int32_t>& hole_starts);
  int32_t find_bridge(int32_t hole, int32_t outer);
  int32_t split(int32_t a, int32_t b);
  bool is_ear(int32_t ear);
  bool is_ear_z(int32_t ear);
  bool locally_inside(int32_t a, int32_t b);
  // Whether the corner at m (a copy of p's point) lies within p's corner: of two copies of one
  // vertex, the bridge goes to the one whose corner faces the hole.
  bool sector_holds(int32_t m, int32_t p) {
    return area2(at(at(m).prev), at(m), at(at(p).prev)) < 0 &&
           area2(at(at(p).next), at(m), at(at(m).next)) < 0;
  }
  bool middle_inside(int32_t a, int32_t b);
  bool crosses_ring(int32_t a, int32_t b);
  bool valid_diagonal(int32_t a, int32_t b);
  int32_t cure_local_crossings(int32_t start);
  bool try_split(int32_t start, std::vector<int32_t>& stack);
  void index_z(int32_t start);
  uint32_t z_of(double x, double y) const;
  void clip(int32_t start, std::vector<int32_t>& stack);
  void emit(int32_t a, int32_t b, int32_t c) {
    out_.push_back({at(a).index, at(b).index, at(c).index});
  }
};

int32_t EarClipper::append(uint32_t index, Point p, int32_t last) {
  const int32_t i = static_cast<int32_t>(v_.size());
  v_.push_back({index, p.x, p.y});
  if (last == kNil) {
    at(i).prev = at(i).next = i;
  } else {
    at(i).next = at(last).next;
    at(i).prev = last;
    at(at(last).next).prev = i;
    at(last).next = i;
  }
  return i;
}

// Links the finite points of a ring in the wanted orientation; kNil when fewer than 3 remain.
int32_t EarClipper::link_ring(const Ring& ring, uint32_t first_index, bool counter_clockwise) {
  double s = 0;
  size_t n = ring.size();
  if (n >= 2 && ring.front() == ring.back()) --n;
  std::vector<uint32_t> keep;
  for (uint32_t k = 0; k < n; ++k)
    if (is_finite(ring[k])) keep.push_back(k);
  if (keep.size() < 3) return kNil;
  for (size_t k = 0; k < keep.size(); ++k)
    s += cross(ring[keep[k]], ring[keep[(k + 1) % keep.size()]]);
  const bool reverse = (s > 0) != counter_clockwise;
  int32_t last = kNil;
  for (size_t k = 0; k < keep.size(); ++k) {
    const uint32_t idx = keep[reverse ? keep.size() - 1 - k : k];
    last = append(first_index + idx, ring[idx], last);
  }
  if (last != kNil && same_point(at(last), at(at(last).next))) {
    const int32_t nx = at(last).next;
    unlink(last);
    last = nx;
  }
  return last;
}

void EarClipper::unlink(int32_t i) {
  Vertex& p = at(i);
  at(p.next).prev = p.prev;
  at(p.prev).next = p.next;
  if (p.prev_z != kNil) at(p.prev_z).next_z = p.next_z;
  if (p.next_z != kNil) at(p.next_z).prev_z = p.prev_z;
}

// Removes repeated points and collinear vertices between start and end (the whole ring when
// end is kNil); returns a vertex still in the ring.
int32_t EarClipper::drop_repeats(int32_t start, int32_t end) {
  if (start == kNil) return start;
  if (end == kNil) end = start;
  int32_t p = start;
  bool again;
  do {
    again = false;
    const int32_t nx = at(p).next;
    if (same_point(at(p), at(nx)) || area2(at(at(p).prev), at(p), at(nx)) == 0) {
      const int32_t pv = at(p).prev;
      unlink(p);
      p = end = pv;
      if (p == at(p).next) break;
      again = true;
    } else {
      p = nx;
    }
  } while (again || p != end);
  return end;
}

// Where a ray left from the hole's leftmost vertex first meets the outer ring, the end of that
// edge it can see; a vertex inside the sight triangle at the smallest angle to the ray wins.
int32_t EarClipper::find_bridge(int32_t hole, int32_t outer) {
  const double hx = at(hole).x, hy = at(hole).y;
  double qx = -std::numeric_limits<double>::infinity();
  int32_t m = kNil, p = outer;
  do {
    const Vertex &a = at(p), &b = at(a.next);
    if (hy <= a.y && hy >= b.y && b.y != a.y) {
      const double x = a.x + (hy - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x <= hx && x > qx) {
        qx = x;
        m = a.x < b.x ? p : a.next;
        if (x == hx) return m;  // the hole touches the outer ring there
      }
    }
    p = a.next;
  } while (p != outer);
  if (m == kNil) return kNil;
  const int32_t stop = m;
  const double mx = at(m).x, my = at(m).y;
  double best_tan = std::numeric_limits<double>::infinity();
  p = m;
  do {
    const Vertex& c = at(p);
    if (hx >= c.x && c.x >= mx && hx != c.x &&
        point_in_triangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, c.x, c.y)) {
      const double t = std::abs(hy - c.y) / (hx - c.x);
      if (locally_inside(p, hole) &&
          (t < best_tan ||
           (t == best_tan && (c.x > at(m).x || (c.x == at(m).x && sector_holds(m, p)))))) {
        m = p;
        best_tan = t;
      }
    }
    p = c.next;
  } while (p != stop);
  return m;
}

int32_t EarClipper::bridge_holes(int32_t outer, const std::vector<int32_t>& hole_starts) {
  std::vector<int32_t> leftmost;
  for (int32_t h : hole_starts) {
    int32_t best = h, p = h;
    do {
      if (at(p).x < at(best).x || (at(p).x == at(best).x && at(p).y < at(best).y)) best = p;
      p = at(p).next;
    } while (p != h);
    leftmost.push_back(best);
  }
  std::sort(leftmost.begin(), leftmost.end(), [&](int32_t a, int32_t b) {
    return at(a).x < at(b).x || (at(a).x == at(b).x && at(a).y < at(b).y);
  });
  for (int32_t h : leftmost) {
    const int32_t b = find_bridge(h, outer);
    if (b == kNil) continue;  // a hole outside the exterior is left out
    const int32_t c = split(b, h);
    drop_repeats(c, at(c).next);
    outer = drop_repeats(b, at(b).next);
  }
  return outer;
}

// Joins the rings of a and b (or splits one ring) along the diagonal a-b by copying both
// vertices; returns the copy of b.
int32_t EarClipper::split(int32_t a, int32_t b) {
  const int32_t a2 = static_cast<int32_t>(v_.size());
  v_.push_back({at(a).index, at(a).x, at(a).y});
  const int32_t b2 = a2 + 1;
  v_.push_back({at(b).index, at(b).x, at(b).y});
  const int32_t an = at(a).next, bp = at(b).prev;
  at(a).next = b, at(b).prev = a;
  at(a2).next = an, at(an).prev = a2;
  at(b2).next = a2, at(a2).prev = b2;
  at(bp).next = b2, at(b2).prev = bp;
  return b2;
}

bool EarClipper::locally_inside(int32_t a, int32_t b) {
  const Vertex &p = at(at(a).prev), &q = at(a), &r = at(at(a).next), &t = at(b);
  return area2(p, q, r) < 0 ? area2(q, t, r) >= 0 && area2(q, p, t) >= 0
                            : area2(q, t, p) < 0 || area2(q, r, t) < 0;
}

bool EarClipper::middle_inside(int32_t a, int32_t b) {
  const double px = (at(a).x + at(b).x) / 2, py = (at(a).y + at(b).y) / 2;
  bool inside = false;
  int32_t p = a;
  do {
    if (!spend()) return false;
    const Vertex &c = at(p), &d = at(c.next);
    if ((c.y > py) != (d.y > py) && d.y != c.y && px < (d.x - c.x) * (py - c.y) / (d.y - c.y) + c.x)
      inside = !inside;
    p = c.next;
  } while (p != a);
  return inside;
}

bool EarClipper::crosses_ring(int32_t a, int32_t b) {
  int32_t p = a;
  do {
    if (!spend()) return true;
    const int32_t q = at(p).next;
    if (at(p).index != at(a).index && at(q).index != at(a).index && at(p).index != at(b).index &&
        at(q).index != at(b).index && segments_meet(at(p), at(q), at(a), at(b)))
      return true;
    p = q;
  } while (p != a);
  return false;
}

bool EarClipper::valid_diagonal(int32_t a, int32_t b) {
  const Vertex &va = at(a), &vb = at(b);
  if (at(va.next).index == vb.index || at(va.prev).index == vb.index || crosses_ring(a, b))
    return false;
  const bool visible =
      locally_inside(a, b) && locally_inside(b, a) && middle_inside(a, b) &&
      (area2(at(va.prev), va, at(vb.prev)) != 0 || area2(va, at(vb.prev), vb) != 0);
  const bool zero_length = same_point(va, vb) && area2(at(va.prev), va, at(va.next)) > 0 &&
                           area2(at(vb.prev), vb, at(vb.next)) > 0;
  return visible || zero_length;
}

bool EarClipper::is_ear(int32_t ear) {
  const Vertex &a = at(at(ear).prev), &b = at(ear), &c = at(at(ear).next);
  if (area2(a, b, c) >= 0) return false;  // reflex
  int32_t p = c.next;
  while (p != b.prev) {
    if (!spend()) return false;
    const Vertex& q = at(p);
    if (point_in_triangle(a.x, a.y, b.x, b.y, c.x, c.y, q.x, q.y) &&
        area2(at(q.prev), q, at(q.next)) >= 0)
      return false;
    p = q.next;
  }
  return true;
}

// As is_ear, looking only at vertices whose z-order lies within the triangle's box.
bool EarClipper::is_ear_z(int32_t ear) {
  const Vertex &a = at(at(ear).prev), &b = at(ear), &c = at(at(ear).next);
  if (area2(a, b, c) >= 0) return false;
  const double x0 = std::min({a.x, b.x, c.x}), y0 = std::min({a.y, b.y, c.y});
  const double x1 = std::max({a.x, b.x, c.x}), y1 = std::max({a.y, b.y, c.y});
  const uint32_t zlo = z_of(x0, y0), zhi = z_of(x1, y1);
  auto blocks = [&](int32_t p) {
    if (!spend()) return true;
    const Vertex& q = at(p);
    return p != b.prev && p != b.next &&
           point_in_triangle(a.x, a.y, b.x, b.y, c.x, c.y, q.x, q.y) &&
           area2(at(q.prev), q, at(q.next)) >= 0;
  };
  for (int32_t p = b.prev_z; p != kNil && at(p).z >= zlo; p = at(p).prev_z)
    if (blocks(p)) return false;
  for (int32_t p = b.next_z; p != kNil && at(p).z <= zhi; p = at(p).next_z)
    if (blocks(p)) return false;
  return true;
}

// Interleaved bits of the coordinates scaled to 15 bits each.
uint32_t EarClipper::z_of(double x, double y) const {
  auto spread = [](uint32_t v) {
    v = (v | (v << 8)) & 0x00FF00FF;
    v = (v | (v << 4)) & 0x0F0F0F0F;
    v = (v | (v << 2)) & 0x33333333;
    v = (v | (v << 1)) & 0x55555555;
    return v;
  };
  const double sx = std::clamp((x - minx_) * inv_size_, 0.0, 32767.0);
  const double sy = std::clamp((y - miny_) * inv_size_, 0.0, 32767.0);
  return spread(static_cast<uint32_t>(sx)) | (spread(static_cast<uint32_t>(sy)) << 1);
}

// Links the ring's vertices in z order (merge sort on the list, no recursion).
void EarClipper::index_z(int32_t start) {
  int32_t p = start;
  do {
    at(p).z = z_of(at(p).x, at(p).y);
    at(p).prev_z = at(p).prev;
    at(p).next_z = at(p).next;
    p = at(p).next;
  } while (p != start);
  at(at(p).prev_z).next_z = kNil;
  at(p).prev_z = kNil;
  int32_t list = p;
  for (size_t width = 1;; width *= 2) {
    int32_t head = kNil, tail = kNil, left = list;
    size_t merges = 0;
    while (left != kNil) {
      ++merges;
      int32_t right = left;
      size_t lsize = 0;
      while (lsize < width && right != kNil) ++lsize, right = at(right).next_z;
      size_t rsize = width;
      while (lsize > 0 || (rsize > 0 && right != kNil)) {
        int32_t e;
        if (lsize != 0 && (rsize == 0 || right == kNil || at(left).z <= at(right).z)) {
          e = left, left = at(left).next_z, --lsize;
        } else {
          e = right, right = at(right).next_z, --rsize;
        }
        if (tail != kNil)
          at(tail).next_z = e;
        else
          head = e;
        at(e).prev_z = tail;
        tail = e;
      }
      left = right;
    }
    at(tail).next_z = kNil;
    list = head;
    if (merges <= 1) break;
  }
}

// Removes a vertex pair whose edges cross right next to each other, emitting the triangle.
int32_t EarClipper::cure_local_crossings(int32_t start) {
  int32_t p = start;
  do {
    const int32_t a = at(p).prev, b = at(at(p).next).next;
    if (!same_point(at(a), at(b)) && segments_meet(at(a), at(p), at(at(p).next), at(b)) &&
        locally_inside(a, b) && locally_inside(b, a)) {
      emit(a, p, b);
      unlink(p);
      unlink(at(p).next);
      p = start = b;
    }
    p = at(p).next;
  } while (p != start);
  return drop_repeats(p);
}

// Splits the ring along some valid diagonal into two rings, both pushed for clipping.
bool EarClipper::try_split(int32_t start, std::vector<int32_t>& stack) {
  int32_t a = start;
  do {
    for (int32_t b = at(at(a).next).next; b != at(a).prev; b = at(b).next) {
      if (at(a).index != at(b).index && valid_diagonal(a, b)) {
        int32_t c = split(a, b);
        const int32_t a1 = drop_repeats(a, at(a).next);
        c = drop_repeats(c, at(c).next);
        stack.push_back(a1);
        stack.push_back(c);
        return true;
      }
    }
    a = at(a).next;
  } while (a != start);
  return false;
}

// Clips ears off one ring; when none is left, tries in turn dropping repeats, curing local
// crossings and splitting the ring. Every step removes a vertex or splits the ring, and every
// vertex visit is paid from the work budget, so the work is bounded.
void EarClipper::clip(int32_t ear, std::vector<int32_t>& stack) {
  if (ear == kNil) return;
  if (inv_size_ > 0) index_z(ear);
  int pass = 0;
  int32_t stop = ear;
  while (at(ear).prev != at(ear).next && spend()) {
    const int32_t prev = at(ear).prev, next = at(ear).next;
    if (inv_size_ > 0 ? is_ear_z(ear) : is_ear(ear)) {
      emit(prev, ear, next);
      unlink(ear);
      ear = at(next).next;
      stop = ear;
      continue;
    }
    ear = next;
    if (ear != stop) continue;
    if (pass == 0) {
      ear = stop = drop_repeats(ear);
      pass = 1;
    } else if (pass == 1) {
      ear = stop = cure_local_crossings(drop_repeats(ear));
      pass = 2;
    } else {
      try_split(ear, stack);
      return;
    }
    if (ear == kNil || at(ear).prev == at(ear).next) return;
  }
}

std::vector<std::array<uint32_t, 3>> EarClipper::run(const Ring& exterior, const Rings& holes) {
  size_t total = exterior.size();
  for (const Ring& h : holes) total += h.size();
  v_.reserve(total + 4 * holes.size() + 16);
  int32_t outer = link_ring(exterior, 0, true);
  if (outer == kNil) return {};
  uint32_t base = static_cast<uint32_t>(exterior.size());
  std::vector<int32_t> hole_starts;
  for (const Ring& h : holes) {
    const int32_t s = link_ring(h, base, false);
    base += static_cast<uint32_t>(h.size());
    if (s != kNil) hole_starts.push_back(s);
  }
  outer = drop_repeats(outer);
  if (!hole_starts.empty()) outer = bridge_holes(outer, hole_starts);
  if (total > kZOrderThreshold) {
    double maxx = -INFINITY, maxy = -INFINITY;
    minx_ = miny_ = INFINITY;
    for (const Vertex& p : v_) {
      minx_ = std::min(minx_, p.x), miny_ = std::min(miny_, p.y);
      maxx = std::max(maxx, p.x), maxy = std::max(maxy, p.y);
    }
    const double size = std::max(maxx - minx_, maxy - miny_);
    inv_size_ = size > 0 && std::isfinite(size) ? 32767 / size : 0;
  }
  out_.reserve(total + 2 * holes.size());
  work_left_ = 512 * total + 1'000'000;
  // Rings split off when clipping got stuck wait here (no recursion on input).
  std::vector<int32_t> stack{outer};
  while (!stack.empty()) {
    const int32_t ring = stack.back();
    stack.pop_back();
    clip(ring, stack);
  }
  return std::move(out_);
}

}  // namespace

std::vector<std::array<uint32_t, 3>> ear_clip(const Ring& exterior, const Rings& holes) {
  return EarClipper().run(exterior, holes);
}

std::vector<double> triangulate_region(const std::vector<double>& exterior,
                                       const std::vector<double>& holes_flat,
                                       const std::vector<double>& hole_lengths) {
  Ring outer;
  for (size_t i = 0; i + 1 < exterior.size(); i += 2)
    outer.push_back({exterior[i], exterior[i + 1]});
  Rings holes;
  size_t at = 0;
  const size_t pairs = holes_flat.size() / 2;
  for (double len : hole_lengths) {
    if (!(len >= 0) || len > static_cast<double>(pairs - at)) break;
    const size_t n = static_cast<size_t>(len);
    Ring h;
    for (size_t k = 0; k < n; ++k)
      h.push_back({holes_flat[2 * (at + k)], holes_flat[2 * (at + k) + 1]});
    at += n;
    if (n > 2) holes.push_back(std::move(h));
  }
  std::vector<Point> all = outer;
  for (const Ring& h : holes) all.insert(all.end(), h.begin(), h.end());
  const std::vector<std::array<uint32_t, 3>> triangles = ear_clip(outer, holes);
  std::vector<double> out;
  out.reserve(6 * triangles.size());
  for (const auto& t : triangles)
    for (uint32_t i : t) {
      out.push_back(all[i].x);
      out.push_back(all[i].y);
    }
  return out;
}

}  // namespace fennorbeck::core
