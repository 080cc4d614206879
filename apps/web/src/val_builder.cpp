#ifdef __EMSCRIPTEN__

#include "val_builder.hpp"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

// clang-format off
// Builds the contour objects of one compound path in a single call from flat buffers laid out
// by ValBuilder::contours. Texts are decoded as embind decodes a std::string (a zero byte
// becomes U+0000), so the objects equal those the field-by-field builder makes, keys in the
// same order.
EM_JS(emscripten::EM_VAL, fnb_build_contours,
      (int count, const char* text, const int32_t* ints, const uint8_t* closed,
       const double* coords, const uint8_t* flags), {
  function str(p, len) {
    var out;
    p >>>= 0;
    var start = p;
    for (var i = 0; i <= len; ++i) {
      var at = p + i;
      if (i == len || HEAPU8[at] == 0) {
        var seg = UTF8ToString(start, at - start);
        out = out === undefined ? seg : out + String.fromCharCode(0) + seg;
        start = at + 1;
      }
    }
    return out;
  }
  var contours = new Array(count);
  var ti = text >>> 0, ii = ints >>> 2, ci = coords >>> 3, fi = flags >>> 0;
  for (var c = 0; c < count; ++c) {
    var idLen = HEAP32[ii++];
    var id = str(ti, idLen);
    ti += idLen;
    var n = HEAP32[ii++];
    var points = new Array(n);
    for (var k = 0; k < n; ++k) {
      var f = HEAPU8[fi++];
      var p = {x: HEAPF64[ci], y: HEAPF64[ci + 1]};
      if (f & 1) p.handleIn = {x: HEAPF64[ci + 2], y: HEAPF64[ci + 3]};
      if (f & 2) p.handleOut = {x: HEAPF64[ci + 4], y: HEAPF64[ci + 5]};
      ci += 6;
      if (f & 4) {
        var len = HEAP32[ii++];
        p.nodeType = str(ti, len);
        ti += len;
      }
      points[k] = p;
    }
    contours[c] = {id: id, points: points, closed: HEAPU8[(closed >>> 0) + c] != 0};
  }
  return Emval.toHandle(contours);
});
// clang-format on

namespace fennorbeck::web::js {

ValBuilder::Value ValBuilder::contours(std::span<const core::Contour> contours) {
  // Texts back to back; per contour its id length and point count, then per point that has a
  // node type the length of that text; six numbers and a flag byte per point.
  std::string text;
  std::vector<int32_t> ints;
  std::vector<uint8_t> closed;
  std::vector<double> coords;
  std::vector<uint8_t> flags;
  std::size_t points = 0;
  for (const core::Contour& c : contours) points += c.points.size();
  ints.reserve(2 * contours.size());
  closed.reserve(contours.size());
  coords.reserve(6 * points);
  flags.reserve(points);
  for (const core::Contour& c : contours) {
    text += c.id;
    ints.push_back(static_cast<int32_t>(c.id.size()));
    ints.push_back(static_cast<int32_t>(c.points.size()));
    closed.push_back(c.closed ? 1 : 0);
    for (const core::BezierPoint& p : c.points) {
      const core::Point in = p.handleIn.value_or(core::Point{});
      const core::Point out = p.handleOut.value_or(core::Point{});
      coords.insert(coords.end(), {p.x, p.y, in.x, in.y, out.x, out.y});
      flags.push_back(static_cast<uint8_t>((p.handleIn ? 1 : 0) | (p.handleOut ? 2 : 0) |
                                           (p.nodeType ? 4 : 0)));
      if (p.nodeType) {
        text += *p.nodeType;
        ints.push_back(static_cast<int32_t>(p.nodeType->size()));
      }
    }
  }
  return Value::take_ownership(fnb_build_contours(static_cast<int>(contours.size()), text.data(),
                                                  ints.data(), closed.data(), coords.data(),
                                                  flags.data()));
}

}  // namespace fennorbeck::web::js

#endif
