/*
 * Builds a polygon region from flat x, y number arrays, converting each coordinate with
 * mm_to_tenths. The length checks come first and throw ExportFailure on a mismatch, so no ring is
 * built from rejected input. One shared array carries the holes back to back, and hole_lengths,
 * counted in points, tells where to cut it.
 */
#include "fennorbeck/web/polygon.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "fennorbeck/stitch/units.hpp"
#include "fennorbeck/web/export_support.hpp"

namespace fennorbeck::web {

namespace {

core::Ring to_tenths(std::span<const double> flat) {
  core::Ring ring;
  ring.reserve(flat.size() / 2);
  for (std::size_t i = 0; i + 1 < flat.size(); i += 2) {
    ring.push_back({stitch::mm_to_tenths(flat[i]), stitch::mm_to_tenths(flat[i + 1])});
  }
  return ring;
}

}  // namespace

PolygonRegion polygon_from_flat_arrays(std::span<const double> exterior,
                                       std::span<const double> holes_flat,
                                       std::span<const std::uint32_t> hole_lengths) {
  if (exterior.size() % 2 != 0) throw ExportFailure("exterior must have even length (x, y pairs)");
  if (exterior.size() < 6) throw ExportFailure("polygon needs at least 3 points");
  if (holes_flat.size() % 2 != 0) {
    throw ExportFailure("holes_flat must have even length (x, y pairs)");
  }
  // Each term saturates at the 32-bit maximum; the sum itself is 64-bit and cannot wrap.
  constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t sum = 0;
  // Two numbers per point: lengths {4, 3} add 8 + 6, so holes_flat must hold 14 numbers.
  for (const std::uint32_t n : hole_lengths) sum += std::min<std::uint64_t>(2ULL * n, kMax32);
  if (sum != holes_flat.size()) {
    throw ExportFailure("hole_lengths sum (" + std::to_string(sum) +
                        ") does not match holes_flat length (" + std::to_string(holes_flat.size()) +
                        ")");
  }

  PolygonRegion region;
  region.exterior = to_tenths(exterior);
  std::size_t offset = 0;
  for (const std::uint32_t n : hole_lengths) {
    const std::size_t count = 2 * static_cast<std::size_t>(n);
    // A hole under 3 points is dropped, but offset still passes its numbers: with {2, 3} the
    // second hole starts at 4.
    if (n >= 3) region.holes.push_back(to_tenths(holes_flat.subspan(offset, count)));
    offset += count;
  }
  return region;
}

}  // namespace fennorbeck::web
