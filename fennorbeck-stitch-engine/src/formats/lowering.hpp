// The lowering of a pattern into a machine command stream, as a template over the consumer of
// its records. prepare_export_stream collects them; the record writers encode them directly.
#pragma once

#include <algorithm>
#include <cmath>

#include "bytes.hpp"
#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch::detail {

// Hands every record of the stream to `sink` as it is made, so writers need not hold the whole
// lowered stream.
template <class Sink>
class Lowering {
 public:
  Lowering(const ExportProfile& profile, Sink& sink) : profile_(profile), sink_(sink) {}

  void run(const std::vector<PatternStitch>& input) {
    for (const auto& s : input) {
      if (!short_stitch(s)) step(s);
    }
    if (!ended_) emit(x_, y_, StitchCommand::end());
  }

  // The same over `count` stitches, each passed through `map` first.
  template <class Map>
  void run_mapped(const PatternStitch* input, std::size_t count, Map& map) {
    for (std::size_t i = 0; i < count; ++i) {
      const PatternStitch s = map(input[i]);
      if (!short_stitch(s)) step(s);
    }
    if (!ended_) emit(x_, y_, StitchCommand::end());
  }

 private:
  void emit(double x, double y, StitchCommand c) {
    sink_(PatternStitch{x, y, c});
    ended_ = c.kind == CommandKind::End;
    x_ = x;
    y_ = y;
    if (c.kind == CommandKind::Stitch) stitched_ = true;
  }

  // The common case, kept inline: a STITCH in the middle of a run that needs no split. Emits it
  // and returns true; anything else is left to step(), which would do the same here.
  bool short_stitch(const PatternStitch& in) {
    if (in.command.kind != CommandKind::Stitch || needs_move_ || stitch_break_) return false;
    double x = in.x, y = in.y;
    if (profile_.integer_grid) {
      x = round_even(x);
      y = round_even(y);
    }
    if (!(std::fabs(x - x_) <= profile_.max_stitch && std::fabs(y - y_) <= profile_.max_stitch)) {
      return false;
    }
    emit(x, y, in.command);
    return true;
  }

  // Emits the n - 1 intermediate points of a move to (tx, ty) whose axes exceed `limit`.
  // Point k is P + round(k·Δ/n): every step stays within the limit and the steps sum exactly
  // to Δ, so no rounding error accumulates over a long move.
  void split(double tx, double ty, double limit, StitchCommand as) {
    const double dx = tx - x_;
    const double dy = ty - y_;
    if (std::fabs(dx) <= limit && std::fabs(dy) <= limit) return;
    const double n = std::max(std::ceil(std::fabs(dx) / limit), std::ceil(std::fabs(dy) / limit));
    const double px = x_;
    const double py = y_;
    const auto count = static_cast<long long>(n);
    for (long long k = 1; k < count; ++k) {
      const double f = static_cast<double>(k) / n;
      emit(px + round_even(dx * f), py + round_even(dy * f), as);
    }
  }

  // Brings the needle to (x, y) with jumps, so that a command placed away from it is written
  // where it belongs and never as an over-long record.
  void move_to(double x, double y) {
    if (x == x_ && y == y_) return;
    split(x, y, profile_.max_jump, StitchCommand::jump());
    emit(x, y, StitchCommand::jump());
  }

  void step(PatternStitch s) {
    if (profile_.integer_grid) {
      s.x = round_even(s.x);
      s.y = round_even(s.y);
    }
    const StitchCommand c = s.command;
    switch (c.kind) {
      case CommandKind::Jump:
        split(s.x, s.y, profile_.max_jump, StitchCommand::jump());
        if (profile_.jump_in_place || s.x != x_ || s.y != y_) emit(s.x, s.y, c);
        stitch_break_ = false;
        return;
      case CommandKind::SewTo:
        split(s.x, s.y, profile_.max_stitch, StitchCommand::stitch());
        emit(s.x, s.y, StitchCommand::stitch());
        return;
      case CommandKind::NeedleAt:
        split(s.x, s.y, profile_.max_stitch, StitchCommand::jump());
        emit(s.x, s.y, StitchCommand::stitch());
        return;
      case CommandKind::Trim:
        if (!needs_move_) {
          move_to(s.x, s.y);
          emit(s.x, s.y, c);
        }
        needs_move_ = true;
        return;
      case CommandKind::SequenceBreak:
        if (!needs_move_) emit(x_, y_, StitchCommand::trim());
        needs_move_ = true;
        return;
      case CommandKind::Stop:
      case CommandKind::FrameEject:
        move_to(s.x, s.y);
        emit(s.x, s.y, StitchCommand::stop());
        needs_move_ = true;
        return;
      case CommandKind::ColorChange:
        move_to(s.x, s.y);
        emit(s.x, s.y, c);
        stitched_ = false;
        needs_move_ = true;
        next_color_ = static_cast<unsigned>(c.thread_index()) + 1;
        return;
      case CommandKind::ColorBreak:
        if (stitched_) {
          emit(x_, y_,
               StitchCommand::color_change(
                   static_cast<std::uint16_t>(std::min<unsigned>(next_color_, 65535))));
          stitched_ = false;
          needs_move_ = true;
          ++next_color_;
        }
        return;
      case CommandKind::StitchBreak:
        stitch_break_ = true;
        return;
      case CommandKind::End:
        return;
      case CommandKind::Init:
      case CommandKind::NeedleSet:
      case CommandKind::SequinMode:
      case CommandKind::SequinEject:
      case CommandKind::Slow:
      case CommandKind::Fast:
      case CommandKind::TieOn:
      case CommandKind::TieOff:
        // Copied; any distance to them is covered by jumps so the record itself stays in range.
        split(s.x, s.y, profile_.max_jump, StitchCommand::jump());
        emit(s.x, s.y, c);
        return;
      default:
        break;
    }
    // STITCH and kinds 20 and above.
    if (needs_move_) {
      split(s.x, s.y, profile_.max_jump, StitchCommand::jump());
      if (profile_.jump_in_place && (s.x != x_ || s.y != y_)) {
        emit(s.x, s.y, StitchCommand::jump());
      }
    } else if (stitch_break_) {
      split(s.x, s.y, profile_.max_stitch, StitchCommand::jump());
    } else {
      switch (profile_.long_stitch) {
        case LongStitchMode::JumpsBefore:
          split(s.x, s.y, profile_.max_stitch, StitchCommand::jump());
          break;
        case LongStitchMode::Split:
          split(s.x, s.y, profile_.max_stitch, StitchCommand::stitch());
          break;
        case LongStitchMode::Keep:
          break;
      }
    }
    emit(s.x, s.y, StitchCommand::stitch());
    needs_move_ = false;
    stitch_break_ = false;
  }

  const ExportProfile& profile_;
  Sink& sink_;
  bool ended_ = false;
  double x_ = 0.0;
  double y_ = 0.0;
  bool needs_move_ = true;
  bool stitch_break_ = false;
  bool stitched_ = false;
  unsigned next_color_ = 1;
};

template <class Sink>
void lower_stream(const EnginePattern& pattern, const ExportProfile& profile, Sink& sink) {
  Lowering<Sink>(profile, sink).run(pattern.stitches);
}

template <class Sink, class Map>
void lower_mapped(const PatternStitch* input, std::size_t count, Map& map,
                  const ExportProfile& profile, Sink& sink) {
  Lowering<Sink>(profile, sink).run_mapped(input, count, map);
}

}  // namespace fennorbeck::stitch::detail
