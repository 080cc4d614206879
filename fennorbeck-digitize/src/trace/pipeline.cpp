// The picture tracer's pipeline: checks, the one-slot cache of the colour stages, paper and
// cut-out handling, region tracing and the SVG text; and the mask tracer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "colour.hpp"
#include "vectorise.hpp"
#include "fennorbeck/digitize/trace.hpp"

namespace fennorbeck::digitize {

namespace {

using namespace detail;

// Keep the working picture within what the tracer's maps can hold comfortably.
constexpr double kMaxWorkingPixels = 16777216.0;

// Folds one word into the running hash by multiplying, rotating left by 31 bits and multiplying
// again. The outcome depends on the order in which words arrive.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v * 0x9e3779b97f4a7c15ULL;
  h = (h << 31) | (h >> 33);
  return h * 0xbf58476d1ce4e5b9ULL + 0x94d049bb133111ebULL;
}

// Hashes the pixels, then the size, then the parameter text into the key of the cache slot. The
// size has to take part because a 2×8 and a 4×4 picture can hold the same bytes.
std::uint64_t keyed_hash(std::span<const std::uint8_t> bytes, std::uint32_t w, std::uint32_t h,
                         const std::string& params) {
  std::uint64_t acc = 0x6a09e667f3bcc908ULL;  // fixed key
  auto feed = [&](const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t v;
      std::memcpy(&v, p + i, 8);
      acc = mix(acc, v);
    }
    // This step runs even when no bytes are left over. The remaining 0 to 7 bytes are padded with
    // zeros and combined with the length, so {5} and {5, 0} feed different words.
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + i, n - i);
    acc = mix(acc, tail ^ (std::uint64_t(n) << 56));
  };
  feed(bytes.data(), bytes.size());
  acc = mix(acc, (std::uint64_t(w) << 32) | h);
  feed(reinterpret_cast<const std::uint8_t*>(params.data()), params.size());
  return acc ^ (acc >> 29);
}

struct CacheSlot {
  // Empty while the record must not be used.
  std::optional<std::uint64_t> key;
  WorkingRecord record;
};

// One slot for the whole process, overwritten when the picture or its canonical parameters change.
// Access is not synchronised here, so trace calls must not overlap.
CacheSlot& cache() {
  static CacheSlot slot;
  return slot;
}

std::uint64_t g_colour_runs = 0;

// Parses and then validates, so code after this call can divide by target_size_mm and need not
// handle negative tolerances.
TraceParams checked_params(const std::string& json) {
  TraceParams p = trace_params_from_json(json);
  if (auto e = validate_trace_params(p)) throw TraceError("auto-trace parameter error: " + *e);
  return p;
}

// Upscaled size for pixel density `px_per_mm`, or nullopt when the picture stays as it is.
std::optional<std::pair<std::uint32_t, std::uint32_t>> upscaled_size(std::uint32_t w,
                                                                     std::uint32_t h,
                                                                     const TraceParams& p) {
  if (!(p.min_px_per_mm > 0)) return std::nullopt;
  const double px_per_mm = std::max(w, h) / p.target_size_mm;
  // A 400×300 picture with a 100 mm target has 4 px per mm. If at least 10 are wanted, the factor
  // is 2.5 and the result 1000×750. Factors below 1.25 leave the picture alone.
  double f = p.min_px_per_mm / px_per_mm;
  if (!(f >= 1.25)) return std::nullopt;
  // Caps the factor so the scaled area stays within kMaxWorkingPixels; a 4000×2000 picture can
  // grow by about 1.45 at most.
  const double limit = std::sqrt(kMaxWorkingPixels / (double(w) * h));
  f = std::min(f, limit);
  for (;;) {
    const double nw = std::max(1.0, std::round(f * w)), nh = std::max(1.0, std::round(f * h));
    if (nw * nh <= kMaxWorkingPixels) {
      // The cap can push the factor to 1 or below, and a picture is never shrunk here.
      if (nw <= w && nh <= h) return std::nullopt;
      return std::pair{static_cast<std::uint32_t>(nw), static_cast<std::uint32_t>(nh)};
    }
    // Rounding the sides up can overshoot the limit, so the factor creeps down until the product
    // fits.
    f *= 0.999;
  }
}

