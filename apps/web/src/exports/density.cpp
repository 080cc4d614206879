// Density and coverage analysis: analyze_density. The work is in fennorbeck-stitch-engine
// (analysis/density); this file decodes the options and builds the result record.
#ifdef __EMSCRIPTEN__

#include "fennorbeck/stitch/analysis/density.hpp"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include "embind_glue.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "val_view.hpp"

// clang-format off
// The per-penetration records in one call, as three typed columns: `n` records of three 32-bit
// words (stitch index, density as a 32-bit float, holes) at `words`. Columns rather than an
// object per penetration: a 300,000-stitch design would otherwise make as many objects, and
// every one of them would be copied again on its way out of the worker.
EM_JS(emscripten::EM_VAL, fnb_point_densities, (const void* words, int n), {
  var base = words >> 2;
  var stitch = new Uint32Array(n);
  var density = new Float32Array(n);
  var holes = new Uint32Array(n);
  for (var i = 0; i < n; i++) {
    // A pointer is a byte address, while the HEAP views count 32-bit words, hence the shift by two
    // for the base. Each record takes three words: with words at 4096 the base is 1024, and record
    // 2 starts at 1024 + 6 = 1030, with its density at 1031 and its holes at 1032.
    var k = base + 3 * i;
    stitch[i] = HEAPU32[k];
    // The same memory is read through the float view here, so the word's bits are taken as a
    // 32-bit float and not converted from an integer.
    density[i] = HEAPF32[k + 1];
    holes[i] = HEAPU32[k + 2];
  }
  return Emval.toHandle({stitch: stitch, density: density, holes: holes});
});
// clang-format on

