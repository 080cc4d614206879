// The PEC block (label, palette indices, 7/12-bit stitch records, monochrome thumbnails), its
// 64-colour palette, and the preparation shared by PEC and PES exports. The block stores y
// downwards (screen order); the pattern's y grows upwards, so y is negated on the way in and
// out.
#pragma once

#include <array>
#include <string_view>

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

struct PecPaletteEntry {
  Rgb color;
  std::string_view name;
};

// Indices 1 to 64 are entries 0 to 63.
extern const std::array<PecPaletteEntry, 64> kPecPalette;

struct OkLab {
  double l = 0, a = 0, b = 0;
};
OkLab srgb_to_oklab(Rgb color);
double oklab_distance(Rgb a, Rgb b);
// The OKLab-nearest palette index (1..64); the lower index wins a tie.
int nearest_pec_index(Rgb color);

inline constexpr std::size_t kPecMaxColors = 256;
inline constexpr std::size_t kPecThumbnailBytes = 228;

// Moves the lower-left corner of the bounds to the origin, turns stops into colour changes and
// gives the pattern one thread per colour block in sewing order (every colour change has its
// thread); PES version 1 adds a default thread when there is none. Cuts at the first END.
// Refuses designs beyond the 16-bit range and more colours than the PEC header holds.
EnginePattern prepare_pes_pec(const EnginePattern& pattern, bool add_default_thread);

// One PEC block from a prepared pattern.
Bytes write_pec_block(const EnginePattern& prepared);
// "#PEC0001" and the block of the prepared pattern.
Bytes write_pec(const EnginePattern& pattern);

// Reads a PEC block starting at bytes[0]; `base` is added to error offsets.
EnginePattern read_pec_block(ByteView bytes, std::size_t base = 0);
EnginePattern read_pec(ByteView bytes);

// Removes colour changes between two threads of identical colour (the blocks merge).
void merge_same_color_changes(EnginePattern& pattern);

}  // namespace fennorbeck::stitch