// Looks for a component that covers at least three quarters of the picture's frame and marks its
// colour as dropped. Corner pixels count twice, once per side, so a component filling the whole
// frame scores exactly 2(w + h).
void drop_paper(WorkingRecord& rec) {
  const std::uint32_t w = rec.width, h = rec.height;
  std::vector<std::uint32_t> label;
  const std::uint32_t count = label_components4(rec.index, w, h, label);
  std::vector<std::uint64_t> edge(count, 0), pixels(count, 0);
  std::vector<std::size_t> first(count, SIZE_MAX);
  for (std::size_t i = 0; i < label.size(); ++i) {
    ++pixels[label[i]];
    first[label[i]] = std::min(first[label[i]], i);
  }
  for (std::uint32_t x = 0; x < w; ++x) {
    ++edge[label[x]];
    ++edge[label[std::size_t(h - 1) * w + x]];
  }
  for (std::uint32_t y = 0; y < h; ++y) {
    ++edge[label[std::size_t(y) * w]];
    ++edge[label[std::size_t(y) * w + w - 1]];
  }
  const double perimeter = 2.0 * (double(w) + h);
  // Labels are numbered in order of first pixel, so the lowest qualifying label is the first.
  for (std::uint32_t c = 0; c < count; ++c) {
    if (double(edge[c]) < 0.75 * perimeter) continue;
    const std::uint32_t colour = rec.index[first[c]];
    // Pixels per frame contact estimates how deep the component is. In a 100×60 picture the limit
    // is 1.5, so a one-pixel frame line with 316 pixels and 320 contacts scores about 0.99 and is
    // not taken for paper.
    if (double(pixels[c]) / double(edge[c]) < 0.025 * std::min(w, h)) return;
    if (colour >= rec.dropped.size() || rec.dropped[colour]) return;
    const auto fresh = static_cast<std::uint32_t>(rec.palette.size());
    rec.palette.push_back(rec.palette[colour]);
    // palette and dropped must stay equally long, because both are looked up with the same index.
    rec.dropped.push_back(true);
    for (auto& i : rec.index) {
      if (i == colour) i = fresh;
    }
    return;
  }
}

