// generate_fill_stitch, applique_cut_shape, cross_stitch_from_grid, satin_grid and
// cross_stitch_from_image: decode the records, run the fill-family and grid generators, copy out.
#ifdef __EMSCRIPTEN__

#include "embind_glue.hpp"
#include "run_records.hpp"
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

st::WireFillRun convert(const WireFillRun& w) {
  st::WireFillRun c;
  c.stitchLengthMm = w.stitchLengthMm;
  c.beanRepeats = w.beanRepeats;
  if (w.sculpture) c.sculpture = convert(*w.sculpture);
  if (w.backstitch) c.backstitch = convert(*w.backstitch);
  if (w.stemstitch) c.stemstitch = convert(*w.stemstitch);
  if (w.handStitch) c.handStitch = convert(*w.handStitch);
  return c;
}

st::WireFillStitchConfig convert(const WireFillStitchConfig& w) {
  st::WireFillStitchConfig c;
  c.kind = w.kind;
  if (w.run) c.run = convert(*w.run);
  c.entryPoint = w.entryPoint;
  c.exitPoint = w.exitPoint;
  c.loopSpacingMm = w.loopSpacingMm;
  c.insetMm = w.insetMm;
  c.jitter = w.jitter;
  c.seed = w.seed;
  c.spacingMm = w.spacingMm;
  c.sequence = w.sequence;
  c.centre = w.centre;
  c.holeRadiusMm = w.holeRadiusMm;
  c.splitLengthMm = w.splitLengthMm;
  c.smoothing = w.smoothing;
  c.direction = w.direction;
  if (w.applique) {
    const auto& a = *w.applique;
    st::WireApplique o;
    o.preCut = a.preCut;
    o.guideOffsetMm = a.guideOffsetMm;
    o.tack = a.tack;
    o.tackWidthMm = a.tackWidthMm;
    o.tackSpacingMm = a.tackSpacingMm;
    o.cover = a.cover;
    o.coverWidthMm = a.coverWidthMm;
    o.coverSpacingMm = a.coverSpacingMm;
    o.coverOffsetMm = a.coverOffsetMm;
    o.cornerMethod = a.cornerMethod;
    if (a.rings) {
      o.rings.emplace();
      for (const auto& r : *a.rings) o.rings->push_back({r.anchors, r.handlesOut, r.handlesIn});
    }
    c.applique = std::move(o);
  }
  if (w.motif) {
    const auto& m = *w.motif;
    c.motif = st::WireMotifFill{m.name,        m.sizeMm,      m.columnSpacingMm, m.rowSpacingMm,
                                m.rowOffsetMm, m.rotationDeg, m.scaleToGrid,     m.atEdge};
  }
  return c;
}

template <class F>
val fill_export(val exterior, val holesFlat, val holeLengths, val config, F&& generate) {
  return guarded([&] {
    const auto ext = f64_arg(exterior), holes = f64_arg(holesFlat);
    const auto lengths = u32_arg(holeLengths);
    const PolygonRegion region = polygon_from_flat_arrays(ext, holes, lengths);
    const auto cfg = convert(fill_stitch_config_from_js(ValView(config)));
    const st::FillShape shape{region.exterior, region.holes};
    try {
      return f64_result(generate(shape, cfg));
    } catch (const st::GeneratorError& e) {
      throw ExportFailure(e.what());
    }
  });
}

val pixel_blocks(const std::vector<st::GridBlock>& blocks) {
  std::vector<PixelBlock> out;
  for (const auto& b : blocks) out.push_back({b.slot, b.block});
  ValBuilder builder;
  return pixel_blocks_to_js(builder, out);
}

}  // namespace

EMSCRIPTEN_BINDINGS(fills) {
  emscripten::function(
      "generate_fill_stitch", +[](val exterior, val holesFlat, val holeLengths, val config) {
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
          const double size = cellSizeMm.isNumber() ? cellSizeMm.as<double>() : NAN;
          const st::GridInput grid{c, cols.as<std::uint32_t>(), rows.as<std::uint32_t>(), p};
          return pixel_blocks(st::cross_stitch_from_grid(grid, size));
        });
      });
  emscripten::function(
      "satin_grid", +[](val cells, val cols, val rows, val palette, val options) {
        return guarded([&] {
          const auto c = u32_arg(cells);
          const auto p = u8_arg(palette);
          const WireSatinGridOptions w = satin_grid_options_from_js(ValView(options));
          st::SatinGridOptions o;
          o.cellSizeMm = w.cellSizeMm;
          o.direction = w.direction;
          o.bleedMm = w.bleedMm;
          o.zigzagSpacingMm = w.zigzagSpacingMm;
          o.maxTravelMm = w.maxTravelMm;
          const st::GridInput grid{c, cols.as<std::uint32_t>(), rows.as<std::uint32_t>(), p};
          return pixel_blocks(st::satin_grid(grid, o));
        });
      });
  emscripten::function(
      "cross_stitch_from_image", +[](val bytes, val cellSizeMm) {
        return guarded([&] {
          const auto b = u8_arg(bytes);
          const double size = cellSizeMm.isNumber() ? cellSizeMm.as<double>() : NAN;
          ValBuilder builder;
          return pattern_blocks_to_js(builder, st::cross_stitch_from_image(b, size));
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
