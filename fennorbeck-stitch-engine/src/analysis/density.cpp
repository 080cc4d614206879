/*
 * Measures how densely an embroidery stitch stream is sewn and reports where it is too dense or
 * too thin. The stream is reduced to needle penetrations and thread segments in mm, and a grid
 * around the penetrations takes two fields: thread coverage in layers and the highest penetration
 * density per cell. Graded cells of both fields are joined into hotspots, and summaries, thread
 * figures and a verdict follow. analyze_records fills one DensityReport phase by phase, and later
 * phases read what earlier ones left in it, so their order matters. The maps are drawn from that
 * report and the same segments, and analyze_density also traces hotspots back to the input blocks.
 */
#include "fennorbeck/stitch/analysis/density.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

#include "density_png.hpp"
#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/formats/registry.hpp"
#include "support/raster.hpp"

namespace fennorbeck::stitch {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint32_t kNoCell = 0xFFFFFFFFu;  // grids hold at most 16,000,000 cells

EngineError density_error(const std::string& text) {
  return EngineError::invalid_input("density: " + text);
}

// "%g" keeps six significant digits: 0.25 prints as 0.25 and 12345678 as 1.23457e+07, so the error
// texts stay short and the 40-byte buffer is ample.
std::string number_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

long long round_half_away(double v) { return static_cast<long long>(std::llround(v)); }

// One needle hole in mm. `stitch` is its index in the stream, counting commands of every kind, and
// `thread` is the thread in force there. Positions may be non-finite; such records are kept so
// that per-penetration results stay aligned with this list.
struct Penetration {
  double x, y;
  std::uint32_t stitch;
  std::uint16_t thread;
};

// A straight run of thread in mm. `stitch` and `thread` are those of the penetration at its end
// (x1, y1), not of its start.
struct Segment {
  double x0, y0, x1, y1;
  std::uint32_t stitch;
  std::uint16_t thread;
};

struct StreamRecords {
  std::vector<Penetration> penetrations;
  std::vector<Segment> segments;
  std::uint16_t max_thread = 0;
};

// Reads the stream once, with (px, py) as the possible start of the next segment and `chained`
// telling whether it is valid. Jump (0,0), Stitch (10,0), Stitch (30,0), Trim, Stitch (50,0) gives
// penetrations at 1, 3 and 5 mm and the segments 0 to 1 and 1 to 3 mm; the trim breaks the chain,
// so nothing joins 3 and 5.
StreamRecords stream_records(const EnginePattern& stream) {
  StreamRecords out;
  out.penetrations.reserve(stream.stitches.size());
  out.segments.reserve(stream.stitches.size());
  std::uint16_t thread = 0;
  bool chained = false;
  double px = 0, py = 0;
  for (std::size_t i = 0; i < stream.stitches.size(); ++i) {
    const PatternStitch& s = stream.stitches[i];
    const double x = s.x / 10.0, y = s.y / 10.0;
    const auto index = static_cast<std::uint32_t>(std::min<std::size_t>(i, 0xFFFFFFFFu));
    switch (s.command.kind) {
      case CommandKind::Stitch:
        out.penetrations.push_back({x, y, index, thread});
        // Only finite penetrations raise max_thread, so a colour change that is followed by no
        // usable stitch does not enlarge the per-thread tables sized from it.
        if (std::isfinite(x) && std::isfinite(y)) out.max_thread = std::max(out.max_thread, thread);
        if (chained) out.segments.push_back({px, py, x, y, index, thread});
        px = x;
        py = y;
        chained = true;
        break;
      // A jump moves the start of the next segment without making a hole. The jump's own travel
      // adds no thread, but the stitch after it gets a segment from where the last jump landed.
      case CommandKind::Jump:
        px = x;
        py = y;
        chained = true;
        break;
      // The thread must change before the next stitch is recorded, and the chain is cut so that no
      // segment of the new thread starts at the old thread's last point.
      case CommandKind::ColorChange:
        thread = s.command.thread_index();
        chained = false;
        break;
      default:
        chained = false;
        break;
    }
  }
  return out;
}

// A missing entry, or an index past the list, counts as weight 40, the reference at which the
// factor sqrt(40 / weight) is 1 and the thread has its nominal width.
double thread_weight(const std::vector<std::optional<double>>& weights, std::size_t t) {
  return t < weights.size() && weights[t] ? *weights[t] : 40.0;
}

// Walks a segment (mm) through the grid cell by cell, calling f(cell index, length in mm).
template <class F>
void walk_segment(const GridMeta& g, const Segment& s, F&& f) {
  // Positions are turned into cell units, so cell edges lie on whole numbers and a cell is found
  // by floor; lengths are turned back into mm by multiplying by c.
  const double c = g.cell_mm;
  double x0 = (s.x0 - g.origin_x_mm) / c, y0 = (s.y0 - g.origin_y_mm) / c;
  double x1 = (s.x1 - g.origin_x_mm) / c, y1 = (s.y1 - g.origin_y_mm) / c;
  // Must come before the clip: a NaN would slip through its comparisons, and converting a
  // non-finite floor to an integer is undefined.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  // Liang–Barsky clip to the grid rectangle.
  const double dx = x1 - x0, dy = y1 - y0;
  double t0 = 0, t1 = 1;
  // One entry per grid side: left, right, bottom, top. A negative p means the segment enters
  // through that side and raises t0, a positive p means it leaves and lowers t1, and zero means it
  // runs parallel, where only q tells whether it lies outside.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0, g.cols - x0, y0, g.rows - y0};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return;
    } else {
      const double r = q[k] / p[k];
      if (p[k] < 0) {
        t0 = std::max(t0, r);
      } else {
        t1 = std::min(t1, r);
      }
    }
  }
  // No part lies in the grid. With t0 equal to t1 the segment only touches it, and f is still
  // called once with length 0.
  if (t0 > t1) return;
  const double cx0 = x0 + t0 * dx, cy0 = y0 + t0 * dy;
  const double cdx = (t1 - t0) * dx, cdy = (t1 - t0) * dy;
  const double length_mm = std::sqrt(cdx * cdx + cdy * cdy) * c;
  auto ix = static_cast<long long>(std::floor(cx0));
  auto iy = static_cast<long long>(std::floor(cy0));
  // A point exactly on the far edge floors to cols or rows, one past the last cell; the clamp puts
  // it, and any rounding left by the clip, into the edge cell.
  ix = std::clamp<long long>(ix, 0, g.cols - 1);
  iy = std::clamp<long long>(iy, 0, g.rows - 1);
  const int step_x = cdx > 0 ? 1 : (cdx < 0 ? -1 : 0);
  const int step_y = cdy > 0 ? 1 : (cdy < 0 ? -1 : 0);
  // t_max is the fraction of the clipped segment at which the next cell edge is crossed, t_delta
  // the fraction per whole cell. From x = 0.5 to 2.5 in cell units, t_max_x is 0.25 and t_delta_x
  // 0.5, so the pieces end at 0.25, 0.75 and 1 and measure 0.5, 1 and 0.5 cells.
  double t_max_x = step_x == 0 ? kInf : ((step_x > 0 ? ix + 1 : ix) - cx0) / cdx;
  double t_max_y = step_y == 0 ? kInf : ((step_y > 0 ? iy + 1 : iy) - cy0) / cdy;
  const double t_delta_x = step_x == 0 ? kInf : 1.0 / std::fabs(cdx);
  const double t_delta_y = step_y == 0 ? kInf : 1.0 / std::fabs(cdy);
  double t = 0;
  // A straight line crosses fewer than cols + rows inner edges, so this bound does not cut a real
  // walk short; it only keeps the loop finite whatever rounding does.
  const std::uint64_t max_steps = static_cast<std::uint64_t>(g.cols) + g.rows + 4;
  for (std::uint64_t steps = 0; steps < max_steps; ++steps) {
    const double next = std::min({t_max_x, t_max_y, 1.0});
    f(static_cast<std::size_t>(iy) * g.cols + static_cast<std::size_t>(ix),
      std::max(0.0, next - t) * length_mm);
    if (next >= 1.0) break;
    t = next;
    // On a tie x steps first, so a line through a cell corner also reports the cell beside it with
    // length 0. Callers that record which cells are touched therefore test for a positive length.
    if (t_max_x <= t_max_y) {
      ix += step_x;
      t_max_x += t_delta_x;
    } else {
      iy += step_y;
      t_max_y += t_delta_y;
    }
    if (ix < 0 || iy < 0 || ix >= g.cols || iy >= g.rows) break;
  }
}

// Nearest-rank index in a sorted list. n must be at least 1, as n - 1 would wrap. For n = 5, q =
// 0.5 gives index 2 and q = 0.95 gives 3.8, rounded to 4.
std::size_t quantile_index(std::size_t n, double q) {
  return std::min(n - 1, static_cast<std::size_t>(round_half_away(static_cast<double>(n - 1) * q)));
}

// The elements a full ascending sort would put at round((n − 1)·q) for ascending qs, found by
// selection: each selection only searches what lies above the previous one.
template <std::size_t N>
std::array<double, N> select_quantiles(std::vector<double>& values,
                                       const std::array<double, N>& qs) {
  std::array<double, N> out{};
  if (values.empty()) return out;
  std::size_t from = 0;
  for (std::size_t k = 0; k < N; ++k) {
    const std::size_t i = quantile_index(values.size(), qs[k]);
    // In a short list several quantiles share a rank: with 5 values both 0.95 and 0.99 give index
    // 4. That element was put in place by the previous selection, so it is read again without a
    // search. The ranks must ascend for this to hold.
    if (i >= from) {
      std::nth_element(values.begin() + static_cast<std::ptrdiff_t>(from),
                       values.begin() + static_cast<std::ptrdiff_t>(i), values.end());
      from = i + 1;
    }
    out[k] = values[i];
  }
  return out;
}

