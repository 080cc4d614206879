// The design as the PES and PEC writers see it, without a copy of its stitches: the preparation
// (lower-left corner at the origin, stops turned into colour changes numbered by block, cut at
// the first END) is applied to each stitch as it is read. A million-stitch design would
// otherwise be copied once more before a single byte is written.
#pragma once

#include <vector>

#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch::detail {

struct PecSource {
  const PatternStitch* stitches = nullptr;
  std::size_t count = 0;
  double offset_x = 0, offset_y = 0;  // subtracted from every coordinate
  bool renumber = true;               // stops and colour changes become block-numbered changes
  std::vector<PatternThread> threads;
  const std::map<std::string, std::string>* metadata = nullptr;
  // Filled in by pec_source: the prepared design's bounds over its STITCH, JUMP and TRIM
  // records, and whether it has a STITCH.
  Bounds bounds;
  bool has_stitch = false;

  double x(std::size_t i) const { return stitches[i].x - offset_x; }
  double y(std::size_t i) const { return stitches[i].y - offset_y; }
  CommandKind kind(std::size_t i) const {
    const CommandKind k = stitches[i].command.kind;
    return renumber && k == CommandKind::Stop ? CommandKind::ColorChange : k;
  }
};

// Hands out the prepared stitches in order; the block numbers need the order.
class PecCursor {
 public:
  explicit PecCursor(const PecSource& s) : s_(s) {}
  PatternStitch operator()(const PatternStitch& in) {
    PatternStitch t{in.x - s_.offset_x, in.y - s_.offset_y, in.command};
    if (s_.renumber &&
        (in.command.kind == CommandKind::Stop || in.command.kind == CommandKind::ColorChange)) {
      t.command = StitchCommand::color_change(static_cast<std::uint16_t>(++blocks_));
    }
    return t;
  }

 private:
  const PecSource& s_;
  std::size_t blocks_ = 0;
};

// Checks and describes `pattern` for export as PES or PEC (see prepare_pes_pec).
PecSource pec_source(const EnginePattern& pattern, bool add_default_thread);
// Appends one PEC block; its offsets are relative to where it starts in `out`.
void append_pec_block(Bytes& out, const PecSource& source);

}  // namespace fennorbeck::stitch::detail
