/*
 * Converts embroidery patterns to and from PEC data, either as a file behind an eight-byte magic
 * or as a bare block. Writing checks and measures the pattern in pec_source; append_pec_block then
 * emits a fixed 512-byte colour header, the stitch section encoded by PecStitchWriter in one pass,
 * and the thumbnails. Thread colours become palette numbers by nearest OkLab match. Reading walks
 * the same fixed offsets and turns the records back into stitches, jumps, trims and colour
 * changes. The file's y axis runs opposite to the pattern's, so both directions negate y.
 */
#include "fennorbeck/stitch/formats/pec.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bytes.hpp"
#include "lowering.hpp"
#include "pec_source.hpp"

namespace fennorbeck::stitch {

// PEC numbers are one-based while the array is zero-based, so number 5 (Red) is kPecPalette[4].
// The order is part of the file format: moving an entry changes the colours of every file read or
// written.
const std::array<PecPaletteEntry, 64> kPecPalette = {{
    {{0x0e, 0x1f, 0x7c}, "Prussian Blue"},    // 1
    {{0x0a, 0x55, 0xa3}, "Blue"},             // 2
    {{0x00, 0x87, 0x77}, "Teal Green"},       // 3
    {{0x4b, 0x6b, 0xaf}, "Cornflower Blue"},  // 4
    {{0xed, 0x17, 0x1f}, "Red"},              // 5
    {{0xd1, 0x5c, 0x00}, "Reddish Brown"},    // 6
    {{0x91, 0x36, 0x97}, "Magenta"},          // 7
    {{0xe4, 0x9a, 0xcb}, "Light Lilac"},      // 8
    {{0x91, 0x5f, 0xac}, "Lilac"},            // 9
    {{0x9e, 0xd6, 0x7d}, "Mint Green"},       // 10
    {{0xe8, 0xa9, 0x00}, "Deep Gold"},        // 11
    {{0xfe, 0xba, 0x35}, "Orange"},           // 12
    {{0xff, 0xff, 0x00}, "Yellow"},           // 13
    {{0x70, 0xbc, 0x1f}, "Lime Green"},       // 14
    {{0xba, 0x98, 0x00}, "Brass"},            // 15
    {{0xa8, 0xa8, 0xa8}, "Silver"},           // 16
    {{0x7d, 0x6f, 0x00}, "Russet Brown"},     // 17
    {{0xff, 0xff, 0xb3}, "Cream Brown"},      // 18
    {{0x4f, 0x55, 0x56}, "Pewter"},           // 19
    {{0x00, 0x00, 0x00}, "Black"},            // 20
    {{0x0b, 0x3d, 0x91}, "Ultramarine"},      // 21
    {{0x77, 0x01, 0x76}, "Royal Purple"},     // 22
    {{0x29, 0x31, 0x33}, "Dark Gray"},        // 23
    {{0x2a, 0x13, 0x01}, "Dark Brown"},       // 24
    {{0xf6, 0x4a, 0x8a}, "Deep Rose"},        // 25
    {{0xb2, 0x76, 0x24}, "Light Brown"},      // 26
    {{0xfc, 0xbb, 0xc5}, "Salmon Pink"},      // 27
    {{0xfe, 0x37, 0x0f}, "Vermilion"},        // 28
    {{0xf0, 0xf0, 0xf0}, "White"},            // 29
    {{0x6a, 0x1c, 0x8a}, "Violet"},           // 30
    {{0xa8, 0xdd, 0xc4}, "Seacrest"},         // 31
    {{0x25, 0x84, 0xbb}, "Sky Blue"},         // 32
    {{0xfe, 0xb3, 0x43}, "Pumpkin"},          // 33
    {{0xff, 0xf3, 0x6b}, "Cream Yellow"},     // 34
    {{0xd0, 0xa6, 0x60}, "Khaki"},            // 35
    {{0xd1, 0x54, 0x00}, "Clay Brown"},       // 36
    {{0x66, 0xba, 0x49}, "Leaf Green"},       // 37
    {{0x13, 0x4a, 0x46}, "Peacock Blue"},     // 38
    {{0x87, 0x87, 0x87}, "Gray"},             // 39
    {{0xd8, 0xcc, 0xc6}, "Warm Gray"},        // 40
    {{0x43, 0x56, 0x07}, "Dark Olive"},       // 41
    {{0xfd, 0xd9, 0xde}, "Flesh Pink"},       // 42
    {{0xf9, 0x93, 0xbc}, "Pink"},             // 43
    {{0x00, 0x38, 0x22}, "Deep Green"},       // 44
    {{0xb2, 0xaf, 0xd4}, "Lavender"},         // 45
    {{0x68, 0x6a, 0xb0}, "Wisteria Violet"},  // 46
    {{0xef, 0xe3, 0xb9}, "Beige"},            // 47
    {{0xf7, 0x38, 0x66}, "Carmine"},          // 48
    {{0xb5, 0x4b, 0x64}, "Amber Red"},        // 49
    {{0x13, 0x2b, 0x1a}, "Olive Green"},      // 50
    {{0xc7, 0x01, 0x56}, "Dark Fuchsia"},     // 51
    {{0xfe, 0x9e, 0x32}, "Tangerine"},        // 52
    {{0xa8, 0xde, 0xeb}, "Light Blue"},       // 53
    {{0x00, 0x67, 0x3e}, "Emerald Green"},    // 54
    {{0x4e, 0x29, 0x90}, "Purple"},           // 55
    {{0x2f, 0x7e, 0x20}, "Moss Green"},       // 56
    {{0xff, 0xcc, 0xcc}, "Flesh Pink"},       // 57
    {{0xff, 0xd9, 0x11}, "Harvest Gold"},     // 58
    {{0x09, 0x5b, 0xa6}, "Electric Blue"},    // 59
    {{0xf0, 0xf9, 0x70}, "Lemon Yellow"},     // 60
    {{0xe3, 0xf3, 0x5b}, "Fresh Green"},      // 61
    {{0xff, 0x99, 0x00}, "Orange"},           // 62
    {{0xff, 0xf0, 0x8d}, "Cream Yellow"},     // 63
    {{0xff, 0xc8, 0xc8}, "Applique"},         // 64
}};

namespace {

using detail::num;
using detail::round_away;

// Undoes the sRGB transfer curve so that the OkLab matrices work on linear light. Bytes 0 to 10
// take the straight segment (10/255 is about 0.039) and 11 upwards the power curve.
double srgb_to_linear(std::uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Converts the palette on first use and keeps it, so a colour search costs one conversion plus 64
// distances. The local static is initialised once even when threads race to it.
const std::array<OkLab, 64>& palette_oklab() {
  static const std::array<OkLab, 64> table = [] {
    std::array<OkLab, 64> t{};
    for (std::size_t i = 0; i < 64; ++i) t[i] = srgb_to_oklab(kPecPalette[i].color);
    return t;
  }();
  return table;
}

// Euclidean distance serves as a colour difference here because OkLab is designed to be roughly
// perceptually uniform.
double distance(const OkLab& a, const OkLab& b) {
  return std::sqrt((a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) +
                   (a.b - b.b) * (a.b - b.b));
}

// Returns exactly 16 bytes, which the fixed header offsets depend on. Line breaks and bytes above
// 127 are dropped, so a UTF-8 accented letter vanishes whole; longer names are cut and shorter or
// absent ones padded with spaces.
std::string pec_label(const std::map<std::string, std::string>& metadata) {
  auto it = metadata.find("Name");
  if (it == metadata.end()) it = metadata.find("name");
  std::string label;
  if (it != metadata.end()) {
    for (char c : it->second) {
      auto u = static_cast<unsigned char>(c);
      if (u > 127 || u == 0x0A || u == 0x0D) continue;
      if (label.size() < 16) label += c;
    }
  }
  label.resize(16, ' ');
  return label;
}

// The distinct rows of the picture border, from the edge inwards, with bit 0 leftmost. The second
// row sets columns 4 to 43, the next two step outwards to form the rounded corner, and the last
// has just the sides at columns 1 and 46.
constexpr std::array<std::uint8_t, 6> kFrameRows[] = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                                                      {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
                                                      {0x08, 0x00, 0x00, 0x00, 0x00, 0x10},
                                                      {0x04, 0x00, 0x00, 0x00, 0x00, 0x20},
                                                      {0x02, 0x00, 0x00, 0x00, 0x00, 0x40}};

std::array<std::uint8_t, kPecThumbnailBytes> thumbnail_frame() {
  std::array<std::uint8_t, kPecThumbnailBytes> t{};
  for (int row = 0; row < 38; ++row) {
    // The lower half mirrors the upper: row 36 maps to 1 and gets the same bar as row 1, while
    // rows 4 to 33 all end up on the side-only row.
    const int mirrored = row <= 18 ? row : 37 - row;
    const auto& src = kFrameRows[std::min(mirrored, 4)];
    std::copy(src.begin(), src.end(), t.begin() + row * 6);
  }
  return t;
}

// The stitch-record encoder, working in the file's own axes (y down).
class PecStitchWriter {
 public:
  explicit PecStitchWriter(Bytes& out) : out_(out) {}

  // Encodes one stitch as the move from the last written position. Trim and Stop write nothing; a
  // jump after the first stitch is itself written as a trimmed jump. Jumps are only remembered, so
  // a run of them collapses into one move when the next record needs it.
  void record(const PatternStitch& r) {
    const double x = r.x;
    const double y = -r.y;
    switch (r.command.kind) {
      case CommandKind::Trim:
      case CommandKind::Stop:
        return;
      case CommandKind::Jump: {
        // A jump before the first stitch must fit in one record, as flush_pending splits only
        // later ones. If the merged move is too long, the earlier target is written first: jumps
        // to x 2000 and then 4000 become two records of 2000 each.
        if (!stitched_) {
          if (out_of_range(x - lx_, y - ly_)) {
            flush_pending();
            if (out_of_range(x - lx_, y - ly_)) {
              throw EngineError::invalid_input(
                  fill_template("pec: single jump delta ({}, {}) exceeds i16 range",
                                {num(round_away(x - lx_)), num(round_away(y - ly_))}));
            }
          }
        }
        pending_ = true;
        px_ = x;
        py_ = y;
        // Only the newest target is kept; the positions jumped through on the way are lost on
        // purpose.
        after_jump_ = true;
        return;
      }
      default:
        break;
    }
    // Whatever follows END is ignored, since a reader stops at the end marker.
    if (ended_) return;
    flush_pending();
    // Deltas are taken after the flush, because it moves the last position to the jump target.
    const long long dx = round_away(x - lx_);
    const long long dy = round_away(y - ly_);
    if (!in_range(dx) || !in_range(dy)) {
      throw EngineError::invalid_input(
          fill_template("pec: per-record delta ({}, {}) exceeds i16 range", {num(dx), num(dy)}));
    }
    const CommandKind k = r.command.kind;
    if (r.command.is_stitch_like()) {
      // The first stitch after a jump, or at the very start, gets an empty stitch before it when
      // it moves on both axes.
      if (after_jump_ && dx != 0 && dy != 0) zero_stitch();
      // Each axis picks its own length, so a stitch takes two to four bytes: dx 100 with dy 5
      // gives 0x80 0x64 0x05.
      put_axis(static_cast<int>(dx), dx >= -63 && dx <= 62);
      put_axis(static_cast<int>(dy), dy >= -63 && dy <= 62);
      after_jump_ = false;
      stitched_ = true;
      // Advances by the rounded delta, not to the requested point, so rounding errors do not pile
      // up: stitches at x 0.4, 0.8 and 1.2 write 0, 1 and 0.
      lx_ += static_cast<double>(dx);
      ly_ += static_cast<double>(dy);
    } else if (k == CommandKind::ColorChange) {
      if (after_jump_) zero_stitch();
      out_.push_back(0xFE);
      out_.push_back(0xB0);
      // The third byte alternates 2, 1, 2 and so on over the whole block; read_pec_block skips it.
      out_.push_back(color_byte_);
      color_byte_ = color_byte_ == 2 ? 1 : 2;
      after_jump_ = false;
    } else if (k == CommandKind::End) {
      out_.push_back(0xFF);
      ended_ = true;
    } else {
      // Both axes share one form here, so a large dx also forces a long dy.
      const bool short_form = dx >= -63 && dx <= 63 && dy >= -63 && dy <= 63;
      put_axis(static_cast<int>(dx), short_form);
      put_axis(static_cast<int>(dy), short_form);
      lx_ += static_cast<double>(dx);
      ly_ += static_cast<double>(dy);
    }
  }

  // Flushes a trailing jump and writes the end marker unless END already did. (Looking at the
  // last byte instead would miss the marker after a long record whose low byte is 0xFF.)
  void finish() {
    if (ended_) return;
    flush_pending();
    out_.push_back(0xFF);
    ended_ = true;
  }

 private:
  // The span of a signed 12-bit number, which is what a long axis holds.
  static bool in_range(long long v) { return v >= -2048 && v <= 2047; }
  static bool out_of_range(double dx, double dy) {
    return !in_range(round_away(dx)) || !in_range(round_away(dy));
  }

  void zero_stitch() {
    out_.push_back(0x00);
    out_.push_back(0x00);
  }

  // Packs a 12-bit two's complement value with a marker bit and a type: 0 for a stitch, 1 for a
  // jump, 2 for a trimmed jump. A jump of -10 becomes 0x9F 0xF6. With these types the first byte
  // stays at or below 0xAF, so it can't be mistaken for the 0xFE and 0xFF markers at the start of
  // a record.
  void put_long(int v, int type) {
    const unsigned u = static_cast<unsigned>(v) & 0xFFF;
    out_.push_back(static_cast<std::uint8_t>(0x80 | (type << 4) | (u >> 8)));
    out_.push_back(static_cast<std::uint8_t>(u & 0xFF));
  }

  void put_axis(int v, bool short_form) {
    if (short_form) {
      // Seven-bit two's complement with the top bit clear: -10 becomes 0x76, which the reader
      // turns back with 0x76 - 0x80.
      out_.push_back(static_cast<std::uint8_t>(v & 0x7F));
    } else {
      put_long(v, 0);
    }
  }

  // Writes the remembered jump, if there is one. Before the first stitch it is a single plain
  // jump; afterwards it is one or more trimmed jumps.
  void flush_pending() {
    if (!pending_) return;
    pending_ = false;
    const long long dx = round_away(px_ - lx_);
    const long long dy = round_away(py_ - ly_);
    if (!stitched_) {
      if (!in_range(dx) || !in_range(dy)) {
        throw EngineError::invalid_input(fill_template(
            "pec: coalesced jump delta ({}, {}) exceeds i16 range", {num(dx), num(dy)}));
      }
      put_long(static_cast<int>(dx), 1);
      put_long(static_cast<int>(dy), 1);
    } else {
      // A trimmed jump in steps of at most 7 mm.
      const long long n = std::max(1LL, (std::max(std::llabs(dx), std::llabs(dy)) + 69) / 70);
      for (long long i = 1; i <= n; ++i) {
        // Each step is the difference of two rounded running totals, so the steps add up exactly
        // to the whole move: dy -20 in 3 steps gives -7, -6, -7.
        const long long sx = round_away(static_cast<double>(i * dx) / static_cast<double>(n)) -
                             round_away(static_cast<double>((i - 1) * dx) / static_cast<double>(n));
        const long long sy = round_away(static_cast<double>(i * dy) / static_cast<double>(n)) -
                             round_away(static_cast<double>((i - 1) * dy) / static_cast<double>(n));
        put_long(static_cast<int>(sx), 2);
        put_long(static_cast<int>(sy), 2);
      }
    }
    lx_ = px_;
    ly_ = py_;
  }

  Bytes& out_;
  // Position reached by the records written so far; a waiting jump does not count until it is
  // flushed.
  double lx_ = 0, ly_ = 0;
  bool pending_ = false;
  double px_ = 0, py_ = 0;
  // Set by the first stitch and never cleared; from then on jumps are written as trimmed and may
  // be split.
  bool stitched_ = false;
  // Starts true so that the start of the design is treated like the landing point of a jump.
  bool after_jump_ = true;
  bool ended_ = false;
  std::uint8_t color_byte_ = 2;
};

struct ThumbBounds {
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;  // file axes (y down)
};

// Maps stitches into one thumbnail; the scale and offsets are worked out once per picture.
struct ThumbMap {
  double s, ox, oy;
  ThumbMap(const ThumbBounds& b, double sx, double sy) {
    // A design that is a single point or a straight line has no extent on some axis; the floor of
    // 1 keeps the divisions below finite.
    const double w = std::max(b.max_x - b.min_x, 1.0);
    const double h = std::max(b.max_y - b.min_y, 1.0);
    // The smaller ratio wins, so the design keeps its proportions. A design 440 by 170 in a 44 by
    // 34 box gets min(0.2, 0.1) = 0.1.
    s = std::min(sy / h, sx / w);
    // Puts the middle of the design at column 24, row 19, the centre of the 48 by 38 picture. In
    // the example above the columns then run from 2 to 46.
    ox = 24 - s * (b.min_x + b.max_x) / 2;
    oy = 19 - s * (b.min_y + b.max_y) / 2;
  }
  // Marks the pixel of (x, fy) with a plain store: neighbouring stitches mostly share a pixel
  // byte, and or-ing bits in place would chain every stitch's store to the one before.
  void draw(std::array<std::uint8_t, 48 * 38>& canvas, double x, double fy) const {
    const double col = ox + s * x;
    const double row = oy + s * fy;
    // In range, truncation is the floor (and avoids a library call per stitch).
    if (!(col >= 0 && col < 48 && row >= 0 && row < 38)) return;
    canvas[static_cast<int>(row) * 48 + static_cast<int>(col)] = 1;
  }
};

// Adds the marked pixels of `canvas` to a thumbnail: 6 bytes per row, leftmost pixel in bit 0.
void pack_canvas(const std::array<std::uint8_t, 48 * 38>& canvas,
                 std::array<std::uint8_t, kPecThumbnailBytes>& t) {
  for (int i = 0; i < 48 * 38; ++i) {
    if (canvas[i]) t[i / 8] |= static_cast<std::uint8_t>(1 << (i % 8));
  }
}

}  // namespace

// Applies the standard OkLab steps: linear light to cone responses, a cube root on each, then a
// second matrix to lightness and two colour axes.
OkLab srgb_to_oklab(Rgb color) {
  const double r = srgb_to_linear(color.r);
  const double g = srgb_to_linear(color.g);
  const double b = srgb_to_linear(color.b);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

double oklab_distance(Rgb a, Rgb b) { return distance(srgb_to_oklab(a), srgb_to_oklab(b)); }

// Returns the one-based PEC number, 1 to 64, never 0. The strict comparison lets the lower number
// win a tie.
int nearest_pec_index(Rgb color) {
  const OkLab c = srgb_to_oklab(color);
  const auto& table = palette_oklab();
  int best = 1;
  double best_d = distance(c, table[0]);
  for (int i = 1; i < 64; ++i) {
    const double d = distance(c, table[i]);
    if (d < best_d) {
      best_d = d;
      best = i + 1;
    }
  }
  return best;
}

namespace detail {

// Builds the view the encoder reads. It borrows the stitches and metadata by pointer, so the
// pattern must outlive the result; only the thread list is built anew, one entry per colour block.
PecSource pec_source(const EnginePattern& pattern, bool add_default_thread) {
  check_pattern_coordinates(pattern, "pec", std::numeric_limits<double>::max());
  const Bounds b = pattern_bounds(pattern);
  const double w = b.max_x - b.min_x;
  const double h = b.max_y - b.min_y;
  // Width and height go into 16-bit header fields, so larger designs are refused here before
  // anything is encoded.
  if (w > 32767 || h > 32767) {
    throw EngineError::invalid_input(
        fill_template("pes/pec: design of {} x {} (0.1 mm) exceeds the 16-bit range of 32767",
                      {num(round_away(w)), num(round_away(h))}));
  }
  PecSource out;
  out.metadata = &pattern.metadata;
  out.offset_x = b.min_x;
  out.offset_y = b.min_y;
  out.stitches = pattern.stitches.data();
  // Everything up to and including the first END; the source thread of each colour block, in
  // sewing order.
  const auto& in = pattern.stitches;
  // The first block uses thread 0 without needing a colour change.
  std::vector<std::size_t> block_source{0};
  out.count = in.size();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const StitchCommand c = in[i].command;
    if (c.kind == CommandKind::End) {
      out.count = i + 1;
      break;
    }
    if (c.kind == CommandKind::Stitch) out.has_stitch = true;
    if (c.kind == CommandKind::Stop || c.kind == CommandKind::ColorChange) {
      // A stop opens a new block in the same colour, as the file has only colour changes to halt
      // the machine. With changes to thread 2, then a stop, the blocks use threads 0, 2, 2.
      block_source.push_back(c.kind == CommandKind::Stop ? block_source.back() : c.thread_index());
      if (block_source.size() > kPecMaxColors) {
        throw EngineError::unsupported_feature(
            fill_template("PEC and PES files hold at most {} colours (255 colour changes)",
                          {num(static_cast<long long>(kPecMaxColors))}));
      }
    }
  }
  // Subtraction rounds monotonically, so the moved bounds of the whole pattern are exactly the
  // bounds of the moved stitches; only a cut at an early END needs them measured again.
  if (out.count == in.size()) {
    out.bounds = {b.min_x - b.min_x, b.min_y - b.min_y, b.max_x - b.min_x, b.max_y - b.min_y};
  } else {
    bool any = false;
    for (std::size_t i = 0; i < out.count; ++i) {
      // Only commands that move count towards the size; others may carry positions that are not
      // sewn.
      if (!in[i].command.is_move()) continue;
      const double x = out.x(i), y = out.y(i);
      if (!any) {
        out.bounds = {x, y, x, y};
        any = true;
      }
      out.bounds.min_x = std::min(out.bounds.min_x, x);
      out.bounds.min_y = std::min(out.bounds.min_y, y);
      out.bounds.max_x = std::max(out.bounds.max_x, x);
      out.bounds.max_y = std::max(out.bounds.max_y, y);
    }
  }
  // A pattern with no threads and a single block keeps an empty list, which the callers below
  // handle in their own way. Otherwise each block gets a thread, with the default palette filling
  // in for indexes past the end.
  if (!(pattern.threads.empty() && block_source.size() == 1)) {
    for (std::size_t src : block_source) {
      out.threads.push_back(src < pattern.threads.size()
                                ? pattern.threads[src]
                                : PatternThread(kDefaultPalette[src % kDefaultPalette.size()]));
    }
  }
  if (add_default_thread && out.threads.empty()) {
    // Number 5, the same colour append_pec_block lists when it is given no threads.
    out.threads.push_back(PatternThread(kPecPalette[4].color));
  }
  return out;
}

}  // namespace detail

// Gives a pattern whose threads are in block order and whose stitches end at the first END, ready
// for write_pec_block.
EnginePattern prepare_pes_pec(const EnginePattern& pattern, bool add_default_thread) {
  const detail::PecSource src = detail::pec_source(pattern, add_default_thread);
  EnginePattern out;
  out.metadata = pattern.metadata;
  out.threads = src.threads;
  out.stitches.reserve(src.count);
  detail::PecCursor cursor(src);
  for (std::size_t i = 0; i < src.count; ++i) out.stitches.push_back(cursor(src.stitches[i]));
  return out;
}

namespace detail {

// Appends to whatever is already in the buffer, so all offsets are relative to base. The thread
// list must hold one entry per colour block, in sewing order.
void append_pec_block(Bytes& out, const PecSource& s) {
  const std::size_t n = s.threads.size();
  if (n > kPecMaxColors) {
    throw EngineError::unsupported_feature(fill_template(
        "PEC and PES files hold at most {} colours; this design has {}",
        {num(static_cast<long long>(kPecMaxColors)), num(static_cast<long long>(n))}));
  }
  const std::size_t base = out.size();
  out.reserve(base + 528 + 3 * s.count + kPecThumbnailBytes * (n + 2) + 64);
  put_text(out, "LA:");
  put_text(out, pec_label(*s.metadata));
  out.push_back(0x0D);
  out.insert(out.end(), 12, 0x20);
  put_text(out, std::string_view("\xFF\x00\x06\x26", 4));
  out.insert(out.end(), 12, 0x20);
  // The count is stored less one, so an empty list and a single colour both store 0; the empty
  // case therefore still has to list one colour.
  out.push_back(static_cast<std::uint8_t>(n == 0 ? 0 : n - 1));
  if (n == 0) {
    out.push_back(5);
  } else {
    for (const auto& t : s.threads)
      out.push_back(static_cast<std::uint8_t>(nearest_pec_index(t.color)));
  }
  // Pads the header so that the stitch section starts at exactly 512, whatever the number of
  // colours.
  out.resize(base + 512, 0x20);

  // One pass over the lowered stream: the records go straight into the block while the bounds
  // the header and thumbnails need are gathered; the header's sizes are filled in afterwards and
  // the thumbnails drawn from the stitch points kept in a compact list.
  put_text(out, std::string_view("\x00\x00", 2));
  out.insert(out.end(), 3, 0);  // length, filled in below
  put_text(out, std::string_view("\x31\xFF\xF0", 3));
  put_le16(out, 0);  // width and height, filled in below
  put_le16(out, 0);
  put_le16(out, 480);
  put_le16(out, 432);

  Bounds bb;
  bool any = false;
  // Stitch points in file axes (y down), and where each colour group's points begin. The lowered
  // stream is on the integer grid and, for a prepared pattern, within the 16-bit design range.
  std::vector<std::int32_t> points;
  points.reserve(2 * s.count);
  // Holds indexes into points, where each stitch takes two slots, so they count coordinates and
  // not stitches.
  std::vector<std::size_t> group_starts{0};
  bool drawing = true;
  PecStitchWriter writer(out);
  auto encode = [&](const PatternStitch& r) {
    writer.record(r);
    if (r.command.is_move()) {
      if (!any) {
        bb = {r.x, r.y, r.x, r.y};
        any = true;
      }
      bb.min_x = std::min(bb.min_x, r.x);
      bb.min_y = std::min(bb.min_y, r.y);
      bb.max_x = std::max(bb.max_x, r.x);
      bb.max_y = std::max(bb.max_y, r.y);
    }
    if (!drawing) return;
    if (r.command.kind == CommandKind::ColorChange) {
      group_starts.push_back(points.size());
    } else if (r.command.kind == CommandKind::End) {
      drawing = false;
    } else if (r.command.kind == CommandKind::Stitch) {
      // Written as a negated test so that NaN fails too; converting such a value to a 32-bit
      // integer would be undefined.
      if (!(std::fabs(r.x) <= 1e9 && std::fabs(r.y) <= 1e9)) {
        throw EngineError::invalid_input("pec: stitch position beyond the design range");
      }
      points.push_back(static_cast<std::int32_t>(r.x));
      points.push_back(static_cast<std::int32_t>(-r.y));
    }
  };
  PecCursor cursor(s);
  lower_mapped(s.stitches, s.count, cursor, kPecProfile, encode);
  writer.finish();
  // Negating y swaps its limits: a pattern y from -50 to 120 becomes a file y from -120 to 50.
  const ThumbBounds tb{bb.min_x, bb.max_x, -bb.max_y, -bb.min_y};
  set_le16(out, base + 520, static_cast<unsigned>(round_away(tb.max_x - tb.min_x)));
  set_le16(out, base + 522, static_cast<unsigned>(round_away(tb.max_y - tb.min_y)));
  // Counts from offset 512, so 100 bytes of records give 116 with the 16-byte section header. It
  // must be taken before the thumbnails are appended, as they are not part of it.
  const std::size_t length = out.size() - base - 512;
  if (length > 0xFFFFFF) {
    throw EngineError::unsupported_feature(
        fill_template("PEC stitch data of {} bytes exceeds the 24-bit length field",
                      {num(static_cast<long long>(length))}));
  }
  out[base + 514] = static_cast<std::uint8_t>(length & 0xFF);
  out[base + 515] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
  out[base + 516] = static_cast<std::uint8_t>((length >> 16) & 0xFF);

  // One picture of the whole design, then one per colour block so that the pictures line up
  // with the colour list even where a block is empty.
  const auto frame = thumbnail_frame();
  const std::size_t groups = std::max<std::size_t>(n, 1);
  std::vector<std::array<std::uint8_t, kPecThumbnailBytes>> pics(groups + 1, frame);
  const ThumbMap whole(tb, 44, 34);
  const ThumbMap part(tb, 43, 33);
  // A closing entry, so that the last group also has an end index.
  group_starts.push_back(points.size());
  std::array<std::uint8_t, 48 * 38> all{}, one{};
  for (std::size_t g = 0; g + 1 < group_starts.size(); ++g) {
    one.fill(0);
    for (std::size_t i = group_starts[g]; i < group_starts[g + 1]; i += 2) {
      const double x = points[i], fy = points[i + 1];
      whole.draw(all, x, fy);
      // Groups beyond the thread list have no picture of their own but still show in the one of
      // the whole design.
      if (g < groups) part.draw(one, x, fy);
    }
    if (g < groups) pack_canvas(one, pics[g + 1]);
  }
  pack_canvas(all, pics[0]);
  for (const auto& p : pics) out.insert(out.end(), p.begin(), p.end());
}

}  // namespace detail

Bytes write_pec_block(const EnginePattern& prepared) {
  // Taken as it stands: already prepared, so neither moved nor renumbered again.
  detail::PecSource src;
  src.stitches = prepared.stitches.data();
  src.count = prepared.stitches.size();
  src.renumber = false;
  src.threads = prepared.threads;
  src.metadata = &prepared.metadata;
  Bytes out;
  detail::append_pec_block(out, src);
  return out;
}

Bytes write_pec(const EnginePattern& pattern) {
  Bytes out;
  detail::put_text(out, "#PEC0001");
  detail::append_pec_block(out, detail::pec_source(pattern, false));
  return out;
}

// Parses a block whose first byte is the start of the label field. The base is used only to report
// error positions relative to the enclosing file. The stored length, size and thumbnails are not
// consulted; the end marker closes the stitches.
EnginePattern read_pec_block(ByteView bytes, std::size_t base) {
  const std::size_t size = bytes.size();
  auto fail = [&](std::size_t at, std::string msg) {
    return EngineError::parse("pec", base + at, std::move(msg));
  };
  if (size < 50) throw fail(size, "shorter than PEC header");
  const std::size_t count = static_cast<std::size_t>(bytes[48]) + 1;
  if (49 + count > size) throw fail(49, "color table extends past EOF");
  if (size < 528) throw fail(size, "truncated before stitch block");

  EnginePattern p;
  std::string label(reinterpret_cast<const char*>(bytes.data()) + 3, 16);
  // A label that is not valid UTF-8 is dropped entirely, and one of padding alone leaves no Name
  // entry.
  if (!detail::valid_utf8(label)) label.clear();
  while (!label.empty() && (label.back() == ' ' || label.back() == '\0' || label.back() == '\r')) {
    label.pop_back();
  }
  if (!label.empty()) p.metadata["Name"] = label;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned idx = bytes[49 + i];
    if (idx == 0) {
      p.threads.push_back(PatternThread(kPecPalette[0].color));
    } else if (idx <= 64) {
      PatternThread t(kPecPalette[idx - 1].color);
      t.description = std::string(kPecPalette[idx - 1].name);
      t.catalog_number = std::to_string(idx);
      t.brand = "Brother";
      t.chart = "Brother";
      p.threads.push_back(std::move(t));
    } else {
      // Numbers past the palette wrap round, so 65 gives the colour of 1, but they get no name or
      // catalogue number.
      p.threads.push_back(PatternThread(kPecPalette[(idx - 1) % 64].color));
    }
  }