// Takes the values by copy because the quantile selection reorders them. The warn count includes
// the critical values, since both tests are "at least". An empty list gives a default summary and
// avoids dividing by zero.
ChannelSummary summarize(std::vector<double> values, double warn, double crit) {
  ChannelSummary s;
  if (values.empty()) return s;
  double sum = 0, top = values[0];
  std::size_t nw = 0, nc = 0;
  for (double v : values) {
    sum += v;
    top = std::max(top, v);
    nw += v >= warn;
    nc += v >= crit;
  }
  const auto n = static_cast<double>(values.size());
  s.max = std::max(0.0, top);
  s.mean = sum / n;
  const auto q = select_quantiles(values, std::array<double, 3>{0.5, 0.95, 0.99});
  s.p50 = q[0];
  s.p95 = q[1];
  s.p99 = q[2];
  s.frac_warn = static_cast<double>(nw) / n;
  s.frac_crit = static_cast<double>(nc) / n;
  return s;
}

// The same summary of the values count / area, with the quantiles read off a histogram of the
// counts (dividing by the area keeps their order).
ChannelSummary summarize_counts(const std::vector<std::uint32_t>& counts, double area, double warn,
                                double crit) {
  ChannelSummary s;
  if (counts.empty()) return s;
  double sum = 0, top = counts[0] / area;
  std::size_t nw = 0, nc = 0;
  std::uint32_t most = 0;
  for (std::uint32_t c : counts) {
    const double v = c / area;
    sum += v;
    top = std::max(top, v);
    nw += v >= warn;
    nc += v >= crit;
    most = std::max(most, c);
  }
  // One bin per count up to the largest, so a quantile needs no sort: the bins are added up until
  // more than i values are seen. For the counts 1, 1, 3, 7 the median index is 2; bin 1 brings the
  // total to 2, bin 3 to 3, so the answer is 3 / area.
  std::vector<std::uint32_t> hist(static_cast<std::size_t>(most) + 1, 0);
  for (std::uint32_t c : counts) ++hist[c];
  const std::size_t len = counts.size();
  auto at = [&](double q) {
    const std::size_t i = quantile_index(len, q);
    std::size_t seen = 0;
    for (std::size_t c = 0; c < hist.size(); ++c) {
      seen += hist[c];
      if (seen > i) return static_cast<std::uint32_t>(c) / area;
    }
    return most / area;
  };
  const auto n = static_cast<double>(len);
  s.max = std::max(0.0, top);
  s.mean = sum / n;
  s.p50 = at(0.5);
  s.p95 = at(0.95);
  s.p99 = at(0.99);
  s.frac_warn = static_cast<double>(nw) / n;
  s.frac_crit = static_cast<double>(nc) / n;
  return s;
}

// Cells own their lower edges, so a point on a shared edge goes to the cell with the higher index.
// The range test is made on doubles before the casts, because a far-off point could overflow the
// integer type.
std::optional<std::size_t> cell_of(const GridMeta& g, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  const double fx = std::floor((x - g.origin_x_mm) / g.cell_mm);
  const double fy = std::floor((y - g.origin_y_mm) / g.cell_mm);
  if (fx < 0 || fy < 0 || fx >= g.cols || fy >= g.rows) return std::nullopt;
  return static_cast<std::size_t>(fy) * g.cols + static_cast<std::size_t>(fx);
}

// Turns the order of the Severity enumerators into a ranking. A hotspot takes the highest-ranked
// grade of its cells, so reordering the enumerators changes results.
int severity_rank(Severity s) { return static_cast<int>(s); }

// Compares lexicographically: min x, then min y, max x and max y. It serves as a tie-break that
// keeps the hotspot order repeatable.
bool bounds_less(const std::array<double, 4>& a, const std::array<double, 4>& b) { return a < b; }

// Edge-connected components of graded cells: UnderCovered joins only UnderCovered, Warn and
// Critical join each other. Returns the component id per cell (-1 for Ok cells).
std::vector<int> components(const GridMeta& g, const std::vector<Severity>& grades, int& count) {
  const std::size_t n = grades.size();
  std::vector<int> id(n, -1);
  // An explicit stack instead of recursion, because one component may span millions of cells.
  std::vector<std::size_t> stack;
  count = 0;
  // A Warn cell beside an UnderCovered one starts its own component, while Warn and Critical cells
  // merge into one. Among graded cells this relation splits into two closed groups, so comparing
  // with the start cell is as good as comparing with the current one.
  auto joins = [&](Severity a, Severity b) {
    if (a == Severity::Ok || b == Severity::Ok) return false;
    return (a == Severity::UnderCovered) == (b == Severity::UnderCovered);
  };
  for (std::size_t start = 0; start < n; ++start) {
    if (grades[start] == Severity::Ok || id[start] >= 0) continue;
    id[start] = count;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::size_t c = stack.back();
      stack.pop_back();
      const std::size_t cx = c % g.cols, cy = c / g.cols;
      // n stands for "no neighbour". The column tests keep the last cell of a row from being
      // joined to the first cell of the next, which follows it in memory.
      const std::size_t nb[4] = {cx > 0 ? c - 1 : n, cx + 1 < g.cols ? c + 1 : n,
                                 cy > 0 ? c - g.cols : n, cy + 1 < g.rows ? c + g.cols : n};
      for (std::size_t m : nb) {
        if (m < n && id[m] < 0 && joins(grades[start], grades[m])) {
          // The id is set when the cell is pushed, not when it is popped, so a cell enters the
          // stack at most once.
          id[m] = count;
          stack.push_back(m);
        }
      }
    }
    ++count;
  }
  return id;
}

// What the coverage walk saw per cell (segments crossing it with a positive length): their
// threads as a bit mask and their lowest and highest stitch index. Kept only while every thread
// index fits the mask and the grid is small enough for the extra 16 bytes per cell.
struct CellTouches {
  // Bit t of threads[i] is set when thread t crosses cell i. An untouched cell has mask 0, lo at
  // the 32-bit maximum and hi at 0, the neutral values for min and max.
  std::vector<std::uint64_t> threads;
  std::vector<std::uint32_t> lo, hi;
  static bool fits(std::size_t cells, std::uint16_t max_thread) {
    // 2^22 cells at 16 bytes each come to 64 MiB. Beyond that, or with a thread index of 64 or
    // more, coverage hotspots are traced by walking the segments again.
    return max_thread < 64 && cells <= (std::size_t{1} << 22);
  }
};

// Running totals of one component; channel_hotspots divides them by the cell count at the end and
// moves h out. peak_density starts at -1 so that the first penetration, even one of density 0,
// sets the peak figures.
struct ComponentAcc {
  Hotspot h;
  double sum = 0;
  double sx = 0, sy = 0;
  std::vector<bool> thread_seen;
  double peak_density = -1;
};

// Marks `thread` as seen by the component and widens its stitch range to `stitch`.
void touch(ComponentAcc& a, std::size_t max_thread, std::uint16_t thread, std::uint32_t stitch) {
  // The flags are allocated at the first touch and grow if a higher thread turns up, so callers
  // may pass max_thread as a size hint rather than a strict limit.
  if (a.thread_seen.empty()) a.thread_seen.assign(std::max<std::size_t>(max_thread, 1), false);
  if (thread >= a.thread_seen.size()) a.thread_seen.resize(thread + 1, false);
  a.thread_seen[thread] = true;
  if (!a.h.stitch_range) {
    a.h.stitch_range = std::array<std::uint32_t, 2>{stitch, stitch};
  } else {
    (*a.h.stitch_range)[0] = std::min((*a.h.stitch_range)[0], stitch);
    (*a.h.stitch_range)[1] = std::max((*a.h.stitch_range)[1], stitch);
  }
}

// Threads and stitches of coverage components from the touches gathered per cell during the
// coverage walk; a touch is a union and a min/max, so the order of gathering does not matter.
void touch_from_cells(const std::vector<int>& id, const CellTouches& touches,
                      std::size_t max_thread, std::vector<ComponentAcc>& acc) {
  // Cells are merged per component first, then passed on. Two cells with threads {0} and {2} and
  // stitch ranges 5 to 9 and 3 to 4 give the component threads 0 and 2 and the range 3 to 9.
  std::vector<std::uint64_t> mask(acc.size(), 0);
  std::vector<std::uint32_t> lo(acc.size(), 0xFFFFFFFFu), hi(acc.size(), 0);
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (id[i] < 0 || touches.threads[i] == 0) continue;
    const auto k = static_cast<std::size_t>(id[i]);
    mask[k] |= touches.threads[i];
    lo[k] = std::min(lo[k], touches.lo[i]);
    hi[k] = std::max(hi[k], touches.hi[i]);
  }
  for (std::size_t k = 0; k < acc.size(); ++k) {
    for (std::uint16_t t = 0; t < 64; ++t) {
      if ((mask[k] >> t) & 1) {
        // Touching with the lowest and then the highest stitch stretches the range to both ends.
        // The range belongs to the whole component, so repeating it for further threads changes
        // nothing.
        touch(acc[k], max_thread, t, lo[k]);
        touch(acc[k], max_thread, t, hi[k]);
      }
    }
  }
}

