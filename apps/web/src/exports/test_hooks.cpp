// Hooks for the Node tests, registered with names starting "__" and left out of the public
// interface by the JS wrapper: they run the record decoders and encoders over real script values.
#ifdef __EMSCRIPTEN__

#include <stdexcept>

#include "embind_glue.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "fennorbeck/web/wire_encoders.hpp"
#include "val_builder.hpp"
#include "val_view.hpp"

namespace fennorbeck::web::js {
namespace {

void decode_by_name(const std::string& record, const ValueView& value) {
  if (record == "running") return (void)running_config_from_js(value);
  if (record == "satin") return (void)satin_config_from_js(value);
  if (record == "tatami") return (void)tatami_config_from_js(value);
  if (record == "fill") return (void)fill_stitch_config_from_js(value);
  if (record == "grid") return (void)satin_grid_options_from_js(value);
  if (record == "shape") return (void)compound_path_from_js(value);
  if (record == "blocks") return (void)encodable_blocks_from_js(value);
  if (record == "density") return (void)analyze_density_options_from_js(value);
  throw std::logic_error("no decoder named " + record);
}

// Recursion with a large frame, to overflow the module's stack on purpose.
int recurse(int depth) {
  volatile char frame[4096];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  return depth == 0 ? frame[0] : recurse(depth - 1) + frame[depth % sizeof frame];
}

}  // namespace

EMSCRIPTEN_BINDINGS(test_hooks) {
  // Decodes `value` as the named record; `prefix` names the argument as an export would.
  emscripten::function(
      "__decode_record", +[](std::string record, val value, std::string prefix) {
        return guarded([&] {
          decode_argument(prefix, [&] { decode_by_name(record, ValView(value)); });
          return val::undefined();
        });
      });
  // Decodes an array of CompoundPath records and encodes it back.
  emscripten::function(
      "__roundtrip_shapes", +[](val shapes) {
        return guarded([&] {
          ValBuilder builder;
          return compound_paths_to_js(builder, decode_argument("shapes", [&] {
                                        return compound_paths_from_js(ValView(shapes));
                                      }));
        });
      });
  // Forces an internal fault so tests can check that it traps as a WebAssembly.RuntimeError.
  emscripten::function(
      "__force_internal_fault", +[]() {
        return guarded(
            []() -> val { throw std::logic_error("forced internal fault (test hook)"); });
      });
  // Recurses `depth` levels of 4 kB frames: deep enough, it overflows the module's stack.
  emscripten::function(
      "__force_stack_overflow",
      +[](int depth) { return guarded([&] { return val(recurse(depth)); }); });
  // Reads a seed the way the running-stitch record does and returns it as decimal text.
  emscripten::function(
      "__read_seed", +[](val seed) {
        return guarded([&] { return val(std::to_string(read_seed(ValView(seed)))); });
      });
}

}  // namespace fennorbeck::web::js

#endif