// Removes small fringes left around a cut-out. For each kept component it averages the colours
// still stored under the adjoining cut-away pixels, and drops the component if it is small and its
// palette colour lies close to that average.
void drop_cut_out_residue(WorkingRecord& rec, std::span<const std::uint8_t> rgba,
                          std::uint32_t w0, std::uint32_t h0) {
  const std::uint32_t w = rec.width, h = rec.height;
  const std::size_t n = rec.index.size();
  std::vector<std::int64_t> source(n, -1);  // source pixel when cut away
  for (std::uint32_t y = 0; y < h; ++y) {
    // Maps a working row back to its source row. The clamp covers the last rows, where the rounded
    // size could otherwise lead past the end.
    const auto sy = std::min<std::int64_t>(std::int64_t(std::floor(y / rec.factor)), h0 - 1);
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto sx = std::min<std::int64_t>(std::int64_t(std::floor(x / rec.factor)), w0 - 1);
      const std::size_t s = std::size_t(sy) * w0 + sx;
      // Alpha 1 is the mark for a cut-away pixel; its colour bytes are still read below.
      if (rgba[4 * s + 3] == 1) source[std::size_t(y) * w + x] = std::int64_t(s);
    }
  }
  std::vector<std::uint32_t> label;
  const std::uint32_t count = label_components4(rec.index, w, h, label);
  auto dropped = [&](std::uint32_t i) { return i >= rec.dropped.size() || rec.dropped[i]; };
  std::uint64_t kept = 0;
  std::vector<std::uint64_t> pixels(count, 0), touches(count, 0);
  std::vector<Lab> sum(count);
  std::vector<std::uint32_t> colour(count, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t c = label[i];
    colour[c] = rec.index[i];
    ++pixels[c];
    if (dropped(rec.index[i])) continue;
    ++kept;
    const std::size_t x = i % w, y = i / w;
    // Counts contacts rather than pixels, so a cut-away pixel touched from two sides weighs twice
    // in the mean.
    auto look = [&](std::size_t q) {
      if (source[q] < 0) return;
      const std::size_t s = std::size_t(source[q]);
      const Lab l = to_lab({rgba[4 * s], rgba[4 * s + 1], rgba[4 * s + 2]});
      sum[c].l += l.l;
      sum[c].a += l.a;
      sum[c].b += l.b;
      ++touches[c];
    };
    if (x > 0) look(i - 1);
    if (x + 1 < w) look(i + 1);
    if (y > 0) look(i - w);
    if (y + 1 < h) look(i + w);
  }
  std::vector<std::uint8_t> residue(count, 0);
  bool any = false;
  for (std::uint32_t c = 0; c < count; ++c) {
    // The 5 % limit refers to kept pixels of the whole picture, so it can be tested only after the
    // counting loop has finished.
    if (dropped(colour[c]) || touches[c] == 0 || double(pixels[c]) > 0.05 * double(kept)) continue;
    const double t = double(touches[c]);
    const Lab mean{sum[c].l / t, sum[c].a / t, sum[c].b / t};
    // The distance is squared, so 0.01 admits colours up to 0.1 apart.
    if (lab_d2(to_lab(rec.palette[colour[c]]), mean) <= 0.01) {
      residue[c] = 1;
      any = true;
    }
  }
  if (!any) return;
  const auto fresh = static_cast<std::uint32_t>(rec.palette.size());
  // The white is never drawn, because the dropped flag keeps trace_regions from emitting this
  // entry.
  rec.palette.push_back({255, 255, 255});
  rec.dropped.push_back(true);
  for (std::size_t i = 0; i < n; ++i) {
    if (residue[label[i]]) rec.index[i] = fresh;
  }
}

// Runs the stages whose result the cache keeps. Paper and residue removal come last because they
// work on the final index map and append to palette and dropped, which must be filled by then.
WorkingRecord colour_stages(std::span<const std::uint8_t> rgba, std::uint32_t w, std::uint32_t h,
                            const TraceParams& p) {
  ++g_colour_runs;
  const Prepared prep = prepare_colours(rgba, w, h, p);
  // The threshold is a fixed few pixels here; clean-up in millimetres follows in trace_regions,
  // outside the cached part.
  Quantised q = quantise(prep, w, h, p, p.min_feature_mm > 0 ? 4 : 0);
  if (p.min_feature_mm > 0) speck_pass(q.index, w, h);
  WorkingRecord rec;
  rec.width = w;
  rec.height = h;
  if (const auto size = upscaled_size(w, h, p)) {
    // Taken from the rounded width, so it is the true ratio across and may differ slightly from
    // the one down.
    rec.factor = double(size->first) / w;
    rec.index = upscale_index(q.index, q.palette, prep.rgb, w, h, size->first, size->second);
    rec.width = size->first;
    rec.height = size->second;
  } else {
    rec.index = std::move(q.index);
  }
  rec.palette = q.palette;
  rec.dropped.assign(rec.palette.size(), false);
  if (prep.key) {
    const Lab key = to_lab(*prep.key);
    for (std::size_t i = 0; i < rec.palette.size(); ++i) {
      // Again a squared distance: colours closer than 0.05 to the key are dropped, and several
      // entries may match.
      if (lab_d2(to_lab(rec.palette[i]), key) < 0.0025) rec.dropped[i] = true;
    }
  }
  if (p.drop_paper) drop_paper(rec);
  if (p.cut_out) drop_cut_out_residue(rec, rgba, w, h);
  return rec;
}

