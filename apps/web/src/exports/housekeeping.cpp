// Module housekeeping: init, version, snapshot_engine_id, satin_grid_min_cell_mm, and the
// polygon argument check that every region export shares.
#ifdef __EMSCRIPTEN__

#include <exception>

#include "embind_glue.hpp"
#include "fennorbeck/stitch/units.hpp"
#include "fennorbeck/web/polygon.hpp"

namespace fennorbeck::web::js {
namespace {

// Runs as the std::terminate handler. Rethrowing the in-flight exception is the only way to reach
// its type, so its what() text can replace the default message. With no exception in flight, or
// one not derived from std::exception, the message stays "terminate called".
void report_terminate() {
  std::string message = "terminate called";
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
    }
  }
  internal_fault(message);
}

// Installs the fault reporter once; the module also runs it when it is instantiated.
void install_fault_reporter() {
  // A function-local static runs its initializer once, so later calls from init leave the handler
  // as it is.
  static const bool installed = [] {
    std::set_terminate(report_terminate);
    return true;
  }();
  (void)installed;
}

// The comma expression runs the installer during static initialization, so the handler is in place
// even if the script never calls init.
const bool kInstalledAtStart = (install_fault_reporter(), true);

val polygon_to_script(const PolygonRegion& region) {
  // Writes x and y alternately, so a ring of 4 points gives 8 numbers.
  auto flat_mm = [](const core::Ring& ring) {
    std::vector<double> flat;
    flat.reserve(ring.size() * 2);
    for (const core::Point& p : ring) {
      flat.push_back(stitch::tenths_to_mm(p.x));
      flat.push_back(stitch::tenths_to_mm(p.y));
    }
    return f64_result(flat);
  };
  val out = val::object();
  out.set("exterior", flat_mm(region.exterior));
  val holes = val::array();
  // Each hole becomes its own array in region order, so the result needs no separate list of hole
  // lengths.
  for (const core::Ring& hole : region.holes) holes.call<void>("push", flat_mm(hole));
  out.set("holes", holes);
  return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(housekeeping) {
  emscripten::function(
      "init", +[]() {
        return guarded([] {
          install_fault_reporter();
          return val::undefined();
        });
      });
  emscripten::function(
      "version", +[]() { return guarded([] { return val("0.0.0"); }); });
  emscripten::function(
      "snapshot_engine_id",
      +[]() { return guarded([] { return val("fennorbeck-stitch-engine 0.1.0"); }); });
  emscripten::function(
      "satin_grid_min_cell_mm", +[]() { return guarded([] { return val(1.0); }); });
  emscripten::function(
      "polygon_from_flat_arrays", +[](val exterior, val holes_flat, val hole_lengths) {
        return guarded([&] {
          const auto ext = f64_arg(exterior);
          const auto holes = f64_arg(holes_flat);
          const auto lengths = u32_arg(hole_lengths);
          return polygon_to_script(polygon_from_flat_arrays(ext, holes, lengths));
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