namespace fennorbeck::web::js {

namespace {

// The script loop above steps three 32-bit words per record, so a changed record size must stop
// the build. The check sees only the size: reordering the members would pass it and swap the
// columns.
static_assert(sizeof(stitch::PointDensity) == 12);

namespace st = stitch;

// Undefined and null give the default options; any other value goes to the decoder.
st::AnalyzeDensityOptions density_options(const val& options) {
  if (options.isUndefined() || options.isNull()) return {};
  return analyze_density_options_from_js(ValView(options));
}

// The memory view only points into the module's heap, and the vector's storage goes away with its
// owner. Calling slice makes a copy that script owns, so the result stays valid after the vector
// is destroyed or the heap grows.
val f32_result(const std::vector<float>& values) {
  return val(emscripten::typed_memory_view(values.size(), values.data())).call<val>("slice");
}

val box(const std::array<double, 4>& b) {
  val out = val::array();
  for (double v : b) out.call<void>("push", v);
  return out;
}

// Used for the penetration, hole and coverage summaries alike, so a key added or renamed here
// changes all three in the report.
val summary(const st::ChannelSummary& s) {
  val o = val::object();
  o.set("max", s.max);
  o.set("mean", s.mean);
  o.set("p50", s.p50);
  o.set("p95", s.p95);
  o.set("p99", s.p99);
  o.set("frac_warn", s.frac_warn);
  o.set("frac_crit", s.frac_crit);
  return o;
}

// The values go out as one flat array without dimensions of their own; the report carries cols and
// rows once, in its grid record, next to both fields.
val field(const st::DensityField& f) {
  val o = val::object();
  o.set("channel", std::string(st::to_string(f.channel)));
  o.set("parameter_mm", f.parameter_mm);
  o.set("values", f32_result(f.values));
  return o;
}

val hotspot(const st::Hotspot& h) {
  val o = val::object();
  o.set("channel", std::string(st::to_string(h.channel)));
  o.set("severity", std::string(st::to_string(h.severity)));
  o.set("bounds_mm", box(h.bounds_mm));
  val c = val::array();
  c.call<void>("push", h.centroid_mm[0]);
  c.call<void>("push", h.centroid_mm[1]);
  o.set("centroid_mm", c);
  o.set("area_mm2", h.area_mm2);
  o.set("cells", h.cells);
  o.set("peak", h.peak);
  o.set("mean", h.mean);
  val threads = val::array();
  for (auto t : h.threads) threads.call<void>("push", t);
  o.set("threads", threads);
  // The range and the hole counts are optional, but their keys are written in either case, with
  // null for none. Script can therefore test for null without checking that the key exists.
  if (h.stitch_range) {
    val r = val::array();
    r.call<void>("push", (*h.stitch_range)[0]);
    r.call<void>("push", (*h.stitch_range)[1]);
    o.set("stitch_range", r);
  } else {
    o.set("stitch_range", val::null());
  }
  o.set("score", h.score);
  if (h.holes) {
    val holes = val::object();
    holes.set("punctures", h.holes->punctures);
    holes.set("holes", h.holes->holes);
    holes.set("peak_punctures", h.holes->peak_punctures);
    holes.set("peak_holes", h.holes->peak_holes);
    o.set("holes", holes);
  } else {
    o.set("holes", val::null());
  }
  return o;
}

// Builds the whole report record from the helpers above. The key names are the contract with
// script and are spelled out by hand, so renaming a C++ member does not change them, and a new
// member stays out of the result until it is set here.
val report(const st::DensityReport& r) {
  val o = val::object();
  val grid = val::object();
  grid.set("origin_x_mm", r.grid.origin_x_mm);
  grid.set("origin_y_mm", r.grid.origin_y_mm);
  grid.set("cell_mm", r.grid.cell_mm);
  grid.set("cols", r.grid.cols);
  grid.set("rows", r.grid.rows);
  o.set("grid", grid);
  o.set("penetration", field(r.penetration));
  o.set("coverage", field(r.coverage));
  // The script function returns a new handle that nobody else releases, so take_ownership adopts
  // it and the val frees it at the end of its life. With no penetrations the count is 0, the loop
  // does not run and the three columns are empty arrays.
  val per = val::take_ownership(
      fnb_point_densities(r.per_penetration.data(), static_cast<int>(r.per_penetration.size())));
  o.set("per_penetration", per);
  o.set("penetration_summary", summary(r.penetration_summary));
  o.set("hole_summary", summary(r.hole_summary));
  o.set("coverage_summary", summary(r.coverage_summary));
  const st::LengthHistogram& l = r.lengths;
  val lengths = val::object();
  lengths.set("micro", l.micro);
  // The members end in an underscore because short and long are C++ keywords; the keys seen by
  // script do not.
  lengths.set("short", l.short_);
  lengths.set("normal", l.normal);
  lengths.set("long", l.long_);
  lengths.set("over_limit", l.over_limit);
  lengths.set("total", l.total);
  lengths.set("min_mm", l.min_mm);
  lengths.set("max_mm", l.max_mm);
  lengths.set("mean_mm", l.mean_mm);
  lengths.set("p50_mm", l.p50_mm);
  lengths.set("p95_mm", l.p95_mm);
  lengths.set("thread_mm", l.thread_mm);
  lengths.set("repeat_holes", l.repeat_holes);
  o.set("lengths", lengths);
  o.set("stitched_mm2", r.stitched_mm2);
  o.set("under_covered_fraction", r.under_covered_fraction);
  val hotspots = val::array();
  for (const auto& h : r.hotspots) hotspots.call<void>("push", hotspot(h));
  o.set("hotspots", hotspots);
  // This total is copied from the report and not counted from the list above, so the two must not
  // be assumed equal.
  o.set("hotspots_total", r.hotspots_total);
  val threads = val::array();
  for (const auto& t : r.per_thread) {
    val e = val::object();
    e.set("thread", t.thread);
    e.set("penetrations", t.penetrations);
    e.set("thread_mm", t.thread_mm);
    e.set("weight", t.weight);
    e.set("width_mm", t.width_mm);
    threads.call<void>("push", e);
  }
  o.set("per_thread", threads);
  val th = val::object();
  th.set("coverage_warn", r.thresholds.coverage_warn);
  th.set("coverage_crit", r.thresholds.coverage_crit);
  th.set("coverage_floor", r.thresholds.coverage_floor);
  th.set("penetration_warn", r.thresholds.penetration_warn);
  th.set("penetration_crit", r.thresholds.penetration_crit);
  o.set("thresholds", th);
  o.set("thread_width_mm", r.thread_width_mm);
  o.set("radius_mm", r.radius_mm);
  o.set("max_gap_mm", r.max_gap_mm);
  o.set("source", std::string(st::to_string(r.source)));
  o.set("verdict", std::string(st::to_string(r.verdict)));
  return o;
}

// Wraps the report with the data that sits beside it. Keys at this level can be in camel case
// (hotspotObjects), while those inside the report use underscores, and both spellings are part of
// what script reads.
val envelope(const st::DensityAnalysis& a) {
  val o = val::object();
  o.set("report", report(a.report));
  val threads = val::array();
  for (const auto& t : a.threads) threads.call<void>("push", t);
  o.set("threads", threads);
  val objects = val::array();
  for (const auto& ids : a.hotspot_objects) {
    // A list is pushed for every entry, even one without ids, so the positions in hotspotObjects
    // match those in hotspot_objects.
    val list = val::array();
    for (const auto& id : ids) list.call<void>("push", id);
    objects.call<void>("push", list);
  }
  o.set("hotspotObjects", objects);
  o.set("format", a.format);
  // Unlike the null fields of a hotspot, the maps key is missing altogether when the analysis
  // holds no maps.
  if (a.maps) {
    val maps = val::object();
    maps.set("coverage", u8_result(a.maps->coverage));
    maps.set("penetration", u8_result(a.maps->penetration));
    maps.set("verdict", u8_result(a.maps->verdict));
    maps.set("stitches", u8_result(a.maps->stitches));
    o.set("maps", maps);
  }
  return o;
}

}  // namespace

EMSCRIPTEN_BINDINGS(density) {
  emscripten::function(
      "analyze_density", +[](val blocks, val options) {
        return guarded([&] {
          const auto decoded = encodable_blocks_from_js(ValView(blocks));
          const st::AnalyzeDensityOptions opts = density_options(options);
          // Declared before the try so that the envelope is built outside it. Only a failure of
          // the analysis itself gets the fixed message below; errors from decoding the arguments
          // or from building the result go to guarded as they are.
          st::DensityAnalysis analysis;
          try {
            analysis = st::analyze_density(decoded, opts);
          } catch (const st::EngineError&) {
            // This handler has to stand before the general one: an engine error passes on
            // unchanged with its own message, and only other standard exceptions are replaced.
            throw;
          } catch (const std::exception&) {
            // An internal failure of the analysis ends this call, not the worker.
            throw ExportFailure("Density analysis panicked");
          }
          return envelope(analysis);
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
