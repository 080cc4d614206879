/*
 * Opens one face of a font held in memory and answers queries for glyph index, advance, kerning,
 * box and outline, in font units. The constructor checks before it parses: check_face first, then
 * check_cff when the face has no glyf table, and only then stb_truetype's own initialisation,
 * whose CFF buffers are replaced by the checked ones. Later queries rely on those results and add
 * a bound on the work one CFF glyph may cause. The font bytes are viewed, not copied, so they must
 * outlive the face.
 */
#include "fennorbeck/lettering/font.hpp"

#include <cstdlib>
#include <cstring>

#include "font_check.hpp"

// The outline reader. Its own assertions (which guard a few impossible states of its CFF
// parser) become FontErrors instead of aborting the process.
namespace fennorbeck::lettering::detail {
[[noreturn]] void reader_assertion_failed() { throw FontError("malformed font"); }
}  // namespace fennorbeck::lettering::detail

// This has to stand before the stb_truetype include, because the library falls back to the
// standard assert when the macro is not defined.
#define STBTT_assert(x) ((x) ? (void)0 : ::fennorbeck::lettering::detail::reader_assertion_failed())
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fennorbeck::lettering {
namespace {

using detail::CheckedFace;

[[noreturn]] void malformed() { throw FontError("malformed font"); }

// Font tables are big-endian. Putting values together byte by byte also works at odd addresses.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The CFF structures the reader keeps, parsed the way it parses them but over the table's true
// length: any offset that leaves the table now fails (the reader itself would have read up to
// 512 MiB past the table's start).
struct CffBuffers {
  // subrs stays empty when the font has no private subroutines; fontdicts and fdselect are filled
  // only when the top DICT names a font dictionary array.
  stbtt__buf cff, charstrings, gsubrs, subrs, fontdicts, fdselect;
};

// An INDEX whose element offsets all lie within its data (the reader adds them to sizes in
// plain int arithmetic).
stbtt__buf checked_index(stbtt__buf* b) {
  // The header and offset array inside the table: past its end the reader's own buffer (which
  // it sizes at 512 MiB) would read whatever follows.
  const std::int64_t at = b->cursor, size = b->size;
  if (at + 2 > size) malformed();
  const int count = be16(b->data + at);
  if (count) {
    if (at + 3 > size) malformed();
    const int offSize = b->data[at + 2];
    // There is one more offset than there are elements, the last marking the end. With count 3 and
    // offSize 2 the header and offsets take 3 + 4 * 2 = 11 bytes.
    if (offSize < 1 || offSize > 4 || at + 3 + std::int64_t(count + 1) * offSize > size)
      malformed();
  }
  // This also moves b past the INDEX, which is how check_cff steps from one INDEX to the next.
  stbtt__buf index = stbtt__cff_get_index(b);
  stbtt__buf walk = index;
  stbtt__buf_skip(&walk, 2);
  // An empty INDEX is just its two-byte count, with no offSize byte to read.
  if (count == 0) return index;
  const int offSize = stbtt__buf_get8(&walk);
  const std::int64_t data = 3 + std::int64_t(count + 1) * offSize;
  for (int i = 0; i <= count; ++i) {
    const std::uint32_t offset = stbtt__buf_get(&walk, offSize);
    // Offsets count from 1, so in the 11-byte example above offset 1 means byte 11 of the index.
    // An offset may equal the end of the data but not pass it.
    if (offset < 1 || data + offset - 1 > index.size) malformed();
  }
  return index;
}

// The Private DICT's subroutines, with the DICT itself inside the table.
stbtt__buf checked_subrs(const stbtt__buf& cff, stbtt__buf dict) {
  stbtt_uint32 loc[2] = {0, 0};
  // Operator 18 gives the size first and the offset second. If either is missing or zero there is
  // no Private DICT to read, and the result is an empty buffer.
  stbtt__dict_get_ints(&dict, 18, 2, loc);
  if (!loc[0] || !loc[1]) return stbtt__new_buf(nullptr, 0);
  // The sum is made in 64 bits because two large 32-bit values could wrap and pass the test.
  if (std::uint64_t(loc[0]) + loc[1] > std::uint64_t(cff.size)) malformed();
  stbtt__buf priv = stbtt__buf_range(&cff, int(loc[1]), int(loc[0]));
  stbtt_uint32 subrs = 0;
  stbtt__dict_get_ints(&priv, 19, 1, &subrs);
  if (!subrs) return stbtt__new_buf(nullptr, 0);
  // The subroutine offset counts from the start of the Private DICT, not of the table: a DICT at
  // 1000 with offset 40 puts the INDEX at 1040.
  if (std::uint64_t(loc[1]) + subrs >= std::uint64_t(cff.size)) malformed();
  stbtt__buf b = cff;
  stbtt__buf_seek(&b, int(loc[1] + subrs));
  return checked_index(&b);
}

// Throws FontError on the first structure that leaves the CFF table or contradicts the glyph
// count. The const_cast is there because the reader's buffer type takes a non-const pointer.
CffBuffers check_cff(std::span<const std::uint8_t> bytes, const CheckedFace& face) {
  CffBuffers out{};
  auto* base = const_cast<std::uint8_t*>(bytes.data()) + face.cff.offset;
  out.cff = stbtt__new_buf(base, face.cff.length);
  stbtt__buf b = out.cff;
  if (face.cff.length < 4) malformed();
  stbtt__buf_skip(&b, 2);
  // The third header byte is the header's own size, so the first INDEX starts there rather than at
  // a fixed position.
  stbtt__buf_seek(&b, stbtt__buf_get8(&b));
  // The four INDEXes follow one another and have no offsets of their own, so each must be walked
  // in this order even when its content is not kept.
  checked_index(&b);  // names
  stbtt__buf topIndex = checked_index(&b);
  if (stbtt__cff_index_count(&topIndex) < 1) malformed();
  stbtt__buf top = stbtt__cff_index_get(topIndex, 0);
  checked_index(&b);  // strings
  out.gsubrs = checked_index(&b);
  // The charstring type starts at 2 because that is its meaning when the DICT omits it. In the
  // keys below, 0x100 marks operators written as two bytes.
  stbtt_uint32 charstrings = 0, type = 2, fdarray = 0, fdselect = 0;
  stbtt__dict_get_ints(&top, 17, 1, &charstrings);
  stbtt__dict_get_ints(&top, 0x100 | 6, 1, &type);
  stbtt__dict_get_ints(&top, 0x100 | 36, 1, &fdarray);
  stbtt__dict_get_ints(&top, 0x100 | 37, 1, &fdselect);
  out.subrs = checked_subrs(out.cff, top);
  if (type != 2 || charstrings == 0) malformed();
  if (fdarray) {
    if (!fdselect || fdselect >= face.cff.length || fdarray >= face.cff.length) malformed();
    stbtt__buf_seek(&b, static_cast<int>(fdarray));
    out.fontdicts = checked_index(&b);
    out.fdselect =
        stbtt__buf_range(&b, static_cast<int>(fdselect), b.size - static_cast<int>(fdselect));
  }
  if (charstrings >= face.cff.length) malformed();
  stbtt__buf_seek(&b, static_cast<int>(charstrings));
  out.charstrings = checked_index(&b);
  // After this, each glyph id below glyphCount has a charstring entry.
  if (static_cast<std::uint32_t>(stbtt__cff_index_count(&out.charstrings)) < face.glyphCount)
    malformed();

  if (fdarray) {
    // Every glyph's font dictionary must exist, and its private subroutines lie in the table.
    const int dicts = stbtt__cff_index_count(&out.fontdicts);
    // The returned buffers are dropped; the calls are made for the errors they throw.
    for (int i = 0; i < dicts; ++i) checked_subrs(out.cff, stbtt__cff_index_get(out.fontdicts, i));
    stbtt__buf sel = out.fdselect;
    const int format = stbtt__buf_get8(&sel);
    if (format == 0) {
      // Format 0 is the format byte followed by one dictionary number per glyph.
      if (sel.size < 1 + static_cast<int>(face.glyphCount)) malformed();
      for (std::uint32_t g = 0; g < face.glyphCount; ++g)
        if (stbtt__buf_get8(&sel) >= dicts) malformed();
    } else if (format == 3) {
      const int ranges = stbtt__buf_get16(&sel);
      // Format 3 has a format byte, a two-byte count, a two-byte first glyph and three bytes per
      // range, so two ranges need 11 bytes. Each range's end is the next one's start.
      if (sel.size < 5 + 3 * ranges) malformed();
      int start = stbtt__buf_get16(&sel);
      std::uint32_t covered = 0;
      for (int i = 0; i < ranges; ++i) {
        const int fd = stbtt__buf_get8(&sel);
        const int end = stbtt__buf_get16(&sel);
        if (fd >= dicts || end < start) malformed();
        // Coverage must begin at glyph 0. Ends of 10 and 30 after a start of 0 give 30, while a
        // first start of 5 leaves it at 0 and fails below.
        if (static_cast<std::uint32_t>(start) == covered) covered = static_cast<std::uint32_t>(end);
        start = end;
      }
      if (covered < face.glyphCount) malformed();
    } else {
      malformed();
    }
  }
  return out;
}

// The most charstring bytes one glyph may execute, subroutines included. Without it a few
// subroutines that call each other ten levels deep run for hours.
constexpr long kCharstringBudget = 1 << 18;

// Walks a glyph's charstring exactly as the reader's interpreter does (same stack, hint mask
// and subroutine rules, same early exits) but only counts the bytes it executes.
bool charstring_within_budget(const stbtt_fontinfo& info, int glyph) {
  int inHeader = 1, maskBits = 0, depth = 0, sp = 0;
  bool haveSubrs = false;
  float stack[48];
  stbtt__buf calls[10], subrs = info.subrs;
  stbtt__buf b = stbtt__cff_index_get(info.charstrings, glyph);
  long budget = kCharstringBudget;
  while (b.cursor < b.size) {
    // Each operator or number costs one unit however many bytes encode it; hint mask bytes are
    // charged separately below.
    if (--budget < 0) return false;
    bool clear = true;
    const int op = stbtt__buf_get8(&b);
    switch (op) {
      case 0x13:
      case 0x14:
        // Values still on the stack at the first mask are stem hints with their operator left out,
        // two values per hint. The mask has one bit per hint, so 10 hints skip 2 bytes; a wrong
        // count would make mask data run as operators.
        if (inHeader) maskBits += sp / 2;
        inHeader = 0;
        budget -= (maskBits + 7) / 8;
        stbtt__buf_skip(&b, (maskBits + 7) / 8);
        break;
      case 0x01:
      case 0x03:
      case 0x12:
      case 0x17:
        maskBits += sp / 2;
        break;
      case 0x15:
        inHeader = 0;
        if (sp < 2) return true;
        break;
      case 0x04:
      case 0x16:
        inHeader = 0;
        if (sp < 1) return true;
        break;
      case 0x05:
        if (sp < 2) return true;
        break;
      case 0x06:
      case 0x07:
        if (sp < 1) return true;
        break;
      case 0x1E:
      case 0x1F:
      case 0x1A:
      case 0x1B:
        if (sp < 4) return true;
        break;
      case 0x08:
        if (sp < 6) return true;
        break;
      case 0x18:
      case 0x19:
        if (sp < 8) return true;
        break;
      case 0x0A:
      case 0x1D: {
        // In a font with several dictionaries the local subroutines depend on the glyph, so they
        // are looked up once, at the first local call.
        if (op == 0x0A && !haveSubrs) {
          if (info.fdselect.size) subrs = stbtt__cid_get_glyph_subrs(&info, glyph);
          haveSubrs = true;
        }
        if (sp < 1) return true;
        const int v = static_cast<int>(stack[--sp]);
        if (depth >= 10) return true;
        calls[depth++] = b;
        // The operand is biased by the number of subroutines: with 200 of them the bias is 107, so
        // -100 selects number 7. A number out of range gives an empty buffer, which ends the walk.
        b = stbtt__get_subr(op == 0x0A ? subrs : info.gsubrs, v);
        if (b.size == 0) return true;
        clear = false;
        break;
      }
      case 0x0B:
        if (depth <= 0) return true;
        // The saved buffer carries its cursor, so the caller resumes right after the call
        // operator.
        b = calls[--depth];
        clear = false;
        break;
      case 0x0E:
        return true;
      case 0x0C: {
        const int op2 = stbtt__buf_get8(&b);
        // These are the operand counts of the four flex operators. Any other two-byte operator
        // ends the walk.
        const int need = op2 == 0x22   ? 7
                         : op2 == 0x23 ? 13
                         : op2 == 0x24 ? 9
                         : op2 == 0x25 ? 11
                                       : -1;
        if (need < 0 || sp < need) return true;
        break;
      }
      default: {
        if (op != 255 && op != 28 && op < 32) return true;
        float f;
        if (op == 255) {
          f = static_cast<float>(static_cast<stbtt_int32>(stbtt__buf_get32(&b))) / 0x10000;
        } else {
          // The lead byte is part of the number's encoding, so step back and let stbtt__cff_int
          // read it again.
          stbtt__buf_skip(&b, -1);
          f = static_cast<float>(static_cast<stbtt_int16>(stbtt__cff_int(&b)));
        }
        if (sp >= 48) return true;
        stack[sp++] = f;
        clear = false;
        break;
      }
    }
    // Drawing and hint operators use up the whole stack. Numbers, calls and returns keep it, since
    // operands can be pushed on one side of a call and used on the other.
    if (clear) sp = 0;
  }
  return true;
}

}  // namespace

// info points into bytes, and the queries combine it with the facts check_face recorded in face.
struct FontFace::Impl {
  std::span<const std::uint8_t> bytes;
  CheckedFace face;
  stbtt_fontinfo info{};
  // CFF glyphs whose charstrings have been walked: 0 not yet, 1 fine, 2 over budget.
  mutable std::vector<std::uint8_t> charstringState;

  std::uint32_t cmap_lookup(char32_t cp) const;
  // An empty list means no glyph is marked. The glyph must already be below the glyph count, as it
  // is used directly as an index.
  bool unreadable(std::uint32_t glyph) const {
    return !face.unreadableGlyphs.empty() && face.unreadableGlyphs[glyph];
  }
  // Must run before the reader interprets a glyph. The walk happens once per glyph and its verdict
  // is kept, so an over-budget glyph throws FontError on every request. Faces without CFF data
  // return at once, and their state list is empty.
  void check_charstring(std::uint32_t glyph) const {
    if (!info.cff.size) return;
    std::uint8_t& state = charstringState[glyph];
    if (state == 0) state = charstring_within_budget(info, static_cast<int>(glyph)) ? 1 : 2;
    if (state == 2) malformed();
  }
};

std::uint32_t font_face_count(std::span<const std::uint8_t> bytes) {
  return detail::face_count(bytes);
}

FontFace::FontFace(std::span<const std::uint8_t> bytes, std::uint32_t faceIndex)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.bytes = bytes;
  m.face = detail::check_face(bytes, faceIndex);
  CffBuffers cff{};
  // This comes before stbtt_InitFont because that call parses the same CFF structures with its
  // oversized buffer.
  if (!m.face.glyf.found) cff = check_cff(bytes, m.face);
  auto* data = const_cast<unsigned char*>(bytes.data());
  if (!stbtt_InitFont(&m.info, data, static_cast<int>(m.face.faceOffset))) malformed();
  if (!m.face.glyf.found) {
    // From here on the reader works on buffers that end where the table ends.
    m.info.cff = cff.cff;
    m.info.charstrings = cff.charstrings;
    m.info.gsubrs = cff.gsubrs;
    m.info.subrs = cff.subrs;
    m.info.fontdicts = cff.fontdicts;
    m.info.fdselect = cff.fdselect;
    m.charstringState.assign(m.face.glyphCount, 0);
  }
  glyphCount_ = m.face.glyphCount;
  unitsPerEm_ = m.face.unitsPerEm;

  const std::uint8_t* hhea = bytes.data() + m.face.hhea.offset;
  // Ascender, descender and line gap are signed: a stored 0xFF38 is -200, not 65336.
  metrics_ = {double(std::int16_t(be16(hhea + 4))), double(std::int16_t(be16(hhea + 6))),
              double(std::int16_t(be16(hhea + 8)))};
  if (m.face.os2.found && m.face.os2.length >= 78) {
    const std::uint8_t* os2 = bytes.data() + m.face.os2.offset;
    constexpr std::uint16_t kUseTypoMetrics = 1 << 7;
    // When the font sets this flag, its OS/2 typographic values replace all three hhea ones
    // together. The length test above covers the last field read, at byte 72.
    if (be16(os2 + 62) & kUseTypoMetrics)
      metrics_ = {double(std::int16_t(be16(os2 + 68))), double(std::int16_t(be16(os2 + 70))),
                  double(std::int16_t(be16(os2 + 72)))};
  }
}

