// parse_svg_bytes: an SVG file to an SvgImportResult record.
#ifdef __EMSCRIPTEN__

#include "embind_glue.hpp"
#include "fennorbeck/core/svg_import.hpp"
#include "fennorbeck/lettering/fallback_font.hpp"
#include "fennorbeck/web/svg_records.hpp"
#include "val_builder.hpp"

namespace fennorbeck::web::js {

EMSCRIPTEN_BINDINGS(svg) {
  emscripten::function(
      "parse_svg_bytes", +[](val bytes, val resolveOverlaps) {
        return guarded([&] {
          // Refused on the length alone, before anything is copied.
          const double length = bytes["length"].as<double>();
          if (length > double(core::kSvgMaxInputBytes))
            core::check_svg_input_size(core::kSvgMaxInputBytes + 1);
          const auto data = u8_arg(bytes);
          core::SvgImportOptions options;
          options.resolveOverlaps = resolveOverlaps.isTrue();
          // Text elements are set in the compiled-in fallback font.
          options.textOutliner = lettering::fallback_svg_text_outliner();
          ValBuilder builder;
          return svg_import_result_to_js(builder, core::parse_svg_bytes(data, options));
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
