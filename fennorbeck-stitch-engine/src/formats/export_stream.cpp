#include <cmath>

#include "bytes.hpp"
#include "fennorbeck/stitch/formats/export.hpp"

namespace fennorbeck::stitch {

namespace {

class Lowering {
 public:
  Lowering(const ExportProfile& profile, EnginePattern& out) : profile_(profile), out_(out) {}

  void run(const std::vector<PatternStitch>& input) {
    for (const auto& s : input) step(s);
    if (out_.stitches.empty() || out_.stitches.back().command.kind != CommandKind::End) {
      emit(x_, y_, StitchCommand::end());
    }
  }

 private:
  void emit(double x, double y, StitchCommand c) {
    out_.stitches.push_back({x, y, c});
    x_ = x;
    y_ = y;
    if (c.kind == CommandKind::Stitch) stitched_ = true;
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
      emit(px + detail::round_even(dx * f), py + detail::round_even(dy * f), as);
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
      s.x = detail::round_even(s.x);
      s.y = detail::round_even(s.y);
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
  EnginePattern& out_;
  double x_ = 0.0;
  double y_ = 0.0;
  bool needs_move_ = true;
  bool stitch_break_ = false;
  bool stitched_ = false;
  unsigned next_color_ = 1;
};

}  // namespace

EnginePattern prepare_export_stream(const EnginePattern& pattern, const ExportProfile& profile) {
  EnginePattern out;
  out.metadata = pattern.metadata;
  out.threads = pattern.threads;
  out.stitches.reserve(pattern.stitches.size() + pattern.stitches.size() / 8 + 2);
  Lowering(profile, out).run(pattern.stitches);
  return out;
}

EnginePattern insert_trims_before_jumps(const EnginePattern& pattern, bool by_count,
                                        std::size_t count, bool by_distance, double distance) {
  EnginePattern out;
  out.metadata = pattern.metadata;
  out.threads = pattern.threads;
  out.stitches.reserve(pattern.stitches.size() + 16);
  const auto& in = pattern.stitches;
  bool trimmed = false;
  std::size_t i = 0;
  while (i < in.size()) {
    const CommandKind k = in[i].command.kind;
    if (k != CommandKind::Jump) {
      if (k == CommandKind::Trim || k == CommandKind::Stop || k == CommandKind::ColorChange ||
          k == CommandKind::NeedleSet) {
        trimmed = true;
      } else if (k == CommandKind::Stitch || k == CommandKind::SequinEject) {
        trimmed = false;
      }
      out.stitches.push_back(in[i++]);
      continue;
    }
    // A run of jumps [i, j).
    std::size_t j = i;
    while (j < in.size() && in[j].command.kind == CommandKind::Jump) ++j;
    const double bx = i > 0 ? in[i - 1].x : 0.0;
    const double by = i > 0 ? in[i - 1].y : 0.0;
    bool needs_trim = false;
    if (!trimmed) {
      double px = bx, py = by, ax = 0.0, ay = 0.0;
      for (std::size_t r = i; r < j && !needs_trim; ++r) {
        ax += std::fabs(in[r].x - px);
        ay += std::fabs(in[r].y - py);
        px = in[r].x;
        py = in[r].y;
        if (by_count && r - i + 1 >= count) needs_trim = true;
        if (by_distance && (ax > distance || ay > distance)) needs_trim = true;
      }
    }
    if (needs_trim) out.stitches.push_back({bx, by, StitchCommand::trim()});
    out.stitches.insert(out.stitches.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                        in.begin() + static_cast<std::ptrdiff_t>(j));
    i = j;
  }
  return out;
}

void check_pattern_coordinates(const EnginePattern& pattern, std::string_view format,
                               double limit) {
  for (std::size_t i = 0; i < pattern.stitches.size(); ++i) {
    const auto& s = pattern.stitches[i];
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || std::fabs(s.x) > limit ||
        std::fabs(s.y) > limit) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "(%g, %g)", s.x, s.y);
      throw EngineError::invalid_input(
          fill_template("{}: stitch {} at {} is beyond the format's range of ±{} (0.1 mm)",
                        {std::string(format), std::to_string(i), buf,
                         detail::num(static_cast<long long>(limit))}));
    }
  }
}

std::string lower_ascii(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace fennorbeck::stitch
