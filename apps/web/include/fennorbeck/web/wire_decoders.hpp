// Decoders of the wire records: each takes a script value and returns the engine's own record or
// throws DecodeError with the decoding message. Only shape and type are checked here.
#pragma once

#include <vector>

#include "fennorbeck/core/types.hpp"
#include "fennorbeck/stitch/analysis/density.hpp"
#include "fennorbeck/stitch/formats/export.hpp"
#include "fennorbeck/stitch/generators/fill_dispatch.hpp"
#include "fennorbeck/stitch/generators/running.hpp"
#include "fennorbeck/stitch/generators/satin.hpp"
#include "fennorbeck/stitch/generators/satin_grid.hpp"
#include "fennorbeck/stitch/generators/tatami.hpp"
#include "fennorbeck/stitch/pattern_blocks.hpp"
#include "fennorbeck/web/decode.hpp"

namespace fennorbeck::web {

stitch::WireRunningConfig running_config_from_js(const ValueView& value);
stitch::WireSatinConfig satin_config_from_js(const ValueView& value);
stitch::TatamiConfig tatami_config_from_js(const ValueView& value);
stitch::WireFillStitchConfig fill_stitch_config_from_js(const ValueView& value);
stitch::SatinGridOptions satin_grid_options_from_js(const ValueView& value);
stitch::DensityProfile density_profile_kind_from_js(const ValueView& value);
stitch::WireBezierRing bezier_ring_from_js(const ValueView& value);

core::BezierPoint bezier_point_from_js(const ValueView& value);
core::Contour contour_from_js(const ValueView& value);
core::CompoundPath compound_path_from_js(const ValueView& value);
std::vector<core::CompoundPath> compound_paths_from_js(const ValueView& value);

stitch::ConnectionType connection_type_from_js(const ValueView& value);
stitch::EncodableBlock encodable_block_from_js(const ValueView& value);
std::vector<stitch::EncodableBlock> encodable_blocks_from_js(const ValueView& value);

stitch::ExportOptions export_options_from_js(const ValueView& value);
// A fabric preset word or { custom: Thresholds }, as the thresholds it stands for.
stitch::Thresholds fabric_from_js(const ValueView& value);
stitch::AnalyzeDensityOptions analyze_density_options_from_js(const ValueView& value);

}  // namespace fennorbeck::web
