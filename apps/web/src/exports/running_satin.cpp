// generate_running_stitch, generate_satin, satin_from_centerline and
// satin_from_centerline_with_method: decode the records, run the generators, copy out.
#ifdef __EMSCRIPTEN__

#include <limits>

#include "embind_glue.hpp"
#include "run_records.hpp"
#include "fennorbeck/stitch/generators/running.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"
#include "fennorbeck/stitch/generators/satin_centerline.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "val_view.hpp"

namespace fennorbeck::web::js {
namespace {

namespace st = fennorbeck::stitch;

st::WireRunningConfig convert(const WireRunningConfig& w) {
  st::WireRunningConfig c;
  c.stitchLengthMm = w.stitchLengthMm;
  c.beanRepeats = w.beanRepeats;
  c.passes = w.passes;
  c.entryPoint = w.entryPoint;
  c.exitPoint = w.exitPoint;
  c.toleranceMm = w.toleranceMm;
  c.minCornerAngleDeg = w.minCornerAngleDeg;
  c.randomize = w.randomize;
  c.randomSeed = w.randomSeed;
  c.randomSigma = w.randomSigma;
  c.anchorVertices = w.anchorVertices;
  c.minStitchLengthMm = w.minStitchLengthMm;
  if (w.sculpture) c.sculpture = convert(*w.sculpture);
  if (w.backstitch) c.backstitch = convert(*w.backstitch);
  if (w.stemstitch) c.stemstitch = convert(*w.stemstitch);
  if (w.handStitch) c.handStitch = convert(*w.handStitch);
  if (w.motif)
    c.motif =
        st::WireMotifRun{w.motif->name,      w.motif->sizeMm,   w.motif->gapMm, w.motif->mirror,
                         w.motif->omitFirst, w.motif->omitLast, w.motif->fit};
  return c;
}

st::WireSatinConfig convert(const WireSatinConfig& w) {
  st::WireSatinConfig c;
  c.zigzagSpacingMm = w.zigzagSpacingMm;
  c.centerUnderlay = w.centerUnderlay;
  c.contourUnderlay = w.contourUnderlay;
  c.zigzagUnderlay = w.zigzagUnderlay;
  c.zigzagUnderlaySpacingMm = w.zigzagUnderlaySpacingMm;
  c.zigzagUnderlayInsetMm = w.zigzagUnderlayInsetMm;
  c.closed = w.closed;
  c.pullCompensationMm = w.pullCompensationMm;
  c.maxStitchLengthMm = w.maxStitchLengthMm;
  c.splitMethod = w.splitMethod;
  c.shortStitchInset = w.shortStitchInset;
  c.satinZigzag = w.satinZigzag;
  c.entryPoint = w.entryPoint;
  c.exitPoint = w.exitPoint;
  c.centerUnderlaySpacingMm = w.centerUnderlaySpacingMm;
  c.centerUnderlayRepeats = w.centerUnderlayRepeats;
  c.contourUnderlaySpacingMm = w.contourUnderlaySpacingMm;
  c.contourUnderlayInsetMm = w.contourUnderlayInsetMm;
  c.minStitchLengthMm = w.minStitchLengthMm;
  c.shortStitchDistanceMm = w.shortStitchDistanceMm;
  c.entryExitStitchLengthMm = w.entryExitStitchLengthMm;
  c.splitStaggers = w.splitStaggers;
  c.pullCompensationPct = w.pullCompensationPct;
  c.randomSeed = w.randomSeed;
  c.splitJitter = w.splitJitter;
  c.seamOverlapMm = w.seamOverlapMm;
  c.densityInsetMm = w.densityInsetMm;
  c.minInnerSpacingMm = w.minInnerSpacingMm;
  c.spacingMode = w.spacingMode;
  c.autoSpacingDensity = w.autoSpacingDensity;
  c.underlayMode = w.underlayMode;
  c.underlayBands = w.underlayBands;
  c.densityReference = w.densityReference;
  c.underlayEndMarginMm = w.underlayEndMarginMm;
  c.minEndSpacingMm = w.minEndSpacingMm;
  c.border = w.border;
  c.eStitchRuns = w.eStitchRuns;
  c.satinCount = w.satinCount;
  c.raisedLayers = w.raisedLayers;
  if (w.jaggedEdge)
    c.jaggedEdge = st::WireJaggedEdge{w.jaggedEdge->side, w.jaggedEdge->roughness,
                                      w.jaggedEdge->rangeMm, w.jaggedEdge->seed};
  if (w.contour)
    c.contour =
        st::WireContour{w.contour->spacingMm, w.contour->stitchLengthMm, w.contour->offsetFraction,
                        w.contour->chordGapMm, w.contour->evenDensity};
  if (w.motifColumn) {
    const auto& m = *w.motifColumn;
    c.motifColumn =
        st::WireMotifColumn{m.name,      m.sizing, m.sizeXPct, m.spacingPct,       m.sizeXMm,
                            m.spacingMm, m.mirror, m.fit,      m.runStitchLengthMm};
  }
  if (w.handStitch) c.handStitch = convert(*w.handStitch);
  if (w.flexiSplit) {
    const auto& f = *w.flexiSplit;
    c.flexiSplit = st::WireFlexiSplit{f.pattern,      f.layout,       f.sizeXMm,
                                      f.sizeYMm,      f.indentMm,     f.columnSpacingMm,
                                      f.columnOffset, f.rowSpacingMm, f.rowOffset};
  }
  c.ends = w.ends;
  return c;
}

// Generator failures are the export's own message texts.
template <class F>
std::vector<double> run_generator(F&& f) {
  try {
    return f();
  } catch (const st::GeneratorError& e) {
    throw ExportFailure(e.what());
  }
}

// A half width that is not a number is refused by the generator's own check.
double number_arg(const val& v) {
  return v.isNumber() ? v.as<double>() : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

EMSCRIPTEN_BINDINGS(running_satin) {
  emscripten::function(
      "generate_running_stitch", +[](val points, val config) {
        return guarded([&] {
          const auto flat = f64_arg(points);
          const auto cfg = convert(running_config_from_js(ValView(config)));
          return f64_result(run_generator([&] { return st::generate_running_stitch(flat, cfg); }));
        });
      });
  emscripten::function(
      "generate_satin", +[](val railA, val railB, val config) {
        return guarded([&] {
          const auto a = f64_arg(railA), b = f64_arg(railB);
          const auto cfg = convert(satin_config_from_js(ValView(config)));
          return f64_result(run_generator([&] { return st::generate_satin(a, b, cfg); }));
        });
      });
  emscripten::function(
      "satin_from_centerline_with_method",
      +[](val anchors, val handlesOut, val handlesIn, val halfWidthMm, val cornerStyle,
          val cornerMethod, val config) {
        return guarded([&] {
          const auto an = f64_arg(anchors), ho = f64_arg(handlesOut), hi = f64_arg(handlesIn);
          const std::string style = cornerStyle.isString() ? cornerStyle.as<std::string>() : "";
          const std::string method = cornerMethod.isString() ? cornerMethod.as<std::string>() : "";
          const auto cfg = convert(satin_config_from_js(ValView(config)));
          return f64_result(run_generator([&] {
            return st::satin_from_centerline_with_method(an, ho, hi, number_arg(halfWidthMm), style,
                                                         method, cfg);
          }));
        });
      });
  emscripten::function(
      "satin_from_centerline", +[](val anchors, val handlesOut, val handlesIn, val halfWidthMm,
                                   val cornerStyle, val config) {
        return guarded([&] {
          const auto an = f64_arg(anchors), ho = f64_arg(handlesOut), hi = f64_arg(handlesIn);
          const std::string style = cornerStyle.isString() ? cornerStyle.as<std::string>() : "";
          const auto cfg = convert(satin_config_from_js(ValView(config)));
          return f64_result(run_generator([&] {
            return st::satin_from_centerline(an, ho, hi, number_arg(halfWidthMm), style, cfg);
          }));
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
