// Fuzzes the canvas triangulation with arbitrary rings: self-crossing, duplicated, non-finite
// and out-of-range points and hole lengths. It must return, never throw, and give at most
// n + 2h triangles (every ear removes a vertex; each bridged hole adds two).
#include "fennorbeck/core/triangulate.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace fennorbeck::core;

namespace {

// A coordinate from one byte: mostly small integers (so that points coincide and edges meet),
// sometimes a special value.
double coordinate(uint8_t b) {
  switch (b) {
    case 0xF0:
      return std::numeric_limits<double>::quiet_NaN();
    case 0xF1:
      return std::numeric_limits<double>::infinity();
    case 0xF2:
      return 1e300;
    case 0xF3:
      return 1e-300;
    default:
      return double(int8_t(b)) / 4;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  // First byte: exterior points; second: hole count; then hole lengths, then coordinates.
  const size_t ext_points = data[0];
  const size_t holes = data[1] % 16;
  size_t i = 2;
  std::vector<double> lengths;
  for (size_t h = 0; h < holes && i < size; ++h) lengths.push_back(data[i++] % 32);
  std::vector<double> exterior, holes_flat;
  for (size_t k = 0; k < 2 * ext_points && i < size; ++k) exterior.push_back(coordinate(data[i++]));
  while (i < size) holes_flat.push_back(coordinate(data[i++]));
  const std::vector<double> out = triangulate_region(exterior, holes_flat, lengths);
  size_t total = exterior.size() / 2 + holes_flat.size() / 2;
  if (out.size() % 6 != 0 || out.size() / 6 > total + 2 * lengths.size()) std::abort();
  return 0;
}
