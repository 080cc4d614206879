#include "fennorbeck/lettering/fallback_font.hpp"

#include <cstddef>

namespace fennorbeck::lettering {
namespace detail {
extern const std::uint8_t kFallbackFont[];
extern const std::size_t kFallbackFont_size;
}  // namespace detail

std::span<const std::uint8_t> fallback_font() {
  return {detail::kFallbackFont, detail::kFallbackFont_size};
}

}  // namespace fennorbeck::lettering
