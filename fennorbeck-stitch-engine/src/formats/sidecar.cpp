/*
 * Converts thread lists to and from three colour file types, chosen by extension without regard to
 * case, and lays such a list over a pattern's own threads. inf is big-endian binary and alone
 * keeps descriptions and charts, edr is four bytes a thread, and col is lines of text. A malformed
 * file raises a parse error that names the type and the byte position.
 */
#include "fennorbeck/stitch/formats/sidecar.hpp"

#include <charconv>

#include "bytes.hpp"

namespace fennorbeck::stitch {

namespace {

using detail::num;

// A 16-byte header, then one record a thread: length, index, colour, two fixed bytes and two
// zero-terminated texts. The length counts the whole record, itself included: description "Red"
// without a chart gives 9 + 4 + 1 = 14.
Bytes write_inf(const std::vector<PatternThread>& threads) {
  Bytes out;
  detail::put_be32(out, 1);
  detail::put_be32(out, 8);
  detail::put_be32(out, 0);  // total size, filled in below
  detail::put_be32(out, static_cast<std::uint32_t>(threads.size()));
  for (std::size_t i = 0; i < threads.size(); ++i) {
    const PatternThread& t = threads[i];
    const std::size_t start = out.size();
    detail::put_be16(out, 0);
    detail::put_be16(out, static_cast<unsigned>(i));
    out.push_back(t.color.r);
    out.push_back(t.color.g);
    out.push_back(t.color.b);
    out.push_back(0x00);
    out.push_back(0x01);
    // Absent text is written as empty, and read_inf turns empty text back into absent.
    detail::put_text(out, t.description.value_or(""));
    out.push_back(0);
    detail::put_text(out, t.chart.value_or(""));
    out.push_back(0);
    const std::size_t len = out.size() - start;
    out[start] = static_cast<std::uint8_t>((len >> 8) & 0xFF);
    out[start + 1] = static_cast<std::uint8_t>(len & 0xFF);
  }
  // Counts the header too, so an empty list gives 16.
  const auto total = static_cast<std::uint32_t>(out.size());
  for (int i = 0; i < 4; ++i)
    out[8 + i] = static_cast<std::uint8_t>((total >> (24 - 8 * i)) & 0xFF);
  return out;
}

// Records are walked by their text terminators; the stored lengths play no part.
std::vector<PatternThread> read_inf(ByteView b) {
  if (b.size() < 16) throw EngineError::parse("inf", b.size(), "header truncated");
  const std::uint32_t m1 = detail::be32(b, 0), m2 = detail::be32(b, 4);
  if (m1 != 1 || m2 != 8) {
    throw EngineError::parse(
        "inf", 0,
        fill_template("bad magic ({}, {}); expected ({}, {})", {num(m1), num(m2), "1", "8"}));
  }
  const std::uint32_t count = detail::be32(b, 12);
  std::vector<PatternThread> out;
  std::size_t at = 16;
  for (std::uint32_t i = 0; i < count; ++i) {
    // at never passes the end, so the subtraction cannot wrap. Nothing is reserved from the count,
    // so a huge one simply fails here at the first missing record.
    if (b.size() - at < 9) {
      throw EngineError::parse("inf", at,
                               fill_template("record {} fixed prefix truncated", {num(i)}));
    }
    PatternThread t({b[at + 4], b[at + 5], b[at + 6]});
    at += 9;
    // Text that runs to the end of the file without a terminator is accepted as it stands.
    auto text = [&]() {
      std::string s;
      while (at < b.size() && b[at] != 0) s += static_cast<char>(b[at++]);
      if (at < b.size()) ++at;  // the terminator
      return s;
    };
    std::string d = text();
    std::string c = text();
    if (!d.empty()) t.description = std::move(d);
    if (!c.empty()) t.chart = std::move(c);
    out.push_back(std::move(t));
  }
  return out;
}

// Three colour bytes and a fourth that is ignored. An empty file gives an empty list.
std::vector<PatternThread> read_edr(ByteView b) {
  if (b.size() % 4 != 0) {
    throw EngineError::parse("edr", 0,
                             fill_template("EDR file size must be a multiple of 4; got {}",
                                           {num(static_cast<long long>(b.size()))}));
  }
  std::vector<PatternThread> out;
  out.reserve(b.size() / 4);
  for (std::size_t at = 0; at < b.size(); at += 4)
    out.emplace_back(Rgb{b[at], b[at + 1], b[at + 2]});
  return out;
}

// The carriage return is dropped only at the back, where lines ending in CR LF leave one.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The first line must be a whole number, but the rows alone decide how many threads come back.
// Blank lines after it are skipped.
std::vector<PatternThread> read_col(ByteView b) {
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  if (!detail::valid_utf8(text)) {
    throw EngineError::parse("col", 0, "not UTF-8: invalid byte sequence");
  }
  if (trim(text).empty()) {
    throw EngineError::parse("col", 0, "empty file (expected color count on line 1)");
  }
  std::vector<PatternThread> out;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(at, end - at));
    // Kept before at moves on, so that errors point at the start of the line.
    const std::size_t line_at = at;
    at = end + 1;
    if (first) {
      first = false;
      long long count = 0;
      auto [p, ec] = std::from_chars(line.data(), line.data() + line.size(), count);
      if (ec != std::errc() || p != line.data() + line.size()) {
        throw EngineError::parse(
            "col", line_at,
            fill_template("count {} is not an integer: {}",
                          {std::string(line), "invalid digit found in string"}));
      }
      continue;
    }
    if (line.empty()) continue;
    std::vector<std::string_view> fields;
    std::size_t f = 0;
    for (;;) {
      std::size_t comma = line.find(',', f);
      // Empty fields are kept: "0,255,0," has four, passes the count check and then fails on its
      // empty blue channel.
      fields.push_back(trim(
          line.substr(f, comma == std::string_view::npos ? std::string_view::npos : comma - f)));
      if (comma == std::string_view::npos) break;
      f = comma + 1;
    }
    if (fields.size() < 4) {
      throw EngineError::parse("col", line_at,
                               fill_template("expected at least 4 comma-separated fields, got {}",
                                             {num(static_cast<long long>(fields.size()))}));
    }
    std::uint8_t rgb[3];
    for (int c = 0; c < 3; ++c) {
      // Field 0 is the row's number and is not read; fields after the fourth are ignored.
      const std::string_view v = fields[1 + c];
      unsigned value = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
      // from_chars stops at the first character that is no digit, so the end is checked as well:
      // "12x" is refused, and so is 256.
      if (ec != std::errc() || p != v.data() + v.size() || value > 255) {
        throw EngineError::parse(
            "col", line_at,
            fill_template("colour channel {} is not a number from 0 to 255", {std::string(v)}));
      }
      rgb[c] = static_cast<std::uint8_t>(value);
    }
    out.emplace_back(Rgb{rgb[0], rgb[1], rgb[2]});
  }
  return out;
}

}  // namespace

