// Decoders of the wire records: each takes a script value and returns the typed record or throws
// DecodeError with the decoding message. Only shape and type are checked here.
#pragma once

#include <vector>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/stitch/pattern_blocks.hpp"
#include "fennorbeck/web/decode.hpp"
#include "fennorbeck/web/wire_records.hpp"

namespace fennorbeck::web {

WireRunningConfig running_config_from_js(const ValueView& value);
WireSatinConfig satin_config_from_js(const ValueView& value);
WireTatamiConfig tatami_config_from_js(const ValueView& value);
WireFillStitchConfig fill_stitch_config_from_js(const ValueView& value);
WireSatinGridOptions satin_grid_options_from_js(const ValueView& value);
WireDensityProfile density_profile_kind_from_js(const ValueView& value);
WireBezierRing bezier_ring_from_js(const ValueView& value);

core::BezierPoint bezier_point_from_js(const ValueView& value);
core::Contour contour_from_js(const ValueView& value);
core::CompoundPath compound_path_from_js(const ValueView& value);
std::vector<core::CompoundPath> compound_paths_from_js(const ValueView& value);

stitch::ConnectionType connection_type_from_js(const ValueView& value);
stitch::EncodableBlock encodable_block_from_js(const ValueView& value);
std::vector<stitch::EncodableBlock> encodable_blocks_from_js(const ValueView& value);

WireExportOptions export_options_from_js(const ValueView& value);
WireFabric fabric_from_js(const ValueView& value);
AnalyzeDensityOptions analyze_density_options_from_js(const ValueView& value);

}  // namespace fennorbeck::web
