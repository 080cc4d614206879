#include "bytes.hpp"
#include "fennorbeck/stitch/formats/dst.hpp"
#include "fennorbeck/stitch/formats/exp.hpp"
#include "fennorbeck/stitch/formats/export.hpp"
#include "fennorbeck/stitch/formats/jef.hpp"
#include "fennorbeck/stitch/formats/pec.hpp"
#include "fennorbeck/stitch/formats/pes.hpp"

namespace fennorbeck::stitch {

Bytes write_pattern_by_extension(const EnginePattern& pattern, std::string_view extension) {
  const std::string e = lower_ascii(extension);
  if (e == "dst") return write_dst(pattern);
  if (e == "exp") return write_exp(pattern);
  if (e == "jef") return write_jef(pattern);
  if (e == "pes") return write_pes(pattern, PesVersion::V6);
  if (e == "pec") return write_pec(pattern);
  throw EngineError::unsupported_format(std::string(extension));
}

Bytes encode_pattern(const std::vector<EncodableBlock>& blocks, std::string_view format,
                     const ExportOptions& options) {
  std::string f = lower_ascii(format);
  EnginePattern pattern = blocks_to_pattern(blocks).pattern;
  if (f == "pes_v6") return write_pes(pattern, PesVersion::V6);
  if (f == "pes") return write_pes(pattern, options.pes_version);
  if (f == "pec") return write_pec(pattern);
  if (options.placement == Placement::CenterDesign) {
    const Bounds b = pattern_bounds(pattern);
    translate_pattern(pattern, -(b.min_x + b.max_x) / 2, -(b.min_y + b.max_y) / 2);
  }
  return write_pattern_by_extension(pattern, format);
}

EnginePattern read_pattern_by_extension(ByteView bytes, std::string_view extension) {
  const std::string e = lower_ascii(extension);
  if (e == "dst") return read_dst(bytes);
  if (e == "tap") return read_tap(bytes);
  if (e == "exp") return read_exp(bytes);
  if (e == "jef") return read_jef(bytes);
  if (e == "pec") return read_pec(bytes);
  if (e == "pes") return read_pes(bytes);
  throw EngineError::unsupported_format(std::string(extension));
}

std::vector<PatternBlock> read_embroidery_file(ByteView bytes, std::string_view extension) {
  return pattern_to_blocks(read_pattern_by_extension(bytes, extension));
}

}  // namespace fennorbeck::stitch
