// The vectoriser path of the picture tracer (colour layers traced as polygons rather than
// shared borders).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fennorbeck/digitize/trace.hpp"

namespace fennorbeck::digitize::detail {

struct VectorisedPicture {
  std::vector<TracedRegion> regions;  // holes wound against their outer ring
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// `index` and `palette` are the quantised picture; `key` the alpha key colour, if any.
VectorisedPicture vectorise(const std::vector<std::uint32_t>& index,
                            const std::vector<Rgb8>& palette, std::uint32_t w, std::uint32_t h,
                            const std::optional<Rgb8>& key, double px_per_mm,
                            const TraceParams& p);

std::vector<std::vector<TracePoint>> repair_self_crossings(std::vector<std::vector<TracePoint>> rings);

}  // namespace fennorbeck::digitize::detail
