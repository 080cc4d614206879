#include "colour.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <limits>
#include <unordered_map>

#include "fennorbeck/stitch/random.hpp"

namespace fennorbeck::digitize::detail {

namespace {

const std::array<double, 256>& linear_table() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table;
}

std::uint8_t to_byte(double v) {
  // Halves away from zero, clamped.
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

// The most centres the clustering starts from.
constexpr std::size_t kMaxCentres = 64;

std::uint32_t pack(Rgb8 c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; }

// Open-addressing map from a packed colour to a value; photos hold many distinct colours and the
// standard map's node allocations dominated labelling.
template <class V>
class ColourMap {
 public:
  ColourMap() : keys_(1 << 12, kEmpty), values_(1 << 12) {}
  // The slot for `key`, and whether it was just created.
  std::pair<V*, bool> slot(std::uint32_t key) {
    if (2 * (used_ + 1) > keys_.size()) grow();
    std::size_t i = index(key);
    while (keys_[i] != kEmpty) {
      if (keys_[i] == key) return {&values_[i], false};
      i = (i + 1) & (keys_.size() - 1);
    }
    keys_[i] = key;
    ++used_;
    return {&values_[i], true};
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xffffffffu;
  std::size_t index(std::uint32_t key) const {
    return std::size_t((key * 0x9e3779b1u) >> 8) & (keys_.size() - 1);
  }
  void grow() {
    std::vector<std::uint32_t> keys(keys_.size() * 2, kEmpty);
    std::vector<V> values(keys.size());
    std::swap(keys, keys_);
    std::swap(values, values_);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] == kEmpty) continue;
      std::size_t i = index(keys[k]);
      while (keys_[i] != kEmpty) i = (i + 1) & (keys_.size() - 1);
      keys_[i] = keys[k];
      values_[i] = values[k];
    }
  }
  std::vector<std::uint32_t> keys_;
  std::vector<V> values_;
  std::size_t used_ = 0;
};

// OKLab per distinct colour: photos repeat colours, and the cube roots dominate labelling.
class LabCache {
 public:
  const Lab& operator()(Rgb8 c) {
    auto [v, fresh] = map_.slot(pack(c));
    if (fresh) *v = to_lab(c);
    return *v;
  }

 private:
  ColourMap<Lab> map_;
};

std::size_t uniform_index(stitch::XorShift64& rng, std::size_t n) {
  return static_cast<std::size_t>(rng.next_u64() % n);
}

std::size_t nearest(const std::vector<Lab>& centres, const Lab& p) {
  std::size_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < centres.size(); ++c) {
    const double d = lab_d2(centres[c], p);
    if (d < best_d) {
      best_d = d;
      best = c;
    }
  }
  return best;
}

std::vector<Lab> kmeans(const std::vector<Lab>& samples, std::size_t k, stitch::XorShift64& rng) {
  std::vector<Lab> centres;
  centres.push_back(samples[uniform_index(rng, samples.size())]);
  std::vector<double> d2(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) d2[i] = lab_d2(samples[i], centres[0]);
  while (centres.size() < k) {
    double total = 0;
    for (double d : d2) total += d;
    std::size_t pick;
    if (total <= 0) {
      pick = uniform_index(rng, samples.size());
    } else {
      const double r = rng.next_f64() * total;
      double run = 0;
      pick = samples.size() - 1;
      for (std::size_t i = 0; i < samples.size(); ++i) {
        run += d2[i];
        if (run >= r && d2[i] > 0) {
          pick = i;
          break;
        }
      }
    }
    centres.push_back(samples[pick]);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      d2[i] = std::min(d2[i], lab_d2(samples[i], centres.back()));
    }
  }
  // Lloyd iterations with Hamerly's bounds: per sample an upper bound on the distance to its
  // centre and a lower bound on the distance to any other. A sample whose upper bound stays
  // clearly below both that lower bound and half the gap from its centre to the nearest other
  // centre cannot change centre, so most skip the search; the rest search all centres as
  // before. Assignments, and so the sums and centres, are those of a search for every sample.
  const std::size_t ns = samples.size();
  std::vector<std::uint32_t> assign(ns, UINT32_MAX);
  std::vector<double> upper(ns, 0.0), lower(ns, 0.0), half_gap(centres.size()), drift(centres.size());
  auto search = [&](std::size_t i) {
    double best = std::numeric_limits<double>::infinity(), second = best;
    std::size_t at = 0;
    for (std::size_t c = 0; c < centres.size(); ++c) {
      const double d = lab_d2(centres[c], samples[i]);
      if (d < best) {
        second = best, best = d, at = c;
      } else if (d < second) {
        second = d;
      }
    }
    upper[i] = std::sqrt(best), lower[i] = std::sqrt(second);
    return static_cast<std::uint32_t>(at);
  };
  // Bounds move by rounding-sized amounts: only a clear margin lets a sample skip.
  auto clearly_below = [](double u, double m) { return u * (1 + 1e-9) + 1e-300 < m; };
  for (int iter = 0; iter < 50; ++iter) {
    bool changed = false;
    std::vector<Lab> sum(k);
    std::vector<std::size_t> count(k, 0);
    for (std::size_t c = 0; c < centres.size(); ++c) {
      double gap = std::numeric_limits<double>::infinity();
      for (std::size_t o = 0; o < centres.size(); ++o)
        if (o != c) gap = std::min(gap, lab_d2(centres[c], centres[o]));
      half_gap[c] = 0.5 * std::sqrt(gap);
    }
    for (std::size_t i = 0; i < ns; ++i) {
      std::uint32_t c = assign[i];
      bool keep = false;
      if (c != UINT32_MAX) {
        const double m = std::max(half_gap[c], lower[i]);
        if (!clearly_below(upper[i], m)) {
          upper[i] = std::sqrt(lab_d2(centres[c], samples[i]));
          keep = clearly_below(upper[i], m);
        } else {
          keep = true;
        }
      }
      if (!keep) c = search(i);
      if (c != assign[i]) {
        changed = true;
        assign[i] = c;
      }
      sum[c].l += samples[i].l;
      sum[c].a += samples[i].a;
      sum[c].b += samples[i].b;
      ++count[c];
    }
    if (!changed) break;
    double most = 0;
    for (std::size_t c = 0; c < k; ++c) {
      drift[c] = 0;
      if (count[c] == 0) continue;
      const double n = static_cast<double>(count[c]);
      const Lab moved{sum[c].l / n, sum[c].a / n, sum[c].b / n};
      drift[c] = std::sqrt(lab_d2(moved, centres[c]));
      most = std::max(most, drift[c]);
      centres[c] = moved;
    }
    for (std::size_t i = 0; i < ns; ++i) {
      upper[i] += drift[assign[i]];
      lower[i] -= most;
    }
  }
  return centres;
}