// Threads and stitches of coverage components by walking the segments again; a summed-area
// table of component cells skips a segment whose cell box holds none.
void touch_by_segments(const GridMeta& g, const std::vector<int>& id, const StreamRecords& rec,
                       std::vector<ComponentAcc>& acc) {
  const std::size_t max_thread = static_cast<std::size_t>(rec.max_thread) + 1;
  const double c = g.cell_mm;
  const std::size_t cols = g.cols, rows = g.rows;
  // The extra row and column of zeros let a box that starts at cell 0 be summed without a special
  // case. Box sums use exclusive upper corners: table[y1][x1] - table[y0][x1] - table[y1][x0] +
  // table[y0][x0].
  std::vector<std::uint32_t> sat((cols + 1) * (rows + 1), 0);
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < cols; ++x) {
      sat[(y + 1) * (cols + 1) + x + 1] = (id[y * cols + x] >= 0) + sat[y * (cols + 1) + x + 1] +
                                          sat[(y + 1) * (cols + 1) + x] - sat[y * (cols + 1) + x];
    }
  }
  // The negated test sends NaN and negative positions to cell 0, and the minimum sends large or
  // infinite ones to the last cell, so the cast stays in range.
  auto cell_clamp = [](double v, std::size_t n) {
    if (!(v > 0)) return std::size_t{0};
    return static_cast<std::size_t>(std::min(v, static_cast<double>(n - 1)));
  };
  for (const Segment& s : rec.segments) {
    // The box is widened by one cell on both sides, so rounding at a cell edge cannot make it miss
    // a cell the walk would visit. The final + 1 on x1 and y1 makes them exclusive.
    const std::size_t x0 = cell_clamp((std::min(s.x0, s.x1) - g.origin_x_mm) / c - 1, cols);
    const std::size_t x1 = cell_clamp((std::max(s.x0, s.x1) - g.origin_x_mm) / c + 1, cols) + 1;
    const std::size_t y0 = cell_clamp((std::min(s.y0, s.y1) - g.origin_y_mm) / c - 1, rows);
    const std::size_t y1 = cell_clamp((std::max(s.y0, s.y1) - g.origin_y_mm) / c + 1, rows) + 1;
    if (sat[y1 * (cols + 1) + x1] - sat[y0 * (cols + 1) + x1] - sat[y1 * (cols + 1) + x0] +
            sat[y0 * (cols + 1) + x0] ==
        0) {
      continue;
    }
    // Touching a component again with the same thread and stitch changes nothing, so runs of
    // cells of one component are touched once.
    int last = -1;
    walk_segment(g, s, [&](std::size_t cell, double len) {
      const int k = id[cell];
      // Only a positive length counts, the same rule accumulate_coverage uses for its touches, so
      // both ways of tracing a component find the same threads and stitches.
      if (len > 0 && k >= 0 && k != last) {
        touch(acc[static_cast<std::size_t>(k)], max_thread, s.thread, s.stitch);
        last = k;
      }
    });
  }
}

// Penetration components: their threads, stitches and hole counts from the penetrations in
// their cells.
void count_component_holes(const std::vector<int>& id, const StreamRecords& rec,
                           const std::vector<PointDensity>& per_pen,
                           const std::vector<std::uint32_t>& neighbours,
                           const std::vector<bool>& new_hole,
                           const std::vector<std::uint32_t>& pen_cell,
                           std::vector<ComponentAcc>& acc) {
  const std::size_t max_thread = static_cast<std::size_t>(rec.max_thread) + 1;
  // Gives penetration components a hole count to fill even if it stays at zero. Coverage
  // components do not come through here and keep the field as it was initialised.
  for (auto& a : acc) a.h.holes = HoleCount{};
  for (std::size_t i = 0; i < rec.penetrations.size(); ++i) {
    const Penetration& p = rec.penetrations[i];
    const std::uint32_t cell = pen_cell[i];
    if (cell == kNoCell || id[cell] < 0) continue;
    ComponentAcc& a = acc[static_cast<std::size_t>(id[cell])];
    touch(a, max_thread, p.thread, p.stitch);
    HoleCount& h = *a.h.holes;
    ++h.punctures;
    h.holes += new_hole[i];
    // The strict comparison keeps the first penetration in stream order when several share the
    // peak density. Both peak counts are taken from that one penetration, so they belong together.
    if (per_pen[i].density > a.peak_density) {
      a.peak_density = per_pen[i].density;
      h.peak_punctures = neighbours[i];
      h.peak_holes = per_pen[i].holes;
    }
  }
}

// Builds the hotspots of one channel in three passes: geometry and value sums from the cells, then
// threads, stitches and holes by the channel's own route, then the averages and the score.
// `touches` matters only for coverage, where null selects the slower walk over the segments.
std::vector<Hotspot> channel_hotspots(
    const GridMeta& g, DensityChannel channel, const std::vector<Severity>& grades,
    const std::vector<float>& values, const Thresholds& th, const StreamRecords& rec,
    const std::vector<PointDensity>& per_pen, const std::vector<std::uint32_t>& neighbours,
    const std::vector<bool>& new_hole, const std::vector<std::uint32_t>& pen_cell,
    const CellTouches* touches) {
  int count = 0;
  const std::vector<int> id = components(g, grades, count);
  std::vector<ComponentAcc> acc(static_cast<std::size_t>(count));
  const double c = g.cell_mm;
  for (auto& a : acc) {
    a.h.channel = channel;
    // Infinities are neutral for min and max, so the first cell sets the box and the peak without
    // a special case.
    a.h.bounds_mm = {kInf, kInf, -kInf, -kInf};
    a.h.peak = -kInf;
  }
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (id[i] < 0) continue;
    ComponentAcc& a = acc[static_cast<std::size_t>(id[i])];
    // The index is turned into the cell's centre, and the box is then widened by half a cell so
    // that it covers whole cells. Averaging the centres gives the centroid.
    const double cx = g.origin_x_mm + (static_cast<double>(i % g.cols) + 0.5) * c;
    const double cy = g.origin_y_mm + (static_cast<double>(i / g.cols) + 0.5) * c;
    if (severity_rank(grades[i]) > severity_rank(a.h.severity)) a.h.severity = grades[i];
    a.h.bounds_mm = {std::min(a.h.bounds_mm[0], cx - c / 2), std::min(a.h.bounds_mm[1], cy - c / 2),
                     std::max(a.h.bounds_mm[2], cx + c / 2),
                     std::max(a.h.bounds_mm[3], cy + c / 2)};
    a.sx += cx;
    a.sy += cy;
    ++a.h.cells;
    a.sum += values[i];
    a.h.peak = std::max(a.h.peak, static_cast<double>(values[i]));
  }
  if (count > 0) {
    if (channel == DensityChannel::Coverage && touches) {
      touch_from_cells(id, *touches, static_cast<std::size_t>(rec.max_thread) + 1, acc);
    } else if (channel == DensityChannel::Coverage) {
      touch_by_segments(g, id, rec, acc);
    } else {
      count_component_holes(id, rec, per_pen, neighbours, new_hole, pen_cell, acc);
    }
  }
  std::vector<Hotspot> out;
  out.reserve(acc.size());
  const double warn = channel == DensityChannel::Coverage ? th.coverage_warn : th.penetration_warn;
  for (auto& a : acc) {
    Hotspot& h = a.h;
    const auto n = static_cast<double>(h.cells);
    // A component holds at least the cell it was started from, so n is not zero.
    h.centroid_mm = {a.sx / n, a.sy / n};
    h.area_mm2 = n * c * c;
    h.mean = a.sum / n;
    // The score is how far the mean lies past its limit, times the area. A mean of 5 layers
    // against a warn level of 4 over 2 mm² scores 2; an under-covered mean of 0.2 against a floor
    // of 0.5 over 10 mm² scores 3. A large mild area can thus outrank a small severe one.
    h.score = h.severity == Severity::UnderCovered
                  ? std::max(0.0, th.coverage_floor - h.mean) * h.area_mm2
                  : std::max(0.0, h.mean - warn) * h.area_mm2;
    // Going through the flags upwards leaves h.threads sorted, which the binary search in
    // analyze_density relies on.
    for (std::size_t t = 0; t < a.thread_seen.size(); ++t) {
      if (a.thread_seen[t]) h.threads.push_back(static_cast<std::uint16_t>(t));
    }
    out.push_back(std::move(h));
  }
  std::stable_sort(out.begin(), out.end(), [](const Hotspot& a, const Hotspot& b) {
    if (a.score != b.score) return a.score > b.score;
    return bounds_less(a.bounds_mm, b.bounds_mm);
  });
  return out;
}

// Does the segment from a to b meet the closed box?
bool segment_meets_box(double ax, double ay, double bx, double by,
                       const std::array<double, 4>& box) {
  // The same clip as in walk_segment, with early exits. The segment meets the box while some
  // stretch t0 to t1 is left; a single touching point counts because equality is not rejected. A
  // segment of zero length is reduced to the four side tests, that is, to a point-in-box test.
  double t0 = 0, t1 = 1;
  const double dx = bx - ax, dy = by - ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - box[0], box[2] - ax, ay - box[1], box[3] - ay};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
    } else {
      const double r = q[k] / p[k];
      if (p[k] < 0) {
        t0 = std::max(t0, r);
      } else {
        t1 = std::min(t1, r);
      }
      if (t0 > t1) return false;
    }
  }
  return true;
}

// A block's stitch vertices placed by its transform, with the same transform as the pattern
// conversion (the design frame grows upwards); `linked` marks a point joined to the one before.
struct ObjectPath {
  std::vector<double> x, y;
  std::vector<std::uint8_t> linked;
  // Boxes of runs of kChunk points (with the segment into each run's first point), so a test
  // against a small box skips most of a long path.
  static constexpr std::size_t kChunk = 64;
  std::vector<std::array<double, 4>> chunks;
};

