// The name, OS/2, post and cmap tables of a face, read after the validating pre-pass has
// accepted the face. Every read here is bounds-checked on its own: the pre-pass does not walk
// these tables (it only checks the one cmap subtable the layout reads through).
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "../font_check.hpp"
#include "fennorbeck/lettering/font.hpp"
#include "fennorbeck/lettering/glyph_digitize.hpp"

namespace fennorbeck::lettering {
namespace {

// Throws the same "font parse: " wording that check() puts on FontError, so callers see one error
// type and one message style whichever stage rejects the font.
[[noreturn]] void malformed() { throw GlyphError("font parse: malformed font"); }

// Big-endian reads over [begin, end) of the file; 64-bit offsets so sums cannot wrap.
struct Reader {
  std::span<const std::uint8_t> file;
  std::uint64_t begin = 0, end = 0;

  // The check that ran first has found each table's range inside the file, which keeps begin <=
  // end, so size() cannot underflow. A Reader on a table reference outside the file would break
  // that.
  Reader(std::span<const std::uint8_t> f, const detail::TableRef& t) : file(f) {
    begin = t.offset;
    end = std::min<std::uint64_t>(std::uint64_t(t.offset) + t.length, f.size());
  }
  std::uint64_t size() const { return end - begin; }
  // Offsets are relative to the table start, unlike View in font_check.cpp, which takes absolute
  // file offsets. Comparing `len` with the bytes left, instead of adding `at + len`, avoids an
  // overflowing sum.
  bool has(std::uint64_t at, std::uint64_t len) const {
    return at <= size() && len <= size() - at;
  }
  void need(std::uint64_t at, std::uint64_t len) const {
    if (!has(at, len)) malformed();
  }
  std::uint16_t u16(std::uint64_t at) const {
    need(at, 2);
    return std::uint16_t(file[begin + at] << 8 | file[begin + at + 1]);
  }
  std::uint32_t u32(std::uint64_t at) const { return std::uint32_t(u16(at)) << 16 | u16(at + 2); }
  std::uint8_t u8(std::uint64_t at) const {
    need(at, 1);
    return file[begin + at];
  }
};

// Runs the full validation and turns its FontError into GlyphError, keeping the message. The
// overloads that take raw bytes come through here; those that take a FontFace reuse its stored
// result.
detail::CheckedFace check(std::span<const std::uint8_t> bytes, std::uint32_t faceIndex) {
  try {
    return detail::check_face(bytes, faceIndex);
  } catch (const FontError& e) {
    throw GlyphError(std::string("font parse: ") + e.what());
  }
}

// Expects a scalar value up to U+10FFFF and does not check it. Shifts bind tighter than `|`, so
// U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
  }
}

// UTF-16BE to UTF-8; an unpaired surrogate reads as U+FFFD.
std::string decode_utf16be(const Reader& r, std::uint64_t at, std::uint64_t len) {
  std::string out;
  // `len` is in bytes; an odd last byte is dropped.
  const std::uint64_t units = len / 2;
  for (std::uint64_t i = 0; i < units; ++i) {
    char32_t c = r.u16(at + 2 * i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      const char32_t lo = r.u16(at + 2 * i + 2);
      if (lo >= 0xDC00 && lo < 0xE000) {
        // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The
        // extra increment of `i` then steps over the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      } else {
        // Only the high half is replaced. The unit after it is decoded in the next round, so an
        // ordinary character there is kept.
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    append_utf8(out, c);
  }
  return out;
}

// The first Unicode-encoded record with the id, in table order, whose string lies in the table.
std::optional<std::string> read_name(const Reader& name, std::uint16_t id) {
  // Damage in this table is never an error: a short header gives no name, a cut-off record ends
  // the search, and a string outside the table makes the search go on to the next record.
  if (!name.has(0, 6)) return std::nullopt;
  const std::uint16_t count = name.u16(2), strings = name.u16(4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t rec = 6 + 12ull * i;
    if (!name.has(rec, 12)) break;
    const std::uint16_t platform = name.u16(rec), encoding = name.u16(rec + 2);
    if (name.u16(rec + 6) != id) continue;
    if (!(platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1)))) continue;
    // The string offset counts from the start of the string storage, so the two 16-bit values are
    // added in 64 bits before the bounds test.
    const std::uint64_t at = std::uint64_t(strings) + name.u16(rec + 10), len = name.u16(rec + 8);
    if (!name.has(at, len)) continue;
    return decode_utf16be(name, at, len);
  }
  return std::nullopt;
}

// Percent of normal width, indexed by the OS/2 width class minus one: class 5 gives 100.
constexpr double kWidthClasses[] = {50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200};

// A run of code points mapped either to one glyph each (`step` 1: first + (cp - from)) or all to
// the same glyph (`step` 0).
struct Range {
  std::uint32_t from, to;  // inclusive
  std::uint32_t glyph;
  bool step;
};

