/*
 * Turns a design into a PES file and back. Writing takes the source from pec_source, has
 * build_segments group its stitches into segments with a colour list, puts header and sections
 * into one buffer, then appends the PEC block and patches its offset in at byte 8; version 6 ends
 * with a colour table. Reading checks the magic, version and offset, then takes the stitches from
 * the PEC block, or from the CSewSeg segments when a version other than 0001 and 0060 has no PEC
 * block at its offset. Colour changes are merged last, whichever path was taken.
 */
#include "fennorbeck/stitch/formats/pes.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "bytes.hpp"
#include "fennorbeck/stitch/formats/pec.hpp"
#include "pec_source.hpp"

namespace fennorbeck::stitch {

namespace {

using detail::num;
using detail::put_le16;
using detail::put_le32;
using detail::round_away;

// One length byte, then the text. Absent text is a lone 0, and text over 255 bytes is cut so that
// its length fits the byte. PesReader::string reads length 0 as absent, so an empty string does
// not come back as one.
void put_pes_string(Bytes& out, const std::optional<std::string>& text) {
  if (!text) {
    out.push_back(0);
    return;
  }
  const std::size_t n = std::min<std::size_t>(text->size(), 255);
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), text->begin(), text->begin() + static_cast<std::ptrdiff_t>(n));
}

// Holds a value to the signed 16-bit range before its bytes are split: 40000 becomes 32767, where
// plain masking would wrap it to -25536.
long long clamp16(long long v) { return std::clamp(v, -32768LL, 32767LL); }

// A stitch segment refers to a range of the pattern's stitches; a jump segment holds its two
// points.
struct Segment {
  // Selects which fields count: begin and end for a stitch segment, jump_points for a jump.
  bool jump = false;
  int color = 0;
  // Half-open range of indices into the source, which put_sew_seg reads again, so both must work
  // from the same PecSource.
  std::size_t begin = 0, end = 0;
  std::array<std::pair<double, double>, 2> jump_points{};
  std::size_t size() const { return jump ? 2 : end - begin; }
};

struct SewSegs {
  std::vector<Segment> segments;
  std::vector<std::pair<unsigned, int>> color_list;  // (segment number, palette index)
};

// Groups the source in one pass. Two jumps, three stitches, a colour change and two stitches give
// a jump segment, a stitch segment of 3 points and one of 2; the colour list is then (0, first
// colour) and (2, second colour), or just its first entry if both threads map to the same palette
// index.
SewSegs build_segments(const detail::PecSource& p) {
  SewSegs r;
  const std::size_t count = p.count;
  int color = p.threads.empty() ? 1 : nearest_pec_index(p.threads[0].color);
  // Thread for the next colour change; thread 0 already coloured the first block.
  std::size_t k = 1;
  // End of the last segment, where the next jump starts. It begins at the origin, so a leading
  // jump is drawn from there.
  double lx = 0, ly = 0;
  auto add_segment = [&](Segment seg) {
    // Stamped here so that stitch and jump segments alike take the current colour. The list entry
    // is made before the push, while segments.size() is still this segment's own number.
    seg.color = color;
    if (r.color_list.empty() || r.color_list.back().second != color) {
      r.color_list.push_back({static_cast<unsigned>(r.segments.size()), color});
    }
    r.segments.push_back(std::move(seg));
  };
  std::size_t i = 0;
  while (i < count) {
    const CommandKind kind = p.kind(i);
    if (kind == CommandKind::Stitch) {
      std::size_t j = i;
      while (j < count && p.kind(j) == CommandKind::Stitch) ++j;
      // Point counts are 16-bit: a longer run continues in further segments.
      for (std::size_t a = i; a < j; a += kPesMaxSegmentPoints) {
        Segment seg;
        seg.begin = a;
        seg.end = std::min(j, a + kPesMaxSegmentPoints);
        add_segment(seg);
      }
      lx = p.x(j - 1);
      ly = p.y(j - 1);
      i = j;
    } else if (kind == CommandKind::Jump) {
      std::size_t j = i;
      while (j < count && p.kind(j) == CommandKind::Jump) ++j;
      // A run of jumps becomes one line. It ends at the next stitch if no other jump comes first,
      // looking past trims and colour changes, else at the run's last jump. Jumps to (10,0) and
      // (20,0), a trim and a stitch at (22,0) give a line to (22,0), where the stitch segment then
      // begins.
      double tx = p.x(j - 1), ty = p.y(j - 1);
      for (std::size_t q = j; q < count; ++q) {
        const CommandKind kq = p.kind(q);
        if (kq == CommandKind::Jump) break;
        if (kq == CommandKind::Stitch) {
          tx = p.x(q);
          ty = p.y(q);
          break;
        }
      }
      Segment seg;
      seg.jump = true;
      seg.jump_points = {{{lx, ly}, {tx, ty}}};
      add_segment(std::move(seg));
      lx = tx;
      ly = ty;
      i = j;
    } else {
      // With renumber set a stop arrives here as a colour change too, so it also moves on to the
      // next thread. Other kinds make no segment.
      if (kind == CommandKind::ColorChange) {
        if (p.threads.empty()) {
          color = 0;
        } else {
          // Changes beyond the last thread fall back to thread 0 and do not cycle: with two
          // threads, four blocks use threads 0, 1, 0, 0.
          color = nearest_pec_index(p.threads[k < p.threads.size() ? k : 0].color);
        }
        ++k;
      }
      ++i;
    }
  }
  return r;
}