// Centres shifted so that dark and out-of-gamut colours count as closer than plain OKLab says.
Lab merge_shift(const Lab& c) {
  const double v[3] = {c.l + 0.3963377774 * c.a + 0.2158037573 * c.b,
                       c.l - 0.1055613458 * c.a - 0.0638541728 * c.b,
                       c.l - 0.0894841775 * c.a - 1.2914855480 * c.b};
  double d[3];
  for (int i = 0; i < 3; ++i) {
    double t = std::max(v[i], 0.0);
    t = t * t * t;
    if (std::isnan(t)) t = 0;
    const double f =
        t > 0.008856451679035631 ? std::cbrt(t) : t / 0.12841854934601665 + 0.13793103448275862;
    d[i] = f - v[i];
  }
  return {c.l + 0.2104542553 * d[0] + 0.7936177850 * d[1] - 0.0040720468 * d[2],
          c.a + 1.9779984951 * d[0] - 2.4285922050 * d[1] + 0.4505937099 * d[2],
          c.b + 0.0259040371 * d[0] + 0.7827717662 * d[1] - 0.8086757660 * d[2]};
}

struct Palette {
  std::vector<Lab> centres;
  std::vector<std::uint64_t> counts;
};

// Merges centres (count mode when `target` is set, else threshold mode) and returns the old to
// new index mapping; `pal` becomes the live centres renumbered in order.
std::vector<std::uint32_t> merge_centres(Palette& pal, std::optional<std::size_t> protect,
                                         std::optional<std::size_t> target, double threshold) {
  const std::size_t n = pal.centres.size();
  std::vector<bool> live(n, true);
  std::vector<std::uint32_t> owner(n);
  for (std::size_t i = 0; i < n; ++i) owner[i] = static_cast<std::uint32_t>(i);
  std::vector<double> weight(n);
  for (std::size_t i = 0; i < n; ++i) weight[i] = pal.counts[i] == 0 ? 1.0 : double(pal.counts[i]);
  std::size_t live_count = n;
  for (;;) {
    if (target && live_count <= std::max<std::size_t>(*target, 1)) break;
    double best = std::numeric_limits<double>::infinity();
    std::size_t bi = n, bj = n;
    std::vector<Lab> shifted(n);
    for (std::size_t i = 0; i < n; ++i) shifted[i] = merge_shift(pal.centres[i]);
    for (std::size_t i = 0; i < n; ++i) {
      if (!live[i] || protect == i) continue;
      for (std::size_t j = i + 1; j < n; ++j) {
        if (!live[j] || protect == j) continue;
        const double d = lab_d2(shifted[i], shifted[j]);
        if (d < best) {
          best = d;
          bi = i;
          bj = j;
        }
      }
    }
    if (bi == n) break;
    if (!target && best >= threshold) break;
    const double wi = weight[bi], wj = weight[bj], w = wi + wj;
    Lab& ci = pal.centres[bi];
    const Lab& cj = pal.centres[bj];
    ci = {(ci.l * wi + cj.l * wj) / w, (ci.a * wi + cj.a * wj) / w, (ci.b * wi + cj.b * wj) / w};
    weight[bi] = w;
    pal.counts[bi] += pal.counts[bj];
    live[bj] = false;
    --live_count;
    for (auto& o : owner) {
      if (o == bj) o = static_cast<std::uint32_t>(bi);
    }
  }
  std::vector<std::uint32_t> renumber(n, 0);
  Palette out;
  for (std::size_t i = 0; i < n; ++i) {
    if (!live[i]) continue;
    renumber[i] = static_cast<std::uint32_t>(out.centres.size());
    out.centres.push_back(pal.centres[i]);
    out.counts.push_back(pal.counts[i]);
  }
  std::vector<std::uint32_t> mapping(n);
  for (std::size_t i = 0; i < n; ++i) mapping[i] = renumber[owner[i]];
  pal = std::move(out);
  return mapping;
}

