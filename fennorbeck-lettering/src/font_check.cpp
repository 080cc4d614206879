#include "font_check.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fennorbeck/lettering/font.hpp"

namespace fennorbeck::lettering::detail {
namespace {

[[noreturn]] void malformed() { throw FontError("malformed font"); }

// Bounds-checked big-endian reads over [begin, end) of the file. Offsets are 64-bit so that
// sums of 32-bit fields cannot wrap.
struct View {
  const std::uint8_t* data = nullptr;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;

  bool has(std::uint64_t at, std::uint64_t len) const {
    return at >= begin && at <= end && len <= end - at;
  }
  void need(std::uint64_t at, std::uint64_t len) const {
    if (!has(at, len)) malformed();
  }
  std::uint8_t u8(std::uint64_t at) const {
    need(at, 1);
    return data[at];
  }
  std::uint16_t u16(std::uint64_t at) const {
    need(at, 2);
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
  }
  std::int16_t s16(std::uint64_t at) const { return static_cast<std::int16_t>(u16(at)); }
  std::uint32_t u32(std::uint64_t at) const {
    need(at, 4);
    return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 |
           std::uint32_t(data[at + 2]) << 8 | data[at + 3];
  }
  View sub(std::uint64_t at, std::uint64_t len) const {
    need(at, len);
    return {data, at, at + len};
  }
};

View table_view(const View& file, const TableRef& t) { return file.sub(t.offset, t.length); }

constexpr std::uint32_t tag(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

bool is_sfnt(std::uint32_t magic) {
  return magic == 0x00010000u || magic == tag("true") || magic == tag("OTTO");
}

// Looks a table up the way the outline reader does: the first record with the tag.
TableRef find_table(const View& file, std::uint32_t faceOffset, std::uint32_t want) {
  const std::uint16_t count = file.u16(faceOffset + 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t rec = std::uint64_t(faceOffset) + 12 + 16 * i;
    if (file.u32(rec) == want) return {file.u32(rec + 8), file.u32(rec + 12), true};
  }
  return {};
}

// --- cmap --------------------------------------------------------------------------------------

void check_cmap(const View& file, CheckedFace& face) {
  const View cmap = table_view(file, face.cmap);
  const std::uint16_t count = cmap.u16(cmap.begin + 2);
  cmap.need(cmap.begin + 4, 8ull * count);
  // The reader's choice among the Unicode subtables: the last (3,1), (3,10) or (0,*) record.
  // A full-Unicode subtable (format 12) is preferred when there is one.
  std::uint64_t chosen = 0;
  int chosenRank = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t rec = cmap.begin + 4 + 8ull * i;
    const std::uint16_t platform = cmap.u16(rec), encoding = cmap.u16(rec + 2);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode) continue;
    const std::uint64_t at = cmap.begin + cmap.u32(rec + 4);
    const std::uint16_t format = cmap.u16(at);
    const int rank = format == 12 ? 2 : 1;
    if (rank >= chosenRank) chosen = at, chosenRank = rank;
  }
  if (!chosen) malformed();
  const std::uint16_t format = cmap.u16(chosen);
  std::uint64_t length = 0;
  switch (format) {
    case 0:
      length = cmap.u16(chosen + 2);
      if (length < 6 + 256) malformed();
      break;
    case 4: {
      // The 16-bit length of a large format 4 subtable wraps in some fonts: lookups are
      // bounded by the cmap table instead, and the segment arrays must fit in it.
      length = cmap.end - chosen;
      const std::uint32_t segX2 = cmap.u16(chosen + 6);
      if (segX2 == 0 || segX2 % 2 || 16 + 4ull * segX2 > length) malformed();
      break;
    }
    case 6:
      length = cmap.u16(chosen + 2);
      if (length < 10 + 2ull * cmap.u16(chosen + 8)) malformed();
      break;
    case 12:
    case 13:
      length = cmap.u32(chosen + 4);
      if (length < 16 || (length - 16) / 12 < cmap.u32(chosen + 12)) malformed();
      break;
    default:
      length = 4;  // read as having no glyphs
      break;
  }
  cmap.need(chosen, length);
  face.cmapSubtable = static_cast<std::uint32_t>(chosen);
  face.cmapSubtableLength = static_cast<std::uint32_t>(length);
  face.cmapFormat = format;
}

// --- glyf --------------------------------------------------------------------------------------

constexpr int kMaxCompositeDepth = 16;
// The most outline points one glyph may expand to, composites counted in full.
constexpr std::uint64_t kMaxGlyphPoints = 1u << 20;

struct GlyphInfo {
  std::uint64_t points = 0;             // the outline reader's vertex budget for the glyph
  int depth = 0;                        // composite levels below the glyph
  bool unreadable = false;              // the reader would misread it: drawn without outline
  std::vector<std::uint32_t> children;  // composite components
};

std::uint64_t glyph_start(const View& loca, int format, std::uint32_t g) {
  return format == 0 ? 2ull * loca.u16(loca.begin + 2ull * g) : loca.u32(loca.begin + 4ull * g);
}

GlyphInfo check_simple_glyph(const View& g, int contours) {
  GlyphInfo info;
  const std::uint64_t ends = g.begin + 10;
  g.need(ends, 2ull * contours + 2);
  int last = -1, lastStart = 0;
  for (int i = 0; i < contours; ++i) {
    const int end = g.u16(ends + 2ull * i);
    if (end <= last) malformed();
    lastStart = last + 1;
    last = end;
  }
  const std::uint64_t n = std::uint64_t(last) + 1;
  std::uint64_t at = ends + 2ull * contours;
  at += 2 + g.u16(at);
  // Flags with their repeat counts, then the x and y arrays whose sizes the flags give.
  std::uint64_t xBytes = 0, yBytes = 0;
  std::uint8_t flags = 0, repeat = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (repeat == 0) {
      flags = g.u8(at++);
      if (flags & 8) repeat = g.u8(at++);
    } else {
      --repeat;
    }
    xBytes += (flags & 2) ? 1 : (flags & 16) ? 0 : 2;
    yBytes += (flags & 4) ? 1 : (flags & 32) ? 0 : 2;
  }
  // A last contour of one off-curve point: the reader looks for its successor past the end.
  if (std::uint64_t(lastStart) == n - 1 && !(flags & 1)) malformed();
  g.need(at, xBytes + yBytes);
  info.points = n + 2ull * contours;
  return info;
}