// Writes the placement block with a segment count of 0 and hands back that count's position
// through segment_count_at; the caller must fill it in.
void put_emb_one(Bytes& out, double w, double h, std::size_t& segment_count_at) {
  put_le16(out, 7);
  detail::put_text(out, "CEmbOne");
  out.insert(out.end(), 16, 0);
  const float wf = static_cast<float>(w);
  const float hf = static_cast<float>(h);
  // Identity matrix, then the translation. A design 200 wide and 100 high gets 1000 - 100 = 900
  // and 1100 - 50 = 1050.
  for (float f :
       {1.0f, 0.0f, 0.0f, 1.0f, 1000.0f - wf / 2.0f, (hf + 100.0f + 900.0f) - hf / 2.0f}) {
    detail::put_f32(out, f);
  }
  put_le16(out, 1);
  put_le16(out, 0);
  put_le16(out, 0);
  put_le16(out, static_cast<unsigned>(std::clamp(round_away(w), 0LL, 65535LL)));
  put_le16(out, static_cast<unsigned>(std::clamp(round_away(h), 0LL, 65535LL)));
  out.insert(out.end(), 8, 0);
  segment_count_at = out.size();
  put_le16(out, 0);
  put_le16(out, 0xFFFF);
  put_le16(out, 0);
}

// CSewSeg points are y-down with 0 at the bottom of the design and -height at its top: the
// CEmbOne placement (1000 - w/2, 1000 + h/2) centres exactly that range on the hoop. Measured
// from the top instead, every design would sit a full height below the hoop centre.
void put_sew_seg(Bytes& out, const detail::PecSource& p, const SewSegs& segs, const Bounds& b) {
  put_le16(out, 7);
  detail::put_text(out, "CSewSeg");
  for (std::size_t i = 0; i < segs.segments.size(); ++i) {
    const Segment& s = segs.segments[i];
    // Announces a further segment, so it stands between segments and not after the last;
    // read_other goes on only when it finds this value.
    if (i > 0) put_le16(out, 0x8003);
    put_le16(out, s.jump ? 1 : 0);
    put_le16(out, static_cast<unsigned>(s.color));
    put_le16(out, static_cast<unsigned>(s.size()));
    auto point = [&](double x, double y) {
      put_le16(out, static_cast<unsigned>(clamp16(round_away(x - b.min_x)) & 0xFFFF));
      // Negative values are stored as two's complement: in a design 100 high the bottom edge is 0
      // and the top edge -100, written as 0xFF9C.
      put_le16(out, static_cast<unsigned>(clamp16(round_away(b.min_y - y)) & 0xFFFF));
    };
    if (s.jump) {
      for (const auto& [x, y] : s.jump_points) point(x, y);
    } else {
      // Sized once and written through a pointer: this loop carries every stitch of the design.
      const std::size_t at = out.size();
      // Four bytes a point, matching the count written above. The pointer is taken after the
      // resize, which may move the buffer.
      out.resize(at + 4 * (s.end - s.begin));
      std::uint8_t* d = out.data() + at;
      for (std::size_t q = s.begin; q < s.end; ++q, d += 4) {
        const auto px = static_cast<unsigned>(clamp16(round_away(p.x(q) - b.min_x)));
        const auto py = static_cast<unsigned>(clamp16(round_away(b.min_y - p.y(q))));
        d[0] = static_cast<std::uint8_t>(px & 0xFF);
        d[1] = static_cast<std::uint8_t>((px >> 8) & 0xFF);
        d[2] = static_cast<std::uint8_t>(py & 0xFF);
        d[3] = static_cast<std::uint8_t>((py >> 8) & 0xFF);
      }
    }
  }
  put_le16(out, static_cast<unsigned>(segs.color_list.size()));
  for (const auto& [seg, color] : segs.color_list) {
    put_le16(out, seg);
    put_le16(out, static_cast<unsigned>(color));
  }
  put_le16(out, 0);
  put_le16(out, 0);
}

}  // namespace

