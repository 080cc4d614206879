// The font compiled into the engine (DejaVu Sans): text that names no usable font of its own,
// such as SVG text elements, is set in it.
#pragma once

#include <cstdint>
#include <span>

namespace fennorbeck::lettering {

std::span<const std::uint8_t> fallback_font();

}  // namespace fennorbeck::lettering