// Defined here because destroying the implementation needs the complete Impl type.
FontFace::~FontFace() = default;

// Returns 0, the missing glyph, for an unmapped code point. The result is not compared with the
// glyph count; glyph_index does that.
std::uint32_t FontFace::Impl::cmap_lookup(char32_t cp) const {
  const std::uint8_t* t = bytes.data() + face.cmapSubtable;
  const std::uint32_t len = face.cmapSubtableLength;
  switch (face.cmapFormat) {
    case 0:
      return cp < 256 ? t[6 + cp] : 0;
    case 6: {
      const std::uint32_t first = be16(t + 6), count = be16(t + 8);
      // The lower bound is tested first so that the unsigned subtraction cannot wrap. With first =
      // 32, code point 65 reads entry 33, at byte 76.
      return cp >= first && cp - first < count ? be16(t + 10 + 2 * (cp - first)) : 0;
    }
    case 4: {
      if (cp > 0xFFFF) return 0;
      // The field holds twice the number of segments.
      const std::uint32_t segs = be16(t + 6) / 2;
      // First segment whose end code is at or above the code point.
      std::uint32_t lo = 0, hi = segs;
      while (lo < hi) {
        const std::uint32_t mid = (lo + hi) / 2;
        if (be16(t + 14 + 2 * mid) < cp)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (lo == segs) return 0;
      // The arrays lie end to end: end codes, two bytes of padding, start codes, deltas, range
      // offsets.
      const std::uint32_t start = be16(t + 16 + 2 * segs + 2 * lo);
      if (cp < start) return 0;
      const std::uint16_t delta = be16(t + 16 + 4 * segs + 2 * lo);
      const std::uint32_t rangeAt = 16 + 6 * segs + 2 * lo;
      const std::uint16_t rangeOffset = be16(t + rangeAt);
      // The sum wraps at 16 bits, which makes large deltas act as negative ones: 65 with delta
      // 0xFFE3 gives glyph 36.
      if (rangeOffset == 0) return (cp + delta) & 0xFFFF;
      // A range offset counts from its own position in the array, so the address is known only now
      // and has to be checked against the subtable's length.
      const std::uint64_t at = std::uint64_t(rangeAt) + rangeOffset + 2ull * (cp - start);
      if (at + 2 > len) return 0;
      const std::uint16_t g = be16(t + at);
      // A stored 0 means missing and must not have the delta added.
      return g ? (g + delta) & 0xFFFF : 0;
    }
    case 12:
    case 13: {
      // Groups are 12 bytes each: first code, last code, glyph. The search finds the first group
      // whose last code is not below the code point.
      const std::uint32_t groups = be32(t + 12);
      std::uint32_t lo = 0, hi = groups;
      while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const std::uint8_t* g = t + 16 + 12ull * mid;
        if (be32(g + 4) < cp)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (lo == groups) return 0;
      const std::uint8_t* g = t + 16 + 12ull * lo;
      if (cp < be32(g)) return 0;
      // For a group starting at 0x1F600 with glyph 500, code point 0x1F602 gives 502 in format 12,
      // which counts upwards, and 500 in format 13, which shares one glyph.
      return face.cmapFormat == 12 ? be32(g + 8) + (cp - be32(g)) : be32(g + 8);
    }
    default:
      return 0;
  }
}

std::uint32_t FontFace::glyph_index(char32_t codePoint) const {
  const std::uint32_t g = impl_->cmap_lookup(codePoint);
  // A mapping to a glyph the face does not have becomes the missing glyph, so callers get an id
  // inside the face.
  return g < glyphCount_ ? g : 0;
}

int FontFace::advance(std::uint32_t glyph) const {
  if (glyph >= glyphCount_) return 0;
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&impl_->info, static_cast<int>(glyph), &adv, &lsb);
  return adv;
}