constexpr std::uint32_t kLastCodePoint = 0x10FFFF;

// Adds [from, to] clipped to Unicode scalar values, split around the surrogates.
void add_range(std::vector<Range>& out, std::uint32_t from, std::uint32_t to, std::uint32_t glyph,
               bool step) {
  // Clipping first also bounds the ranges that a format 12 or 13 group can ask for, since its ends
  // are raw 32-bit values from the file.
  to = std::min(to, kLastCodePoint);
  if (from > to) return;
  auto piece = [&](std::uint32_t a, std::uint32_t b) {
    if (a > b) return;
    // A stepped piece that starts later must advance its glyph by the same distance. A range from
    // 0xD000 at glyph 10 resumes at 0xE000 with glyph 10 + 0x1000 = 4106.
    out.push_back({a, b, step ? glyph + (a - from) : glyph, step});
  };
  piece(from, std::min<std::uint32_t>(to, 0xD7FF));
  piece(std::max<std::uint32_t>(from, 0xE000), to);
}

void read_format4(const Reader& r, std::uint64_t at, std::vector<Range>& out) {
  const std::uint32_t segs = r.u16(at + 6) / 2;
  // Four parallel arrays of 16-bit values, with two bytes of padding between the end codes and the
  // start codes. That padding is the `+ 2` here and in the size check below.
  const std::uint64_t ends = at + 14, starts = ends + 2ull * segs + 2, deltas = starts + 2ull * segs,
                      offsets = deltas + 2ull * segs;
  r.need(ends, 8ull * segs + 2);
  for (std::uint32_t s = 0; s < segs; ++s) {
    const std::uint32_t end = r.u16(ends + 2 * s), start = r.u16(starts + 2 * s);
    const std::uint16_t delta = r.u16(deltas + 2 * s), rangeOffset = r.u16(offsets + 2 * s);
    if (start > end) continue;
    if (rangeOffset == 0) {
      // Glyphs follow the code points modulo 65536: split where they wrap.
      const std::uint32_t first = (start + delta) & 0xFFFF;
      // With start 10, end 20 and delta 65520, `first` is 65530 and `wrapAt` is 15, which maps to
      // 65535. Code points 16 to 20 then restart at glyph 0, and merged_ranges() drops the glyph 0
      // entry.
      const std::uint32_t wrapAt = start + (0x10000 - first) - 1;  // last cp before the wrap
      if (wrapAt >= end) {
        add_range(out, start, end, first, true);
      } else {
        add_range(out, start, wrapAt, first, true);
        add_range(out, wrapAt + 1, end, 0, true);
      }
      continue;
    }
    for (std::uint32_t c = start; c <= end; ++c) {
      // A nonzero range offset counts bytes from its own slot in the offsets array, hence `offsets
      // + 2 * s` in the sum. Addresses grow with `c`, so the first one past the table ends the
      // segment.
      const std::uint64_t g = offsets + 2ull * s + rangeOffset + 2ull * (c - start);
      if (!r.has(g, 2)) break;
      std::uint32_t glyph = r.u16(g);
      // A stored 0 means no glyph and must stay 0; adding the delta would turn it into a real
      // glyph.
      if (glyph) glyph = (glyph + delta) & 0xFFFF;
      add_range(out, c, c, glyph, false);
    }
  }
}

// Every Unicode subtable of the cmap, each distinct one read once, as ranges.
std::vector<Range> unicode_ranges(std::span<const std::uint8_t> bytes,
                                  const detail::CheckedFace& face) {
  std::vector<Range> out;
  if (!face.cmap.found) return out;
  const Reader cmap(bytes, face.cmap);
  const std::uint16_t count = cmap.u16(2);
  // Keyed by subtable offset, because several encoding records may point at the same subtable.
  std::set<std::uint32_t> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t rec = 4 + 8ull * i;
    const std::uint16_t platform = cmap.u16(rec), encoding = cmap.u16(rec + 2);
    const std::uint32_t at = cmap.u32(rec + 4);
    const std::uint16_t format = cmap.u16(at);
    const bool unicode = platform == 0 || (platform == 3 && encoding == 1) ||
                         (platform == 3 && encoding == 10 && (format == 12 || format == 13));
    if (!unicode || !seen.insert(at).second) continue;
    switch (format) {
      case 0:
        cmap.need(at + 6, 256);
        for (std::uint32_t c = 0; c < 256; ++c) add_range(out, c, c, cmap.u8(at + 6 + c), false);
        break;
      case 4:
        read_format4(cmap, at, out);
        break;
      case 6: {
        const std::uint32_t first = cmap.u16(at + 6), n = cmap.u16(at + 8);
        cmap.need(at + 10, 2ull * n);
        for (std::uint32_t k = 0; k < n; ++k)
          add_range(out, first + k, first + k, cmap.u16(at + 10 + 2 * k), false);
        break;
      }
      case 12:
      case 13: {
        const std::uint32_t groups = cmap.u32(at + 12);
        cmap.need(at + 16, 12ull * groups);
        for (std::uint32_t k = 0; k < groups; ++k) {
          const std::uint64_t g = at + 16 + 12ull * k;
          // Format 12 groups count glyphs upward with the code point, while format 13 gives the
          // whole group one glyph.
          add_range(out, cmap.u32(g), cmap.u32(g + 4), cmap.u32(g + 8), format == 12);
        }
        break;
      }
      default:
        break;
    }
  }
  return out;
}

