/*
 * Turns an embedded ICC profile into three 256-entry tone tables and a 3×3 matrix, and rewrites
 * 8-bit pixels as sRGB with them. parse_profile checks the header, then looks tags up with
 * find_tag and reads them with read_xyz and read_trc; a missing tag reaches those readers as an
 * empty span and fails their size tests, so one check of the results covers every failure. apply
 * takes each pixel through table, matrix and sRGB encoding, or through one byte table per channel
 * when the matrix is nearly the identity.
 */
#include "picture_icc.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/bytes.hpp"

namespace fennorbeck::stitch::icc {

namespace {

using detail::be16;
using detail::be32;

// Signed 16.16 fixed point. The cast to int32 must come before the division, or negative values
// turn into large positive ones: 0xFFFF8000 is -32768, which gives -0.5.
double s15f16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(be32(b, at)) / 65536.0;
}
// Reads four bytes with no bounds check, so the caller must have tested the size first.
bool sig_is(std::span<const std::uint8_t> b, std::size_t at, const char* sig) {
  return std::memcmp(b.data() + at, sig, 4) == 0;
}

// The data of tag `sig`, bounds-checked; empty when absent or out of range.
std::span<const std::uint8_t> find_tag(std::span<const std::uint8_t> p, const char* sig) {
  // Needs at least 132 bytes, which parse_profile ensures; with fewer, the subtraction below would
  // wrap.
  const std::uint32_t count = be32(p, 128);
  const std::size_t max_count = (p.size() - 132) / 12;
  // The stored count is capped by the 12-byte entries that fit, so a damaged count cannot lead
  // past the end.
  for (std::size_t i = 0; i < std::min<std::size_t>(count, max_count); ++i) {
    const std::size_t entry = 132 + 12 * i;
    if (!sig_is(p, entry, sig)) continue;
    // Held in 64 bits so that the sum of two 32-bit values cannot wrap and slip past the range
    // test.
    const std::uint64_t offset = be32(p, entry + 4);
    const std::uint64_t size = be32(p, entry + 8);
    if (offset + size > p.size()) return {};
    return p.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
  }
  return {};
}

std::optional<std::array<double, 3>> read_xyz(std::span<const std::uint8_t> tag) {
  if (tag.size() < 20 || !sig_is(tag, 0, "XYZ ")) return std::nullopt;
  return std::array<double, 3>{s15f16(tag, 8), s15f16(tag, 12), s15f16(tag, 16)};
}

// NaN and both infinities become 0, so the tables hold finite values and lround never receives a
// NaN.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// Evaluates a 'curv' or 'para' tone curve at the 256 8-bit inputs.
std::optional<std::array<float, 256>> read_trc(std::span<const std::uint8_t> tag) {
  std::array<float, 256> out{};
  if (tag.size() >= 12 && sig_is(tag, 0, "curv")) {
    const std::uint32_t n = be32(tag, 8);
    if (n == 0) {
      for (int i = 0; i < 256; ++i) out[i] = static_cast<float>(i / 255.0);
      return out;
    }
    if (n == 1) {
      if (tag.size() < 14) return std::nullopt;
      // The single entry is an 8.8 fixed-point exponent: 563 / 256 is about 2.2.
      const double gamma = be16(tag, 12) / 256.0;
      for (int i = 0; i < 256; ++i)
        out[i] = static_cast<float>(clamp01(std::pow(i / 255.0, gamma)));
      return out;
    }
    // The 2ULL makes the product 64-bit, so a huge n cannot wrap and pass.
    if (12 + 2ULL * n > tag.size()) return std::nullopt;
    for (int i = 0; i < 256; ++i) {
      // Input i is spread over the n samples and interpolated: with n = 3, i = 128 gives pos
      // 1.004, between samples 1 and 2.
      const double pos = (i / 255.0) * (n - 1);
      const auto lo = static_cast<std::size_t>(std::floor(pos));
      // At i = 255, lo is already the last sample; the cap stops hi from reading one past it.
      const std::size_t hi = std::min<std::size_t>(lo + 1, n - 1);
      const double t = pos - static_cast<double>(lo);
      const double a = be16(tag, 12 + 2 * lo) / 65535.0;
      const double b = be16(tag, 12 + 2 * hi) / 65535.0;
      out[i] = static_cast<float>(clamp01(a + (b - a) * t));
    }
    return out;
  }
  if (tag.size() >= 12 && sig_is(tag, 0, "para")) {
    static constexpr int kParams[] = {1, 3, 4, 5, 7};
    const std::uint16_t type = be16(tag, 8);
    // The type is tested before it indexes kParams. Type 3, for example, has 5 parameters and
    // needs 12 + 20 = 32 bytes.
    if (type > 4 || 12 + 4ULL * kParams[type] > tag.size()) return std::nullopt;
    double g[7] = {};
    for (int k = 0; k < kParams[type]; ++k) g[k] = s15f16(tag, 12 + 4 * k);
    const double gamma = g[0], a = g[1], b = g[2], c = g[3], d = g[4], e = g[5], f = g[6];
    for (int i = 0; i < 256; ++i) {
      const double x = i / 255.0;
      double y = 0;
      switch (type) {
        case 0:
          y = std::pow(x, gamma);
          break;
        case 1:
          // A negative base with a fractional exponent would give NaN, hence the test; in types 3
          // and 4 clamp01 turns such a NaN into 0.
          y = a * x + b >= 0 ? std::pow(a * x + b, gamma) : 0;
          break;
        case 2:
          y = a * x + b >= 0 ? std::pow(a * x + b, gamma) + c : c;
          break;
        case 3:
          y = x >= d ? std::pow(a * x + b, gamma) : c * x;
          break;
        default:
          y = x >= d ? std::pow(a * x + b, gamma) + e : c * x + f;
          break;
      }
      out[i] = static_cast<float>(clamp01(y));
    }
    return out;
  }
  return std::nullopt;
}

// XYZ relative to the D50 profile white -> linear sRGB (Bradford-adapted to D65).
constexpr double kXyzD50ToSrgb[3][3] = {
    {3.1338561, -1.6168667, -0.4906146},
    {-0.9787684, 1.9161415, 0.0334540},
    {0.0719453, -0.2289914, 1.4052427},
};

double srgb_encode(double v) {
  v = clamp01(v);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

std::uint8_t to_byte(double v) {
  return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0));
}

}  // namespace