// Returns the adjustment in font units for this ordered pair, or 0 when either glyph is out of
// range or the face has no pair data.
int FontFace::kerning(std::uint32_t left, std::uint32_t right) const {
  if (left >= glyphCount_ || right >= glyphCount_) return 0;
  const int l = static_cast<int>(left), r = static_cast<int>(right);
  // The reader looks only at GPOS when a font has one; a GPOS without pair adjustments (marks
  // only) leaves the pairs to `kern`.
  if (impl_->face.gposPairs) return stbtt__GetGlyphGPOSInfoAdvance(&impl_->info, l, r);
  if (impl_->face.kern.found) return stbtt__GetGlyphKernInfoAdvance(&impl_->info, l, r);
  return 0;
}

std::span<const std::uint8_t> FontFace::bytes() const { return impl_->bytes; }
const detail::CheckedFace& FontFace::checked() const { return impl_->face; }

bool FontFace::has_contours(std::uint32_t glyph) const {
  if (glyph >= glyphCount_ || impl_->unreadable(glyph)) return false;
  // The reader opens a contour at the first point of a simple glyph, and a composite draws its
  // components' contours.
  if (!impl_->face.outlinedGlyphs.empty()) return impl_->face.outlinedGlyphs[glyph];
  // Without the recorded flags the outline itself is decoded and searched for a contour start. A
  // glyph that fails to decode counts as having none, so the error stops here.
  try {
    for (const OutlineCommand& c : outline(glyph))
      if (c.kind == OutlineCommand::Move) return true;
  } catch (const FontError&) {
  }
  return false;
}

