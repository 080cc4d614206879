// Machine embroidery files: encode_pattern, encode_color_sidecar, encode_snapshot,
// read_embroidery_file and read_embroidery_file_with_sidecar. The work is in
// fennorbeck-stitch-engine (formats/); this file only converts arguments and results.
#ifdef __EMSCRIPTEN__

#include "embind_glue.hpp"
#include "fennorbeck/stitch/formats/export.hpp"
#include "fennorbeck/stitch/formats/sidecar.hpp"
#include "fennorbeck/stitch/formats/snapshot.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "fennorbeck/web/wire_encoders.hpp"
#include "val_builder.hpp"
#include "val_view.hpp"

namespace fennorbeck::web::js {

namespace {

// The name goes into the message, so a number given as the format fails with "format must be a
// string". Nothing is converted to text here.
std::string text_arg(const val& value, const char* name) {
  if (!value.isString()) throw ExportFailure(std::string(name) + " must be a string");
  return value.as<std::string>();
}

// Undefined and null select the default options; any other value has to pass the decoder.
stitch::ExportOptions export_options(const val& options) {
  if (options.isUndefined() || options.isNull()) return {};
  return export_options_from_js(ValView(options));
}

// Both file readers end here, so blocks read with and without a sidecar reach script in the same
// form.
val blocks_result(const std::vector<stitch::PatternBlock>& blocks) {
  ValBuilder builder;
  return pattern_blocks_to_js(builder, blocks);
}

}  // namespace

EMSCRIPTEN_BINDINGS(formats) {
  emscripten::function(
      "encode_pattern", +[](val blocks, val format, val options) {
        return guarded([&] {
          // The blocks are decoded first, then the options, and the format is checked last, in the
          // call below. With several bad arguments, the error is the one for the earliest of these
          // steps.
          const auto decoded = encodable_blocks_from_js(ValView(blocks));
          const stitch::ExportOptions opts = export_options(options);
          return u8_result(stitch::encode_pattern(decoded, text_arg(format, "format"), opts));
        });
      });
  emscripten::function(
      "encode_color_sidecar", +[](val blocks, val ext) {
        return guarded([&] {
          const auto decoded = encodable_blocks_from_js(ValView(blocks));
          // The extension is checked only after the blocks have been decoded, and it is passed on
          // as given, without a change of case.
          return u8_result(stitch::encode_color_sidecar(decoded, text_arg(ext, "ext")));
        });
      });
  emscripten::function(
      "encode_snapshot", +[](val blocks) {
        return guarded([&] {
          const auto decoded = encodable_blocks_from_js(ValView(blocks));
          // A snapshot takes neither a format nor options: its bytes depend on the blocks alone.
          return u8_result(stitch::encode_snapshot(decoded));
        });
      });
  emscripten::function(
      "read_embroidery_file", +[](val bytes, val ext) {
        return guarded([&] {
          // The bytes are held in a local so that they last through the whole read.
          const auto data = u8_arg(bytes);
          return blocks_result(stitch::read_embroidery_file(data, text_arg(ext, "ext")));
        });
      });
  emscripten::function(
      "read_embroidery_file_with_sidecar", +[](val bytes, val ext, val sidecar, val sidecar_ext) {
        return guarded([&] {
          const auto data = u8_arg(bytes);
          // Both files are converted before either extension is checked. The second extension has
          // a longer name in its message so that the caller can tell which of the two was wrong.
          const auto side = u8_arg(sidecar);
          return blocks_result(stitch::read_embroidery_file_with_sidecar(
              data, text_arg(ext, "ext"), side, text_arg(sidecar_ext, "sidecar extension")));
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
