/*
 * Picks running, satin or tatami stitching for a region of rings by how thick it is.
 * decide_stitch_type rasterises the rings, local_thickness gives each inside pixel a thickness,
 * measure condenses those values into a few figures, and an ordered chain of thresholds sets the
 * kind and its reason. Thin regions and linework then have their strokes extracted, while a satin
 * verdict can be put to the caller's reader and falls back to tatami when the reading fails its
 * checks. The decision is filled step by step, so an early return still carries what was found
 * until then.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include "fennorbeck/digitize/stitch_types.hpp"
#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/digitize/trace.hpp"
#include "stitch_types/raster.hpp"

namespace fennorbeck::digitize {

namespace {

// Drops repeated consecutive points and a repeated closing point.
PointList distinct_points(const PointList& ring) {
  PointList out;
  for (const Point& p : ring)
    if (out.empty() || !(out.back() == p)) out.push_back(p);
  while (out.size() > 1 && out.back() == out.front()) out.pop_back();
  return out;
}

// Casts a ray from p towards larger x and flips on each edge it meets. An edge counts when exactly
// one end has y above p.y, so a horizontal edge is skipped before the division by b.y - a.y. For a
// square from (0, 0) to (4, 4) and p = (1, 1), the edge at x = 4 flips once and the one at x = 0
// does not: inside.
bool point_in_ring(Point p, const PointList& ring) {
  bool in = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const Point a = ring[i], b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

struct Measures {
  double width = 0, widest = 0, mean = 0, ratio = 0, thin_share = 0;
};

// Measures of n thickness values in mm (reordered here).
Measures measure(std::vector<double>& t, double s, double running_max) {
  Measures m;
  if (t.empty()) return m;
  const double n = static_cast<double>(t.size());
  double sum = 0, widest = 0;
  std::size_t thin = 0;
  for (double v : t) sum += v, widest = std::max(widest, v), thin += v < running_max;
  m.mean = sum / n;
  // Rank of the 90th percentile: with 11 values it is round(0.9 * 10) = 9, the second largest. A
  // few very wide pixels therefore raise `widest` but not `width`.
  const auto at = t.begin() + static_cast<long>(std::llround(0.9 * (n - 1)));
  std::nth_element(t.begin(), at, t.end());
  m.width = *at;
  m.widest = widest;
  // n / s² is the area in mm², and dividing it by the squared mean thickness approximates length
  // over width for a band. With 4000 pixels at 10 px/mm and a mean of 2 mm this is 40 / 4 = 10.
  m.ratio = m.mean > 0 ? (n / (s * s)) / (m.mean * m.mean) : 0;
  m.thin_share = static_cast<double>(thin) / n;
  return m;
}

void apply(StitchTypeDecision& d, const Measures& m) {
  d.width_mm = m.width, d.widest_mm = m.widest, d.mean_width_mm = m.mean;
  d.ratio = m.ratio, d.thin_share = m.thin_share;
}

// Local thickness of every inside pixel, in mm; empty when the early too-wide exit applies
// (then `own` holds the own widths).
bool local_thickness(const Raster& r, const StitchTypeParams& params, std::vector<double>& out,
                     std::vector<double>& own) {
  const std::uint32_t w = r.cols, h = r.rows;
  std::vector<std::uint8_t> outside(r.size());
  for (std::size_t i = 0; i < r.size(); ++i) outside[i] = r.cells[i] ? 0 : 1;
  const std::vector<double> dist = distance_transform(outside, w, h, 1.0, 1.0);
  std::vector<double> own_px(r.size(), 0);
  std::size_t inside = 0, wide = 0, thin = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (!r.cells[i]) continue;
    // A pixel's own width in pixels is about twice its distance to the outside, never less than
    // one pixel: a distance of 3 gives 5.5, a distance of 0.5 gives 1.
    own_px[i] = std::max(2 * dist[i] - 0.5, 1.0);
    const double mm = own_px[i] / r.s;
    ++inside;
    wide += mm > params.satin_max_mm;
    thin += mm < params.running_max_mm;
  }
  // More than a tenth of the pixels too wide and fewer than half thin settles the matter, so the
  // costly disc painting below is skipped. Of 100 inside pixels, 11 wide and 49 thin ones leave
  // here, 10 wide ones do not.
  if (10 * wide > inside && 2 * thin < inside) {
    for (std::size_t i = 0; i < r.size(); ++i)
      if (r.cells[i]) own.push_back(own_px[i] / r.s);
    return false;
  }
  // Ridge pixels: no neighbour clearly farther from the outline.
  constexpr double kStep = 0.9, kDiagonal = 1.2727922061357857;
  std::vector<std::uint32_t> ridges;
  for (std::uint32_t y = 1; y + 1 < h; ++y)
    for (std::uint32_t x = 1; x + 1 < w; ++x) {
      const std::size_t i = std::size_t(y) * w + x;
      if (!r.cells[i]) continue;
      const double d = dist[i];
      const std::size_t up = i + w, down = i - w;
      // The diagonal limit is the straight one times √2, as diagonal pixel centres lie that much
      // farther apart. The loops leave out the border rows and columns so that all eight
      // neighbours exist; the grid's margin keeps those cells outside the shape anyway.
      if (dist[i - 1] >= d + kStep || dist[i + 1] >= d + kStep || dist[up] >= d + kStep ||
          dist[down] >= d + kStep || dist[up - 1] >= d + kDiagonal || dist[up + 1] >= d + kDiagonal ||
          dist[down - 1] >= d + kDiagonal || dist[down + 1] >= d + kDiagonal)
        continue;
      ridges.push_back(static_cast<std::uint32_t>(i));
    }
  // Every pixel takes the largest own width of the ridge discs that cover it. Row by row, the
  // spans of the discs reaching the row are painted widest first, each pixel once (a skip list
  // jumps over painted runs); memory stays at a few values per pixel whatever the disc sizes.
  std::vector<std::uint32_t> bucket(std::size_t(h) + 1, 0);
  // A counting sort by row: bucket[y] to bucket[y + 1] becomes row y's slice of by_row. Ridges in
  // rows 1, 1 and 3 of a four-row grid give 0, 0, 2, 2, 3. `fill` is a copy used as write cursors,
  // which leaves the slice bounds intact.
  for (std::uint32_t i : ridges) ++bucket[i / w + 1];
  std::partial_sum(bucket.begin(), bucket.end(), bucket.begin());
  std::vector<std::uint32_t> by_row(ridges.size());
  {
    std::vector<std::uint32_t> fill(bucket.begin(), bucket.end() - 1);
    for (std::uint32_t i : ridges) by_row[fill[i / w]++] = i;
  }
  double d_max = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    const auto first = by_row.begin() + bucket[y], last = by_row.begin() + bucket[y + 1];
    // Falling distance within a row is what lets the span search stop at the first ridge that
    // misses the row, and what makes an earlier span never narrower in value than a later one.
    std::stable_sort(first, last, [&](std::uint32_t a, std::uint32_t b) { return dist[a] > dist[b]; });
    if (first != last) d_max = std::max(d_max, dist[*first]);
  }
  const long reach = static_cast<long>(std::ceil(d_max));
  struct Span {
    double value;
    std::uint32_t x0, x1;
  };
  std::vector<Span> spans;
  std::vector<double> paint(r.size(), 0);
  // The extra entry at index w keeps pointing to itself, so next_free has somewhere to stop when
  // the rest of the row is painted; the paint loop then ends because x1 is at most w - 1.
  std::vector<std::uint32_t> skip(std::size_t(w) + 1);
  const auto next_free = [&](std::uint32_t x) {
    while (skip[x] != x) {
      skip[x] = skip[skip[x]];
      x = skip[x];
    }
    return x;
  };
  for (long y = 0; y < long(h); ++y) {
    spans.clear();
    for (long cy = std::max(y - reach, 0L); cy <= std::min(y + reach, long(h) - 1); ++cy) {
      const double dy2 = double(y - cy) * double(y - cy);
      for (std::uint32_t k = bucket[cy]; k < bucket[cy + 1]; ++k) {
        const std::uint32_t i = by_row[k];
        // Squared half-length of the disc's chord in this row. A distance of 3 seen two rows away
        // leaves 9 - 4 = 5, hence a span of 2 columns to each side. The two loops below correct a
        // square root that rounding pushed over a whole number.
        const double half2 = dist[i] * dist[i] - dy2;
        if (half2 <= 0) break;  // the rest of the row's ridges are smaller
        // Columns with dx² < half2.
        long span = static_cast<long>(std::ceil(std::sqrt(half2))) - 1;
        while (double(span + 1) * double(span + 1) < half2) ++span;
        while (span >= 0 && double(span) * double(span) >= half2) --span;
        if (span < 0) continue;
        const long cx = long(i % w);
        const auto x0 = static_cast<std::uint32_t>(std::max(cx - span, 0L));
        const auto x1 = static_cast<std::uint32_t>(std::min(cx + span, long(w) - 1));
        // Neighbouring ridge pixels of one row give nearly the same span: one covered by the
        // previous (never smaller) span adds nothing, and an equal one extends it.
        if (!spans.empty() && k > bucket[cy]) {
          Span& last = spans.back();
          if (x0 >= last.x0 && x1 <= last.x1) continue;
          if (own_px[i] == last.value && x0 >= last.x0 && x0 <= last.x1 + 1) {
            last.x1 = std::max(last.x1, x1);
            continue;
          }
        }
        spans.push_back({own_px[i], x0, x1});
      }
    }
    if (spans.empty()) continue;
    // The first span to reach a pixel keeps it, so the order by falling value is what gives each
    // pixel its largest covering width.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& a, const Span& b) { return a.value > b.value; });
    std::iota(skip.begin(), skip.end(), 0u);
    for (const Span& sp : spans)
      for (std::uint32_t x = next_free(sp.x0); x <= sp.x1; x = next_free(x)) {
        const std::size_t at = std::size_t(y) * w + x;
        if (r.cells[at]) paint[at] = sp.value;
        skip[x] = x + 1;
      }
  }
  // An inside pixel that no ridge disc reached falls back to its own width. Values leave pixels
  // for mm here.
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r.cells[i]) out.push_back((paint[i] > 0 ? paint[i] : own_px[i]) / r.s);
  return true;
}

}  // namespace

StitchTypeDecision decide_stitch_type(const std::vector<PointList>& input,
                                      const StitchTypeParams& params,
                                      const ShapeSatinReader& reader) {
  StitchTypeDecision d;
  std::vector<PointList> rings;
  for (const PointList& ring : input)
    if (ring.size() >= 3) rings.push_back(ring);

  // Ring roles and crossings.
  for (std::size_t i = 0; i < rings.size(); ++i) {
    // Nesting depth decides the role: an even number of surrounding rings makes a piece, an odd
    // number a hole, so an island within a hole (depth 2) is a piece again. One point stands for
    // the whole ring, which holds as long as the rings do not cross each other.
    std::size_t around = 0;
    for (std::size_t k = 0; k < rings.size(); ++k)
      if (k != i && point_in_ring(rings[i][0], rings[k])) ++around;
    (around % 2 ? d.holes : d.pieces) += 1;
    d.crossing = d.crossing || ring_self_crosses(distinct_points(rings[i]), true);
  }

  std::optional<Raster> raster = raster_grid(rings, params.px_per_mm, params.max_pixels);
  // Without a usable grid, or when no pixel centre falls inside, the decision keeps its default
  // kind and just the counts and crossing flag from above.
  if (!raster) return d;
  fill_even_odd(*raster, rings, 1);
  if (std::find(raster->cells.begin(), raster->cells.end(), 1) == raster->cells.end()) return d;

  std::vector<double> thickness, own;
  if (!local_thickness(*raster, params, thickness, own)) {
    // These are the pixels' own widths, which shrink towards the outline, not local thicknesses. A
    // ratio built on their mean would not compare with min_ratio, so it is cleared.
    Measures m = measure(own, raster->s, params.running_max_mm);
    m.ratio = 0;
    apply(d, m);
    d.kind = StitchKind::Tatami, d.reason = "tooWide";
    return d;
  }
  apply(d, measure(thickness, raster->s, params.running_max_mm));

  const auto decide = [&](StitchKind kind, const char* reason) { d.kind = kind, d.reason = reason; };
  // The order matters, as the first match wins: a region that is at least half thin runs as lines
  // however many holes it has, and the ratio is consulted only for a single uncrossed piece of
  // acceptable width. A width equal to satin_max_mm still passes.
  if (d.thin_share >= 0.5)
    decide(StitchKind::Running, "thin");
  else if (d.width_mm > params.satin_max_mm)
    decide(StitchKind::Tatami, "tooWide");
  else if (d.holes > params.max_holes)
    decide(StitchKind::Tatami, "linework");
  else if (d.pieces > 1)
    decide(StitchKind::Tatami, "pieces");
  else if (d.crossing)
    decide(StitchKind::Tatami, "crossing");
  else if (d.ratio >= params.min_ratio)
    decide(StitchKind::Satin, "band");
  else if (params.dot_max_mm > 0 && d.widest_mm <= params.dot_max_mm)
    decide(StitchKind::Satin, "dot");
  else
    decide(StitchKind::Tatami, "blob");

  // Strokes are attached without touching the kind, so linework stays tatami even when it carries
  // strokes. When none are found, the stroke fields keep their defaults.
  if (d.reason == "thin" || d.reason == "linework") {
    LineStrokes lines = extract_line_strokes(rings, params);
    if (!lines.strokes.empty()) {
      d.strokes = std::move(lines.strokes);
      d.failed_columns = lines.failed_columns;
      d.filled_pieces = lines.filled_pieces;
    }
  }

  // Without verification or a reader the satin verdict stands as it is, with no strokes attached.
  if (d.kind == StitchKind::Satin && params.verify_satin && reader) {
    // The largest ring (the later one on equal areas) is the outline, the others holes.
    std::size_t outer = 0;
    double best = -1;
    for (std::size_t i = 0; i < rings.size(); ++i) {
      const double a = std::abs(core::ring_signed_area(rings[i]));
      if (a >= best) best = a, outer = i;
    }
    std::vector<PointList> holes;
    for (std::size_t i = 0; i < rings.size(); ++i)
      if (i != outer) holes.push_back(rings[i]);
    const std::optional<ShapeSatinReading> reading = reader(rings[outer], holes);
    std::vector<StitchStroke> strokes, pockets;
    // The check writes strokes and pockets only when it succeeds. A missing, empty or rejected
    // reading replaces the reason "band" or "dot" with "misread"; the measures stay.
    if (reading && !reading->columns.empty() &&
        check_satin_reading(rings, *reading, params, strokes, pockets)) {
      d.strokes = std::move(strokes);
      d.pockets = std::move(pockets);
    } else {
      decide(StitchKind::Tatami, "misread");
    }
  }
  return d;
}

// Gives one decision per region in input order, including regions left without usable rings, so
// callers can match results by index. Parameters are read first, so their error is the one thrown
// when both texts are bad.
std::vector<StitchTypeDecision> autodigitize_stitch_types(std::string_view regions_json,
                                                          std::string_view params_json,
                                                          const ShapeSatinReader& reader) {
  const StitchTypeParams params = read_stitch_type_params(params_json);
  const auto regions = read_stitch_type_regions(regions_json);
  std::vector<StitchTypeDecision> out;
  out.reserve(regions.size());
  for (const auto& rings : regions) out.push_back(decide_stitch_type(rings, params, reader));
  return out;
}

}  // namespace fennorbeck::digitize