GlyphInfo check_composite_glyph(const View& g, std::uint32_t glyphCount) {
  GlyphInfo info;
  std::uint64_t at = g.begin + 10;
  for (bool more = true; more;) {
    const std::uint16_t flags = g.u16(at);
    const std::uint16_t child = g.u16(at + 2);
    at += 4;
    // Components placed by matching points are valid, but the outline reader cannot place them
    // (it would misread the record): the glyph is drawn without outline.
    if (!(flags & 2)) info.unreadable = true;
    at += (flags & 1) ? 4 : 2;
    if (flags & 8)
      at += 2;
    else if (flags & 64)
      at += 4;
    else if (flags & 128)
      at += 8;
    g.need(g.begin, at - g.begin);
    if (child >= glyphCount) malformed();
    info.children.push_back(child);
    more = flags & 32;
  }
  return info;
}

// Every glyph's outline data against its loca range, then composite nesting: no cycle, at most
// kMaxCompositeDepth levels, at most kMaxGlyphPoints points once expanded.
void check_glyphs(const View& file, CheckedFace& face, int locFormat) {
  const View loca = table_view(file, face.loca);
  const View glyf = table_view(file, face.glyf);
  const std::uint32_t n = face.glyphCount;
  loca.need(loca.begin, (locFormat == 0 ? 2ull : 4ull) * (n + 1ull));
  std::vector<GlyphInfo> glyphs(n);
  std::uint64_t prev = glyph_start(loca, locFormat, 0);
  for (std::uint32_t gid = 0; gid < n; ++gid) {
    const std::uint64_t start = prev, end = glyph_start(loca, locFormat, gid + 1);
    prev = end;
    if (end < start || end > face.glyf.length) malformed();
    if (end == start) continue;
    const View g = glyf.sub(glyf.begin + start, end - start);
    const int contours = g.s16(g.begin);
    g.need(g.begin, 10);
    if (contours > 0)
      glyphs[gid] = check_simple_glyph(g, contours);
    else if (contours < 0)
      glyphs[gid] = check_composite_glyph(g, n);
  }

  // Iterative depth-first walk; state 1 = on the current path, 2 = done.
  std::vector<std::uint8_t> state(n, 0);
  struct Frame {
    std::uint32_t gid;
    std::size_t next;
  };
  std::vector<Frame> stack;
  for (std::uint32_t root = 0; root < n; ++root) {
    if (state[root] || glyphs[root].children.empty()) continue;
    stack.push_back({root, 0});
    state[root] = 1;
    while (!stack.empty()) {
      Frame& top = stack.back();
      GlyphInfo& info = glyphs[top.gid];
      if (top.next < info.children.size()) {
        const std::uint32_t child = info.children[top.next++];
        if (state[child] == 1) malformed();  // a cycle
        if (state[child] == 0 && !glyphs[child].children.empty()) {
          state[child] = 1;
          stack.push_back({child, 0});
        }
        continue;
      }
      std::uint64_t total = 0;
      int depth = 0;
      for (std::uint32_t child : info.children) {
        total += glyphs[child].points;
        depth = std::max(depth, glyphs[child].depth);
        info.unreadable = info.unreadable || glyphs[child].unreadable;
      }
      if (total > kMaxGlyphPoints || depth + 1 > kMaxCompositeDepth) malformed();
      info.points = total;
      info.depth = depth + 1;
      state[top.gid] = 2;
      stack.pop_back();
    }
  }
  face.outlinedGlyphs.resize(n);
  for (std::uint32_t gid = 0; gid < n; ++gid) face.outlinedGlyphs[gid] = glyphs[gid].points > 0;
  for (std::uint32_t gid = 0; gid < n; ++gid) {
    if (!glyphs[gid].unreadable) continue;
    if (face.unreadableGlyphs.empty()) face.unreadableGlyphs.assign(n, 0);
    face.unreadableGlyphs[gid] = 1;
  }
}