// Clips each range to the face's real glyphs (1 .. count-1), then merges ranges that describe the
// same mapping (same glyph, or same code-point-to-glyph offset) so repeated or overlapping
// subtables count each pair once.
std::vector<Range> merged_ranges(std::vector<Range> ranges, std::uint32_t glyphCount) {
  std::vector<Range> clipped;
  for (Range r : ranges) {
    if (!r.step) {
      if (r.glyph == 0 || r.glyph >= glyphCount) continue;
      clipped.push_back(r);
      continue;
    }
    // Glyphs r.glyph .. r.glyph + (to - from): keep those in 1 .. count-1.
    const std::int64_t offset = std::int64_t(r.glyph) - r.from;
    const std::int64_t lo = std::max<std::int64_t>(r.from, 1 - offset);
    const std::int64_t hi = std::min<std::int64_t>(r.to, std::int64_t(glyphCount) - 1 - offset);
    if (lo > hi) continue;
    clipped.push_back({std::uint32_t(lo), std::uint32_t(hi), std::uint32_t(lo + offset), true});
  }
  // Key: constant ranges by glyph, stepped ranges by offset; sort by key, then start.
  auto key = [](const Range& r) {
    return std::make_tuple(r.step, r.step ? std::int64_t(r.glyph) - r.from : std::int64_t(r.glyph),
                           r.from);
  };
  std::sort(clipped.begin(), clipped.end(),
            [&](const Range& a, const Range& b) { return key(a) < key(b); });
  std::vector<Range> out;
  for (const Range& r : clipped) {
    if (!out.empty()) {
      Range& last = out.back();
      const bool sameKey = std::get<0>(key(last)) == std::get<0>(key(r)) &&
                           std::get<1>(key(last)) == std::get<1>(key(r));
      // The `+ 1` also joins ranges that merely touch. Sorting puts the smallest start first
      // within a key, so only `to` ever needs to grow and the glyph at `from` stays right.
      if (sameKey && std::uint64_t(r.from) <= std::uint64_t(last.to) + 1) {
        last.to = std::max(last.to, r.to);
        continue;
      }
    }
    out.push_back(r);
  }
  return out;
}

FaceTables read_tables(std::span<const std::uint8_t> bytes, const detail::CheckedFace& face) {
  FaceTables t;
  if (face.name.found) {
    const Reader name(bytes, face.name);
    // Name 16, the typographic family, wins over the older family name 1; name 6 is the PostScript
    // name.
    t.family = read_name(name, 16);
    if (!t.family) t.family = read_name(name, 1);
    t.postscriptName = read_name(name, 6);
  }
  if (face.os2.found) {
    const Reader os2(bytes, face.os2);
    // A table too short to hold a weight gives 0. Without any OS/2 table the default of `t` stays,
    // as it does for a width class outside 1 to 9.
    t.style.weight = os2.size() < 6 ? 0 : os2.u16(4);
    if (os2.size() >= 8) {
      const std::uint16_t w = os2.u16(6);
      if (w >= 1 && w <= 9) t.style.width = kWidthClasses[w - 1];
    }
    if (os2.size() >= 64 && (os2.u16(62) & 1)) t.style.italic = true;
  }
  if (face.post.found) {
    const Reader post(bytes, face.post);
    // Any nonzero italic angle counts, whatever its sign. It can only add to the OS/2 italic bit,
    // never clear it.
    if (post.size() >= 8 && post.u32(4) != 0) t.style.italic = true;
  }
  return t;
}

