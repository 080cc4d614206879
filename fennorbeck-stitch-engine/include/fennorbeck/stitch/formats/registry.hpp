// The format registry: extension -> reader, writer, lowering profile and capabilities, built from
// format_table.def. Writer and reader dispatch, the density analysis's encoded streams, the fuzz
// targets, the host's list of machine files and the docs all come from it.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "fennorbeck/stitch/formats/export.hpp"
#include "fennorbeck/stitch/formats/format_names.hpp"

namespace fennorbeck::stitch {

enum class ColourStore : std::uint8_t { None, Palette, Exact };

struct FormatEntry {
  std::string_view extension;  // lower case
  FormatKind kind;
  EnginePattern (*read)(ByteView bytes);  // nullptr: not read
  Bytes (*write)(const EnginePattern& pattern,
                 const ExportOptions& options);  // nullptr: not written
  std::optional<ExportProfile> lowering;
  ColourStore colours;
  bool trims, stops;
  bool placed;  // the writer places the design itself
};

// Every row of format_table.def, in its order.
std::span<const FormatEntry> format_registry();

// The row for `extension` in any letter case, or nullptr.
const FormatEntry* find_format(std::string_view extension);

}  // namespace fennorbeck::stitch