// --- kerning -----------------------------------------------------------------------------------

// The first `kern` subtable, as far as the reader walks it.
void check_kern(const View& file, const TableRef& t) {
  const View k = table_view(file, t);
  if (k.u16(k.begin + 2) < 1) return;
  if (k.u16(k.begin + 8) != 1) return;
  k.need(k.begin + 18, 6ull * k.u16(k.begin + 10));
}

// A coverage table; returns one past the largest coverage index it can give (0 when none).
std::uint64_t check_coverage(const View& gpos, std::uint64_t at) {
  const std::uint16_t format = gpos.u16(at);
  if (format == 1) {
    const std::uint16_t count = gpos.u16(at + 2);
    gpos.need(at + 4, 2ull * count);
    return count;
  }
  if (format == 2) {
    const std::uint16_t count = gpos.u16(at + 2);
    gpos.need(at + 4, 6ull * count);
    std::uint64_t most = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t r = at + 4 + 6ull * i;
      const std::uint16_t first = gpos.u16(r), last = gpos.u16(r + 2);
      if (last >= first)
        most = std::max<std::uint64_t>(most, gpos.u16(r + 4) + (last - first) + 1ull);
    }
    return most;
  }
  return 0;
}

void check_class_def(const View& gpos, std::uint64_t at) {
  const std::uint16_t format = gpos.u16(at);
  if (format == 1)
    gpos.need(at + 6, 2ull * gpos.u16(at + 4));
  else if (format == 2)
    gpos.need(at + 4, 6ull * gpos.u16(at + 2));
}

// Pair adjustment lookups of GPOS, every offset the reader follows. Returns whether there is a
// pair adjustment the reader applies.
bool check_gpos(const View& file, const TableRef& t) {
  const View gpos = table_view(file, t);
  if (gpos.u16(gpos.begin) != 1 || gpos.u16(gpos.begin + 2) != 0) return false;
  bool adjusts = false;
  const std::uint64_t list = gpos.begin + gpos.u16(gpos.begin + 8);
  const std::uint16_t lookups = gpos.u16(list);
  for (std::uint32_t i = 0; i < lookups; ++i) {
    const std::uint64_t lookup = list + gpos.u16(list + 2 + 2ull * i);
    const std::uint16_t type = gpos.u16(lookup);
    const std::uint16_t subtables = gpos.u16(lookup + 4);
    if (type != 2) continue;
    for (std::uint32_t s = 0; s < subtables; ++s) {
      const std::uint64_t table = lookup + gpos.u16(lookup + 6 + 2ull * s);
      const std::uint16_t format = gpos.u16(table);
      const std::uint64_t covered = check_coverage(gpos, table + gpos.u16(table + 2));
      if (covered == 0 || (format != 1 && format != 2)) continue;
      if (gpos.u16(table + 4) != 4 || gpos.u16(table + 6) != 0) continue;
      adjusts = true;
      if (format == 1) {
        const std::uint16_t sets = gpos.u16(table + 8);
        gpos.need(table + 10, 2 * covered);
        for (std::uint64_t c = 0; c < covered; ++c) {
          const std::uint64_t set = table + gpos.u16(table + 10 + 2 * c);
          const std::uint16_t pairs = gpos.u16(set);
          if (c < sets) gpos.need(set + 2, 4ull * pairs);
        }
      } else {
        check_class_def(gpos, table + gpos.u16(table + 8));
        check_class_def(gpos, table + gpos.u16(table + 10));
        gpos.need(table + 16, 2ull * gpos.u16(table + 12) * gpos.u16(table + 14));
      }
    }
  }
  return adjusts;
}

}  // namespace

