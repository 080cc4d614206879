// The SvgImportResult record of every vector import (SVG, PDF), built for script.
#ifdef __EMSCRIPTEN__

#include "fennorbeck/web/svg_records.hpp"
#include "val_builder.hpp"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

// clang-format off
// Builds the `paths` array in one call from three streams the C++ side writes in the order
// they are read here: integers (counts, flags, text lengths), numbers and texts back to back.
// The objects carry the same keys in the same order as svg_import_result_to_js builds them
// field by field (fennorbeck/web/svg_records.hpp); absent fields are left out.
EM_JS(emscripten::EM_VAL, fnb_build_svg_paths,
      (int count, const int32_t* ints, const double* nums, const char* text), {
  var ii = ints >>> 2, ni = nums >>> 3, ti = text >>> 0;
  function str() {
    // Lengths count UTF-8 bytes, not characters, because ti is a byte address. It moves by the
    // full length even if UTF8ToString stops early at a zero byte, so the next text still starts
    // in the right place.
    var len = HEAP32[ii++];
    var s = UTF8ToString(ti, len);
    ti += len;
    return s;
  }
  function points() {
    var n = HEAP32[ii++];
    var out = new Array(n);
    for (var k = 0; k < n; ++k) {
      // Bit 1 announces handleIn, 2 handleOut and 4 nodeType. A value of 5 means four numbers (x,
      // y, then handleIn) and one text, whose length is the next integer.
      var f = HEAP32[ii++];
      var p = {x: HEAPF64[ni], y: HEAPF64[ni + 1]};
      ni += 2;
      if (f & 1) { p.handleIn = {x: HEAPF64[ni], y: HEAPF64[ni + 1]}; ni += 2; }
      if (f & 2) { p.handleOut = {x: HEAPF64[ni], y: HEAPF64[ni + 1]}; ni += 2; }
      if (f & 4) p.nodeType = str();
      out[k] = p;
    }
    return out;
  }
  function holes() {
    var n = HEAP32[ii++];
    var out = new Array(n);
    for (var k = 0; k < n; ++k) out[k] = points();
    return out;
  }
  var paths = new Array(count);
  for (var i = 0; i < count; ++i) {
    var flags = HEAP32[ii++];
    // Property initialisers run left to right, so the points are consumed before the holes, as
    // they were written. Reordering these keys would misread the rest of the stream.
    var p = {points: points(), closed: (flags & 1) != 0, holes: holes()};
    if (flags & 2) {
      var color = str();
      p.fill = {color: color, opacity: HEAPF64[ni++]};
    }
    if (flags & 4) {
      // Each stream has its own cursor, so only the order within a stream matters: color,
      // linejoin, linecap in the texts, width before opacity in the numbers.
      var s = {color: str(), widthMm: HEAPF64[ni], opacity: HEAPF64[ni + 1]};
      ni += 2;
      s.linejoin = str();
      s.linecap = str();
      if (flags & 8) {
        var m = HEAP32[ii++];
        var regions = new Array(m);
        for (var r = 0; r < m; ++r) {
          var pts = points();
          regions[r] = {points: pts, holes: holes()};
        }
        s.outline = regions;
      }
      p.stroke = s;
    }
    paths[i] = p;
  }
  return Emval.toHandle(paths);
});
// clang-format on

namespace fennorbeck::web::js {

namespace {

// Writing side of the script reader above: str, points and holes append exactly what its functions
// of the same names consume. The reader checks no bounds, so a layout change has to be made on
// both sides. Numbers have a buffer of their own because HEAPF64 can only address multiples of 8
// bytes.
struct Streams {
  std::vector<int32_t> ints;
  std::vector<double> nums;
  std::string text;

  void str(const std::string& s) {
    ints.push_back(static_cast<int32_t>(s.size()));
    text += s;
  }
  void points(const std::vector<core::BezierPoint>& pts) {
    ints.push_back(static_cast<int32_t>(pts.size()));
    for (const core::BezierPoint& p : pts) {
      ints.push_back((p.handleIn ? 1 : 0) | (p.handleOut ? 2 : 0) | (p.nodeType ? 4 : 0));
      nums.push_back(p.x);
      nums.push_back(p.y);
      // An absent handle takes no room, so a point fills two, four or six numbers and the flags
      // alone tell the reader how many.
      if (p.handleIn) nums.insert(nums.end(), {p.handleIn->x, p.handleIn->y});
      if (p.handleOut) nums.insert(nums.end(), {p.handleOut->x, p.handleOut->y});
      if (p.nodeType) str(*p.nodeType);
    }
  }
  void holes(const std::vector<std::vector<core::BezierPoint>>& hs) {
    ints.push_back(static_cast<int32_t>(hs.size()));
    for (const auto& h : hs) points(h);
  }
};

}  // namespace

val svg_import_result_to_js(ValBuilder&, const core::SvgImportResult& result) {
  Streams s;
  for (const core::SvgPathResult& p : result.paths) {
    // Bit 8 is set only together with bit 4, since the reader looks for an outline inside its
    // stroke branch. A closed path with a fill and no stroke gets 1 | 2 = 3.
    const bool outline = p.stroke && p.stroke->outline;
    s.ints.push_back((p.closed ? 1 : 0) | (p.fill ? 2 : 0) | (p.stroke ? 4 : 0) | (outline ? 8 : 0));
    s.points(p.points);
    s.holes(p.holes);
    if (p.fill) {
      s.str(p.fill->color);
      s.nums.push_back(p.fill->opacity);
    }
    if (p.stroke) {
      s.str(p.stroke->color);
      s.nums.push_back(p.stroke->widthMm);
      s.nums.push_back(p.stroke->opacity);
      s.str(p.stroke->linejoin);
      s.str(p.stroke->linecap);
      if (outline) {
        s.ints.push_back(static_cast<int32_t>(p.stroke->outline->size()));
        for (const core::StrokeOutlineRegion& r : *p.stroke->outline) {
          s.points(r.points);
          s.holes(r.holes);
        }
      }
    }
  }
  val out = val::object();
  // The script copies everything into its own objects before returning, so the buffers need to
  // live only until the call ends. The returned handle is owned by the val, which releases it.
  out.set("paths", val::take_ownership(fnb_build_svg_paths(static_cast<int>(result.paths.size()),
                                                          s.ints.data(), s.nums.data(),
                                                          s.text.data())));
  out.set("originalWidthMm", result.originalWidthMm);
  out.set("originalHeightMm", result.originalHeightMm);
  val warnings = val::array();
  for (const std::string& w : result.warnings) warnings.call<void>("push", val(w));
  out.set("warnings", warnings);
  return out;
}

}  // namespace fennorbeck::web::js

#endif
