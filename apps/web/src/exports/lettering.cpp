// lettering_layout: a text set in a font at a size, as placed glyph outlines (TextLayoutResult).
// lettering_face_index, lettering_digitize_glyph: a face's description and one glyph's
// embroidery record, as JSON text.
// shape_satin_columns: a closed shape read into satin columns in sewing order
// (WireShapeSatinResult).
#ifdef __EMSCRIPTEN__

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cmath>
#include <optional>
#include <string>

#include "embind_glue.hpp"
#include "fennorbeck/lettering/glyph_digitize.hpp"
#include "fennorbeck/lettering/shape_satin.hpp"
#include "fennorbeck/lettering/text_layout.hpp"

// Builds `fillPaths` and `perGlyph` in one call from flat buffers (a property set per field from
// C++ would cost more than the layout itself for long texts).
//   ints:    per path its point count and hole count, then each hole's point count;
//            then per glyph cluster, glyph id, index count and the indices
//   coords:  six numbers per point (x, y, handle in, handle out); three per glyph (pen,
//            advance, baseline)
//   flags:   per point, 1 = has handleIn, 2 = has handleOut
// clang-format off
EM_JS(emscripten::EM_VAL, fnb_build_text_layout,
      (int pathCount, int glyphCount, const uint32_t* ints, const double* coords,
       const uint8_t* flags), {
  var ii = ints >>> 2, ci = coords >>> 3, fi = flags >>> 0;
  function points(n) {
    // Reads n points from the shared cursors ci and fi, which started as byte addresses turned
    // into element indices. Nothing rewinds them, so calls must come in the order the C++ side
    // wrote the points.
    var out = new Array(n);
    for (var k = 0; k < n; ++k) {
      var f = HEAPU8[fi++];
      var p = {x: HEAPF64[ci], y: HEAPF64[ci + 1]};
      // The four handle slots are present even when a handle is not. The flag bits decide, so a
      // real handle at (0, 0) differs from a missing one, whose property is left off.
      if (f & 1) p.handleIn = {x: HEAPF64[ci + 2], y: HEAPF64[ci + 3]};
      if (f & 2) p.handleOut = {x: HEAPF64[ci + 4], y: HEAPF64[ci + 5]};
      p.nodeType = "corner";
      ci += 6;
      out[k] = p;
    }
    return out;
  }
  var paths = new Array(pathCount);
  for (var i = 0; i < pathCount; ++i) {
    // The hole counts are read before any points because they sit together in ints. An outer
    // contour of 4 points with one hole of 3 is stored as 4, 1, 3 and then uses 7 flags and 42
    // coordinates.
    var n = HEAPU32[ii++], h = HEAPU32[ii++];
    var counts = new Array(h);
    for (var k = 0; k < h; ++k) counts[k] = HEAPU32[ii++];
    var outer = points(n);
    var holes = new Array(h);
    for (var k = 0; k < h; ++k) holes[k] = points(counts[k]);
    paths[i] = {points: outer, closed: true, holes: holes};
  }
  var glyphs = new Array(glyphCount);
  for (var g = 0; g < glyphCount; ++g) {
    // Glyph records follow the last path in both ints and coords, so this loop works only once the
    // path loop has consumed exactly its share.
    var cluster = HEAPU32[ii++], glyphId = HEAPU32[ii++], m = HEAPU32[ii++];
    var indices = new Array(m);
    for (var k = 0; k < m; ++k) indices[k] = HEAPU32[ii++];
    glyphs[g] = {cluster: cluster, glyphId: glyphId, fillPathIndices: indices,
                 penXMm: HEAPF64[ci], advanceMm: HEAPF64[ci + 1], baselineYMm: HEAPF64[ci + 2]};
    ci += 3;
  }
  return Emval.toHandle({fillPaths: paths, perGlyph: glyphs});
});
// clang-format on

namespace fennorbeck::web::js {
namespace {

namespace lt = fennorbeck::lettering;

// Collects the three buffers that fnb_build_text_layout walks. The order of pushes is the format:
// a change here or in layout_to_js needs the same change in the script code.
struct FlatLayout {
  std::vector<std::uint32_t> ints;
  std::vector<double> coords;
  std::vector<std::uint8_t> flags;

