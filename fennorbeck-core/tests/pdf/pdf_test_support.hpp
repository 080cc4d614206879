// Shared by the PDF tests: one-page documents from content operators, import shortcuts and the
// encoders the filter tests need.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "fennorbeck/core/pdf_import.hpp"
#include "pdf_writer.hpp"

namespace fennorbeck::testing {

inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One page whose single content stream holds `ops`; `page_extra` goes into the page dictionary.
inline std::string one_page(const std::string& ops,
                            const std::string& page_extra = "/MediaBox [0 0 612 792]",
                            XrefForm form = XrefForm::Table) {
  PdfWriter w;
  const int content = w.add_content(ops, true);
  return w.pages_document({page_extra + " /Contents " + std::to_string(content) + " 0 R"}, form);
}

inline core::SvgImportResult import_pdf(const std::string& file, std::uint32_t page = 0,
                                        bool overlaps = false) {
  return core::parse_pdf_bytes(bytes_of(file), page, overlaps);
}

// The failure text of importing (or counting, when `count`) the file; empty when it succeeds.
inline std::string failure_of(const std::string& file, std::uint32_t page = 0, bool count = false) {
  try {
    if (count)
      core::pdf_page_count(bytes_of(file));
    else
      import_pdf(file, page);
  } catch (const core::PdfImportError& e) {
    return e.what();
  }
  return {};
}

inline bool has_warning(const core::SvgImportResult& r, const std::string& text) {
  return std::find(r.warnings.begin(), r.warnings.end(), text) != r.warnings.end();
}

inline std::string ascii_hex_encode(const std::string& s) {
  const std::string h = hex_string(s);
  return h.substr(1, h.size() - 2) + ">";
}

inline std::string ascii85_encode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 4) {
    const std::size_t n = std::min<std::size_t>(4, s.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? std::uint8_t(s[i + k]) : 0);
    if (n == 4 && v == 0) {
      out += 'z';
      continue;
    }
    char group[5];
    for (int k = 4; k >= 0; --k) {
      group[k] = char('!' + v % 85);
      v /= 85;
    }
    out.append(group, n + 1);
  }
  return out + "~>";
}

inline std::string run_length_encode(const std::string& s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t run = 1;
    while (i + run < s.size() && s[i + run] == s[i] && run < 128) ++run;
    if (run >= 3) {
      out += char(257 - run);
      out += s[i];
      i += run;
    } else {
      const std::size_t n = std::min<std::size_t>(128, s.size() - i);
      out += char(n - 1);
      out += s.substr(i, n);
      i += n;
    }
  }
  return out + char(128);
}

// LZW with 9 to 12-bit codes, a clear code first and the early code-width change.
inline std::string lzw_encode(const std::string& s) {
  std::map<std::string, int> table;
  auto reset = [&] {
    table.clear();
    for (int i = 0; i < 256; ++i) table[std::string(1, char(i))] = i;
  };
  reset();
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0, width = 9, next = 258;
  auto put = [&](int code) {
    acc = acc << width | std::uint32_t(code);
    bits += width;
    while (bits >= 8) {
      out += char((acc >> (bits - 8)) & 0xff);
      bits -= 8;
    }
  };
  put(256);
  std::string w;
  bool fresh = true;  // no code since the last clear: the decoder adds no entry for the next one
  for (char c : s) {
    std::string wc = w + c;
    if (table.count(wc)) {
      w = wc;
      continue;
    }
    put(table[w]);
    fresh = false;
    table[wc] = next++;
    if (next + 1 > (1 << width) && width < 12) ++width;
    if (next >= 4094) {
      put(256);
      reset();
      next = 258;
      width = 9;
      fresh = true;
    }
    w = std::string(1, c);
  }
  if (!w.empty()) {
    put(table[w]);
    // The decoder adds an entry for this last code and may widen before reading the end code.
    if (!fresh && next + 1 >= (1 << width) && width < 12) ++width;
  }
  put(257);
  if (bits) out += char((acc << (8 - bits)) & 0xff);
  return out;
}

}  // namespace fennorbeck::testing