// Anti-aliasing colours sitting between two much larger colours merge into the nearer one.
std::vector<std::uint32_t> remove_blends(Palette& pal) {
  const std::size_t n = pal.centres.size();
  std::vector<bool> live(n, true);
  std::vector<std::uint32_t> owner(n);
  for (std::size_t i = 0; i < n; ++i) owner[i] = static_cast<std::uint32_t>(i);
  std::vector<std::array<double, 3>> rgb(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Rgb8 c = lab_to_rgb8(pal.centres[i]);
    rgb[i] = {double(c.r), double(c.g), double(c.b)};
  }
  for (;;) {
    std::size_t bm = n, into = n;
    std::uint64_t best_count = UINT64_MAX;
    for (std::size_t m = 0; m < n; ++m) {
      if (!live[m]) continue;
      for (std::size_t a = 0; a < n; ++a) {
        if (a == m || !live[a]) continue;
        for (std::size_t b = a + 1; b < n; ++b) {
          if (b == m || !live[b]) continue;
          if (!(double(pal.counts[m]) < 0.1 * double(std::min(pal.counts[a], pal.counts[b])))) {
            continue;
          }
          double d[3], md[3], dd = 0, t = 0;
          for (int c = 0; c < 3; ++c) {
            d[c] = rgb[b][c] - rgb[a][c];
            md[c] = rgb[m][c] - rgb[a][c];
            dd += d[c] * d[c];
            t += md[c] * d[c];
          }
          if (dd <= 2.220446049250313e-16) continue;
          t /= dd;
          double off = 0;
          for (int c = 0; c < 3; ++c) off += (md[c] - t * d[c]) * (md[c] - t * d[c]);
          if (std::sqrt(off) > 6.0 || t < 0.1 || t > 0.9) continue;
          if (pal.counts[m] < best_count) {
            best_count = pal.counts[m];
            bm = m;
            into = t < 0.5 ? a : b;
          }
        }
      }
    }
    if (bm == n) break;
    pal.counts[into] += pal.counts[bm];
    live[bm] = false;
    for (auto& o : owner) {
      if (o == bm) o = static_cast<std::uint32_t>(into);
    }
  }
  std::vector<std::uint32_t> renumber(n, 0);
  Palette out;
  for (std::size_t i = 0; i < n; ++i) {
    if (!live[i]) continue;
    renumber[i] = static_cast<std::uint32_t>(out.centres.size());
    out.centres.push_back(pal.centres[i]);
    out.counts.push_back(pal.counts[i]);
  }
  std::vector<std::uint32_t> mapping(n);
  for (std::size_t i = 0; i < n; ++i) mapping[i] = renumber[owner[i]];
  pal = std::move(out);
  return mapping;
}

void remap(std::vector<std::uint32_t>& index, const std::vector<std::uint32_t>& mapping) {
  for (auto& i : index) i = mapping[i];
}

std::vector<std::uint64_t> count_indices(const std::vector<std::uint32_t>& index, std::size_t n) {
  std::vector<std::uint64_t> counts(n, 0);
  for (auto i : index) ++counts[i];
  return counts;
}

std::optional<std::size_t> protected_centre(const Palette& pal, const std::optional<Rgb8>& key) {
  if (!key || pal.centres.empty()) return std::nullopt;
  return nearest(pal.centres, to_lab(*key));
}

}  // namespace