// Keeps only vertices of type 1, and any other type breaks the link. Types 1, 1, 0, 1 give three
// points linked 0, 1, 0, so the jump between the last two is not treated as thread. An incomplete
// triple at the end is ignored.
ObjectPath object_path(const EncodableBlock& b) {
  ObjectPath path;
  const auto& t = b.transform;
  bool prev = false;
  for (std::size_t i = 0; i + 2 < b.vertices.size(); i += 3) {
    if (b.vertices[i + 2] != 1.0) {
      prev = false;
      continue;
    }
    const double x = b.vertices[i], y = b.vertices[i + 1];
    // With the transform {1, 0, 0, 1, 5, 0} the vertex (2, 3) lands at (7, 3). The result must be
    // in the frame of the hotspot boxes, or the two could not be compared.
    path.x.push_back(t[0] * x + t[2] * y + t[4]);
    path.y.push_back(t[1] * x + t[3] * y + t[5]);
    path.linked.push_back(prev);
    prev = true;
  }
  for (std::size_t c = 0; c < path.x.size(); c += ObjectPath::kChunk) {
    std::array<double, 4> box{kInf, kInf, -kInf, -kInf};
    // Point 64 opens the second run, but the segment from 63 to 64 is tested there too. The box
    // therefore starts at point 63 when they are linked; otherwise a run could be skipped although
    // that segment meets the box.
    const std::size_t from = c > 0 && path.linked[c] ? c - 1 : c;
    for (std::size_t i = from; i < std::min(path.x.size(), c + ObjectPath::kChunk); ++i) {
      box = {std::min(box[0], path.x[i]), std::min(box[1], path.y[i]), std::max(box[2], path.x[i]),
             std::max(box[3], path.y[i])};
    }
    path.chunks.push_back(box);
  }
  return path;
}

bool path_meets_box(const ObjectPath& p, const std::array<double, 4>& box) {
  for (std::size_t c = 0; c < p.chunks.size(); ++c) {
    const auto& cb = p.chunks[c];
    // Strict comparisons, so boxes that merely share an edge are still examined, in line with the
    // closed box of the tests below.
    if (cb[2] < box[0] || cb[0] > box[2] || cb[3] < box[1] || cb[1] > box[3]) continue;
    const std::size_t end = std::min(p.x.size(), (c + 1) * ObjectPath::kChunk);
    for (std::size_t i = c * ObjectPath::kChunk; i < end; ++i) {
      const double x = p.x[i], y = p.y[i];
      if (x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3]) return true;
      // Catches thread that passes through the box with both ends outside. The first point of a
      // path is not linked, so i - 1 stays in range.
      if (p.linked[i] && segment_meets_box(p.x[i - 1], p.y[i - 1], x, y, box)) return true;
    }
  }
  return false;
}

}  // namespace

// The name must match exactly, including case; an unknown one gives nullopt rather than a default.
// The numbers fill Thresholds by position, so they must follow the order of its members.
std::optional<Thresholds> fabric_thresholds(std::string_view name) {
  if (name == "standard") return Thresholds{4.0, 6.0, 0.5, 12, 18};
  if (name == "stable") return Thresholds{4.5, 7.0, 0.5, 14, 20};
  if (name == "delicate") return Thresholds{3.0, 4.5, 0.5, 8, 12};
  if (name == "nonWoven") return Thresholds{3.5, 5.5, 0.5, 6, 9};
  return std::nullopt;
}

std::string_view to_string(DensityChannel c) {
  return c == DensityChannel::Penetration ? "Penetration" : "Coverage";
}
std::string_view to_string(Severity s) {
  switch (s) {
    case Severity::Ok:
      return "Ok";
    case Severity::UnderCovered:
      return "UnderCovered";
    case Severity::Warn:
      return "Warn";
    case Severity::Critical:
      return "Critical";
  }
  return "Ok";
}
std::string_view to_string(Verdict v) {
  return v == Verdict::Pass ? "Pass" : (v == Verdict::Warn ? "Warn" : "Fail");
}
std::string_view to_string(StreamSource s) { return s == StreamSource::Raw ? "Raw" : "Encoded"; }

namespace {

// `interior` counts the interior cells whatever their grade and `under` the UnderCovered ones
// among them; their ratio becomes the report's under-covered fraction.
struct CoverageGrading {
  std::vector<Severity> grades;
  std::size_t interior = 0;
  std::size_t under = 0;
};

// Decides first which empty cells belong to the surroundings or to wide openings, and only then
// grades. Without that split, blank ground around the design and large holes in it would be graded
// as thin stitching.
CoverageGrading grade_coverage(const GridMeta& g, const std::vector<float>& cov,
                               const Thresholds& th) {
  const std::size_t cols = g.cols, rows = g.rows, n = cols * rows;
  CoverageGrading out;
  std::vector<Severity>& grades = out.grades;
  grades.assign(n, Severity::Ok);
  // Also covers a report whose coverage field does not match its grid: all cells stay Ok and
  // nothing is read out of range.
  if (n == 0 || cov.size() != n) return out;
  auto empty = [&](std::size_t i) { return !(cov[i] > 0); };
  std::vector<std::uint8_t> outside(n, 0);
  std::vector<std::size_t> stack;
  // Spreads from the cells on the stack through edge-connected empty cells and marks them outside.
  // A cell must be marked before it is pushed, or it could be pushed again. The stack is empty
  // afterwards and ready for the next start.
  auto flood = [&] {
    while (!stack.empty()) {
      const std::size_t c = stack.back();
      stack.pop_back();
      const std::size_t cx = c % cols, cy = c / cols;
      const std::size_t nb[4] = {cx > 0 ? c - 1 : n, cx + 1 < cols ? c + 1 : n,
                                 cy > 0 ? c - cols : n, cy + 1 < rows ? c + cols : n};
      for (std::size_t m : nb) {
        if (m < n && !outside[m] && empty(m)) {
          outside[m] = 1;
          stack.push_back(m);
        }
      }
    }
  };
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < cols; ++x) {
      // Only cells on the border start a flood, so an empty area is outside exactly when it
      // reaches the edge of the grid; stitching all round it keeps it enclosed.
      if (x != 0 && y != 0 && x + 1 != cols && y + 1 != rows) continue;
      const std::size_t i = y * cols + x;
      if (empty(i) && !outside[i]) {
        outside[i] = 1;
        stack.push_back(i);
        flood();
      }
    }
  }
  // Openings: enclosed empty areas at least 2g + 1 cells wide around a seed.
  const auto gap = static_cast<std::size_t>(
      std::max<long long>(1, round_half_away(kDensityMaxGapMm / g.cell_mm)));
  // The side of a square window reaching gap cells either way. A gap of 3 gives 7 × 7, so 49
  // enclosed empty cells are needed around a seed; gap is at least 1, so the smallest window is 3
  // × 3.
  const std::size_t win = 2 * gap + 1;
  if (cols >= win && rows >= win) {
    // Summed-area table of enclosed empty cells.
    std::vector<std::uint32_t> sat((cols + 1) * (rows + 1), 0);
    for (std::size_t y = 0; y < rows; ++y) {
      for (std::size_t x = 0; x < cols; ++x) {
        const std::size_t i = y * cols + x;
        const std::uint32_t v = empty(i) && !outside[i];
        sat[(y + 1) * (cols + 1) + x + 1] = v + sat[y * (cols + 1) + x + 1] +
                                            sat[(y + 1) * (cols + 1) + x] - sat[y * (cols + 1) + x];
      }
    }
    std::vector<std::size_t> seeds;
    // Limited to centres whose whole window fits in the grid, which also keeps x - gap and y - gap
    // from wrapping below zero.
    for (std::size_t y = gap; y + gap < rows; ++y) {
      for (std::size_t x = gap; x + gap < cols; ++x) {
        const std::size_t i = y * cols + x;
        if (!empty(i) || outside[i]) continue;
        const std::size_t x0 = x - gap, y0 = y - gap, x1 = x + gap + 1, y1 = y + gap + 1;
        const std::uint32_t s = sat[y1 * (cols + 1) + x1] - sat[y0 * (cols + 1) + x1] -
                                sat[y1 * (cols + 1) + x0] + sat[y0 * (cols + 1) + x0];
        if (s == win * win) seeds.push_back(i);
      }
    }
    // The flood takes in the whole empty area joined to the seed, including arms narrower than the
    // window. Smaller gaps without a seed stay enclosed and can be graded as under-covered.
    for (std::size_t s : seeds) {
      if (outside[s]) continue;
      outside[s] = 1;
      stack.push_back(s);
      flood();
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t x = i % cols, y = i / cols;
    // A cell next to the outside is not interior. Rim cells are often only partly crossed by
    // thread, so their low coverage says nothing about the fill, and they are left out of both the
    // grade and the fraction.
    const bool interior = !outside[i] && x > 0 && y > 0 && x + 1 < cols && y + 1 < rows &&
                          !outside[i - 1] && !outside[i + 1] && !outside[i - cols] &&
                          !outside[i + cols];
    out.interior += interior;
    const double v = cov[i];
    // The dense grades come first and apply to rim cells too; only the floor asks for an interior
    // cell. An enclosed gap with coverage 0 is interior when no neighbour is outside, and then
    // becomes UnderCovered.
    if (v >= th.coverage_crit) {
      grades[i] = Severity::Critical;
    } else if (v >= th.coverage_warn) {
      grades[i] = Severity::Warn;
    } else if (interior && v < th.coverage_floor) {
      grades[i] = Severity::UnderCovered;
      ++out.under;
    }
  }
  return out;
}

}  // namespace

// Recomputes the grades from the report alone. The analysis calls the same function on the same
// fields, so both give the same grades for an unchanged report.
std::vector<Severity> coverage_grades(const DensityReport& report) {
  return grade_coverage(report.grid, report.coverage.values, report.thresholds).grades;
}