void put_number(std::string& out, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  // A value such as -0.0004 prints as -0.000, so the sign is removed to give equal positions equal
  // text.
  if (std::strcmp(buf, "-0.000") == 0) std::strcpy(buf, "0.000");
  out += buf;
}

// Coordinates stay in working pixels and the viewBox maps them to millimetres. The longer side
// spans the target size: 400×300 at 100 mm becomes 100.00mm by 75.00mm.
std::string write_svg(const std::vector<TracedRegion>& regions, std::uint32_t w, std::uint32_t h,
                      double target_size_mm) {
  const double s = target_size_mm / std::max(w, h);
  char head[256];
  std::snprintf(head, sizeof head,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %u %u\" "
                "width=\"%.2fmm\" height=\"%.2fmm\">",
                w, h, w * s, h * s);
  std::string out = head;
  for (const TracedRegion& r : regions) {
    std::string d;
    for (const TraceContour& c : r.contours) {
      if (c.points.size() < 2) continue;
      if (!d.empty()) d += ' ';
      for (std::size_t i = 0; i < c.points.size(); ++i) {
        d += i == 0 ? "M " : " L ";
        put_number(d, c.points[i].x);
        d += ' ';
        put_number(d, c.points[i].y);
      }
      if (c.closed) d += " Z";
    }
    if (d.empty()) continue;
    char fill[8];
    std::snprintf(fill, sizeof fill, "#%02x%02x%02x", r.color.r, r.color.g, r.color.b);
    out += "<path d=\"" + d + "\" fill=\"" + fill + "\" fill-rule=\"nonzero\"/>";
  }
  out += "</svg>";
  return out;
}

}  // namespace

std::uint64_t trace_colour_stage_runs() { return g_colour_runs; }

std::string trace_image_to_svg(std::span<const std::uint8_t> rgba, std::uint32_t w,
                               std::uint32_t h, const std::string& params_json) {
  const TraceParams p = checked_params(params_json);
  if (w == 0 || h == 0) throw TraceError("auto-trace input error: zero-sized image");
  // Computed in double because the product of two large 32-bit sizes would wrap.
  const double expected = double(w) * h * 4;
  if (double(rgba.size()) != expected) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "auto-trace input error: rgba buffer is %zu bytes, expected %.0f",
                  rgba.size(), expected);
    throw TraceError(buf);
  }
  if (!p.shared_borders) {
    // No cache here: the path keeps no working record to reuse.
    const double px_per_mm = std::max(w, h) / p.target_size_mm;
    const Prepared prep = prepare_colours(rgba, w, h, p);
    // At 4 px per mm a minimum of 2 mm² becomes 32 pixels. The cap in the next step, one above the
    // pixel count, keeps the cast in range and still exceeds the size of any component.
    const double floor_px = std::floor(px_per_mm * px_per_mm * p.min_region_mm2);
    const auto small = static_cast<std::size_t>(std::min(floor_px, double(w) * h + 1));
    Quantised q = quantise(prep, w, h, p, small);
    if (p.min_feature_mm > 0) speck_pass(q.index, w, h);
    const VectorisedPicture v = vectorise(q.index, q.palette, w, h, prep.key, px_per_mm, p);
    return write_svg(v.regions, v.width, v.height, p.target_size_mm);
  }
  const std::uint64_t key = keyed_hash(rgba, w, h, canonical_trace_params_json(p));
  CacheSlot& slot = cache();
  if (slot.key != key) {
    // Cleared first, so an exception from colour_stages leaves a slot without a key and the next
    // call computes afresh.
    slot.key.reset();
    slot.record = colour_stages(rgba, w, h, p);
    slot.key = key;
  }
  const WorkingRecord& rec = slot.record;
  // Regions are traced on a cache hit too, which is how a changed final size takes effect.
  return write_svg(trace_regions(rec, p), rec.width, rec.height, p.target_size_mm);
}