Lab to_lab(Rgb8 c) {
  const auto& lin = linear_table();
  const double r = lin[c.r], g = lin[c.g], b = lin[c.b];
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Rgb8 lab_to_rgb8(const Lab& c) {
  const double l_ = c.l + 0.3963377774 * c.a + 0.2158037573 * c.b;
  const double m_ = c.l - 0.1055613458 * c.a - 0.0638541728 * c.b;
  const double s_ = c.l - 0.0894841775 * c.a - 1.2914855480 * c.b;
  const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
  const double lin[3] = {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
                         -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
                         -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
  std::uint8_t out[3];
  for (int i = 0; i < 3; ++i) {
    const double v = lin[i];
    double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    if (std::isnan(e)) e = 0;
    out[i] = to_byte(e * 255.0);
  }
  return {out[0], out[1], out[2]};
}

namespace {

// Four floats handled together. The vector extension builds for every target: SSE natively,
// 128-bit SIMD in WebAssembly where a function enables it, plain scalar code otherwise.
// The helpers pass vectors by value; they are always inlined, so no vector crosses a call. The
// note about their calling convention comes at the end of the file, so it is off from here on.
#pragma GCC diagnostic ignored "-Wpsabi"
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

// e^x for x ≤ 0 within a few float roundings: 2^n × e^f with n = round(x / ln 2), f = x − n ln 2
// and a polynomial for e^f. Arguments below -87 give e^-87 (a weight of ~1e-38 beside the
// pixel's own weight 1 changes no sum). No exp call and no branch, so the loop vectorises.
template <class T, class I>
[[gnu::always_inline]] inline T exp_neg(T x) {
  constexpr float kLo = -87.0f, kLog2e = 1.44269504f;
  constexpr float kLn2Hi = 0.693145752f, kLn2Lo = 1.42860677e-6f;
  if constexpr (std::is_same_v<T, float>) {
    x = x < kLo ? kLo : x;
  } else {
    const I low = x < kLo;
    x = (T)((low & (I)(T{} + kLo)) | (~low & (I)x));
  }
  const T t = x * kLog2e;
  I n;
  if constexpr (std::is_same_v<T, float>) {
    n = -static_cast<I>(0.5f - t);
  } else {
    n = -__builtin_convertvector(0.5f - t, I);
  }
  // f = x - n ln 2 with ln 2 split in two so the product's rounding stays out of f.
  T nf;
  if constexpr (std::is_same_v<T, float>) {
    nf = static_cast<float>(n);
  } else {
    nf = __builtin_convertvector(n, T);
  }
  const T f = (x - nf * kLn2Hi) - nf * kLn2Lo;
  // e^f for |f| ≤ ln2 / 2: the Taylor series to the 6th power (relative error below 2e-7),
  // evaluated in independent parts (Estrin) to keep the dependency chain short.
  const T f2 = f * f;
  const T p01 = 1.0f + f, p23 = 0.5f + f * (1.0f / 6), p45 = (1.0f / 24) + f * (1.0f / 120);
  const T p = p01 + f2 * (p23 + f2 * (p45 + f2 * (1.0f / 720)));
  // Scale by 2^n through the exponent bits; n ≥ -126 keeps the result normal.
  if constexpr (std::is_same_v<T, float>) {
    const std::uint32_t bits = std::uint32_t(n + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, 4);
    return p * scale;
  } else {
    return p * (T)((n + 127) << 23);
  }
}

template <class V>
[[gnu::always_inline]] inline V load(const float* at) {
  V v;
  std::memcpy(&v, at, sizeof(V));
  return v;
}

template <class V>
[[gnu::always_inline]] inline void add_to(float* at, V v) {
  v += load<V>(at);
  std::memcpy(at, &v, sizeof(V));
}

// Weighs the pairs (x, x + dx) for x in [lo, hi), a vector of pixels at a time, adding each
// pair's terms to both sums; returns where the scalar tail starts.
template <class V, class I>
[[gnu::always_inline]] inline std::int64_t pair_span(const float* cp, const float* pp, float* own,
                                                     float* other, std::size_t W, int dx,
                                                     float sp, float kc, std::int64_t lo,
                                                     std::int64_t hi) {
  constexpr int kLanes = sizeof(V) / sizeof(float);
  std::int64_t x = lo;
  for (; x + kLanes <= hi; x += kLanes) {
    // Whole vectors in registers: a vector assembled from lane stores and read back at once
    // would stall the load.
    const V p0 = load<V>(pp + x + dx) - load<V>(cp + x);
    const V p1 = load<V>(pp + W + x + dx) - load<V>(cp + W + x);
    const V p2 = load<V>(pp + 2 * W + x + dx) - load<V>(cp + 2 * W + x);
    const V d2 = p0 * p0 + p1 * p1 + p2 * p2;
    const V wt = exp_neg<V, I>(sp - d2 * kc);
    // Within one row the pixel's and the partner's lanes overlap: each update is stored
    // before the other is loaded.
    add_to(own + x, wt);
    add_to(other + x + dx, wt);
    const V t0 = wt * p0, t1 = wt * p1, t2 = wt * p2;
    add_to(own + W + x, t0);
    add_to(other + W + x + dx, -t0);
    add_to(own + 2 * W + x, t1);
    add_to(other + 2 * W + x + dx, -t1);
    add_to(own + 3 * W + x, t2);
    add_to(other + 3 * W + x + dx, -t2);
  }
  return x;
}

using PairSpan = std::int64_t (*)(const float*, const float*, float*, float*, std::size_t, int,
                                  float, float, std::int64_t, std::int64_t);

std::int64_t pair_span_base(const float* cp, const float* pp, float* own, float* other,
                            std::size_t W, int dx, float sp, float kc, std::int64_t lo,
                            std::int64_t hi) {
  return pair_span<F4, I4>(cp, pp, own, other, W, dx, sp, kc, lo, hi);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Eight lanes and fused multiply-adds where the processor has them, chosen at run time so the
// build stays portable. Results differ from the four-lane form by float roundings only.
using F8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));

[[gnu::target("avx2,fma")]] std::int64_t pair_span_avx2(const float* cp, const float* pp,
                                                        float* own, float* other, std::size_t W,
                                                        int dx, float sp, float kc,
                                                        std::int64_t lo, std::int64_t hi) {
  return pair_span<F8, I8>(cp, pp, own, other, W, dx, sp, kc, lo, hi);
}
#endif

#if defined(__wasm__) && defined(__clang__)
// WebAssembly has no run-time choice: a module holding SIMD instructions needs an engine with
// SIMD, which every current browser and Node have. Only this kernel uses them.
[[gnu::target("simd128")]] std::int64_t pair_span_simd128(const float* cp, const float* pp,
                                                          float* own, float* other, std::size_t W,
                                                          int dx, float sp, float kc,
                                                          std::int64_t lo, std::int64_t hi) {
  return pair_span<F4, I4>(cp, pp, own, other, W, dx, sp, kc, lo, hi);
}
#endif

PairSpan choose_pair_span() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return pair_span_avx2;
#elif defined(__wasm__) && defined(__clang__)
  return pair_span_simd128;
#endif
  return pair_span_base;
}

// Edge-preserving smoothing of a fully opaque picture. The weight of a pixel pair is symmetric
// (the spatial and colour terms depend on the offset and colour difference only), so each pair
// inside the picture is weighed once and added to both pixels: half the work of visiting every
// window. Window taps that fall outside the picture (clamped to its edge) are added per pixel.
//
// Pixels are walked one window offset at a time along a strip of a row, so the inner loop runs
// over neighbouring pixels in planes of floats and vectorises. Each pixel sums w·(p − c), the
// weighed differences to its own colour: the terms are small, so float sums stay within a tiny
// fraction of a channel step, and the pair's term is added to one pixel and taken from the
// other. Sums of rows still receiving contributions are kept in a ring of r + 1 rows.
std::vector<Rgb8> bilateral_opaque(const std::vector<Rgb8>& rgb, std::uint32_t w, std::uint32_t h,
                                   int r, double ss, double sc) {
  // A picture of fewer rows than the ring needs only as many: a long single row stays small.
  const std::size_t rows = std::min<std::size_t>(std::size_t(r) + 1, h), W = w;
  // Ring rows of the picture's channels (0..255) and of the sums: weight, then w·Δ per channel.
  std::vector<float> pix(rows * 3 * W), acc(rows * 4 * W);
  auto plane = [&](std::vector<float>& v, int planes, std::int64_t y, int k) {
    return &v[(std::size_t(y % std::int64_t(rows)) * planes + k) * W];
  };
  auto load_row = [&](std::int64_t y) {
    float* pr = plane(pix, 3, y, 0);
    const Rgb8* src = &rgb[std::size_t(y) * W];
    for (std::size_t x = 0; x < W; ++x) {
      pr[x] = src[x].r, pr[W + x] = src[x].g, pr[2 * W + x] = src[x].b;
    }
  };
  // The exponent of a weight: −(dx² + dy²)/(2σs²) − |Δ|²·kc, Δ in channel steps.
  const float kc = float(1.0 / (2 * sc * sc * 255.0 * 255.0));
  const double ks = 1.0 / (2 * ss * ss);
  const std::int64_t Wi = w, Hi = h;
  for (std::int64_t y = 0; y < std::min<std::int64_t>(r, Hi); ++y) load_row(y);
  std::vector<Rgb8> smooth(rgb.size());
  static const PairSpan span = choose_pair_span();
  // Strips of a row short enough that the rows they touch stay in the first-level cache.
  constexpr std::int64_t kStrip = 256;
  for (std::int64_t y = 0; y < Hi; ++y) {
    if (y + r < Hi) {
      load_row(y + r);
      std::fill_n(plane(acc, 4, y + r, 0), 4 * W, 0.0f);
    }
    float* own = plane(acc, 4, y, 0);
    const float* cp = plane(pix, 3, y, 0);
    for (std::int64_t x0 = 0; x0 < Wi; x0 += kStrip) {
      const std::int64_t x1 = std::min(Wi, x0 + kStrip);
      for (int dy = 0; dy <= r && y + dy < Hi; ++dy) {
        const float* pp = plane(pix, 3, y + dy, 0);
        float* other = plane(acc, 4, y + dy, 0);
        for (int dx = dy == 0 ? 1 : -r; dx <= r; ++dx) {
          const float sp = float(-(dx * dx + dy * dy) * ks);
          // Pixels x of the strip whose partner x + dx lies in the picture.
          const std::int64_t lo = std::max<std::int64_t>(x0, -dx);
          const std::int64_t hi = std::min<std::int64_t>(x1, Wi - dx);
          std::int64_t x = span(cp, pp, own, other, W, dx, sp, kc, lo, hi);
          for (; x < hi; ++x) {
            float p[3], d2 = 0;
            for (int k = 0; k < 3; ++k) {
              p[k] = pp[k * W + x + dx] - cp[k * W + x];
              d2 += p[k] * p[k];
            }
            const float wt = exp_neg<float, std::int32_t>(sp - d2 * kc);
            own[x] += wt, other[x + dx] += wt;
            for (int k = 0; k < 3; ++k) {
              own[(k + 1) * W + x] += wt * p[k];
              other[(k + 1) * W + x + dx] -= wt * p[k];
            }
          }
        }
      }
    }
    // Row y has had every contribution from inside the picture: from the rows above, itself and
    // the rows below. Taps beyond the picture's edge repeat the edge pixels.
    const Rgb8* row = &rgb[std::size_t(y) * W];
    Rgb8* dst = &smooth[std::size_t(y) * W];
    const bool edge_row = y < r || y + r >= Hi;
    for (std::int64_t x = 0; x < Wi; ++x) {
      const Rgb8 c = row[x];
      // The pixel itself: spatial and colour weights are both exp(0) = 1, its difference 0.
      double sw = 1.0 + own[x], s[3] = {own[W + x], own[2 * W + x], own[3 * W + x]};
      if (edge_row || x < r || x + r >= Wi) {
        for (int dy = -r; dy <= r; ++dy) {
          const std::int64_t yy = y + dy;
          const bool out_y = yy < 0 || yy >= Hi;
          const Rgb8* prow = &rgb[std::size_t(std::clamp<std::int64_t>(yy, 0, Hi - 1)) * W];
          for (int dx = -r; dx <= r; ++dx) {
            const std::int64_t xx = x + dx;
            if (!out_y && xx >= 0 && xx < Wi) continue;
            const Rgb8 p = prow[std::clamp<std::int64_t>(xx, 0, Wi - 1)];
            const int d[3] = {p.r - c.r, p.g - c.g, p.b - c.b};
            const double wt =
                std::exp(-(dx * dx + dy * dy) * ks - (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) *
                                                         double(kc));
            sw += wt;
            for (int k = 0; k < 3; ++k) s[k] += wt * d[k];
          }
        }
      }
      auto ch = [&](std::uint8_t v, double t) {
        return static_cast<std::uint8_t>(std::clamp(std::floor(v + t / sw + 0.5), 0.0, 255.0));
      };
      dst[x] = {ch(c.r, s[0]), ch(c.g, s[1]), ch(c.b, s[2])};
    }
  }
  return smooth;
}

}  // namespace