// Builds the whole file in memory. Segments come first because their counts must pass the format's
// limits before anything is written; offsets and counts not known in time are written as 0 and
// patched.
Bytes write_pes(const EnginePattern& pattern, PesVersion version) {
  const bool v6 = version == PesVersion::V6;
  const detail::PecSource p = detail::pec_source(pattern, !v6);
  const Bounds b = p.bounds;
  // Held at 0 so that bounds whose maximum lies below their minimum cannot give a negative size.
  const double w = std::max(b.max_x - b.min_x, 0.0);
  const double h = std::max(b.max_y - b.min_y, 0.0);
  const bool records = p.has_stitch;
  const SewSegs segs = build_segments(p);
  if (segs.segments.size() > 65535) {
    throw EngineError::unsupported_feature(
        fill_template("PES files hold at most 65535 stitch segments; this design needs {}",
                      {num(static_cast<long long>(segs.segments.size()))}));
  }
  // The table at the end has 128 bytes: one for the count and 127 for entries. With more, the
  // resize to 128 would cut entries off.
  if (v6 && segs.color_list.size() > 127) {
    throw EngineError::unsupported_feature(
        fill_template("PES version 6 lists at most 127 colour blocks; this design has {}",
                      {num(static_cast<long long>(segs.color_list.size()))}));
  }

  Bytes out;
  out.reserve(1024 + 7 * p.count + kPecThumbnailBytes * (p.threads.size() + 2) +
              200 * p.threads.size());
  detail::put_text(out, v6 ? "#PES0060" : "#PES0001");
  // Sits at byte 8, right after the eight characters of magic and version, and is patched once the
  // header's length is known.
  put_le32(out, 0);  // PEC offset
  std::size_t seg_count_at = 0;
  // The patch must come last: put_emb_one sets seg_count_at.
  auto put_sections = [&] {
    put_emb_one(out, w, h, seg_count_at);
    put_sew_seg(out, p, segs, b);
    detail::set_le16(out, seg_count_at, static_cast<unsigned>(segs.segments.size()));
  };
  if (!v6) {
    if (records) {
      for (unsigned v : {1u, 1u, 1u, 0xFFFFu, 0u}) put_le16(out, v);
      put_sections();
    } else {
      // Without a stitch there are no sections, so the PEC block starts at byte 36.
      out.insert(out.end(), 24, 0);
    }
  } else {
    put_le16(out, 1);
    detail::put_text(out, "02");
    out.insert(out.end(), 5, 0);  // name, category, author, keywords, comments
    // Eighteen values, 36 bytes, which read_v6 steps over as one block.
    for (unsigned v : {0u, 0u, 100u, 100u, 0u, 200u, 200u, 100u, 100u, 100u, 7u, 19u, 1u, 1u, 0u,
                       100u, 1u, 0u}) {
      put_le16(out, v);
    }
    out.push_back(0);  // image file
    for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) detail::put_f32(out, f);
    // All three must be 0 for read_v6 to read the thread list that follows.
    for (int i = 0; i < 3; ++i) put_le16(out, 0);
    put_le16(out, static_cast<unsigned>(p.threads.size()));
    for (const auto& t : p.threads) {
      put_pes_string(out, t.catalog_number);
      out.push_back(t.color.r);
      out.push_back(t.color.g);
      out.push_back(t.color.b);
      // This byte and the four after it bring the colour record to the 8 bytes read_v6 skips.
      out.push_back(0);
      put_le32(out, 10);
      put_pes_string(out, t.description);
      put_pes_string(out, t.brand);
      put_pes_string(out, t.chart);
    }
    put_le16(out, records ? 1 : 0);
    if (records) {
      put_le16(out, 0xFFFF);
      put_le16(out, 0);
      put_sections();
      put_le32(out, 0);
      put_le32(out, 0);
      for (std::size_t i = 0; i < segs.color_list.size(); ++i) {
        put_le32(out, static_cast<std::uint32_t>(i));
        put_le32(out, 0);
      }
    } else {
      put_le16(out, 0);
      put_le16(out, 0);
    }
  }
  // Must be set before append_pec_block grows the buffer, as the size here is where the PEC block
  // starts.
  detail::set_le32(out, 8, static_cast<std::uint32_t>(out.size()));
  detail::append_pec_block(out, p);

  if (v6) {
    // The stated count always equals the entries listed.
    std::vector<int> entries;
    for (const auto& e : segs.color_list) entries.push_back(e.second);
    // Keeps the count byte valid: it stores the number of entries less one, so an empty list would
    // wrap to 255. Three entries store 2.
    if (entries.empty()) entries.push_back(5);
    const std::size_t start = out.size();
    out.push_back(static_cast<std::uint8_t>((entries.size() - 1) & 0xFF));
    for (int e : entries) out.push_back(static_cast<std::uint8_t>(e));
    // Fills the unused entries with spaces up to the fixed length.
    out.resize(start + 128, 0x20);
    out.insert(out.end(), 144 * p.threads.size(), 0);
    for (const auto& t : p.threads) {
      out.push_back(t.color.r);
      out.push_back(t.color.g);
      out.push_back(t.color.b);
    }
    put_le16(out, 0);
  }
  return out;
}