// Traces the nonzero bytes as one kept colour and returns closed rings in mask pixel coordinates,
// whatever size was used for the work. The colour stages and the cache are bypassed, since the
// record is filled in directly.
std::vector<MaskRegion> trace_mask(std::span<const std::uint8_t> mask, std::uint32_t w,
                                   std::uint32_t h, const std::string& params_json) {
  const TraceParams p = checked_params(params_json);
  if (w == 0 || h == 0) throw TraceError("auto-trace input error: zero-sized mask");
  const double expected = double(w) * h;
  if (double(mask.size()) != expected) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "auto-trace input error: mask is %zu bytes, expected %.0f",
                  mask.size(), expected);
    throw TraceError(buf);
  }
  WorkingRecord rec;
  rec.palette = {{0, 0, 0}, {255, 255, 255}};
  rec.dropped = {false, true};
  rec.width = w;
  rec.height = h;
  rec.index.resize(mask.size());
  for (std::size_t i = 0; i < mask.size(); ++i) rec.index[i] = mask[i] ? 0 : 1;
  double fx = 1, fy = 1;
  if (const auto size = upscaled_size(w, h, p)) {
    const std::uint32_t w2 = size->first, h2 = size->second;
    std::vector<std::uint32_t> up(std::size_t(w2) * h2);
    auto inside = [&](std::int64_t x, std::int64_t y) {
      // Repeats the outermost pixels, so samples beyond the mask do not eat into shapes that reach
      // the frame.
      x = std::clamp<std::int64_t>(x, 0, w - 1);
      y = std::clamp<std::int64_t>(y, 0, h - 1);
      return mask[std::size_t(y) * w + x] ? 1.0 : 0.0;
    };
    for (std::uint32_t y2 = 0; y2 < h2; ++y2) {
      // Maps pixel centres to pixel centres: going from 2 rows to 4, row 0 samples at -0.25 and
      // row 1 at 0.25.
      const double v = (y2 + 0.5) * h / h2 - 0.5;
      const auto y0 = static_cast<std::int64_t>(std::floor(v));
      const double ty = v - y0;
      for (std::uint32_t x2 = 0; x2 < w2; ++x2) {
        const double u = (x2 + 0.5) * w / w2 - 0.5;
        const auto x0 = static_cast<std::int64_t>(std::floor(u));
        const double tx = u - x0;
        const double top = inside(x0, y0) * (1 - tx) + inside(x0 + 1, y0) * tx;
        const double bottom = inside(x0, y0 + 1) * (1 - tx) + inside(x0 + 1, y0 + 1) * tx;
        // Interpolated coverage is cut at one half, which follows slanted edges in finer steps
        // than repeating whole pixels would. Exactly one half counts as inside.
        up[std::size_t(y2) * w2 + x2] = top * (1 - ty) + bottom * ty >= 0.5 ? 0 : 1;
      }
    }
    fx = double(w2) / w;
    fy = double(h2) / h;
    rec.index = std::move(up);
    rec.width = w2;
    rec.height = h2;
  }
  rec.factor = std::max(fx, fy);
  std::vector<MaskRegion> out;
  for (const TracedRegion& r : trace_regions(rec, p)) {
    MaskRegion m;
    for (const TraceContour& c : r.contours) {
      if (!c.closed) continue;
      std::vector<std::array<double, 2>> ring;
      // Undone per axis, because rounding can make the two factors differ.
      for (const TracePoint& q : c.points) ring.push_back({q.x / fx, q.y / fy});
      m.rings.push_back(std::move(ring));
    }
    if (!m.rings.empty()) out.push_back(std::move(m));
  }
  return out;
}

}  // namespace fennorbeck::digitize
