// Record decoding of arbitrary JSON: the first byte picks the decoder, the rest is JSON text.
// Every input decodes or fails with a DecodeError; shapes that decode are encoded again and must
// decode to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fennorbeck/web/export_support.hpp"
#include "fennorbeck/web/json_view.hpp"
#include "fennorbeck/web/polygon.hpp"
#include "fennorbeck/web/wire_decoders.hpp"
#include "fennorbeck/web/wire_encoders.hpp"

using namespace fennorbeck::web;
using Json = nlohmann::ordered_json;

namespace {

// A DecodeError from the first decoding goes up to the entry point's handler, so only shapes that
// decode get as far as being encoded.
void roundtrip_shapes(const ValueView& view) {
  const auto paths = compound_paths_from_js(view);
  JsonBuilder builder;
  const Json encoded = compound_paths_to_js(builder, paths);
  // The view borrows `encoded`, which must outlive this call. A mismatch aborts because the fuzzer
  // records a crash, whereas a thrown DecodeError would pass as a rejected input.
  if (compound_paths_from_js(JsonView(&encoded)) != paths) std::abort();
}

void polygon(const ValueView& view) {
  // All three lists are read outside the try, leaving their DecodeErrors to the caller.
  const auto exterior = read_number_list(*view.get("exterior"));
  const auto holes = read_number_list(*view.get("holesFlat"));
  const auto lengths = read_integer_list(*view.get("holeLengths"));
  // ExportFailure is not a DecodeError, so the caller's handler would let it through and a refused
  // polygon would end the run.
  try {
    polygon_from_flat_arrays(exterior, holes, lengths);
  } catch (const ExportFailure&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The selector byte must exist before data[0] is read. A lone byte leaves empty text, which is
  // discarded after parsing.
  if (size < 1) return 0;
  const Json doc = Json::parse(data + 1, data + size, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return 0;
  const JsonView view(&doc);
  try {
    // Byte 17 gives 5, the shape round trip; remainder 11 falls to default. Renumbering cases
    // changes which decoder a saved input reaches.
    switch (data[0] % 12) {
      case 0:
        running_config_from_js(view);
        break;
      case 1:
        satin_config_from_js(view);
        break;
      case 2:
        tatami_config_from_js(view);
        break;
      case 3:
        fill_stitch_config_from_js(view);
        break;
      case 4:
        satin_grid_options_from_js(view);
        break;
      case 5:
        roundtrip_shapes(view);
        break;
      case 6:
        encodable_blocks_from_js(view);
        break;
      case 7:
        density_profile_kind_from_js(view);
        break;
      case 8:
        export_options_from_js(view);
        break;
      case 9:
        analyze_density_options_from_js(view);
        break;
      case 10:
        bezier_ring_from_js(view);
        break;
      default:
        polygon(view);
        break;
    }
  } catch (const DecodeError&) {
  }
  return 0;
}