  p.stitches.reserve((size - 528) / 2 + 2);
  double x = 0, fy = 0;
  // Colours are listed in block order, so the first change selects thread 1 and each later one the
  // next.
  unsigned next_thread = 1;
  bool prev_trimmed_jump = false;
  std::size_t at = 528;
  // Reads one axis and moves on by one or two bytes, undoing put_axis and put_long: 0x9F 0xF6
  // gives 0xFF6 - 0x1000 = -10 with type 1.
  auto read_axis = [&](int& value, int& type, const char* missing) {
    if (at >= size) throw fail(at, missing);
    const std::uint8_t b = bytes[at];
    if (b & 0x80) {
      if (at + 1 >= size) throw fail(at, "truncated long-form axis");
      int v = ((b & 0x0F) << 8) | bytes[at + 1];
      if (v & 0x800) v -= 0x1000;
      value = v;
      type = (b >> 4) & 7;
      at += 2;
    } else {
      value = (b & 0x40) ? static_cast<int>(b) - 0x80 : b;
      type = 0;
      at += 1;
    }
  };
  for (;;) {
    if (at >= size) throw fail(at, "truncated axis");
    const std::uint8_t b = bytes[at];
    // Markers are tested only at the start of a record, because the low byte of a long axis may
    // well be 0xFF.
    if (b == 0xFF) {
      p.add(x, -fy, StitchCommand::end());
      break;
    }
    if (b == 0xFE) {
      if (size - at < 3) throw fail(at, "truncated color-change sequence");
      if (bytes[at + 1] == 0xB0) {
        p.add(x, -fy, StitchCommand::color_change(static_cast<std::uint16_t>(next_thread)));
        // Held at 65535 so that the cast to 16 bits can't wrap back to thread 0.
        next_thread = std::min(next_thread + 1, 65535u);
        prev_trimmed_jump = false;
        at += 3;
        continue;
      }
    }
    const std::size_t record_at = at;
    int vx, tx, vy, ty;
    read_axis(vx, tx, "truncated axis");
    if (at >= size) throw fail(record_at, "truncated record (missing dy)");
    read_axis(vy, ty, "truncated record (missing dy)");
    const int type = tx | ty;
    // The type bits of both axes are combined, and a plain jump wins if the two disagree.
    if ((tx & 1) || (ty & 1)) {
      x += vx;
      fy += vy;
      p.add(x, -fy, StitchCommand::jump());
      prev_trimmed_jump = false;
    } else if (type & 2) {
      // One trim stands before a whole run of trimmed jumps, so a long jump that was written in
      // steps reads back with a single trim.
      if (!prev_trimmed_jump) p.add(x, -fy, StitchCommand::trim());
      x += vx;
      fy += vy;
      p.add(x, -fy, StitchCommand::jump());
      prev_trimmed_jump = true;
    } else {
      x += vx;
      fy += vy;
      p.add(x, -fy, StitchCommand::stitch());
      prev_trimmed_jump = false;
    }
  }
  for (auto& s : p.stitches) {
    if (s.y == 0) s.y = 0;  // no negative zero in the pattern
  }
  return p;
}

EnginePattern read_pec(ByteView bytes) {
  if (bytes.size() < 8 ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), 8) != "#PEC0001") {
    throw EngineError::parse("pec", 0, "missing #PEC0001 magic");
  }
  EnginePattern p = read_pec_block(bytes.subspan(8), 8);
  merge_same_color_changes(p);
  return p;
}

// Drops changes between threads of equal colour. The thread list and the indexes of the remaining
// changes stay as they are: with threads red, red, blue, the change to 1 goes and the change to 2
// stays.
void merge_same_color_changes(EnginePattern& pattern) {
  const auto& th = pattern.threads;
  std::size_t current = 0;
  std::vector<PatternStitch> kept;
  kept.reserve(pattern.stitches.size());
  for (const auto& s : pattern.stitches) {
    if (s.command.kind == CommandKind::ColorChange) {
      const std::size_t next = s.command.thread_index();
      const bool same =
          current < th.size() && next < th.size() && th[current].color == th[next].color;
      // Moves on even when the change is dropped, so the next comparison is with the block just
      // before it. Changes with an index outside the list are kept.
      current = next;
      if (same) continue;
    }
    kept.push_back(s);
  }
  pattern.stitches = std::move(kept);
}

}  // namespace fennorbeck::stitch