  void add_points(const lt::BezierContour& contour) {
    for (const core::BezierPoint& p : contour) {
      // A missing handle is written as zeros to keep the stride at six numbers per point; the flag
      // pushed below marks it as absent.
      const core::Point in = p.handleIn.value_or(core::Point{});
      const core::Point out = p.handleOut.value_or(core::Point{});
      coords.insert(coords.end(), {p.x, p.y, in.x, in.y, out.x, out.y});
      // A point with both handles gets 1 | 2 = 3, one with only an outgoing handle gets 2.
      flags.push_back(static_cast<std::uint8_t>((p.handleIn ? 1 : 0) | (p.handleOut ? 2 : 0)));
    }
  }
};

// Flattens the paths, then the glyphs, and lets one script call build both arrays. The small
// remaining fields are set one by one on the object it returns.
val layout_to_js(const lt::TextLayoutResult& r) {
  FlatLayout flat;
  for (const lt::FillPath& path : r.fillPaths) {
    flat.ints.push_back(static_cast<std::uint32_t>(path.points.size()));
    flat.ints.push_back(static_cast<std::uint32_t>(path.holes.size()));
    for (const auto& hole : path.holes)
      flat.ints.push_back(static_cast<std::uint32_t>(hole.size()));
    // The outer contour goes first and the holes follow in the order of their counts, which is how
    // the script side assigns points to them.
    flat.add_points(path.points);
    for (const auto& hole : path.holes) flat.add_points(hole);
  }
  for (const lt::GlyphSpan& g : r.perGlyph) {
    flat.ints.insert(flat.ints.end(),
                     {g.cluster, g.glyphId, static_cast<std::uint32_t>(g.fillPathIndices.size())});
    // The indices come right after their count, which tells the reader where the next glyph record
    // starts.
    flat.ints.insert(flat.ints.end(), g.fillPathIndices.begin(), g.fillPathIndices.end());
    flat.coords.insert(flat.coords.end(), {g.penXMm, g.advanceMm, g.baselineYMm});
  }
  // The script call returns a new handle, and take_ownership makes this val responsible for
  // releasing it. The buffers are read during the call and their values copied into script
  // objects, so flat may be destroyed afterwards.
  val out = val::take_ownership(fnb_build_text_layout(
      static_cast<int>(r.fillPaths.size()), static_cast<int>(r.perGlyph.size()), flat.ints.data(),
      flat.coords.data(), flat.flags.data()));
  out.set("advanceWidthMm", r.advanceWidthMm);
  // Without a box the property is not set at all, so the script reads undefined rather than null.
  if (r.bbox) {
    val box = val::object();
    box.set("minX", r.bbox->minX);
    box.set("minY", r.bbox->minY);
    box.set("maxX", r.bbox->maxX);
    box.set("maxY", r.bbox->maxY);
    out.set("bbox", box);
  }
  val warnings = val::array();
  for (const std::string& w : r.warnings) warnings.call<void>("push", val(w));
  out.set("warnings", warnings);
  return out;
}

// Strings pass unchanged, undefined and null become empty text, and anything else goes through the
// script's String(), so the number 12 becomes "12". Without the null test, String() would yield
// the words "null" and "undefined".
std::string text_arg(const val& v) {
  if (v.isString()) return v.as<std::string>();
  if (v.isUndefined() || v.isNull()) return {};
  return val::global("String")(v).as<std::string>();
}

// The fallback replaces only values of another type. NaN and infinity are numbers to the script
// and pass through, so callers that need a finite value must test for it.
double number_or(const val& v, double fallback) { return v.isNumber() ? v.as<double>() : fallback; }

val f64_array(const std::vector<double>& v) {
  // Array called with a single number makes an array of that length, which the loop then fills by
  // index. An empty vector gives an empty array.
  val out = val::global("Array").new_(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) out.set(i, v[i]);
  return out;
}

// An absent point becomes null, and a present one the pair [x, y].
val point_or_null(const std::optional<core::Point>& p) {
  if (!p) return val::null();
  return f64_array({p->x, p->y});
}

// Copies the result field by field into plain script objects. Columns are pushed in the order they
// arrive, since their sequence carries the sewing order.
val shape_satin_to_js(const lt::ShapeSatinResult& r) {
  val columns = val::array();
  for (const lt::ShapeColumn& c : r.columns) {
    val col = val::object();
    col.set("left", f64_array(c.left));
    col.set("right", f64_array(c.right));
    col.set("closed", c.closed);
    col.set("endRight", c.endRight);
    col.set("junction", c.junction);
    val connector = val::object();
    connector.set("kind", c.connector.kind);
    connector.set("points", f64_array(c.connector.points));
    col.set("connector", connector);
    columns.call<void>("push", col);
  }
  val out = val::object();
  out.set("columns", columns);
  out.set("symmetry", r.symmetry);
  // Both an absent value and a NaN or infinite one are reported as null, so the script has a
  // single case to test for.
  out.set("doubleCoverage", r.doubleCoverage && std::isfinite(*r.doubleCoverage) ? val(*r.doubleCoverage) : val::null());
  out.set("cuts", r.cuts);
  out.set("entry", point_or_null(r.entry));
  out.set("exit", point_or_null(r.exit));
  out.set("exitGap", r.exitGap);
  out.set("travelHidden", r.travelHidden);
  out.set("travelVisible", r.travelVisible);
  out.set("jumps", r.jumps);
  out.set("trims", r.trims);
  return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(lettering) {
  emscripten::function(
      "lettering_layout", +[](val fontBytes, val faceIndex, val text, val fontSizeMm,
                              val letterSpacingMm, val lineHeightMm, val align) {
        return guarded([&] {
          // A size that is not a number turns into NaN, so the finiteness test below rejects it
          // with the same message as an infinite size. The <= 0 test alone would let NaN through,
          // as comparisons with NaN are false.
          const double size = number_or(fontSizeMm, std::nan(""));
          // Checked before the font is copied in, as before it is read.
          if (!std::isfinite(size) || size <= 0)
            throw ExportFailure("font_size_mm must be finite and greater than zero");
          const auto bytes = u8_arg(fontBytes);
          const std::string words = text_arg(text);
          // An alignment that is not a string is passed on as an empty word.
          const std::string alignWord = align.isString() ? align.as<std::string>() : "";
          // A spacing that is not a finite number adds nothing.
          double spacing = number_or(letterSpacingMm, 0.0);
          if (!std::isfinite(spacing)) spacing = 0;
          // Three cases are kept apart: null or undefined leaves the optional empty, a number is
          // passed as it is, and any other type arrives as NaN. A line height of 0 is therefore
          // not the same as none given.
          std::optional<double> lineHeight;
          if (!lineHeightMm.isNull() && !lineHeightMm.isUndefined())
            lineHeight = number_or(lineHeightMm, std::nan(""));
          // The wrapper has made the face index an unsigned 32-bit number.
          const auto face = static_cast<std::uint32_t>(number_or(faceIndex, 0));
          // The result is converted inside guarded, so a failure while building the script objects
          // takes the same route as one in the layout.
          return layout_to_js(
              lt::layout_text(bytes, face, {words, size, spacing, lineHeight, alignWord}));
        });
      });
  emscripten::function(
      "lettering_face_index", +[](val fontBytes, val faceIndex) {
        return guarded([&] {
          const auto bytes = u8_arg(fontBytes);
          const auto face = static_cast<std::uint32_t>(number_or(faceIndex, 0));
          return val(lt::lettering_face_index(bytes, face));
        });
      });
  emscripten::function(
      "lettering_digitize_glyph",
      +[](val fontBytes, val faceIndex, val gid, val method, val minCoverage) {
        return guarded([&] {
          const auto bytes = u8_arg(fontBytes);
          const auto face = static_cast<std::uint32_t>(number_or(faceIndex, 0));
          // A glyph id that is not a number selects glyph 0, just as a face index of another type
          // selects face 0.
          const auto glyph = static_cast<std::uint64_t>(number_or(gid, 0));
          // A coverage that is not a number never forces the fallback.
          const double cover = number_or(minCoverage, std::nan(""));
          return val(lt::lettering_digitize_glyph(bytes, face, glyph, text_arg(method), cover));
        });
      });
  emscripten::function(
      "shape_satin_columns", +[](val anchors, val handlesOut, val handlesIn, val contourLengths,
                                 val entry, val exit, val overlap, val guides, val angleDeg) {
        return guarded([&] {
          const auto a = f64_arg(anchors), ho = f64_arg(handlesOut), hi = f64_arg(handlesIn);
          const auto lengths = u32_arg(contourLengths);
          // Entry, exit and guides travel as flat number arrays like the outline, so each is
          // converted before the generator runs.
          const auto en = f64_arg(entry), ex = f64_arg(exit), g = f64_arg(guides);
          // A missing overlap counts as 0, but a missing angle is passed as NaN, because 0 degrees
          // is a value a caller may really mean.
          return shape_satin_to_js(lt::shape_satin_columns(
              a, ho, hi, lengths, en, ex, number_or(overlap, 0.0), g, number_or(angleDeg, std::nan(""))));
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
