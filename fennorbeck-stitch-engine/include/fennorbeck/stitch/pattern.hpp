// The engine's machine embroidery pattern: stitches in 0.1 mm with y growing upwards, one
// command each, plus the thread list and metadata. Every reader produces one, every writer
// consumes one.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fennorbeck::stitch {

// Command kinds in their fixed numbering. Values above 19 may occur in a StitchCommand (they
// are carried as raw bytes) and are treated like STITCH where a rule needs a meaning.
enum class CommandKind : std::uint8_t {
  Stitch = 0,
  Jump = 1,
  Trim = 2,
  Stop = 3,
  End = 4,
  Init = 5,
  ColorChange = 6,
  NeedleSet = 7,
  SequinMode = 8,
  SequinEject = 9,
  Slow = 10,
  Fast = 11,
  SequenceBreak = 12,
  ColorBreak = 13,
  FrameEject = 14,
  StitchBreak = 15,
  SewTo = 16,
  NeedleAt = 17,
  TieOn = 18,
  TieOff = 19,
};

inline constexpr int kCommandKindCount = 20;

// A four-byte tagged value: byte 0 the kind, byte 1 an 8-bit payload (needle number, sequin
// flag), bytes 2-3 a 16-bit payload (thread index of a colour change).
struct StitchCommand {
  CommandKind kind = CommandKind::Stitch;
  std::uint8_t payload8 = 0;
  std::uint16_t payload16 = 0;

  static constexpr StitchCommand stitch() { return {CommandKind::Stitch, 0, 0}; }
  static constexpr StitchCommand jump() { return {CommandKind::Jump, 0, 0}; }
  static constexpr StitchCommand trim() { return {CommandKind::Trim, 0, 0}; }
  static constexpr StitchCommand stop() { return {CommandKind::Stop, 0, 0}; }
  static constexpr StitchCommand end() { return {CommandKind::End, 0, 0}; }
  static constexpr StitchCommand color_change(std::uint16_t thread) {
    return {CommandKind::ColorChange, 0, thread};
  }
  static constexpr StitchCommand needle_set(std::uint8_t needle) {
    return {CommandKind::NeedleSet, needle, 0};
  }
  static constexpr StitchCommand sequin_mode(bool on) {
    return {CommandKind::SequinMode, static_cast<std::uint8_t>(on ? 1 : 0), 0};
  }
  static constexpr StitchCommand of(CommandKind k) { return {k, 0, 0}; }

  constexpr std::uint16_t thread_index() const { return payload16; }
  // STITCH, JUMP and TRIM carry a real needle position; bounds count only these.
  constexpr bool is_move() const { return static_cast<std::uint8_t>(kind) <= 2; }
  // Kinds 20 and above behave like STITCH.
  constexpr bool is_stitch_like() const {
    return kind == CommandKind::Stitch || static_cast<std::uint8_t>(kind) >= kCommandKindCount;
  }
  constexpr bool operator==(const StitchCommand&) const = default;
};
static_assert(sizeof(StitchCommand) == 4);

struct PatternStitch {
  double x = 0.0;  // 0.1 mm, growing to the right
  double y = 0.0;  // 0.1 mm, growing upwards
  StitchCommand command;

  constexpr bool operator==(const PatternStitch&) const = default;
};

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  constexpr bool operator==(const Rgb&) const = default;
};

struct PatternThread {
  PatternThread() = default;
  explicit PatternThread(Rgb c) : color(c) {}

  Rgb color;
  std::optional<std::string> description;     // colour name
  std::optional<std::string> catalog_number;  // the maker's colour code
  std::optional<std::string> details;
  std::optional<std::string> brand;
  std::optional<std::string> chart;
  std::optional<std::string> weight;  // as written in the file

  bool operator==(const PatternThread&) const = default;
};

struct EnginePattern {
  std::map<std::string, std::string> metadata;  // "name" holds the design name
  std::vector<PatternStitch> stitches;
  std::vector<PatternThread> threads;

  void add(double x, double y, StitchCommand command) { stitches.push_back({x, y, command}); }
  bool operator==(const EnginePattern&) const = default;
};

struct Bounds {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;

  constexpr bool operator==(const Bounds&) const = default;
};

// Bounds grown one point at a time, as the writers meet their records; all zeros until the
// first point.
struct BoundsBuilder {
  Bounds box;
  bool any = false;

  void add(double x, double y) {
    if (!any) {
      box = {x, y, x, y};
      any = true;
      return;
    }
    box.min_x = x < box.min_x ? x : box.min_x;
    box.max_x = box.max_x < x ? x : box.max_x;
    box.min_y = y < box.min_y ? y : box.min_y;
    box.max_y = box.max_y < y ? y : box.max_y;
  }
};

// Colours used where a format gives none for a thread.
inline constexpr std::array<Rgb, 10> kDefaultPalette = {{
    {0xe5, 0x39, 0x35},
    {0x1e, 0x88, 0xe5},
    {0x43, 0xa0, 0x47},
    {0xfd, 0xd8, 0x35},
    {0x8e, 0x24, 0xaa},
    {0xfb, 0x8c, 0x00},
    {0x00, 0xac, 0xc1},
    {0xec, 0x40, 0x7a},
    {0x3f, 0x51, 0xb5},
    {0x6d, 0x4c, 0x41},
}};

// Bounds over STITCH, JUMP and TRIM; all zero when there is none.
Bounds pattern_bounds(const EnginePattern& pattern);

// "#rrggbb" in lower case.
std::string color_to_hex(Rgb color);

// Leading '#' characters are skipped; exactly six hex digits must remain. Throws
// EngineError::invalid_input with "hex color must be 6 digits, got {}" or
// "invalid hex digits {}: {}".
Rgb parse_hex_color(std::string_view text);

// "STITCH", "JUMP", ...; kind 8 prints "SEQUIN_MODE_ON"/"SEQUIN_MODE_OFF" by its flag; any kind
// beyond 19 prints "STITCH".
std::string stitch_command_name(StitchCommand command);
// Inverse of stitch_command_name; nullopt for an unknown name.
std::optional<StitchCommand> stitch_command_from_name(std::string_view name);

// Moves every stitch by (dx, dy).
void translate_pattern(EnginePattern& pattern, double dx, double dy);

}  // namespace fennorbeck::stitch
