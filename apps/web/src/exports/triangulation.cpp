// triangulate_region: the canvas's fill triangles. Never fails: bad input draws nothing.
#ifdef __EMSCRIPTEN__

#include "embind_glue.hpp"
#include "fennorbeck/core/triangulate.hpp"

namespace fennorbeck::web::js {

EMSCRIPTEN_BINDINGS(triangulation) {
  emscripten::function(
      "triangulate_region", +[](val exterior, val holesFlat, val holeLengths) {
        return guarded([&] {
          const std::vector<std::uint32_t> lengths = u32_arg(holeLengths);
          return f64_result(
              core::triangulate_region(f64_arg(exterior), f64_arg(holesFlat),
                                       std::vector<double>(lengths.begin(), lengths.end())));
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
