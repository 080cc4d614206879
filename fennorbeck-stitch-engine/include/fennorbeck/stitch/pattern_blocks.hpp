// Conversions between the front end's blocks (millimetres, design frame with y up) and the
// pattern model (0.1 mm, y up). Both frames grow upwards, so no sign changes here; see
// docs/orientation.md.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "fennorbeck/stitch/pattern.hpp"

namespace fennorbeck::stitch {

enum class ConnectionType : std::uint8_t { Trim, Jump, Connected };

// A block handed to the encoders: StitchVertices triples (x, y, type) in mm, type 0 jump,
// 1 stitch, 2 trim, 3 stop; transform a, b, c, d, e, f (x' = a·x + c·y + e, y' = b·x + d·y + f).
struct EncodableBlock {
  std::string id;
  std::string color;  // "#rrggbb"
  std::vector<double> vertices;
  std::array<double, 6> transform = {1, 0, 0, 1, 0, 0};
  std::optional<ConnectionType> lead_connection;
  std::vector<std::string> merged_ids;
  std::optional<double> thread_weight;
};

// One per-colour block handed back to the front end.
struct PatternBlock {
  std::string color;             // "#rrggbb"
  std::vector<double> vertices;  // StitchVertices in mm
  std::array<double, 4> bbox{};  // min x, min y, max x, max y in mm; zeros when empty
  std::size_t stitch_count = 0;  // vertices of type 1

  bool operator==(const PatternBlock&) const = default;
};

// Extent of one non-empty input block, for the density analysis.
struct ObjectExtent {
  Bounds bounds_mm;             // y up
  std::size_t block_index = 0;  // position in the input
  std::string id;
  std::size_t thread_index = 0;
};

struct BlocksPattern {
  EnginePattern pattern;
  std::vector<ObjectExtent> extents;
  std::vector<std::optional<double>> thread_weights;  // one per thread
};

// Throws EngineError (InvalidInput) for a bad colour or a non-finite vertex or transform.
BlocksPattern blocks_to_pattern(const std::vector<EncodableBlock>& blocks);

// Per-colour blocks in mm, y up (the design frame).
std::vector<PatternBlock> pattern_to_blocks(const EnginePattern& pattern);

// Negates every vertex's y and mirrors the bounds. Kept for callers that want a y-down frame;
// the readers' block output does not use it because the design frame grows upwards.
void flip_block_vertices_y(std::vector<PatternBlock>& blocks);

}  // namespace fennorbeck::stitch