Prepared prepare_colours(std::span<const std::uint8_t> rgba, std::uint32_t w, std::uint32_t h,
                         const TraceParams& params) {
  const std::size_t n = std::size_t(w) * h;
  Prepared out;
  out.rgb.resize(n);
  bool any_alpha = false;
  for (std::size_t i = 0; i < n; ++i) {
    out.rgb[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
    any_alpha |= rgba[4 * i + 3] != 255;
  }
  if (any_alpha) {
    out.opaque.resize(n);
    for (std::size_t i = 0; i < n; ++i) out.opaque[i] = rgba[4 * i + 3] >= 128;
    static constexpr Rgb8 candidates[6] = {{255, 0, 255}, {0, 255, 0},   {0, 255, 255},
                                           {255, 255, 0}, {255, 128, 0}, {128, 0, 255}};
    int best_score = -1;
    Rgb8 best = candidates[0];
    for (const Rgb8& c : candidates) {
      int score = 256;
      for (std::size_t i = 0; i < n && score > 0; ++i) {
        if (!out.opaque[i]) continue;
        const Rgb8 p = out.rgb[i];
        const int d = std::max({std::abs(p.r - c.r), std::abs(p.g - c.g), std::abs(p.b - c.b)});
        score = std::min(score, d);
      }
      if (score == 256) score = 0;  // no opaque pixel: every candidate ties
      if (score > best_score) {
        best_score = score;
        best = c;
      }
    }
    out.key = best;
    for (std::size_t i = 0; i < n; ++i) {
      if (!out.opaque[i]) out.rgb[i] = best;
    }
  }

  const double ss = params.bilateral_sigma_space, sc = params.bilateral_sigma_color;
  if (!(sc > 0 && ss > 0)) return out;
  const int r = static_cast<int>(std::min<double>(std::ceil(3 * ss), kMaxBilateralRadius));
  if (r <= 0) return out;
  const int side = 2 * r + 1;
  std::vector<double> spatial(std::size_t(side) * side);
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      spatial[std::size_t(dy + r) * side + (dx + r)] = std::exp(-(dx * dx + dy * dy) / (2 * ss * ss));
    }
  }
  // The colour weight factors per channel: exp(-(a²+b²+c²)k) = exp(-a²k)·exp(-b²k)·exp(-c²k),
  // so three lookups in a small table replace one in a table too large for the cache.
  std::array<double, 511> range{};
  for (int d = -255; d <= 255; ++d) {
    range[d + 255] = std::exp(-(double(d * d) / (255.0 * 255.0)) / (2 * sc * sc));
  }
  const double* rw = range.data() + 255;
  const bool masked = !out.opaque.empty();
  if (!masked) {
    out.rgb = bilateral_opaque(out.rgb, w, h, r, ss, sc);
    return out;
  }
  std::vector<Rgb8> smooth(out.rgb);
  std::vector<std::size_t> cols(std::size_t(w) + 2 * r);
  for (std::int64_t x = -r; x < std::int64_t(w) + r; ++x) {
    cols[std::size_t(x + r)] = std::size_t(std::clamp<std::int64_t>(x, 0, w - 1));
  }
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * w + x;
      if (masked && !out.opaque[i]) continue;
      const Rgb8 c = out.rgb[i];
      double sw = 0, sr = 0, sg = 0, sb = 0;
      const std::size_t* cx = &cols[x];  // cols[x + dx + r] for dx = -r..r
      for (int dy = -r; dy <= r; ++dy) {
        const Rgb8* row =
            &out.rgb[std::size_t(std::clamp<std::int64_t>(std::int64_t(y) + dy, 0, h - 1)) * w];
        const std::uint8_t* orow = masked ? &out.opaque[row - out.rgb.data()] : nullptr;
        const double* sk = &spatial[std::size_t(dy + r) * side];
        if (!orow && x >= std::uint32_t(r) && x + r < w) {
          // Interior of an opaque picture: the window row is contiguous.
          const Rgb8* q = row + (x - r);
          for (int k = 0; k < side; ++k) {
            const Rgb8 p = q[k];
            const double wt = sk[k] * rw[p.r - c.r] * rw[p.g - c.g] * rw[p.b - c.b];
            sw += wt;
            sr += wt * p.r;
            sg += wt * p.g;
            sb += wt * p.b;
          }
          continue;
        }
        for (int k = 0; k < side; ++k) {
          const std::size_t j = cx[k];
          if (orow && !orow[j]) continue;
          const Rgb8 p = row[j];
          const double wt = sk[k] * rw[p.r - c.r] * rw[p.g - c.g] * rw[p.b - c.b];
          sw += wt;
          sr += wt * p.r;
          sg += wt * p.g;
          sb += wt * p.b;
        }
      }
      if (sw <= 0) {
        smooth[i] = {0, 0, 0};
        continue;
      }
      auto ch = [&](double s) {
        return static_cast<std::uint8_t>(std::clamp(std::floor(s / sw + 0.5), 0.0, 255.0));
      };
      smooth[i] = {ch(sr), ch(sg), ch(sb)};
    }
  }
  out.rgb = std::move(smooth);
  return out;
}