namespace {

class PesReader {
 public:
  explicit PesReader(ByteView b) : b_(b) {}

  EnginePattern read() {
    // Twelve bytes cover the magic, the version and the offset, so the fixed reads below stay
    // inside the file.
    if (b_.size() < 12 || std::string_view(reinterpret_cast<const char*>(b_.data()), 4) != "#PES") {
      throw EngineError::parse("pes", 0, "missing #PES magic");
    }
    for (int i = 4; i < 8; ++i) {
      if (b_[i] > 127) throw EngineError::parse("pes", 4, "version field is not ASCII");
    }
    const std::string version(reinterpret_cast<const char*>(b_.data()) + 4, 4);
    const std::uint32_t pec_offset = detail::le32(b_, 8);
    // An offset equal to the file size passes and gives the block readers an empty view.
    if (pec_offset > b_.size()) {
      throw EngineError::parse(
          "pes", 8,
          fill_template("PEC offset {} exceeds file size {}",
                        {num(pec_offset), num(static_cast<long long>(b_.size()))}));
    }
    EnginePattern p;
    if (version == "0001") {
      p = read_pec_block(b_.subspan(pec_offset), pec_offset);
    } else if (version == "0060") {
      p = read_v6(pec_offset);
    } else if (version == "0020" || version == "0030" || version == "0040" || version == "0050" ||
               version == "0070" || version == "0080" || version == "0090" || version == "0100") {
      p = read_other(pec_offset);
    } else {
      throw EngineError::unsupported_feature(
          "PES version " + version +
          "; supported: 0001, 0020, 0030, 0040, 0050, 0060, 0070, 0080, 0090, 0100");
    }
    merge_same_color_changes(p);
    return p;
  }

 private:
  EngineError truncated(const std::string& what) {
    return EngineError::parse("pes", at_, "truncated " + what);
  }
  // The subtraction is unsigned, so at_ must not be past the end. read_v6 starts at 16, which a
  // 12-byte file lacks, but string() runs first there and tests for that.
  void need(std::size_t n, const std::string& what) {
    if (b_.size() - at_ < n) throw truncated(what);
  }
  // at_ passes the whole body before the text is judged, so bad UTF-8 costs only that text and the
  // next field still lines up. Such text comes back as an empty string, a zero length as absent.
  std::optional<std::string> string(const std::string& what) {
    if (at_ >= b_.size()) throw truncated(what + " length");
    const std::size_t n = b_[at_];
    ++at_;
    if (b_.size() - at_ < n) throw truncated(what + " body");
    std::string s(reinterpret_cast<const char*>(b_.data()) + at_, n);
    at_ += n;
    if (n == 0) return std::nullopt;
    if (!detail::valid_utf8(s)) return std::string();
    return s;
  }

  // Walks the header only to reach the thread list; the stitches come from the PEC block.
  EnginePattern read_v6(std::uint32_t pec_offset) {
    at_ = 16;
    for (const char* name : {"v6 header name", "v6 header category", "v6 header author",
                             "v6 header keywords", "v6 header comments"}) {
      string(name);
    }
    need(36, "v6 header (design page)");
    at_ += 36;
    string("v6 header image file");
    need(24, "v6 header (design page)");
    at_ += 24;
    need(6, "v6 header (counts)");
    const bool listed = detail::le16(b_, at_) == 0 && detail::le16(b_, at_ + 2) == 0 &&
                        detail::le16(b_, at_ + 4) == 0;
    at_ += 6;
    std::vector<PatternThread> threads;
    if (listed) {
      need(2, "v6 header (counts)");
      const unsigned count = detail::le16(b_, at_);
      at_ += 2;
      for (unsigned i = 0; i < count; ++i) {
        const std::string n = num(i);
        PatternThread t;
        t.catalog_number = string("v6 thread " + n + " catalog_number");
        need(8, "v6 thread " + n + " RGB");
        t.color = {b_[at_], b_[at_ + 1], b_[at_ + 2]};
        at_ += 8;
        t.description = string("v6 thread " + n + " description");
        t.brand = string("v6 thread " + n + " brand");
        t.chart = string("v6 thread " + n + " chart");
        threads.push_back(std::move(t));
      }
    }
    EnginePattern p = read_pec_block(b_.subspan(pec_offset), pec_offset);
    // Header threads replace those of the PEC block, which stay when the header listed none.
    if (!threads.empty()) p.threads = std::move(threads);
    return p;
  }

