#include <algorithm>

#include "bytes.hpp"
#include "fennorbeck/stitch/formats/dst.hpp"
#include "fennorbeck/stitch/formats/exp.hpp"
#include "fennorbeck/stitch/formats/export.hpp"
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

Bytes write_pattern_by_extension(const EnginePattern& pattern, std::string_view extension) {
  const std::string e = lower_ascii(extension);
  if (e == "dst") return write_dst(pattern);
  if (e == "exp") return write_exp(pattern);
  if (e == "jef") return write_jef(pattern);
  if (e == "pes") return write_pes(pattern, PesVersion::V6);
  if (e == "pec") return write_pec(pattern);
  if (e == "xxx") return write_xxx(pattern);
  if (e == "u01") return write_u01(pattern);
  if (e == "vp3") return write_vp3(pattern);
  auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  if (e == "txt") return text(write_txt(pattern));
  if (e == "csv") return text(write_csv(pattern));
  if (e == "svg") return text(write_svg(pattern));
  if (e == "gcode") return text(write_gcode(pattern));
  if (e == "json") return text(write_json_pattern(pattern));
  if (e == "png") return write_png(pattern, kPngPixelsPerUnit, 2);
  throw EngineError::unsupported_format(std::string(extension));
}

Bytes encode_pattern(const std::vector<EncodableBlock>& blocks, std::string_view format,
                     const ExportOptions& options) {
  std::string f = lower_ascii(format);
  EnginePattern pattern = blocks_to_pattern(blocks).pattern;
  if (f == "png") {
    // Absent or 0 gives 1; the rest is held to 1..8.
    const double t = options.png_thickness.value_or(0);
    const int thickness = t >= 1 ? static_cast<int>(std::min(t, 8.0)) : 1;
    return write_png(pattern, kPngPixelsPerUnit, thickness);
  }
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
  if (e == "json") return read_json_pattern(bytes);
  if (e == "vp3") return read_vp3(bytes);
  if (e == "u01") return read_u01(bytes);
  if (e == "xxx") return read_xxx(bytes);
  if (e == "hus") return read_hus(bytes);
  if (e == "100") return read_100(bytes);
  if (e == "10o") return read_10o(bytes);
  throw EngineError::unsupported_format(e);
}

std::vector<PatternBlock> read_embroidery_file(ByteView bytes, std::string_view extension) {
  return pattern_to_blocks(read_pattern_by_extension(bytes, extension));
}

}  // namespace fennorbeck::stitch