void small_region_fill(std::vector<std::uint32_t>& index, std::uint32_t w, std::uint32_t h,
                       std::size_t size) {
  if (size == 0) return;
  const std::size_t n = index.size();
  static constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  static constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  std::vector<std::uint32_t> comp(n, UINT32_MAX);
  std::vector<std::uint8_t> set(n, 1);
  std::vector<std::size_t> stack, members;
  std::uint32_t next = 0;
  for (std::size_t s = 0; s < n; ++s) {
    if (comp[s] != UINT32_MAX) continue;
    members.clear();
    stack.push_back(s);
    comp[s] = next;
    while (!stack.empty()) {
      const std::size_t p = stack.back();
      stack.pop_back();
      members.push_back(p);
      const int px = int(p % w), py = int(p / w);
      for (int k = 0; k < 8; ++k) {
        const int qx = px + kDx[k], qy = py + kDy[k];
        if (qx < 0 || qy < 0 || qx >= int(w) || qy >= int(h)) continue;
        const std::size_t q = std::size_t(qy) * w + qx;
        if (comp[q] == UINT32_MAX && index[q] == index[s]) {
          comp[q] = next;
          stack.push_back(q);
        }
      }
    }
    if (members.size() < size) {
      for (auto p : members) set[p] = 0;
    }
    ++next;
  }
  std::vector<std::size_t> queue;
  queue.reserve(n);
  for (std::size_t p = 0; p < n; ++p) {
    if (set[p]) queue.push_back(p);
  }
  // Every component is small (a tiny picture): nothing to grow from, keep the indices.
  if (queue.empty()) return;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t p = queue[head];
    const int px = int(p % w), py = int(p / w);
    for (int k = 0; k < 8; ++k) {
      const int qx = px + kDx[k], qy = py + kDy[k];
      if (qx < 0 || qy < 0 || qx >= int(w) || qy >= int(h)) continue;
      const std::size_t q = std::size_t(qy) * w + qx;
      if (!set[q]) {
        set[q] = 1;
        index[q] = index[p];
        queue.push_back(q);
      }
    }
  }
}