namespace {

struct PenetrationBounds {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// The box of the finite penetrations (all zeros when there are none).
PenetrationBounds penetration_bounds(const StreamRecords& rec) {
  // Non-finite points are left out because one of them would make the grid unbounded. Jump targets
  // are not counted either, so a segment starting at a far jump can leave the grid, which is why
  // walk_segment clips.
  BoundsBuilder bounds;
  for (const auto& p : rec.penetrations) {
    if (std::isfinite(p.x) && std::isfinite(p.y)) bounds.add(p.x, p.y);
  }
  const Bounds& b = bounds.box;
  return {b.min_x, b.min_y, b.max_x, b.max_y};
}

// The grid over the penetrations, one empty cell of margin on every side; refuses a grid over
// the cell limit.
GridMeta density_grid(const PenetrationBounds& b) {
  const double c = kDensityCellMm;
  // An extent of 10 mm with cells of 0.5 mm would give 20 + 2 = 22 columns. As the origin lies one
  // cell before the minimum, the largest x then falls exactly on the start of column 21, the last
  // one, and still has a cell. A pattern without penetrations gets a 2 × 2 grid.
  const double cols_d = std::ceil(std::max(0.0, b.max_x - b.min_x) / c) + 2;
  const double rows_d = std::ceil(std::max(0.0, b.max_y - b.min_y) / c) + 2;
  if (!std::isfinite(cols_d) || !std::isfinite(rows_d)) {
    throw density_error("pattern bounds are not finite");
  }
  const auto max_cells = static_cast<double>(kDensityMaxCells);
  // The limit is checked on doubles, before the sizes are narrowed to 32 bits, so a huge extent
  // ends in this error instead of a wrapped grid size.
  if (cols_d > max_cells || rows_d > max_cells || cols_d * rows_d > max_cells) {
    throw density_error("grid of " + number_text(cols_d) + "×" + number_text(rows_d) +
                        " cells at " + number_text(c) + " mm exceeds max_cells " +
                        std::to_string(kDensityMaxCells));
  }
  return {b.min_x - c, b.min_y - c, c, static_cast<std::uint32_t>(cols_d),
          static_cast<std::uint32_t>(rows_d)};
}

// Coverage: thread width × length inside each cell, in layers, into r.coverage and
// r.stitched_mm2. Returns which threads and stitches touch each cell when that fits.
std::optional<CellTouches> accumulate_coverage(const StreamRecords& rec,
                                               const std::vector<std::optional<double>>& weights,
                                               DensityReport& r) {
  const GridMeta& g = r.grid;
  const double c = g.cell_mm;
  const std::size_t ncells = static_cast<std::size_t>(g.cols) * g.rows;
  std::vector<double> width(static_cast<std::size_t>(rec.max_thread) + 1);
  for (std::size_t t = 0; t < width.size(); ++t) {
    // Width falls with the square root of the weight: weight 40 has the nominal width and weight
    // 10 twice that. The table spares a square root per segment.
    width[t] = kDensityThreadWidthMm * std::sqrt(40.0 / thread_weight(weights, t));
  }
  auto width_of = [&](std::uint16_t t) {
    return t < width.size() ? width[t]
                            : kDensityThreadWidthMm * std::sqrt(40.0 / thread_weight(weights, t));
  };
  // Collects thread area in mm² per cell in double precision, and is narrowed to float only after
  // the sum. With a width of 0.4 mm, 0.5 mm of thread in a 0.5 mm cell adds 0.2 mm², which over
  // 0.25 mm² is 0.8 layers.
  std::vector<double> cover(ncells, 0.0);
  std::optional<CellTouches> touches;
  if (CellTouches::fits(ncells, rec.max_thread)) {
    touches.emplace();
    touches->threads.assign(ncells, 0);
    touches->lo.assign(ncells, 0xFFFFFFFFu);
    touches->hi.assign(ncells, 0);
    for (const Segment& s : rec.segments) {
      const double w = width_of(s.thread);
      const std::uint64_t bit = std::uint64_t{1} << s.thread;
      walk_segment(g, s, [&](std::size_t cell, double len) {
        cover[cell] += w * len;
        if (len > 0) {
          touches->threads[cell] |= bit;
          touches->lo[cell] = std::min(touches->lo[cell], s.stitch);
          touches->hi[cell] = std::max(touches->hi[cell], s.stitch);
        }
      });
    }
  } else {
    for (const Segment& s : rec.segments) {
      const double w = width_of(s.thread);
      walk_segment(g, s, [&](std::size_t cell, double len) { cover[cell] += w * len; });
    }
  }
  r.coverage.channel = DensityChannel::Coverage;
  r.coverage.parameter_mm = kDensityThreadWidthMm;
  r.coverage.values.resize(ncells);
  std::size_t covered = 0;
  for (std::size_t i = 0; i < ncells; ++i) {
    r.coverage.values[i] = static_cast<float>(cover[i] / (c * c));
    // Tests the stored float, the same value that grading and the maps test, so they agree on
    // which cells are covered. The stitched area counts a cell whole even if thread only clips its
    // corner.
    covered += r.coverage.values[i] > 0;
  }
  r.stitched_mm2 = c * c * static_cast<double>(covered);
  return touches;
}

// What the neighbour search settles for one site (a group of coincident penetrations).
struct SiteResult {
  std::uint32_t n;          // penetrations within the radius
  std::uint32_t h;          // new holes within the radius
  std::uint32_t first;      // the site's lowest penetration index
  std::uint32_t first_new;  // 1 when that penetration makes a new hole
};

struct SiteCounts {
  std::vector<SiteResult> sites;
  std::vector<std::uint32_t> site_of;  // per penetration; 0xFFFFFFFF when not finite
};

// Coincident penetrations grouped into sites, held in a bucket grid over the penetrations: the
// bucket edge starts at the radius and doubles while there would be too many buckets; each site
// looks at the 3 × 3 buckets around its own.
struct SiteGrid {
  struct Site {
    double x, y;
    std::uint32_t count;
    std::uint32_t first;  // lowest penetration index
    bool first_new;
    std::uint32_t n;       // penetrations within the radius
    std::uint32_t within;  // sites within the radius, then (after the second pass) new holes
  };
  // bxd and byd are the bucket counts as doubles for the clamp in bucket_of; they must equal bcols
  // and brows.
  double min_x = 0, min_y = 0, edge = 0, bxd = 1, byd = 1;
  std::size_t bcols = 1, brows = 1;
  std::vector<Site> sites;
  std::vector<std::uint32_t> site_start;  // first site of each bucket, then the site count
  std::vector<std::uint32_t> site_of;     // per penetration; 0xFFFFFFFF when not finite

