// decode_picture: a PNG or JPEG file to { width, height, rgba }.
#ifdef __EMSCRIPTEN__

#include "fennorbeck/stitch/picture.hpp"

#include "embind_glue.hpp"

namespace fennorbeck::web::js {

EMSCRIPTEN_BINDINGS(picture) {
  emscripten::function(
      "decode_picture", +[](val bytes) {
        return guarded([&] {
          // The byte limit needs only the length: refuse before copying anything.
          stitch::check_picture_size(bytes["length"].as<double>());
          const auto data = u8_arg(bytes);
          const stitch::Picture picture = stitch::decode_picture(data);
          val out = val::object();
          out.set("width", picture.width);
          out.set("height", picture.height);
          out.set("rgba", u8_result(picture.rgba));
          return out;
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