Quantised quantise(const Prepared& prep, std::uint32_t w, std::uint32_t h,
                   const TraceParams& params, std::size_t small_region) {
  const std::size_t n = std::size_t(w) * h;
  stitch::XorShift64 rng(params.seed);
  LabCache lab;
  std::vector<Lab> samples;
  if (n > 200000) {
    samples.reserve(200000);
    for (int i = 0; i < 200000; ++i) samples.push_back(lab(prep.rgb[uniform_index(rng, n)]));
  } else {
    samples.reserve(n);
    for (const Rgb8& c : prep.rgb) samples.push_back(lab(c));
  }
  std::size_t k = params.auto_colors ? 16
                  : params.n_colors <= 16 ? 16
                                          : std::min<std::size_t>(2 * params.n_colors, kMaxCentres);
  k = std::max<std::size_t>(std::min({k, n, samples.size()}), 1);

  Palette pal;
  pal.centres = kmeans(samples, k, rng);
  std::vector<std::uint32_t> index(n);
  if (n >= (std::size_t{1} << 20)) {
    // Label each distinct colour once. A large photo holds millions of colours: a table over
    // all 2^24 colours (16 MB, at most 64 centres fit a byte) costs one memory access a pixel
    // where the hash map's probes cost several.
    static_assert(kMaxCentres < 255);
    std::vector<std::uint8_t> label(std::size_t{1} << 24, 255);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t& v = label[pack(prep.rgb[i])];
      if (v == 255) v = static_cast<std::uint8_t>(nearest(pal.centres, to_lab(prep.rgb[i])));
      index[i] = v;
    }
  } else {
    ColourMap<std::uint32_t> label;
    for (std::size_t i = 0; i < n; ++i) {
      auto [v, fresh] = label.slot(pack(prep.rgb[i]));
      if (fresh) *v = static_cast<std::uint32_t>(nearest(pal.centres, to_lab(prep.rgb[i])));
      index[i] = *v;
    }
  }
  pal.counts = count_indices(index, pal.centres.size());

  if (params.auto_colors) {
    remap(index, merge_centres(pal, protected_centre(pal, prep.key), std::nullopt,
                               params.merge_delta_e2));
    remap(index, remove_blends(pal));
    small_region_fill(index, w, h, small_region);
  } else {
    remap(index, remove_blends(pal));
    const std::size_t wanted = std::max<std::uint32_t>(params.n_colors, 1);
    const auto prot = protected_centre(pal, prep.key);
    std::size_t target = std::min(wanted + (prep.key ? 1 : 0), pal.centres.size());
    for (;;) {
      Palette trial = pal;
      const auto mapping = merge_centres(trial, prot, target, 0);
      std::vector<std::uint32_t> copy(index);
      remap(copy, mapping);
      small_region_fill(copy, w, h, small_region);
      const auto counts = count_indices(copy, trial.centres.size());
      const std::optional<std::uint32_t> prot_new =
          prot ? std::optional<std::uint32_t>(mapping[*prot]) : std::nullopt;
      std::size_t non_empty = 0;
      for (std::size_t c = 0; c < counts.size(); ++c) {
        if (counts[c] > 0 && prot_new != c) ++non_empty;
      }
      if (non_empty < wanted && target < pal.centres.size()) {
        target = std::min(target + (wanted - non_empty), pal.centres.size());
        continue;
      }
      // The kept trial is already filled: a filled map has no component below the size left
      // (each filled pixel joins one that was large enough), so filling again changes nothing.
      pal = std::move(trial);
      index = std::move(copy);
      break;
    }
  }
  if (prep.key && !prep.opaque.empty() && !pal.centres.empty()) {
    const auto key_index = static_cast<std::uint32_t>(nearest(pal.centres, to_lab(*prep.key)));
    for (std::size_t i = 0; i < n; ++i) {
      if (!prep.opaque[i]) index[i] = key_index;
    }
  }
  Quantised out;
  for (const Lab& c : pal.centres) out.palette.push_back(lab_to_rgb8(c));
  out.index = std::move(index);
  return out;
}

