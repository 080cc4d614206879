// The encoder of `SvgImportResult`, the record every vector import (SVG, PDF) answers with.
// Written against a builder (see wire_encoders.hpp) so native tests see the same fields. The
// engine module has an overload for its ValBuilder that builds the point lists, the bulk of
// the record, in one call from flat buffers (same keys, same order).
#pragma once

#ifdef __EMSCRIPTEN__
#include <emscripten/val.h>
#endif

#include "fennorbeck/core/svg_import.hpp"
#include "fennorbeck/web/wire_encoders.hpp"

namespace fennorbeck::web {

template <class B>
typename B::Value bezier_points_to_js(B& b, const std::vector<core::BezierPoint>& points) {
  auto out = b.array();
  for (const core::BezierPoint& p : points) b.push(out, bezier_point_to_js(b, p));
  return out;
}

template <class B>
typename B::Value bezier_holes_to_js(B& b, const std::vector<std::vector<core::BezierPoint>>& holes) {
  auto out = b.array();
  for (const auto& h : holes) b.push(out, bezier_points_to_js(b, h));
  return out;
}

template <class B>
typename B::Value svg_path_result_to_js(B& b, const core::SvgPathResult& r) {
  auto out = b.object();
  b.set(out, "points", bezier_points_to_js(b, r.points));
  b.set(out, "closed", b.boolean(r.closed));
  b.set(out, "holes", bezier_holes_to_js(b, r.holes));
  if (r.fill) {
    auto fill = b.object();
    b.set(fill, "color", b.string(r.fill->color));
    b.set(fill, "opacity", b.number(r.fill->opacity));
    b.set(out, "fill", std::move(fill));
  }
  if (r.stroke) {
    auto stroke = b.object();
    b.set(stroke, "color", b.string(r.stroke->color));
    b.set(stroke, "widthMm", b.number(r.stroke->widthMm));
    b.set(stroke, "opacity", b.number(r.stroke->opacity));
    b.set(stroke, "linejoin", b.string(r.stroke->linejoin));
    b.set(stroke, "linecap", b.string(r.stroke->linecap));
    if (r.stroke->outline) {
      auto regions = b.array();
      for (const core::StrokeOutlineRegion& region : *r.stroke->outline) {
        auto reg = b.object();
        b.set(reg, "points", bezier_points_to_js(b, region.points));
        b.set(reg, "holes", bezier_holes_to_js(b, region.holes));
        b.push(regions, std::move(reg));
      }
      b.set(stroke, "outline", std::move(regions));
    }
    b.set(out, "stroke", std::move(stroke));
  }
  return out;
}

template <class B>
typename B::Value svg_import_result_to_js(B& b, const core::SvgImportResult& result) {
  auto out = b.object();
  auto paths = b.array();
  for (const core::SvgPathResult& p : result.paths) b.push(paths, svg_path_result_to_js(b, p));
  b.set(out, "paths", std::move(paths));
  b.set(out, "originalWidthMm", b.number(result.originalWidthMm));
  b.set(out, "originalHeightMm", b.number(result.originalHeightMm));
  auto warnings = b.array();
  for (const std::string& w : result.warnings) b.push(warnings, b.string(w));
  b.set(out, "warnings", std::move(warnings));
  return out;
}

#ifdef __EMSCRIPTEN__
namespace js {
struct ValBuilder;
emscripten::val svg_import_result_to_js(ValBuilder& b, const core::SvgImportResult& result);
}  // namespace js
#endif

}  // namespace fennorbeck::web
