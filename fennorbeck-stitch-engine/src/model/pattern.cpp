/*
 * Provides the basic operations on a stitch pattern: its bounds, moving it, and converting colours
 * and commands to and from text. Command names come from one table indexed by the numeric command
 * kind, and both directions of the conversion share it. Sequin mode is handled apart from the
 * table because its payload selects between two names.
 */
#include "fennorbeck/stitch/pattern.hpp"

#include <algorithm>
#include <limits>

#include "fennorbeck/stitch/error.hpp"

namespace fennorbeck::stitch {

namespace {

// The position in this list is the numeric value of CommandKind, so a change in the enum's order
// must be repeated here.
constexpr std::array<std::string_view, kCommandKindCount> kNames = {
    "STITCH",       "JUMP",         "TRIM",           "STOP",           "END",
    "INIT",         "COLOR_CHANGE", "NEEDLE_SET",     "SEQUIN_MODE_ON", "SEQUIN_EJECT",
    "SLOW",         "FAST",         "SEQUENCE_BREAK", "COLOR_BREAK",    "FRAME_EJECT",
    "STITCH_BREAK", "SEW_TO",       "NEEDLE_AT",      "TIE_ON",         "TIE_OFF"};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Bounds pattern_bounds(const EnginePattern& pattern) {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = min_x;
  double max_x = -min_x;
  double max_y = -min_x;
  bool any = false;
  for (const auto& s : pattern.stitches) {
    // Only move commands count towards the box; the coordinates of other records are ignored.
    if (!s.command.is_move()) continue;
    any = true;
    min_x = std::min(min_x, s.x);
    min_y = std::min(min_y, s.y);
    max_x = std::max(max_x, s.x);
    max_y = std::max(max_y, s.y);
  }
  // Without a move the limits are still infinite, so a default Bounds is returned instead.
  if (!any) return {};
  return {min_x, min_y, max_x, max_y};
}

std::string color_to_hex(Rgb color) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (std::uint8_t v : {color.r, color.g, color.b}) {
    out += kDigits[v >> 4];
    out += kDigits[v & 15];
  }
  return out;
}

// Drops any number of leading '#' and then needs exactly six hex digits in either case. "#ff8000"
// gives 255, 128, 0, the middle value being 8 * 16 + 0. Other input throws invalid_input.
Rgb parse_hex_color(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == '#') ++start;
  std::string_view rest = text.substr(start);
  if (rest.size() != 6) {
    throw EngineError::invalid_input(
        fill_template("hex color must be 6 digits, got {}", {std::to_string(rest.size())}));
  }
  std::array<std::uint8_t, 3> v{};
  for (int i = 0; i < 3; ++i) {
    int hi = hex_value(rest[2 * i]);
    int lo = hex_value(rest[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      throw EngineError::invalid_input(fill_template(
          "invalid hex digits {}: {}", {std::string(rest.substr(2 * i, 2)), std::string(text)}));
    }
    v[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return {v[0], v[1], v[2]};
}

std::string stitch_command_name(StitchCommand command) {
  auto k = static_cast<std::uint8_t>(command.kind);
  // A kind outside the table is named like a plain stitch, which also keeps the lookup below in
  // range.
  if (k >= kCommandKindCount) return "STITCH";
  if (command.kind == CommandKind::SequinMode) {
    return command.payload8 ? "SEQUIN_MODE_ON" : "SEQUIN_MODE_OFF";
  }
  return std::string(kNames[k]);
}

std::optional<StitchCommand> stitch_command_from_name(std::string_view name) {
  // The off name has no table entry, and both names must set the payload, so they are matched
  // before the search.
  if (name == "SEQUIN_MODE_OFF") return StitchCommand::sequin_mode(false);
  if (name == "SEQUIN_MODE_ON") return StitchCommand::sequin_mode(true);
  for (int k = 0; k < kCommandKindCount; ++k) {
    if (kNames[k] == name) return StitchCommand::of(static_cast<CommandKind>(k));
  }
  return std::nullopt;
}

// Shifts every record, including those pattern_bounds skips, so commands keep their place relative
// to the stitches.
void translate_pattern(EnginePattern& pattern, double dx, double dy) {
  for (auto& s : pattern.stitches) {
    s.x += dx;
    s.y += dy;
  }
}

}  // namespace fennorbeck::stitch