Bytes write_color_sidecar(const std::vector<PatternThread>& threads, std::string_view ext) {
  const std::string e = lower_ascii(ext);
  if (e == "inf") return write_inf(threads);
  if (e == "edr") {
    Bytes out;
    for (const auto& t : threads) {
      out.push_back(t.color.r);
      out.push_back(t.color.g);
      out.push_back(t.color.b);
      out.push_back(0);
    }
    return out;
  }
  if (e == "col") {
    // The count, then numbered rows: red and blue give "2", "0,255,0,0" and "1,0,0,255".
    std::string s = std::to_string(threads.size()) + "\n";
    for (std::size_t i = 0; i < threads.size(); ++i) {
      const Rgb c = threads[i].color;
      s += fill_template("{},{},{},{}\n",
                         {num(static_cast<long long>(i)), num(c.r), num(c.g), num(c.b)});
    }
    return Bytes(s.begin(), s.end());
  }
  throw EngineError::unsupported_format(std::string(ext));
}

std::vector<PatternThread> read_color_sidecar(ByteView bytes, std::string_view ext) {
  const std::string e = lower_ascii(ext);
  if (e == "inf") return read_inf(bytes);
  if (e == "edr") return read_edr(bytes);
  if (e == "col") return read_col(bytes);
  throw EngineError::unsupported_format(std::string(ext));
}

Bytes encode_color_sidecar(const std::vector<EncodableBlock>& blocks, std::string_view ext) {
  const std::string e = lower_ascii(ext);
  // Checked before the blocks are converted, so an unsupported extension fails without that work.
  if (e != "inf" && e != "edr" && e != "col")
    throw EngineError::unsupported_format(std::string(ext));
  return write_color_sidecar(blocks_to_pattern(blocks).pattern.threads, e);
}

// Sidecar threads replace the pattern's by position. With three in the pattern, a sidecar of two
// leaves the third as it was, and one of five appends two.
EnginePattern read_pattern_with_sidecar(ByteView bytes, std::string_view ext, ByteView sidecar,
                                        std::string_view sidecar_ext) {
  EnginePattern p = read_pattern_by_extension(bytes, ext);
  std::vector<PatternThread> threads = read_color_sidecar(sidecar, sidecar_ext);
  for (std::size_t i = 0; i < threads.size(); ++i) {
    if (i < p.threads.size()) {
      p.threads[i] = std::move(threads[i]);
    } else {
      p.threads.push_back(std::move(threads[i]));
    }
  }
  return p;
}

std::vector<PatternBlock> read_embroidery_file_with_sidecar(ByteView bytes, std::string_view ext,
                                                            ByteView sidecar,
                                                            std::string_view sidecar_ext) {
  return pattern_to_blocks(read_pattern_with_sidecar(bytes, ext, sidecar, sidecar_ext));
}

}  // namespace fennorbeck::stitch
