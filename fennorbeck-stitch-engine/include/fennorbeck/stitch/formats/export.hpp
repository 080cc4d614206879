// From a pattern to a machine command stream within each format's limits, and the dispatch of
// writers and readers by file extension.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/stitch/pattern.hpp"
#include "fennorbeck/stitch/pattern_blocks.hpp"

namespace fennorbeck::stitch {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

enum class LongStitchMode : std::uint8_t {
  JumpsBefore = 0,  // a long stitch is preceded by jumps
  Split = 1,        // a long stitch is split into several stitches
  Keep = 2,         // a long stitch is left as it is
};

struct ExportProfile {
  double max_stitch = std::numeric_limits<double>::infinity();  // 0.1 mm per record, either axis
  double max_jump = std::numeric_limits<double>::infinity();
  LongStitchMode long_stitch = LongStitchMode::JumpsBefore;
  bool jump_in_place = false;  // a JUMP record even for a move of length 0
  bool integer_grid = false;   // round every coordinate, ties to even
};

inline constexpr ExportProfile kDstProfile{121, 121, LongStitchMode::JumpsBefore, false, true};
inline constexpr ExportProfile kExpProfile{127, 127, LongStitchMode::JumpsBefore, true, true};
inline constexpr ExportProfile kJefProfile{127, 127, LongStitchMode::JumpsBefore, true, true};
inline constexpr ExportProfile kPecProfile{2047, 2047, LongStitchMode::JumpsBefore, true, true};

// Largest |coordinate| (0.1 mm) the record formats accept: the DST header holds five digits.
inline constexpr double kMaxRecordCoordinate = 99999.0;

enum class Placement : std::uint8_t { Preserve, CenterDesign };
enum class PesVersion : std::uint8_t { V1, V6 };

struct ExportOptions {
  Placement placement = Placement::Preserve;
  PesVersion pes_version = PesVersion::V1;
  std::optional<double> png_thickness;

  bool operator==(const ExportOptions&) const = default;
};

// The lowered stream: splits long moves, places trims, stops and colour changes at the needle,
// and ends with exactly one END. Threads and metadata are copied.
EnginePattern prepare_export_stream(const EnginePattern& pattern, const ExportProfile& profile);

// Inserts one TRIM in front of each run of JUMPs that is not already trimmed, once the run has
// `count` jumps (when by_count) or its accumulated move exceeds `distance` on either axis (when
// by_distance).
EnginePattern insert_trims_before_jumps(const EnginePattern& pattern, bool by_count,
                                        std::size_t count, bool by_distance, double distance);
// The same, reusing the given pattern's storage.
EnginePattern insert_trims_before_jumps(EnginePattern&& pattern, bool by_count, std::size_t count,
                                        bool by_distance, double distance);

// Refuses NaN, infinite or out-of-range coordinates with "invalid input: ...".
void check_pattern_coordinates(const EnginePattern& pattern, std::string_view format, double limit);

// Writer by extension (any letter case). Unknown extensions fail with UnsupportedFormat.
Bytes write_pattern_by_extension(const EnginePattern& pattern, std::string_view extension);

// Blocks -> file bytes: "pes"/"pes_v6"/"pec" use their own placement; other formats honour
// options.placement.
Bytes encode_pattern(const std::vector<EncodableBlock>& blocks, std::string_view format,
                     const ExportOptions& options);

// Reader by extension (any letter case).
EnginePattern read_pattern_by_extension(ByteView bytes, std::string_view extension);

// The read export: the file's pattern as per-colour blocks in the design frame (mm, y up).
std::vector<PatternBlock> read_embroidery_file(ByteView bytes, std::string_view extension);

// Lower-cases ASCII letters.
std::string lower_ascii(std::string_view text);

}  // namespace fennorbeck::stitch