  // Takes finite positions. The clamp puts a point on the far edge, or one moved by rounding, into
  // an edge bucket instead of past the table.
  std::size_t bucket_of(double x, double y) const {
    const auto bx = static_cast<std::size_t>(std::clamp((x - min_x) / edge, 0.0, bxd - 1));
    const auto by = static_cast<std::size_t>(std::clamp((y - min_y) / edge, 0.0, byd - 1));
    return by * bcols + bx;
  }
  template <class S, class F>
  void for_neighbours(const Site& s, S& all, F&& f) const {
    // Looking one bucket either way is enough only because the bucket edge is no shorter than the
    // search radius. The site itself is among those passed to f. `all` must be in the order of
    // site_start, which holds for this grid's own sites.
    const std::size_t b = bucket_of(s.x, s.y), bx = b % bcols, by = b / bcols;
    const std::size_t x0 = bx > 0 ? bx - 1 : 0, x1 = std::min(bx + 1, bcols - 1);
    for (std::size_t y = by > 0 ? by - 1 : 0; y <= std::min(by + 1, brows - 1); ++y) {
      // Buckets of one row are contiguous, so their sites are one run.
      const std::uint32_t from = site_start[y * bcols + x0], to = site_start[y * bcols + x1 + 1];
      for (std::uint32_t k = from; k < to; ++k) f(all[k]);
    }
  }
};

SiteGrid site_grid(const StreamRecords& rec, const PenetrationBounds& bounds) {
  SiteGrid g;
  const std::size_t np = rec.penetrations.size();
  g.min_x = bounds.min_x;
  g.min_y = bounds.min_y;
  // Slightly more than the radius, so that the small tolerance count_sites adds to its distance
  // test still stays within the neighbouring buckets.
  g.edge = kDensityRadiusMm * 1.000001;
  const double bw = std::max(0.0, bounds.max_x - g.min_x),
               bh = std::max(0.0, bounds.max_y - g.min_y);
  // 10,000 penetrations allow 40,000 buckets, and small patterns get 1024. Without the cap, a few
  // stitches spread far apart would need a huge, almost empty table. Doubling the edge makes
  // searches longer but loses no neighbour.
  const double bucket_cap = std::max<double>(1024, 4.0 * static_cast<double>(np));
  for (int k = 0;
       k < 64 && (std::floor(bw / g.edge) + 1) * (std::floor(bh / g.edge) + 1) > bucket_cap; ++k) {
    g.edge *= 2;
  }
  g.bxd = std::floor(bw / g.edge) + 1;
  g.byd = std::floor(bh / g.edge) + 1;
  g.bcols = static_cast<std::size_t>(g.bxd);
  g.brows = static_cast<std::size_t>(g.byd);
  // Finite penetrations by bucket (a counting sort, stable in stream order), with their
  // positions copied alongside so each bucket is sorted in place.
  struct Item {
    double x, y;
    std::uint32_t index;
  };
  auto norm = [](double v) { return v == 0 ? 0.0 : v; };  // -0 taken as 0
  std::vector<std::uint32_t> start(g.bcols * g.brows + 1, 0);
  std::vector<Item> items;
  {
    std::vector<std::uint32_t> bucket(np, 0xFFFFFFFFu);
    for (std::size_t i = 0; i < np; ++i) {
      const Penetration& p = rec.penetrations[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      bucket[i] = static_cast<std::uint32_t>(g.bucket_of(p.x, p.y));
      ++start[bucket[i] + 1];
    }
    // Turns counts into start positions: bucket sizes 2, 0, 3 give the starts 0, 2, 2, 5. The last
    // entry is the number of finite penetrations, and `fill` then holds the next free slot of each
    // bucket.
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    items.resize(start.back());
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < np; ++i) {
      if (bucket[i] == 0xFFFFFFFFu) continue;
      const Penetration& p = rec.penetrations[i];
      items[fill[bucket[i]]++] = {norm(p.x), norm(p.y), static_cast<std::uint32_t>(i)};
    }
  }
  // Sites per bucket: equal positions fold into one.
  g.sites.reserve(items.size());
  g.site_start.assign(start.size(), 0);
  g.site_of.assign(np, 0xFFFFFFFFu);
  for (std::size_t b = 0; b + 1 < start.size(); ++b) {
    g.site_start[b] = static_cast<std::uint32_t>(g.sites.size());
    auto first = items.begin() + start[b], last = items.begin() + start[b + 1];
    // Sorting by position brings coincident penetrations together, and the index as last key puts
    // the earliest in front, so it becomes the site's `first`. Coincident points share a bucket,
    // so sorting within buckets finds them all.
    std::sort(first, last, [](const Item& a, const Item& c) {
      if (a.x != c.x) return a.x < c.x;
      if (a.y != c.y) return a.y < c.y;
      return a.index < c.index;
    });
    for (auto it = first; it != last; ++it) {
      // The first condition starts a new site at the head of a bucket; it also keeps back() from
      // being called on an empty list.
      if (g.sites.size() == g.site_start[b] || g.sites.back().x != it->x ||
          g.sites.back().y != it->y) {
        g.sites.push_back({it->x, it->y, 0, it->index, true, 0, 0});
      }
      ++g.sites.back().count;
      g.site_of[it->index] = static_cast<std::uint32_t>(g.sites.size() - 1);
    }
  }
  // The closing entry gives the last bucket an end, which for_neighbours reads as the start of the
  // bucket after it.
  g.site_start.back() = static_cast<std::uint32_t>(g.sites.size());
  return g;
}

// Penetration density. Coincident penetrations are grouped into one site, so a pile of them
// costs one neighbour search, not one per penetration.
SiteCounts count_sites(const StreamRecords& rec, const PenetrationBounds& bounds) {
  const double radius = kDensityRadiusMm;
  // The small factors settle borderline cases against rounding: a distance of exactly the radius
  // counts as within it, and one of exactly the repeat distance as a hole of its own.
  const double r2 = radius * radius * 1.000000001;
  // Capped at the radius because the neighbour scan is only sure to find sites that close.
  const double repeat = std::min(kDensityRepeatHoleMm, radius);
  const double repeat2 = repeat * repeat * 0.999999999;
  SiteGrid g = site_grid(rec, bounds);
  auto& sites = g.sites;
  // One scan per site counts the penetrations and the sites within the radius and settles
  // whether the site's first penetration repeats an earlier hole. New holes within the radius
  // are then the sites within it less the repeat sites within it; the distance test is
  // symmetric, so each (rare) repeat site takes itself off its neighbours' counts.
  for (auto& s : sites) {
    std::uint32_t n = 0, within = 0;
    bool first_new = true;
    g.for_neighbours(s, sites, [&](const SiteGrid::Site& o) {
      const double dx = o.x - s.x, dy = o.y - s.y;
      const double d2 = dx * dx + dy * dy;
      if (d2 <= r2) {
        n += o.count;
        ++within;
        // Any earlier site counts, even one that is itself a repeat. With a repeat distance of
        // 0.15 mm, holes sewn at 0, 0.1 and 0.2 mm make the second repeat the first and the third
        // repeat the second, so only the first is new.
        if (d2 < repeat2 && o.first < s.first) first_new = false;
      }
    });
    s.n = n;
    s.within = within;
    s.first_new = first_new;
  }
  for (const auto& s : sites) {
    if (s.first_new) continue;
    g.for_neighbours(s, sites, [&](SiteGrid::Site& o) {
      const double dx = s.x - o.x, dy = s.y - o.y;
      // A repeat site also meets itself here and leaves its own count. If three sites lie within
      // reach of one another and one is a repeat, all three end with 2. The first pass must be
      // finished for all sites, since it sets both the counts and the flags.
      if (dx * dx + dy * dy <= r2) --o.within;
    });
  }
  // Compact per-site results: the per-penetration pass reads them in stream order, which jumps
  // between buckets.
  SiteCounts out;
  out.sites.resize(sites.size());
  for (std::size_t k = 0; k < sites.size(); ++k) {
    out.sites[k] = {sites[k].n, sites[k].within, sites[k].first, sites[k].first_new ? 1u : 0u};
  }
  out.site_of = std::move(g.site_of);
  return out;
}

// Per-penetration figures the hotspot search reads.
struct PenetrationFigures {
  std::vector<std::uint32_t> neighbours;
  std::vector<bool> new_hole;
  std::vector<std::uint32_t> cell;  // each penetration's grid cell, or kNoCell
  std::vector<std::uint32_t> density, holes;
  std::uint32_t repeats = 0;
};

// Spreads the site counts over the penetrations: r.per_penetration and the penetration field.
PenetrationFigures penetration_figures(const StreamRecords& rec, const SiteCounts& counts,
                                       DensityReport& r) {
  const double area = std::numbers::pi * kDensityRadiusMm * kDensityRadiusMm;
  const std::size_t np = rec.penetrations.size();
  PenetrationFigures f;
  f.neighbours.assign(np, 0);
  f.new_hole.assign(np, false);
  f.cell.assign(np, kNoCell);
  // Densities and hole densities are counts over one area; they are summarised as counts.
  f.density.assign(np, 0);
  f.holes.assign(np, 0);
  r.per_penetration.resize(np);
  r.penetration.channel = DensityChannel::Penetration;
  r.penetration.parameter_mm = kDensityRadiusMm;
  r.penetration.values.assign(static_cast<std::size_t>(r.grid.cols) * r.grid.rows, 0.0f);
  for (std::size_t i = 0; i < np; ++i) {
    const Penetration& p = rec.penetrations[i];
    PointDensity& pd = r.per_penetration[i];
    pd.stitch = p.stitch;
    // A non-finite penetration keeps its entry and stitch index with zero figures and no cell, so
    // the lists keep the order and length of rec.penetrations.
    if (counts.site_of[i] == 0xFFFFFFFFu) continue;
    const SiteResult& s = counts.sites[counts.site_of[i]];
    f.neighbours[i] = s.n;
    // Of coincident penetrations only the earliest can make the hole; the others count as repeats,
    // as does the earliest when an earlier site lies too close.
    f.new_hole[i] = s.first == i && s.first_new;
    f.repeats += !f.new_hole[i];
    // The count includes the penetration itself, so a lone one has a density of 1 / area, not 0;
    // with a radius of 1 mm that would be about 0.32 per mm².
    pd.density = static_cast<float>(s.n / area);
    pd.holes = s.h;
    f.density[i] = s.n;
    f.holes[i] = s.h;
    if (auto cell = cell_of(r.grid, p.x, p.y)) {
      f.cell[i] = static_cast<std::uint32_t>(*cell);
      // A cell keeps the highest density among its penetrations, not a mean or a sum, so one
      // crowded spot is not hidden by looser neighbours. Cells without a penetration stay at 0.
      r.penetration.values[*cell] = std::max(r.penetration.values[*cell], pd.density);
    }
  }
  return f;
}

// The three channel summaries.
void summarize_channels(const PenetrationFigures& f, const Thresholds& th, DensityReport& r) {
  const double area = std::numbers::pi * kDensityRadiusMm * kDensityRadiusMm;
  r.penetration_summary =
      summarize_counts(f.density, area, th.penetration_warn, th.penetration_crit);
  // Hole density is measured against the penetration limits, but counts distinct holes, so
  // stitching again into the same hole raises the penetration summary and not this one.
  r.hole_summary = summarize_counts(f.holes, area, th.penetration_warn, th.penetration_crit);
  std::vector<double> cov;
  for (float v : r.coverage.values) {
    // Only covered cells enter, so means and fractions describe the sewn area and do not change
    // with the amount of empty ground in the grid.
    if (v > 0) cov.push_back(v);
  }
  r.coverage_summary = summarize(std::move(cov), th.coverage_warn, th.coverage_crit);
}

// Graded cells of both channels grouped into hotspots, best first; returns the coverage grades.
std::vector<Severity> find_hotspots(const StreamRecords& rec, const PenetrationFigures& f,
                                    std::optional<CellTouches> touches, const Thresholds& th,
                                    DensityReport& r) {
  const GridMeta& g = r.grid;
  CoverageGrading grading = grade_coverage(g, r.coverage.values, th);
  r.under_covered_fraction = grading.interior == 0 ? 0.0
                                                   : static_cast<double>(grading.under) /
                                                         static_cast<double>(grading.interior);
  std::vector<Severity> pgrades(r.penetration.values.size(), Severity::Ok);
  for (std::size_t i = 0; i < pgrades.size(); ++i) {
    const double v = r.penetration.values[i];
    // Graded like coverage but without a lower limit: a cell with few penetrations is Ok, so this
    // channel yields no UnderCovered hotspots.
    pgrades[i] = v >= th.penetration_crit
                     ? Severity::Critical
                     : (v >= th.penetration_warn ? Severity::Warn : Severity::Ok);
  }
  std::vector<Hotspot> all = channel_hotspots(
      g, DensityChannel::Coverage, grading.grades, r.coverage.values, th, rec, r.per_penetration,
      f.neighbours, f.new_hole, f.cell, touches ? &*touches : nullptr);
  // Frees the per-cell table, up to 64 MiB, before the penetration channel allocates its own
  // lists, which has no use for it.
  touches.reset();
  std::vector<Hotspot> pen =
      channel_hotspots(g, DensityChannel::Penetration, pgrades, r.penetration.values, th, rec,
                       r.per_penetration, f.neighbours, f.new_hole, f.cell, nullptr);
  all.insert(all.end(), std::make_move_iterator(pen.begin()), std::make_move_iterator(pen.end()));
  // The channels are ranked together by score although their units differ; on equal scores
  // coverage comes first. The order must be final before the list is cut.
  std::stable_sort(all.begin(), all.end(), [](const Hotspot& a, const Hotspot& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.channel != b.channel) return a.channel == DensityChannel::Coverage;
    return bounds_less(a.bounds_mm, b.bounds_mm);
  });
  // Taken before the cut, so a reader can tell that more hotspots were found than are listed.
  r.hotspots_total = static_cast<std::uint32_t>(all.size());
  if (all.size() > kDensityMaxHotspots) all.resize(kDensityMaxHotspots);
  r.hotspots = std::move(all);
  // The grades are a member of a local object, which a plain return would copy; the move avoids
  // that for a list of up to millions of cells.
  return std::move(grading.grades);
}

// Penetrations and thread length per thread, and the stitch-length histogram.
void thread_and_length_stats(const StreamRecords& rec,
                             const std::vector<std::optional<double>>& weights,
                             std::uint32_t repeats, DensityReport& r) {
  // One entry per thread index up to the highest with a finite penetration, including threads in
  // between that sew nothing, so the position in the list is the thread index.
  r.per_thread.resize(static_cast<std::size_t>(rec.max_thread) + 1);
  for (std::size_t t = 0; t < r.per_thread.size(); ++t) {
    ThreadStats& ts = r.per_thread[t];
    ts.thread = static_cast<std::uint16_t>(t);
    ts.weight = thread_weight(weights, t);
    ts.width_mm = kDensityThreadWidthMm * std::sqrt(40.0 / ts.weight);
  }
  for (const Penetration& p : rec.penetrations) {
    if (std::isfinite(p.x) && std::isfinite(p.y) && p.thread < r.per_thread.size()) {
      ++r.per_thread[p.thread].penetrations;
    }
  }
  std::vector<double> lengths;
  lengths.reserve(rec.segments.size());
  for (const Segment& s : rec.segments) {
    const double len = std::sqrt((s.x1 - s.x0) * (s.x1 - s.x0) + (s.y1 - s.y0) * (s.y1 - s.y0));
    if (!std::isfinite(len)) continue;
    lengths.push_back(len);
    if (s.thread < r.per_thread.size()) r.per_thread[s.thread].thread_mm += len;
  }
  LengthHistogram& lh = r.lengths;
  lh.repeat_holes = repeats;
  // The repeat count is already stored by now, as a pattern may have penetrations but no segments.
  // Returning here avoids taking the minimum of an empty list and dividing by zero.
  if (lengths.empty()) return;
  for (double len : lengths) {
    // The limits fall unevenly: 0.5 mm counts as short, 1.0 and 7.0 mm as normal, and 12.1 mm
    // still as long.
    if (len < 0.5) {
      ++lh.micro;
    } else if (len < 1.0) {
      ++lh.short_;
    } else if (len <= 7.0) {
      ++lh.normal;
    } else if (len <= 12.1) {
      ++lh.long_;
    } else {
      ++lh.over_limit;
    }
    lh.thread_mm += len;
  }
  lh.total = static_cast<std::uint32_t>(lengths.size());
  lh.min_mm = *std::min_element(lengths.begin(), lengths.end());
  lh.max_mm = *std::max_element(lengths.begin(), lengths.end());
  lh.mean_mm = lh.thread_mm / static_cast<double>(lengths.size());
  // Reorders `lengths`, which does no harm here because nothing after it depends on their order.
  const auto q = select_quantiles(lengths, std::array<double, 2>{0.5, 0.95});
  lh.p50_mm = q[0];
  lh.p95_mm = q[1];
}

// Takes the worse of the two channels. A critical share of 0.015 gives Warn and 0.02 gives Fail; a
// warn or under-covered share of 0.1 gives Warn. Thin coverage alone cannot fail a pattern, and
// the hole summary plays no part.
Verdict verdict_of(const DensityReport& r) {
  const double crit = std::max(r.coverage_summary.frac_crit, r.penetration_summary.frac_crit);
  const double warn = std::max(r.coverage_summary.frac_warn, r.penetration_summary.frac_warn);
  if (crit >= 0.02) return Verdict::Fail;
  if (crit >= 0.01 || std::max(warn, r.under_covered_fraction) >= 0.1) return Verdict::Warn;
  return Verdict::Pass;
}

// The analysis proper, phase by phase; `coverage_grades_out`, when given, receives the coverage
// grades for the verdict map.
DensityReport analyze_records(const StreamRecords& rec,
                              const std::vector<std::optional<double>>& weights,
                              const Thresholds& th, StreamSource source,
                              std::vector<Severity>* coverage_grades_out) {
  DensityReport r;
  r.thresholds = th;
  r.source = source;
  const PenetrationBounds bounds = penetration_bounds(rec);
  // The grid comes first because both fields are laid on it. The hotspot search then needs both
  // fields and per_penetration, and the verdict needs the summaries and the under-covered fraction
  // that the search stores.
  r.grid = density_grid(bounds);
  std::optional<CellTouches> touches = accumulate_coverage(rec, weights, r);
  const PenetrationFigures figures = penetration_figures(rec, count_sites(rec, bounds), r);
  summarize_channels(figures, th, r);
  std::vector<Severity> grades = find_hotspots(rec, figures, std::move(touches), th, r);
  thread_and_length_stats(rec, weights, figures.repeats, r);
  r.verdict = verdict_of(r);
  if (coverage_grades_out) *coverage_grades_out = std::move(grades);
  return r;
}

// Must run before the analysis, because the thread width divides by the weight and takes a square
// root. An absent weight is accepted and later read as 40.
void check_weights(const std::vector<std::optional<double>>& weights) {
  for (std::size_t t = 0; t < weights.size(); ++t) {
    if (weights[t] && !(std::isfinite(*weights[t]) && *weights[t] > 0)) {
      throw density_error("thread weight " + std::to_string(t) +
                          " must be finite and positive, got " + number_text(*weights[t]));
    }
  }
}

}  // namespace