// Inverts the cmap into one ascending code-point list per glyph. The result has `glyphCount`
// entries even when `only` is set; the other lists are then empty.
std::vector<std::vector<char32_t>> chars_by_glyph(std::span<const std::uint8_t> bytes,
                                                  const detail::CheckedFace& face,
                                                  std::optional<std::uint32_t> only) {
  const std::vector<Range> ranges = merged_ranges(unicode_ranges(bytes, face), face.glyphCount);
  std::uint64_t pairs = 0;
  for (const Range& r : ranges) pairs += std::uint64_t(r.to) - r.from + 1;
  // Tested on range lengths before anything is expanded, so a small file with huge groups cannot
  // force a huge allocation. The limit covers the whole face, even when `only` asks for one glyph.
  if (pairs > kMaxCmapPairs) malformed();

  // Per glyph, its code-point intervals: sorted and merged, they expand into an ascending list
  // without repeats, with no sort over the (possibly million-long) lists themselves.
  struct Span {
    std::uint32_t glyph, from, to;
  };
  std::vector<Span> spans;
  auto wanted = [&](std::uint32_t g) { return !only || *only == g; };
  for (const Range& r : ranges) {
    if (!r.step) {
      if (wanted(r.glyph)) spans.push_back({r.glyph, r.from, r.to});
      continue;
    }
    // Each code point of a stepped range has its own glyph and so becomes its own span.
    for (std::uint32_t c = r.from;; ++c) {
      const std::uint32_t g = r.glyph + (c - r.from);
      if (wanted(g)) spans.push_back({g, c, c});
      if (c == r.to) break;
    }
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.glyph != b.glyph ? a.glyph < b.glyph : a.from < b.from;
  });
  std::vector<std::vector<char32_t>> out(face.glyphCount);
  for (std::size_t i = 0; i < spans.size();) {
    const std::uint32_t g = spans[i].glyph;
    std::size_t j = i;
    std::uint64_t total = 0, reach = 0;
    // `reach` is one past the last code point counted, so overlaps count once. Spans 65 to 70 and
    // 68 to 72 give 6, then 2 more from 71, for a total of 8. The second pass below must skip in
    // the same way for the reserved size to fit.
    for (std::size_t k = i; k < spans.size() && spans[k].glyph == g; ++k, ++j) {
      const std::uint64_t from = std::max<std::uint64_t>(spans[k].from, reach);
      if (spans[k].to >= from) total += spans[k].to - from + 1;
      reach = std::max<std::uint64_t>(reach, std::uint64_t(spans[k].to) + 1);
    }
    // In range because merged_ranges() kept only glyphs below `glyphCount`.
    std::vector<char32_t>& list = out[g];
    list.reserve(total);
    reach = 0;
    for (std::size_t k = i; k < j; ++k) {
      for (std::uint64_t c = std::max<std::uint64_t>(spans[k].from, reach); c <= spans[k].to; ++c)
        list.push_back(char32_t(c));
      reach = std::max<std::uint64_t>(reach, std::uint64_t(spans[k].to) + 1);
    }
    i = j;
  }
  return out;
}

}  // namespace

FaceTables read_face_tables(std::span<const std::uint8_t> bytes, std::uint32_t faceIndex) {
  return read_tables(bytes, check(bytes, faceIndex));
}

FaceTables read_face_tables(const FontFace& face) { return read_tables(face.bytes(), face.checked()); }

std::vector<std::vector<char32_t>> glyph_chars(std::span<const std::uint8_t> bytes,
                                               std::uint32_t faceIndex,
                                               std::optional<std::uint32_t> only) {
  return chars_by_glyph(bytes, check(bytes, faceIndex), only);
}

std::vector<std::vector<char32_t>> glyph_chars(const FontFace& face,
                                               std::optional<std::uint32_t> only) {
  return chars_by_glyph(face.bytes(), face.checked(), only);
}

// Returns an empty string when there is nothing to warn about, which includes names with none of
// the listed words. The search is case-sensitive.
std::string postscript_weight_warning(std::string_view name, int os2Weight) {
  // Order matters, as the first word found decides: the compound words must precede "Light" and
  // "Bold", or "ExtraLight" would be taken for "Light".
  static constexpr std::pair<std::string_view, int> kWords[] = {
      {"ExtraLight", 200}, {"ExtraBold", 800}, {"SemiBold", 600}, {"Medium", 500},
      {"Light", 300},      {"Black", 900},     {"Thin", 100},     {"Bold", 700}};
  // Weights are compared by class, each reaching halfway to its neighbours. A "SemiBold" name
  // agrees with 640, but with 650 it falls in "Bold" and gives a warning.
  auto className = [](int w) -> std::string_view {
    if (w < 150) return "Thin";
    if (w < 250) return "ExtraLight";
    if (w < 350) return "Light";
    if (w < 450) return "Regular";
    if (w < 550) return "Medium";
    if (w < 650) return "SemiBold";
    if (w < 750) return "Bold";
    if (w < 850) return "ExtraBold";
    return "Black";
  };
  for (const auto& [word, weight] : kWords) {
    if (name.find(word) == std::string_view::npos) continue;
    if (className(weight) == className(os2Weight)) return {};
    return "PostScript name \"" + std::string(name) + "\" says " + std::string(word) +
           ", but OS/2 weight is " + std::to_string(os2Weight);
  }
  return {};
}

}  // namespace fennorbeck::lettering