// Gives no box for a glyph that is out of range, marked unreadable or without one in the font, but
// throws FontError for a charstring over budget.
std::optional<GlyphBox> FontFace::glyph_box(std::uint32_t glyph) const {
  if (glyph >= glyphCount_ || impl_->unreadable(glyph)) return std::nullopt;
  impl_->check_charstring(glyph);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!stbtt_GetGlyphBox(&impl_->info, static_cast<int>(glyph), &x0, &y0, &x1, &y1))
    return std::nullopt;
  return GlyphBox{double(x0), double(y0), double(x1), double(y1)};
}

// An out-of-range or unreadable glyph gives an empty outline, which looks the same as a blank one;
// a charstring over budget throws FontError instead.
std::vector<OutlineCommand> FontFace::outline(std::uint32_t glyph) const {
  std::vector<OutlineCommand> out;
  if (glyph >= glyphCount_ || impl_->unreadable(glyph)) return out;
  impl_->check_charstring(glyph);
  stbtt_vertex* v = nullptr;
  const int n = stbtt_GetGlyphShape(&impl_->info, static_cast<int>(glyph), &v);
  out.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
  for (int i = 0; i < n; ++i) {
    OutlineCommand c;
    switch (v[i].type) {
      case STBTT_vmove:
        c.kind = OutlineCommand::Move;
        break;
      case STBTT_vline:
        c.kind = OutlineCommand::Line;
        break;
      case STBTT_vcurve:
        c.kind = OutlineCommand::Quad;
        break;
      case STBTT_vcubic:
        c.kind = OutlineCommand::Cubic;
        break;
      default:
        continue;
    }
    if (c.kind == OutlineCommand::Move || c.kind == OutlineCommand::Line) {
      // Points are stored in drawing order, control points first and the end point last, so the
      // end point is p[0] here, p[1] for a quadratic and p[2] for a cubic.
      c.p[0][0] = v[i].x, c.p[0][1] = v[i].y;
    } else if (c.kind == OutlineCommand::Quad) {
      c.p[0][0] = v[i].cx, c.p[0][1] = v[i].cy;
      c.p[1][0] = v[i].x, c.p[1][1] = v[i].y;
    } else {
      c.p[0][0] = v[i].cx, c.p[0][1] = v[i].cy;
      c.p[1][0] = v[i].cx1, c.p[1][1] = v[i].cy1;
      c.p[2][0] = v[i].x, c.p[2][1] = v[i].y;
    }
    out.push_back(c);
  }
  // The vertex array was allocated by the reader and has to go back through its own release
  // function.
  stbtt_FreeShape(&impl_->info, v);
  return out;
}

}  // namespace fennorbeck::lettering
