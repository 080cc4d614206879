// pdf_page_count and parse_pdf_bytes: PDF bytes to a page count, or one page to an
// SvgImportResult record. The reader is fennorbeck-core's (pdf/); this file only converts.
#ifdef __EMSCRIPTEN__

#include <cmath>
#include <string>

#include "embind_glue.hpp"
#include "fennorbeck/core/pdf/object.hpp"
#include "fennorbeck/core/pdf_import.hpp"
#include "fennorbeck/web/svg_records.hpp"
#include "val_builder.hpp"

namespace fennorbeck::web::js {

namespace {

// The bytes, refused on their length alone before anything is copied into the module.
std::vector<std::uint8_t> pdf_bytes(const val& bytes) {
  const double length = bytes["length"].as<double>();
  if (length > double(core::pdf::kMaxInputBytes))
    throw ExportFailure("Failed to parse PDF: file is too large");
  return u8_arg(bytes);
}

}  // namespace

EMSCRIPTEN_BINDINGS(pdf) {
  emscripten::function(
      "pdf_page_count", +[](val bytes) {
        return guarded([&] {
          const auto data = pdf_bytes(bytes);
          return val(core::pdf_page_count(data));
        });
      });
  emscripten::function(
      "parse_pdf_bytes", +[](val bytes, val pageIndex, val resolveOverlaps) {
        return guarded([&] {
          const auto data = pdf_bytes(bytes);
          const double index = pageIndex.isNumber() ? pageIndex.as<double>() : 0.0;
          const auto page = std::uint32_t(std::isfinite(index) && index > 0 ? index : 0);
          const core::SvgImportResult result =
              core::parse_pdf_bytes(data, page, resolveOverlaps.isTrue());
          ValBuilder builder;
          return svg_import_result_to_js(builder, result);
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