std::optional<SrgbTransform> parse_profile(std::span<const std::uint8_t> p) {
  if (p.size() < 132 || !sig_is(p, 36, "acsp") || !sig_is(p, 20, "XYZ ")) return std::nullopt;
  SrgbTransform t;
  if (sig_is(p, 16, "GRAY")) {
    const auto k = read_trc(find_tag(p, "kTRC"));
    if (!k) return std::nullopt;
    // Grey repeats its curve in all three channels with an identity matrix, which sends apply down
    // its table-only path.
    t.gray = true;
    t.linear = {*k, *k, *k};
    t.to_srgb = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return t;
  }
  if (!sig_is(p, 16, "RGB ")) return std::nullopt;
  const auto r = read_xyz(find_tag(p, "rXYZ"));
  const auto g = read_xyz(find_tag(p, "gXYZ"));
  const auto b = read_xyz(find_tag(p, "bXYZ"));
  const auto rt = read_trc(find_tag(p, "rTRC"));
  const auto gt = read_trc(find_tag(p, "gTRC"));
  const auto bt = read_trc(find_tag(p, "bTRC"));
  if (!r || !g || !b || !rt || !gt || !bt) return std::nullopt;
  t.linear = {*rt, *gt, *bt};
  // Each primary's XYZ forms one column, so to_srgb[row][col] is how much of linear sRGB channel
  // `row` one unit of input channel `col` adds.
  const std::array<double, 3>* columns[3] = {&*r, &*g, &*b};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += kXyzD50ToSrgb[row][k] * (*columns[col])[k];
      t.to_srgb[row][col] = sum;
    }
  }
  return t;
}

void apply(const SrgbTransform& t, std::vector<std::uint8_t>& rgba) {
  double off_identity = 0;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      off_identity = std::max(off_identity, std::abs(t.to_srgb[row][col] - (row == col ? 1 : 0)));
    }
  }
  if (off_identity < 2e-3) {
    // No change of primaries (grey profiles, sRGB itself): one table per channel, exact.
    std::array<std::array<std::uint8_t, 256>, 3> lut{};
    bool identity = true;
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) {
        lut[c][v] = to_byte(srgb_encode(t.linear[c][v]));
        identity = identity && lut[c][v] == v;
      }
    }
    // When every table entry maps to itself the pixels are left as they are.
    if (identity) return;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      for (int c = 0; c < 3; ++c) rgba[i + c] = lut[c][rgba[i + c]];
    }
    return;
  }
  // Encoding is tabulated at 4097 points to avoid a pow per channel; a linear 0.5 uses entry 2048.
  constexpr int kSteps = 4096;
  std::vector<std::uint8_t> encode(kSteps + 1);
  for (int i = 0; i <= kSteps; ++i)
    encode[i] = to_byte(srgb_encode(static_cast<double>(i) / kSteps));
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    // All three inputs are read before any is written, because each output depends on the whole
    // pixel and overwrites it.
    const double in[3] = {t.linear[0][rgba[i]], t.linear[1][rgba[i + 1]], t.linear[2][rgba[i + 2]]};
    for (int c = 0; c < 3; ++c) {
      const double v = t.to_srgb[c][0] * in[0] + t.to_srgb[c][1] * in[1] + t.to_srgb[c][2] * in[2];
      rgba[i + c] = encode[static_cast<std::size_t>(std::lround(clamp01(v) * kSteps))];
    }
  }
}

}  // namespace fennorbeck::stitch::icc
