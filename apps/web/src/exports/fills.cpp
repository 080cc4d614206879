// generate_fill_stitch, applique_cut_shape, cross_stitch_from_grid, satin_grid and
// cross_stitch_from_image: decode the records, run the fill-family and grid generators, copy out.
#ifdef __EMSCRIPTEN__

#include "embind_glue.hpp"
#include "fennorbeck/stitch/generators/cross_stitch.hpp"
#include "fennorbeck/stitch/generators/fill_dispatch.hpp"
#include "fennorbeck/stitch/generators/satin_grid.hpp"
#include "fennorbeck/web/polygon.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "fennorbeck/web/wire_encoders.hpp"
#include "val_builder.hpp"
#include "val_view.hpp"

namespace fennorbeck::web::js {
namespace {

namespace st = fennorbeck::stitch;

// The shared path of the two fill exports: it converts the arguments, builds the region, calls the
// given generator once and copies the points out. All of it runs inside guarded, so the lambdas
// passed in need no error handling of their own.
template <class F>
val fill_export(val exterior, val holesFlat, val holeLengths, val config, F&& generate) {
  return guarded([&] {
    // The outline and all holes arrive as flat coordinate arrays, with the hole lengths in a third
    // array that tells where each hole ends.
    const auto ext = f64_arg(exterior), holes = f64_arg(holesFlat);
    const auto lengths = u32_arg(holeLengths);
    const PolygonRegion region = polygon_from_flat_arrays(ext, holes, lengths);
    const auto cfg = fill_stitch_config_from_js(ValView(config));
    // The region stays a named local until the generator has returned, so the shape holds good
    // even where it merely refers to the region's data.
    const st::FillShape shape{region.exterior, region.holes};
    return f64_result(generate(shape, cfg));
  });
}

// Used by the two grid exports, whose generators return grid blocks.
val pixel_blocks(const std::vector<st::GridBlock>& blocks) {
  ValBuilder builder;
  return pixel_blocks_to_js(builder, blocks);
}

}  // namespace

EMSCRIPTEN_BINDINGS(fills) {
  emscripten::function(
      "generate_fill_stitch", +[](val exterior, val holesFlat, val holeLengths, val config) {
        // The plus sign turns the outer lambda into a plain function pointer for embind, which
        // works only while it captures nothing. The generator is therefore chosen by the inner
        // lambda and not by a captured value.
        return fill_export(exterior, holesFlat, holeLengths, config,
                           [](const st::FillShape& s, const st::WireFillStitchConfig& c) {
                             return st::generate_fill_stitch(s, c);
                           });
      });
  emscripten::function(
      "applique_cut_shape", +[](val exterior, val holesFlat, val holeLengths, val config) {
        return fill_export(exterior, holesFlat, holeLengths, config,
                           [](const st::FillShape& s, const st::WireFillStitchConfig& c) {
                             return st::applique_cut_shape(s, c);
                           });
      });
  emscripten::function(
      "cross_stitch_from_grid", +[](val cells, val cols, val rows, val palette, val cellSizeMm) {
        return guarded([&] {
          const auto c = u32_arg(cells);
          const auto p = u8_arg(palette);
          const double size = number_arg(cellSizeMm);
          // The cells and the palette are held in named locals that outlive the grid record and
          // the generator call. The cell size has been converted by now, so a bad size ends the
          // call before the columns and rows are read.
          const st::GridInput grid{c, cols.as<std::uint32_t>(), rows.as<std::uint32_t>(), p};
          return pixel_blocks(st::cross_stitch_from_grid(grid, size));
        });
      });
  emscripten::function(
      "satin_grid", +[](val cells, val cols, val rows, val palette, val options) {
        return guarded([&] {
          const auto c = u32_arg(cells);
          const auto p = u8_arg(palette);
          // The cell size is not a separate argument here, as it is for cross_stitch_from_grid;
          // settings come in one options record, decoded before the grid is put together.
          const st::SatinGridOptions o = satin_grid_options_from_js(ValView(options));
          const st::GridInput grid{c, cols.as<std::uint32_t>(), rows.as<std::uint32_t>(), p};
          return pixel_blocks(st::satin_grid(grid, o));
        });
      });
  emscripten::function(
      "cross_stitch_from_image", +[](val bytes, val cellSizeMm) {
        return guarded([&] {
          // No width or height is passed, so the picture's dimensions can come only from the bytes
          // themselves.
          const auto b = u8_arg(bytes);
          const double size = number_arg(cellSizeMm);
          ValBuilder builder;
          // This generator returns pattern blocks, so its result is encoded by
          // pattern_blocks_to_js and not by the pixel block encoder that the two grid exports
          // share.
          return pattern_blocks_to_js(builder, st::cross_stitch_from_image(b, size));
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
