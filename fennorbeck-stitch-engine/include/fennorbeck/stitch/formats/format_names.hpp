// The names and kinds of the engine's file formats from format_table.def, header-only, so that
// code that does not link the engine (the host's open-by-path check) uses the same list.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fennorbeck::stitch {

enum class FormatKind : std::uint8_t {
  Machine,  // a machine embroidery file
  Engine,   // the engine's own pattern file
  Output,   // a text or picture made from a pattern, never read
};

struct FormatName {
  std::string_view extension;  // lower case
  FormatKind kind;
};

inline constexpr auto kFormatNames = [] {
  constexpr FormatKind Machine = FormatKind::Machine, Engine = FormatKind::Engine,
                       Output = FormatKind::Output;
#define FNB_FORMAT(ext, kind, reader, writer, lowering, colours, trims, stops, placed) \
  FormatName{ext, kind},
  return std::array{
#include "fennorbeck/stitch/formats/format_table.def"
  };
#undef FNB_FORMAT
}();

// True for the extension (any letter case) of a machine embroidery file.
constexpr bool is_machine_file_extension(std::string_view extension) {
  for (const FormatName& f : kFormatNames) {
    if (f.kind != FormatKind::Machine || f.extension.size() != extension.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < extension.size(); ++i) {
      char c = extension[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = same && c == f.extension[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace fennorbeck::stitch
