// Writer and reader dispatch through the format registry.
#include "fennorbeck/stitch/error.hpp"
#include "fennorbeck/stitch/formats/export.hpp"
#include "fennorbeck/stitch/formats/registry.hpp"

namespace fennorbeck::stitch {

namespace {

// Writing by extension alone: PES as version 6, pictures two pixels thick.
ExportOptions by_extension_options() {
  ExportOptions options;
  options.pes_version = PesVersion::V6;
  options.png_thickness = 2;
  return options;
}

}  // namespace

Bytes write_pattern_by_extension(const EnginePattern& pattern, std::string_view extension) {
  // An entry may exist without a writer, so a missing write function is refused in the same way as
  // an unknown extension.
  const FormatEntry* format = find_format(extension);
  if (format == nullptr || format->write == nullptr) {
    throw EngineError::unsupported_format(std::string(extension));
  }
  return format->write(pattern, by_extension_options());
}

Bytes encode_pattern(const std::vector<EncodableBlock>& blocks, std::string_view format,
                     const ExportOptions& options) {
  std::string name = lower_ascii(format);
  ExportOptions opts = options;
  // The alias is resolved before the lookup, and it overrides whatever PES version the caller
  // asked for. The change is made on a copy, so the caller's options stay as they were.
  if (name == "pes_v6") {
    name = "pes";
    opts.pes_version = PesVersion::V6;
  }
  const FormatEntry* entry = find_format(name);
  if (entry == nullptr || entry->write == nullptr) {
    throw EngineError::unsupported_format(std::string(format));
  }
  EnginePattern pattern = blocks_to_pattern(blocks).pattern;
  // Entries marked as placed skip this shift and receive the pattern where it stands. For the
  // others the middle of the bounding box moves to the origin: x from 10 to 30 gives a shift of
  // -20, so the design then spans -10 to 10.
  if (!entry->placed && opts.placement == Placement::CenterDesign) {
    const Bounds b = pattern_bounds(pattern);
    translate_pattern(pattern, -(b.min_x + b.max_x) / 2, -(b.min_y + b.max_y) / 2);
  }
  return entry->write(pattern, opts);
}

EnginePattern read_pattern_by_extension(ByteView bytes, std::string_view extension) {
  const FormatEntry* format = find_format(extension);
  if (format == nullptr || format->read == nullptr) {
    // The message carries the extension in lower case, whereas both writers report it exactly as
    // the caller spelled it.
    throw EngineError::unsupported_format(lower_ascii(extension));
  }
  return format->read(bytes);
}

std::vector<PatternBlock> read_embroidery_file(ByteView bytes, std::string_view extension) {
  return pattern_to_blocks(read_pattern_by_extension(bytes, extension));
}

}  // namespace fennorbeck::stitch