// Analyses the stream exactly as given, without lowering it for a format; `source` is only
// recorded in the report. Weights are matched to threads by position.
DensityReport analyze_pattern_density(const EnginePattern& stream,
                                      const std::vector<std::optional<double>>& weights,
                                      const Thresholds& th, StreamSource source) {
  check_weights(weights);
  return analyze_records(stream_records(stream), weights, th, source, nullptr);
}

namespace {

using Rgba = std::array<std::uint8_t, 4>;

// Reads 0xRRGGBB and adds full opacity: 0x2a78d6 becomes 42, 120, 214, 255.
Rgba hex_rgba(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v), 255};
}

// Blends between evenly spaced stops and needs at least two. With 11 stops, t = 0.25 gives
// position 2.5, halfway between the third and fourth colour. For t = 1 the index is held at 9 with
// fraction 1, which gives the last stop without reading past it.
Rgba ramp(const std::vector<std::uint32_t>& stops, double t) {
  if (!(t >= 0)) t = 0;  // NaN too
  t = std::min(t, 1.0);
  const double pos = t * static_cast<double>(stops.size() - 1);
  const std::size_t i = std::min(static_cast<std::size_t>(pos), stops.size() - 2);
  const double f = pos - static_cast<double>(i);
  const Rgba a = hex_rgba(stops[i]), b = hex_rgba(stops[i + 1]);
  Rgba out{0, 0, 0, 255};
  for (int k = 0; k < 3; ++k) {
    out[k] = static_cast<std::uint8_t>(std::lround(a[k] + (b[k] - a[k]) * f));
  }
  return out;
}

const std::vector<std::uint32_t> kPenetrationStops = {0xcde2fb, 0xb7d3f6, 0x9ec5f4, 0x86b6ef,
                                                      0x6da7ec, 0x5598e7, 0x3987e5, 0x2a78d6,
                                                      0x256abf, 0x1c5cab, 0x0d366b};
// This ramp and kUnderStops start with the same colour, so coverage close to one layer looks alike
// from both sides and the map shows no jump there.
const std::vector<std::uint32_t> kOverStops = {0xf0efec, 0xf2c4c4, 0xe89999,
                                               0xdd6d6d, 0xd03b3b, 0x8f2222};
const std::vector<std::uint32_t> kUnderStops = {0xf0efec, 0xc3d8f2, 0x9ec5f4,
                                                0x6da7ec, 0x2a78d6, 0x184f95};

// Keeps a coverage limit of 1 or a penetration limit of 0 from causing a division by zero;
// positive values then simply run to the end of the ramp.
double safe_den(double d) { return d < 1e-9 ? 1e-9 : d; }

struct Canvas {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// The sizes are worked out in 64 bits and checked against the pixel limit before they are narrowed
// and memory is taken. The zero fill leaves the picture fully transparent, and cells that are not
// painted stay so.
Canvas canvas_for(const GridMeta& g, std::uint32_t scale, const char* what) {
  const std::uint64_t w = static_cast<std::uint64_t>(g.cols) * scale;
  const std::uint64_t h = static_cast<std::uint64_t>(g.rows) * scale;
  if (w == 0 || h == 0) {
    throw EngineError::invalid_input(std::string(what) + ": empty grid or zero scale");
  }
  if (w * h > kDensityMaxPixels) {
    throw EngineError::invalid_input(std::string(what) + ": " + std::to_string(w) + "×" +
                                     std::to_string(h) + " exceeds the " +
                                     std::to_string(kDensityMaxPixels) + "-pixel ceiling");
  }
  Canvas c;
  c.width = static_cast<std::uint32_t>(w);
  c.height = static_cast<std::uint32_t>(h);
  c.rgba.assign(w * h * 4, 0);
  return c;
}

// Grid row 0 holds the lowest y; picture row 0 is the top, so rows are drawn flipped.
void paint_cell(Canvas& c, const GridMeta& g, std::size_t cell, std::uint32_t scale, Rgba color) {
  // With 10 rows and a scale of 4, grid row 0 starts at picture row 36 and fills the last four
  // rows.
  const std::size_t col = cell % g.cols, row = cell / g.cols;
  const std::size_t top = (g.rows - 1 - row) * scale;
  for (std::size_t y = top; y < top + scale; ++y) {
    std::uint8_t* p = &c.rgba[(y * c.width + col * scale) * 4];
    for (std::size_t x = 0; x < scale; ++x, p += 4) std::copy(color.begin(), color.end(), p);
  }
}

Bytes encode(const Canvas& c, const char* what) {
  try {
    return detail::encode_map_png(c.width, c.height, c.rgba);
  } catch (const std::exception& e) {
    throw EngineError::invalid_input(std::string(what) + ": png encode failed: " + e.what());
  }
}

}  // namespace