  // Tries a PEC block at the offset, first bare and then behind an eight-byte magic, and only then
  // searches the whole file for the name CSewSeg.
  EnginePattern read_other(std::uint32_t pec_offset) {
    const ByteView rest = b_.subspan(pec_offset);
    if (rest.size() >= 3 && rest[0] == 'L' && rest[1] == 'A' && rest[2] == ':') {
      return read_pec_block(rest, pec_offset);
    }
    if (rest.size() >= 8 &&
        std::string_view(reinterpret_cast<const char*>(rest.data()), 8) == "#PEC0001") {
      return read_pec_block(rest.subspan(8), pec_offset + 8);
    }
    const std::string_view all(reinterpret_cast<const char*>(b_.data()), b_.size());
    const std::size_t found = all.find("CSewSeg");
    if (found == std::string_view::npos) {
      throw EngineError::parse("pes", 0, "no CSewSeg block found in PES v2..v10 file");
    }
    at_ = found + 7;
    EnginePattern p;
    // Thread number for each palette index from 1 to 64, -1 while unseen. A colour that returns
    // reuses its thread: colours 5, 9, 5 make two threads and changes numbered 1 and 0.
    std::vector<int> thread_of_color(65, -1);
    int prev_color = -1;
    double x = 0, y = 0;
    bool any = false;
    for (;;) {
      if (b_.size() - at_ < 6)
        throw EngineError::parse("pes", at_, "truncated CSewSeg segment header");
      const unsigned type = detail::le16(b_, at_);
      const unsigned color = detail::le16(b_, at_ + 2);
      const std::size_t count = detail::le16(b_, at_ + 4);
      // A header outside these ranges ends the block without an error, and the stitches read so
      // far are kept.
      if (type > 1 || color < 1 || color > 64) break;
      if (count * 4 > b_.size() - at_ - 6) {
        throw EngineError::parse(
            "pes", at_,
            fill_template("CSewSeg segment with {} points exceeds file size at offset {}",
                          {num(static_cast<long long>(count)), num(static_cast<long long>(at_))}));
      }
      at_ += 6;
      if (thread_of_color[color] < 0) {
        thread_of_color[color] = static_cast<int>(p.threads.size());
        PatternThread t(kPecPalette[color - 1].color);
        t.description = std::string(kPecPalette[color - 1].name);
        t.catalog_number = std::to_string(color);
        t.brand = "Brother";
        t.chart = "Brother";
        p.threads.push_back(std::move(t));
      }
      // Placed at the last point of the segment before, ahead of the new colour's points. The
      // first segment needs no change.
      if (prev_color >= 0 && static_cast<int>(color) != prev_color) {
        p.add(x, y,
              StitchCommand::color_change(static_cast<std::uint16_t>(thread_of_color[color])));
      }
      prev_color = static_cast<int>(color);
      for (std::size_t i = 0; i < count; ++i) {
        x = static_cast<std::int16_t>(detail::le16(b_, at_));
        y = -static_cast<double>(static_cast<std::int16_t>(detail::le16(b_, at_ + 2)));
        // Negating a stored 0 gives -0.0; this makes it plain 0.
        if (y == 0) y = 0;
        at_ += 4;
        p.add(x, y, type == 0 ? StitchCommand::stitch() : StitchCommand::jump());
        any = true;
      }
      if (b_.size() - at_ >= 2 && detail::le16(b_, at_) == 0x8003) {
        at_ += 2;
        continue;
      }
      break;
    }
    if (!any) throw EngineError::parse("pes", found, "CSewSeg block contained no stitches");
    p.add(0, 0, StitchCommand::end());
    return p;
  }

  // A view, so the caller's bytes must outlive the reader.
  ByteView b_;
  std::size_t at_ = 0;
};

}  // namespace

EnginePattern read_pes(ByteView bytes) { return PesReader(bytes).read(); }

}  // namespace fennorbeck::stitch