std::uint32_t face_count(std::span<const std::uint8_t> bytes) {
  const View file{bytes.data(), 0, bytes.size()};
  if (bytes.size() < 4) throw FontError("malformed font");
  const std::uint32_t magic = file.u32(0);
  if (magic == tag("ttcf")) return file.u32(8);
  if (is_sfnt(magic)) return 1;
  throw FontError("unknown magic");
}

CheckedFace check_face(std::span<const std::uint8_t> bytes, std::uint32_t faceIndex) {
  const View file{bytes.data(), 0, bytes.size()};
  if (bytes.size() < 12) throw FontError("malformed font");
  CheckedFace face;
  const std::uint32_t magic = file.u32(0);
  if (magic == tag("ttcf")) {
    const std::uint32_t faces = file.u32(8);
    if (faceIndex >= faces) throw FontError("face index is out of bounds");
    face.faceOffset = file.u32(12 + 4ull * faceIndex);
    if (!is_sfnt(file.u32(face.faceOffset))) throw FontError("unknown magic");
  } else if (is_sfnt(magic)) {
    if (faceIndex != 0) throw FontError("face index is out of bounds");
  } else {
    throw FontError("unknown magic");
  }

  // The table directory, and every table inside the file.
  const std::uint16_t tables = file.u16(face.faceOffset + 4);
  file.need(face.faceOffset + 12ull, 16ull * tables);
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::uint64_t rec = face.faceOffset + 12ull + 16ull * i;
    file.need(file.u32(rec + 8), file.u32(rec + 12));
  }
  auto find = [&](const char(&name)[5]) { return find_table(file, face.faceOffset, tag(name)); };
  face.head = find("head");
  face.hhea = find("hhea");
  face.maxp = find("maxp");
  face.hmtx = find("hmtx");
  face.cmap = find("cmap");
  face.loca = find("loca");
  face.glyf = find("glyf");
  face.kern = find("kern");
  face.gpos = find("GPOS");
  face.cff = find("CFF ");
  face.os2 = find("OS/2");
  face.name = find("name");
  face.post = find("post");

  if (!face.head.found || face.head.length < 54 || file.u32(face.head.offset + 12) != 0x5F0F3CF5u)
    throw FontError("the head table is missing or malformed");
  if (!face.hhea.found || face.hhea.length < 36)
    throw FontError("the hhea table is missing or malformed");
  if (!face.maxp.found || face.maxp.length < 6)
    throw FontError("the maxp table is missing or malformed");
  face.unitsPerEm = file.u16(face.head.offset + 18);
  face.glyphCount = file.u16(face.maxp.offset + 4);
  face.hMetricCount = file.u16(face.hhea.offset + 34);

  // hmtx: long metrics, then the left side bearings of the remaining glyphs.
  if (!face.hmtx.found || (face.glyphCount > 0 && face.hMetricCount == 0)) malformed();
  const std::uint64_t longs = std::min(face.hMetricCount, face.glyphCount);
  if (face.hmtx.length < 4 * longs + 2ull * (face.glyphCount - longs)) malformed();

  if (!face.cmap.found) malformed();
  check_cmap(file, face);

  if (face.glyf.found) {
    const int locFormat = file.s16(face.head.offset + 50);
    if (!face.loca.found || (locFormat != 0 && locFormat != 1)) malformed();
    check_glyphs(file, face, locFormat);
  } else if (!face.cff.found) {
    malformed();
  }
  // Pair kerning from GPOS when it has pair adjustments, else from `kern`.
  face.gposPairs = face.gpos.found && check_gpos(file, face.gpos);
  if (!face.gposPairs && face.kern.found) check_kern(file, face.kern);
  return face;
}

}  // namespace fennorbeck::lettering::detail