namespace {

// Draws and encodes the four pictures one after another in one reused canvas.
DensityMaps draw_maps(const DensityReport& report, const std::vector<Severity>& grades,
                      const std::vector<Segment>& segments,
                      const std::vector<PatternThread>& threads, std::uint32_t scale) {
  if (scale == 0) scale = 1;
  const GridMeta& g = report.grid;
  const Thresholds& th = report.thresholds;
  const char* heat = "density heatmap";
  const std::vector<float>& cov = report.coverage.values;
  const std::vector<float>& pen = report.penetration.values;
  Canvas canvas = canvas_for(g, scale, heat);
  // Uses the shortest of the lists, so a report with missing or shorter fields is drawn as far as
  // it goes instead of being read out of range.
  const std::size_t n =
      std::min({static_cast<std::size_t>(g.cols) * g.rows, cov.size(), pen.size(), grades.size()});
  auto blank = [&](std::size_t i) { return !(cov[i] > 0) && !(pen[i] > 0); };
  auto clear = [&] { std::fill(canvas.rgba.begin(), canvas.rgba.end(), std::uint8_t{0}); };
  DensityMaps maps;

  for (std::size_t i = 0; i < n; ++i) {
    if (blank(i)) continue;
    // Coverage is coloured on two ramps that meet at one layer. With a critical level of 6,
    // coverage 3.5 lies halfway up the over ramp; coverage 0.25 lies at 0.75 of the under ramp.
    const double cv = cov[i];
    paint_cell(canvas, g, i, scale,
               cv >= 1 ? ramp(kOverStops, (cv - 1) / safe_den(th.coverage_crit - 1))
                       : ramp(kUnderStops, 1 - cv));
  }
  maps.coverage = encode(canvas, heat);
  clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (blank(i)) continue;
    paint_cell(canvas, g, i, scale,
               ramp(kPenetrationStops, pen[i] / safe_den(th.penetration_crit)));
  }
  maps.penetration = encode(canvas, heat);
  clear();
  for (std::size_t i = 0; i < n; ++i) {
    // An empty cell is still painted when it has a grade, so a small enclosed gap shows up as
    // under-covered instead of transparent.
    if (blank(i) && grades[i] == Severity::Ok) continue;
    Rgba v = hex_rgba(0x0ca30c);
    if (grades[i] == Severity::UnderCovered) v = hex_rgba(0x2a78d6);
    if (grades[i] == Severity::Warn) v = hex_rgba(0xfab219);
    if (grades[i] == Severity::Critical) v = hex_rgba(0xd03b3b);
    paint_cell(canvas, g, i, scale, v);
  }
  maps.verdict = encode(canvas, heat);
  clear();

  const char* layer = "density stitch layer";
  Canvas& smap = canvas;
  // Pixels per mm, so stitches line up with the cells of the other maps. py counts from the bottom
  // edge because y grows upwards in the grid and downwards in the picture.
  const double k = scale / g.cell_mm;
  // Rounds half away from zero like llround, inline: within ±1e9 the fraction v − trunc(v) is
  // exact.
  auto round_near = [](double v) {
    v = std::clamp(v, -1e9, 1e9);
    auto t = static_cast<long long>(v);
    const double f = v - static_cast<double>(t);
    if (f >= 0.5) ++t;
    if (f <= -0.5) --t;
    return t;
  };
  auto px = [&](double x) { return round_near((x - g.origin_x_mm) * k); };
  auto py = [&](double y) {
    return static_cast<long long>(smap.height) - 1 - round_near((y - g.origin_y_mm) * k);
  };
  auto plot = [&](long long x, long long y, const Rgba& c) {
    if (x < 0 || y < 0 || x >= smap.width || y >= smap.height) return;
    std::uint8_t* p =
        &smap.rgba[(static_cast<std::size_t>(y) * smap.width + static_cast<std::size_t>(x)) * 4];
    std::copy(c.begin(), c.end(), p);
  };
  for (const Segment& s : segments) {
    if (!std::isfinite(s.x0) || !std::isfinite(s.y0) || !std::isfinite(s.x1) ||
        !std::isfinite(s.y1)) {
      continue;
    }
    // A thread index without an entry in the thread list is drawn in black.
    Rgba color{0, 0, 0, 255};
    if (s.thread < threads.size()) {
      const Rgb t = threads[s.thread].color;
      color = {t.r, t.g, t.b, 255};
    }
    const long long x0 = px(s.x0), y0 = py(s.y0), x1 = px(s.x1), y1 = py(s.y1);
    const bool inside = x0 >= 0 && y0 >= 0 && x0 < smap.width && y0 < smap.height && x1 >= 0 &&
                        y1 >= 0 && x1 < smap.width && y1 < smap.height;
    // Both ends lie in the picture, which is the usual case, so the pixels can be written
    // directly; otherwise plot checks them one by one.
    if (inside) {
      // Every point of the line lies in the box of its ends, so none needs its own check.
      detail::rasterise_line(x0, y0, x1, y1, [&](long long x, long long y) {
        std::memcpy(
            &smap.rgba[(static_cast<std::size_t>(y) * smap.width + static_cast<std::size_t>(x)) *
                       4],
            color.data(), 4);
        return true;
      });
      continue;
    }
    // The segment lies inside the grid, so a line is at most a few picture widths long.
    std::uint64_t guard = 2ull * (smap.width + smap.height) + 4;
    detail::rasterise_line(x0, y0, x1, y1, [&](long long x, long long y) {
      plot(x, y, color);
      return guard-- > 0;
    });
  }
  maps.stitches = encode(smap, layer);
  return maps;
}

}  // namespace

// The stream should be the one the report was made from, as its segments are placed on the
// report's grid. Grades and segments are worked out anew here; analyze_density passes the ones it
// already has.
DensityMaps draw_density_maps(const DensityReport& report, const EnginePattern& stream,
                              std::uint32_t scale) {
  return draw_maps(report, coverage_grades(report), stream_records(stream).segments, stream.threads,
                   scale);
}

DensityAnalysis analyze_density(const std::vector<EncodableBlock>& blocks,
                                const AnalyzeDensityOptions& options) {
  BlocksPattern bp = blocks_to_pattern(blocks);
  DensityAnalysis out;
  out.format = options.format;
  EnginePattern stream;
  StreamSource source = StreamSource::Raw;
  if (options.encoded) {
    // The stream the format's writer would lower the pattern to; unlimited moves for a name
    // that is not a format's own (lower-case) name.
    const std::string_view f =
        options.format == "pes_v6" ? std::string_view("pes") : std::string_view(options.format);
    ExportProfile profile{kInf, kInf, LongStitchMode::JumpsBefore, true, false};
    const FormatEntry* entry = find_format(f);
    // The extension must equal the name given, so a format found under another spelling does not
    // bring in its own move limits, and an entry without a lowering keeps the unlimited profile.
    if (entry && entry->extension == f && entry->lowering) profile = *entry->lowering;
    stream = prepare_export_stream(bp.pattern, profile);
    source = StreamSource::Encoded;
  } else {
    stream = std::move(bp.pattern);
  }
  check_weights(bp.thread_weights);
  // The records are kept for the whole call because the stitch map draws the same segments that
  // were measured.
  const StreamRecords rec = stream_records(stream);
  std::vector<Severity> grades;
  out.report = analyze_records(rec, bp.thread_weights, options.thresholds, source, &grades);
  for (const auto& t : stream.threads) out.threads.push_back(color_to_hex(t.color));

  // Block paths are built on first use and kept, since one block may be tested against many
  // hotspots while others are not needed at all.
  std::vector<std::optional<ObjectPath>> paths(bp.extents.size());
  for (const Hotspot& h : out.report.hotspots) {
    std::vector<std::string> ids;
    for (std::size_t k = 0; k < bp.extents.size(); ++k) {
      const ObjectExtent& e = bp.extents[k];
      const Bounds& b = e.bounds_mm;
      // The cheap tests come first: the block's thread must be among the hotspot's sorted threads,
      // then the boxes must overlap. Indexes over 65535 are capped to fit the 16-bit type.
      if (!std::binary_search(
              h.threads.begin(), h.threads.end(),
              static_cast<std::uint16_t>(std::min<std::size_t>(e.thread_index, 65535)))) {
        continue;
      }
      if (b.max_x < h.bounds_mm[0] || b.min_x > h.bounds_mm[2] || b.max_y < h.bounds_mm[1] ||
          b.min_y > h.bounds_mm[3]) {
        continue;
      }
      const EncodableBlock& block = blocks[e.block_index];
      if (!paths[k]) paths[k] = object_path(block);
      // Overlapping boxes are not enough: the path of a ring can run all round a hotspot without
      // entering it, so the stitches themselves are tested.
      if (!path_meets_box(*paths[k], h.bounds_mm)) continue;
      if (!block.id.empty()) ids.push_back(block.id);
      // A block made by merging names its sources too, so the hotspot can be traced to the objects
      // that went into it.
      ids.insert(ids.end(), block.merged_ids.begin(), block.merged_ids.end());
    }
    // Added even when no block was found, so hotspot_objects[i] belongs to report.hotspots[i].
    out.hotspot_objects.push_back(std::move(ids));
  }
  if (options.maps) {
    out.maps = draw_maps(out.report, grades, rec.segments, stream.threads, options.scale);
  }
  return out;
}

}  // namespace fennorbeck::stitch
