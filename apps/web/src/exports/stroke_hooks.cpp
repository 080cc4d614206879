// Test hook for the Node tests: the stroke analysis of one outline, reduced to what the satin
// digitizing reads. Registered with a "__" name and left out of the public interface.
#ifdef __EMSCRIPTEN__

#include <limits>
#include <string>

#include "embind_glue.hpp"
#include "fennorbeck/lettering/strokestyle.hpp"

namespace fennorbeck::web::js {
namespace {

constexpr std::size_t kMaxRings = 256;
// Counts points over all rings together, not per ring.
constexpr std::size_t kMaxPoints = 100000;

bool is_array(const val& v) { return val::global("Array").call<bool>("isArray", v); }

// A coordinate that is missing or of another type becomes NaN instead of an error, so the analysis
// also receives such points.
double number_or_nan(const val& v) {
  return v.typeOf().as<std::string>() == "number" ? v.as<double>() : std::numeric_limits<double>::quiet_NaN();
}

// Copies nested script arrays into rings, checking the shape at each level. Messages carry the
// position, for example rings[2][5] for the sixth point of the third ring.
lettering::Rings rings_from_js(const val& rings) {
  if (!is_array(rings)) throw ExportFailure("rings: expected an array of rings");
  const std::size_t n = rings["length"].as<std::size_t>();
  if (n > kMaxRings) throw ExportFailure("rings: more than 256 rings");
  lettering::Rings out;
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const val ring = rings[i];
    if (!is_array(ring)) throw ExportFailure("rings[" + std::to_string(i) + "]: expected an array of points");
    const std::size_t m = ring["length"].as<std::size_t>();
    total += m;
    // Tested before reserve, so an oversized ring allocates nothing. With rings of 60000 and 50000
    // points the total reaches 110000 at the second ring, which is refused before any of its
    // points are read.
    if (total > kMaxPoints) throw ExportFailure("rings: more than 100000 points");
    lettering::Ring r;
    r.reserve(m);
    for (std::size_t k = 0; k < m; ++k) {
      const val p = ring[k];
      if (!is_array(p)) throw ExportFailure("rings[" + std::to_string(i) + "][" + std::to_string(k) + "]: expected [x, y]");
      // Only the first two entries are read: [5] gives (5, NaN), and a third entry is ignored.
      r.push_back({number_or_nan(p[0]), number_or_nan(p[1])});
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Writes each point as an [x, y] pair, the form rings_from_js accepts, so output rings can be fed
// back in.
val points_to_js(const std::vector<core::Point>& pts) {
  val arr = val::array();
  for (std::size_t i = 0; i < pts.size(); ++i) {
    val p = val::array();
    p.set(0, pts[i].x);
    p.set(1, pts[i].y);
    arr.set(i, p);
  }
  return arr;
}

}  // namespace

EMSCRIPTEN_BINDINGS(stroke_hooks) {
  // `rings`: arrays of [x, y] in normalised units. Answers
  // { strokes: [{ centre, halfWidths, closed }], regions: [rings per stroke], junctions: [kind] }.
  emscripten::function(
      "__glyph_outline_to_strokes", +[](val rings) {
        return guarded([&] {
          const auto analysis = lettering::glyph_outline_to_strokes(rings_from_js(rings));
          val strokes = val::array(), regions = val::array(), junctions = val::array();
          // Strokes and regions share the index i, so entry i of one describes entry i of the
          // other. This relies on stroke_regions having an entry for every stroke.
          for (std::size_t i = 0; i < analysis.strokes.size(); ++i) {
            const auto& s = analysis.strokes[i];
            val o = val::object();
            o.set("centre", points_to_js(s.centre));
            val hw = val::array();
            for (std::size_t k = 0; k < s.half_widths.size(); ++k) hw.set(k, s.half_widths[k]);
            o.set("halfWidths", hw);
            // The comparison turns the stored value into a script boolean.
            o.set("closed", s.closed != 0);
            strokes.set(i, o);
            val rs = val::array();
            const auto& region = analysis.stroke_regions[i];
            for (std::size_t k = 0; k < region.size(); ++k) rs.set(k, points_to_js(region[k]));
            regions.set(i, rs);
          }
          // Junctions have their own count and are not matched to strokes by index; only the kind
          // of each is passed on.
          for (std::size_t i = 0; i < analysis.graph.junctions.size(); ++i)
            junctions.set(i, analysis.graph.junctions[i].kind);
          val out = val::object();
          out.set("strokes", strokes);
          out.set("regions", regions);
          out.set("junctions", junctions);
          return out;
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
