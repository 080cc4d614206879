// sync_all_vertices: joins connected blocks of one colour before export.
#ifdef __EMSCRIPTEN__

#include <limits>

#include "embind_glue.hpp"
#include "fennorbeck/stitch/sync_vertices.hpp"
#include "fennorbeck/web/decode.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "val_view.hpp"

namespace fennorbeck::web::js {
namespace {

// A Map (read by its keys' text) or a plain object; undefined and null mean none.
stitch::ConnectionOverrides overrides_from_js(const ValueView& value) {
  // An absent argument gives an empty table, while a present value of any other kind than Object
  // is refused, so a mistyped argument is not silently read as "no overrides".
  stitch::ConnectionOverrides out;
  if (value.is_absent()) return out;
  if (value.kind() != ValueKind::Object) throw_invalid_type(value, "a map");
  // Each key comes from the value's own key list, which is why the lookup is dereferenced without
  // a test. Assigning through the index operator means that of two keys with the same text the
  // later one wins.
  for (const std::string& key : value.keys()) out[key] = connection_type_from_js(*value.get(key));
  return out;
}

// The switch has no default, so a compiler can warn here when an enumerator is added. The return
// after it covers a value outside the listed enumerators.
const char* connection_word(stitch::ConnectionType t) {
  switch (t) {
    case stitch::ConnectionType::Trim:
      return "trim";
    case stitch::ConnectionType::Jump:
      return "jump";
    case stitch::ConnectionType::Connected:
      return "connected";
  }
  return "trim";
}

val blocks_to_js(const std::vector<stitch::EncodableBlock>& blocks) {
  val out = val::array();
  for (const stitch::EncodableBlock& b : blocks) {
    val o = val::object();
    // Optional fields are left out instead of being set to null, so script sees undefined for
    // them: an empty id, no lead connection, no merged ids or no thread weight.
    if (!b.id.empty()) o.set("id", b.id);
    o.set("color", b.color);
    o.set("vertices", f64_result(b.vertices));
    val t = val::array();
    for (double v : b.transform) t.call<void>("push", v);
    o.set("transform", t);
    if (b.lead_connection)
      o.set("leadConnection", std::string(connection_word(*b.lead_connection)));
    if (!b.merged_ids.empty()) {
      val ids = val::array();
      for (const std::string& id : b.merged_ids) ids.call<void>("push", id);
      o.set("mergedIds", ids);
    }
    if (b.thread_weight) o.set("threadWeight", *b.thread_weight);
    out.call<void>("push", o);
  }
  return out;
}

// A missing or non-numeric argument becomes NaN instead of an error, and the engine receives that
// NaN. Text is not converted either: "2" gives NaN, 2 gives 2.
double number_or_nan(const val& v) {
  return v.isNumber() ? v.as<double>() : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

EMSCRIPTEN_BINDINGS(blocks) {
  emscripten::function(
      "sync_all_vertices", +[](val blocks, val thresholdMm, val spacingMm, val overrides) {
        return guarded([&] {
          auto list = encodable_blocks_from_js(ValView(blocks));
          const auto table = overrides_from_js(ValView(overrides));
          return blocks_to_js(stitch::sync_all_vertices(std::move(list), number_or_nan(thresholdMm),
                                                        number_or_nan(spacingMm), table));
        });
      });
}

}  // namespace fennorbeck::web::js

#endif
