/*
 * Holds the table of file formats and finds an entry by its extension. The rows come from
 * format_table.def, which FNB_FORMAT turns into FormatEntry values, and small adapters bring the
 * writers to one signature so that callers need not know which options a format uses.
 */
#include "fennorbeck/stitch/formats/registry.hpp"

#include <algorithm>
#include <array>

#include "fennorbeck/stitch/formats/dst.hpp"
#include "fennorbeck/stitch/formats/exp.hpp"
#include "fennorbeck/stitch/formats/hus.hpp"
#include "fennorbeck/stitch/formats/jef.hpp"
#include "fennorbeck/stitch/formats/one_hundred.hpp"
#include "fennorbeck/stitch/formats/outputs.hpp"
#include "fennorbeck/stitch/formats/pec.hpp"
#include "fennorbeck/stitch/formats/pes.hpp"
#include "fennorbeck/stitch/formats/ten_o.hpp"
#include "fennorbeck/stitch/formats/u01.hpp"
#include "fennorbeck/stitch/formats/vp3.hpp"
#include "fennorbeck/stitch/formats/xxx.hpp"

namespace fennorbeck::stitch {

namespace {

// Writers in the registry's one signature.
template <Bytes (*Write)(const EnginePattern&)>
Bytes file(const EnginePattern& pattern, const ExportOptions&) {
  return Write(pattern);
}

// For writers that return text: its bytes are copied as they are, with no terminator added.
template <std::string (*Write)(const EnginePattern&)>
Bytes text(const EnginePattern& pattern, const ExportOptions&) {
  const std::string t = Write(pattern);
  return Bytes(t.begin(), t.end());
}

Bytes write_pes_file(const EnginePattern& pattern, const ExportOptions& options) {
  return write_pes(pattern, options.pes_version);
}

// The picture at 96 dots per inch; the line thickness is held to 1..8 (absent or 0 gives 1).
Bytes write_png_file(const EnginePattern& pattern, const ExportOptions& options) {
  // Fractions are cut off: 2.7 gives 2, 20 gives 8 and -3 gives 1. A NaN fails the comparison and
  // gives 1, so it never reaches the cast.
  const double t = options.png_thickness.value_or(0);
  const int thickness = t >= 1 ? static_cast<int>(std::min(t, 8.0)) : 1;
  return write_png(pattern, kPngPixelsPerUnit, thickness);
}

constexpr FormatKind Machine = FormatKind::Machine, Engine = FormatKind::Engine,
                     Output = FormatKind::Output;
constexpr ColourStore None = ColourStore::None, Palette = ColourStore::Palette,
                      Exact = ColourStore::Exact;

// The arguments fill FormatEntry by position, so their order must follow its fields.
#define FNB_FORMAT(ext, kind, reader, writer, lowering, colours, trims, stops, placed) \
  FormatEntry{ext, kind, reader, writer, lowering, colours, trims, stops, placed},
// The array's length is deduced, so a new row needs no count changed here.
const std::array kRegistry{
#include "fennorbeck/stitch/formats/format_table.def"
};
#undef FNB_FORMAT

}  // namespace

std::span<const FormatEntry> format_registry() { return kRegistry; }

// Only the argument is lowered, so the table's extensions must be lower case. The first match
// wins; an unknown extension gives null.
const FormatEntry* find_format(std::string_view extension) {
  const std::string e = lower_ascii(extension);
  for (const FormatEntry& f : kRegistry) {
    if (f.extension == e) return &f;
  }
  return nullptr;
}

}  // namespace fennorbeck::stitch
