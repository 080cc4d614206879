// Fuzzes both offset routines with arbitrary numbers (NaN, infinities, huge and repeated points).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fennorbeck/core/compound_path.hpp"
#include "fennorbeck/core/offset.hpp"

using namespace fennorbeck::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Raw doubles (huge widths and curves) make each segment cost up to the subdivision's step
  // bound, so raw inputs stay short enough for the replay's per-input time limit.
  if (size < 10) return 0;
  const uint8_t flags = data[0];
  if (size > ((flags & 0x80) ? 256u : 1024u)) return 0;
  double h;
  std::memcpy(&h, data + 1, sizeof h);
  if (!(flags & 0x80) && std::isfinite(h)) h = std::fmod(std::abs(h), 50.0);
  std::vector<double> values((size - 9) / sizeof(double));
  std::memcpy(values.data(), data + 9, values.size() * sizeof(double));
  // Small integers keep most inputs meaningful; bit 7 passes the raw doubles through.
  if (!(flags & 0x80))
    for (double& v : values) {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      v = double(int64_t(bits % 4001) - 2000) / 10;
    }
  const char* styles[] = {"bevel", "round", "mitre"};
  const char* style = styles[(flags >> 1) % 3];
  try {
    const OffsetRails r = offset_polyline_with_corners(values, h, flags & 1, style);
    if (r.a.size() != r.b.size()) std::abort();
  } catch (const GeometryError&) {
  }
  const size_t third = values.size() / 6 * 2;
  const std::vector<double> anchors(values.begin(), values.begin() + third),
      out(values.begin() + third, values.begin() + 2 * third),
      in(values.begin() + 2 * third, values.begin() + 3 * third);
  try {
    const OffsetRails r = offset_bezier_path_with_corners(anchors, out, in, h, flags & 1, style);
    if (r.a.size() != r.b.size()) std::abort();
  } catch (const GeometryError&) {
  }
  return 0;
}
