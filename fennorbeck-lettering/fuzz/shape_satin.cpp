// Shape arrays from outside: up to 4 contours of at most 64 points (anchors and handles as
// 16-bit fixed-point millimetres), guides and a satin angle, read and sequenced into columns.
// Layout: byte 0 contour count (low 2 bits + 1) and flags (bit 2: angle given, bit 3: guides);
// per contour a point count byte; then per point six signed 16-bit values; then the angle and
// up to two guides.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fennorbeck/lettering/shape_satin.hpp"

using namespace fennorbeck::lettering;

namespace {
struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  std::size_t at = 0;
  bool take(std::uint8_t& v) {
    if (at >= n) return false;
    v = p[at++];
    return true;
  }
  double mm() {
    std::uint8_t a = 0, b = 0;
    take(a), take(b);
    return double(std::int16_t(std::uint16_t(a << 8 | b))) / 256.0;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader r{data, size};
  std::uint8_t head = 0;
  if (!r.take(head)) return 0;
  const int contours = (head & 3) + 1;
  std::vector<std::uint32_t> lengths;
  for (int c = 0; c < contours; ++c) {
    std::uint8_t l = 0;
    r.take(l);
    lengths.push_back(l % 65);
  }
  std::vector<double> anchors, out, in;
  for (std::uint32_t l : lengths)
    for (std::uint32_t i = 0; i < l; ++i) {
      anchors.push_back(r.mm()), anchors.push_back(r.mm());
      out.push_back(r.mm()), out.push_back(r.mm());
      in.push_back(r.mm()), in.push_back(r.mm());
    }
  const double angle = head & 4 ? r.mm() * 10 : NAN;
  std::vector<double> guides;
  if (head & 8)
    for (int k = 0; k < 8 && r.at < r.n; ++k) guides.push_back(r.mm());
  if (guides.size() % 4) guides.resize(guides.size() / 4 * 4);
  const std::vector<double> entry = {r.mm(), r.mm()};
  try {
    shape_satin_columns(anchors, out, in, lengths, entry, {}, head >> 4, guides, angle);
  } catch (const ShapeSatinError&) {
  }
  return 0;
}