std::uint32_t label_components4(const std::vector<std::uint32_t>& index, std::uint32_t w,
                                std::uint32_t h, std::vector<std::uint32_t>& label) {
  const std::size_t n = index.size();
  label.assign(n, UINT32_MAX);
  std::vector<std::size_t> stack;
  std::uint32_t next = 0;
  for (std::size_t s = 0; s < n; ++s) {
    if (label[s] != UINT32_MAX) continue;
    label[s] = next;
    stack.push_back(s);
    while (!stack.empty()) {
      const std::size_t p = stack.back();
      stack.pop_back();
      const std::size_t x = p % w, y = p / w;
      auto visit = [&](std::size_t q) {
        if (label[q] == UINT32_MAX && index[q] == index[s]) {
          label[q] = next;
          stack.push_back(q);
        }
      };
      if (x > 0) visit(p - 1);
      if (x + 1 < w) visit(p + 1);
      if (y > 0) visit(p - w);
      if (y + 1 < h) visit(p + w);
    }
    ++next;
  }
  return next;
}

void speck_pass(std::vector<std::uint32_t>& index, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint32_t> label;
  const std::uint32_t count = label_components4(index, w, h, label);
  std::vector<std::uint32_t> size(count, 0);
  for (auto l : label) ++size[l];
  const std::size_t n = index.size();
  std::vector<std::uint8_t> flagged(n, 0);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (size[label[i]] < 4) {
      flagged[i] = 1;
      any = true;
    }
  }
  if (!any) return;
  const std::vector<std::uint32_t> before(index);
  auto neighbours = [&](std::size_t p, auto&& fn) {
    const std::size_t x = p % w, y = p / w;
    if (x > 0) fn(p - 1);
    if (x + 1 < w) fn(p + 1);
    if (y > 0) fn(p - w);
    if (y + 1 < h) fn(p + w);
  };
  std::vector<std::uint8_t> queued(n, 0);
  std::vector<std::size_t> queue;
  for (std::size_t i = 0; i < n; ++i) {
    if (!flagged[i]) continue;
    neighbours(i, [&](std::size_t q) {
      if (!flagged[q] && !queued[q]) {
        queued[q] = 1;
        queue.push_back(q);
      }
    });
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t p = queue[head];
    neighbours(p, [&](std::size_t q) {
      if (flagged[q] && before[q] != index[p]) {
        index[q] = index[p];
        flagged[q] = 0;
        queue.push_back(q);
      }
    });
  }
}

std::vector<std::uint32_t> upscale_index(const std::vector<std::uint32_t>& index,
                                         const std::vector<Rgb8>& palette,
                                         const std::vector<Rgb8>& rgb, std::uint32_t w,
                                         std::uint32_t h, std::uint32_t w2, std::uint32_t h2) {
  std::vector<Lab> pal_lab;
  for (const Rgb8& c : palette) pal_lab.push_back(to_lab(c));
  auto at = [&](std::int64_t x, std::int64_t y) {
    return std::size_t(std::clamp<std::int64_t>(y, 0, h - 1)) * w +
           std::size_t(std::clamp<std::int64_t>(x, 0, w - 1));
  };
  auto weights = [](double t, double* k) {
    const double t2 = t * t, t3 = t2 * t;
    k[0] = (-t3 + 2 * t2 - t) / 2;
    k[1] = (3 * t3 - 5 * t2 + 2) / 2;
    k[2] = (-3 * t3 + 4 * t2 + t) / 2;
    k[3] = (t3 - t2) / 2;
  };
  LabCache lab;
  std::vector<std::uint32_t> out(std::size_t(w2) * h2);
  for (std::uint32_t y2 = 0; y2 < h2; ++y2) {
    const double v = (y2 + 0.5) * h / h2 - 0.5;
    const auto y0 = static_cast<std::int64_t>(std::floor(v));
    const double ty = v - y0;
    double ky[4];
    weights(ty, ky);
    for (std::uint32_t x2 = 0; x2 < w2; ++x2) {
      const double u = (x2 + 0.5) * w / w2 - 0.5;
      const auto x0 = static_cast<std::int64_t>(std::floor(u));
      const std::uint32_t cand[4] = {index[at(x0, y0)], index[at(x0 + 1, y0)],
                                     index[at(x0, y0 + 1)], index[at(x0 + 1, y0 + 1)]};
      std::uint32_t& o = out[std::size_t(y2) * w2 + x2];
      if (cand[0] == cand[1] && cand[0] == cand[2] && cand[0] == cand[3]) {
        o = cand[0];
        continue;
      }
      double kx[4];
      weights(u - x0, kx);
      double acc[3] = {0, 0, 0};
      for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
          const Rgb8 p = rgb[at(x0 - 1 + i, y0 - 1 + j)];
          const double wt = kx[i] * ky[j];
          acc[0] += wt * p.r;
          acc[1] += wt * p.g;
          acc[2] += wt * p.b;
        }
      }
      const Lab c = lab({to_byte(acc[0]), to_byte(acc[1]), to_byte(acc[2])});
      std::uint32_t best = cand[0];
      double best_d = std::numeric_limits<double>::infinity();
      for (std::uint32_t k : cand) {
        const double d = k < pal_lab.size() ? lab_d2(c, pal_lab[k])
                                            : std::numeric_limits<double>::infinity();
        if (d < best_d) {
          best_d = d;
          best = k;
        }
      }
      o = best;
    }
  }
  return out;
}

}  // namespace fennorbeck::digitize::detail
