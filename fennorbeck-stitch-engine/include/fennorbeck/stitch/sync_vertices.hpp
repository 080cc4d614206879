// Joining consecutive blocks of one colour that the sewing plan connects, so that the machine
// sews from one into the next without a trim; the gap is bridged by evenly spaced stitches.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "fennorbeck/stitch/pattern_blocks.hpp"

namespace fennorbeck::stitch {

// Connection chosen by the user between two consecutive blocks, keyed "{previous id}|{id}".
using ConnectionOverrides = std::unordered_map<std::string, ConnectionType>;

// Walks the blocks in order and merges each into the last output block when both have the same
// colour text, the last one has a stitch and an invertible transform, and either an override
// for the pair says "connected" or (without an override) the gap is at most threshold_mm. A
// merge keeps the earlier block's stops after its last stitch (its trailing jumps and trims
// go), bridges a gap of d with floor(d / spacing_mm) - 1 stitches, and appends the later block
// with its first vertex made a stitch, every position mapped into the earlier block's frame.
// A spacing that is not positive returns the blocks unchanged. Empty ids count as absent.
// Bridges over 100,000 stitches, and any past a million in one call, are left out.
std::vector<EncodableBlock> sync_all_vertices(std::vector<EncodableBlock> blocks,
                                              double threshold_mm, double spacing_mm,
                                              const ConnectionOverrides& overrides);

}  // namespace fennorbeck::stitch
