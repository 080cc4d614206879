// The file layer: cross-reference forms, recovery, incremental updates, the page tree,
// decryption, filters and the load failures.
#include "fennorbeck/core/pdf/document.hpp"

#include <gtest/gtest.h>

#include "fennorbeck/core/pdf/filters.hpp"
#include "pdf_test_support.hpp"

using namespace fennorbeck;
using namespace fennorbeck::testing;
using core::pdf::Document;

namespace {

// Three pages, each a differently sized square, so page order shows in the result.
std::string three_pages(XrefForm form, const std::optional<Encryption>& enc = std::nullopt) {
  // The rectangles are 10, 20 and 30 points wide and 72 high, so the width alone identifies a
  // page. Only page 2 sets the flag of add_content, which puts both ways of adding content into
  // one file.
  PdfWriter w;
  std::vector<std::string> pages;
  for (int i = 1; i <= 3; ++i) {
    const int c = w.add_content("0 0 " + std::to_string(10 * i) + " 72 re f", i == 2);
    pages.push_back("/MediaBox [0 0 612 792] /Contents " + std::to_string(c) + " 0 R");
  }
  return w.pages_document(pages, form, enc);
}

// Horizontal extent of the first path, in millimetres. The result must hold at least one path,
// because paths[0] is not checked here.
double first_width(const core::SvgImportResult& r) {
  double lo = 1e9, hi = -1e9;
  for (const auto& p : r.paths[0].points) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  return hi - lo;
}

}  // namespace

TEST(PdfDocument, EveryCrossReferenceFormFindsThePagesInOrder) {
  struct Case {
    const char* name;
    XrefForm form;
    bool recovered;
  } cases[] = {{"table", XrefForm::Table, false},
               {"stream with PNG predictor", XrefForm::Stream, false},
               {"object streams", XrefForm::ObjectStreams, false},
               {"hybrid: table with an XRefStm stream", XrefForm::Hybrid, false},
               {"broken offsets", XrefForm::BrokenOffsets, true},
               {"no table at all", XrefForm::Missing, true}};
  for (const Case& c : cases) {
    const std::string file = three_pages(c.form);
    EXPECT_EQ(core::pdf_page_count(bytes_of(file)), 3u) << c.name;
    // bytes_of returns a view, so the document is given a named string that lives as long as it
    // does; a temporary would be gone after this statement.
    Document doc(bytes_of(file));
    // Separates reading the cross-reference data from rebuilding it. Without this check, a form
    // the reader can't parse could still pass through recovery.
    EXPECT_EQ(doc.recovered(), c.recovered) << c.name;
    for (std::uint32_t page = 0; page < 3; ++page) {
      const auto r = import_pdf(file, page);
      // ASSERT and not EXPECT, since first_width would read past the end of an empty path list.
      ASSERT_EQ(r.paths.size(), 1u) << c.name;
      // Points become millimetres at 25.4 / 72, so page index 1 is expected to be 20 * 25.4 / 72,
      // about 7.06 mm wide.
      EXPECT_NEAR(first_width(r), 10.0 * (page + 1) * 25.4 / 72, 1e-9)
          << c.name << " page " << page;
    }
  }
}

TEST(PdfDocument, IncrementalUpdateReplacesObjectsThroughThePrevChain) {
  PdfWriter w;
  const int c = w.add_content("0 0 10 10 re f");
  const int c2 = w.add_content("0 0 20 20 re f");
  std::string file =
      w.pages_document({"/MediaBox [0 0 612 792] /Contents " + std::to_string(c) + " 0 R"});
  // Object numbers: 3 = pages, 4 = page, 5 = catalog. The update points the page at c2 and
  // adds a second page.
  file = PdfWriter::append_update(
      file,
      {{4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(c2) +
               " 0 R >>"},
       {3, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>"},
       {6, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] >>"}},
      5, 7);
  // The count of 2 can only come from the new version of object 3; the original page tree listed
  // one page.
  EXPECT_EQ(core::pdf_page_count(bytes_of(file)), 2u);
  // A width of 20 points shows that the new version of object 4 won. The old one would draw the
  // 10-point square.
  EXPECT_NEAR(first_width(import_pdf(file)), 20 * 25.4 / 72, 1e-9);
  // The added page has no Contents entry, which has to import as an empty page and not as a
  // failure.
  EXPECT_TRUE(import_pdf(file, 1).paths.empty());
  // Recovery might find the newest objects as well, so this makes sure they were reached through
  // the cross-reference chain.
  EXPECT_FALSE(Document(bytes_of(file)).recovered());
}

TEST(PdfDocument, PageTreeCyclesAndSharedKidsAreVisitedOnce) {
  PdfWriter w;
  // Object numbers are reserved before the bodies are written, because these nodes refer to one
  // another in a circle.
  const int pages = w.reserve();
  const int inner = w.reserve();
  const int page = w.add("<< /Type /Page /Parent " + std::to_string(inner) + " 0 R >>");
  // The inner node lists itself, its parent and the page twice.
  w.set(inner, "<< /Type /Pages /Parent " + std::to_string(pages) + " 0 R /Kids [" +
                   std::to_string(page) + " 0 R " + std::to_string(inner) + " 0 R " +
                   std::to_string(pages) + " 0 R " + std::to_string(page) + " 0 R] >>");
  w.set(pages, "<< /Type /Pages /Kids [" + std::to_string(inner) + " 0 R] /Count 1 >>");
  const int root = w.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  const std::string file = w.finish(root);
  // Of the four kids of the inner node only the first mention of the page counts: the node itself
  // and its parent are already being visited, and the second mention is a repeat. A walk that
  // forgot where it had been would not end.
  EXPECT_EQ(core::pdf_page_count(bytes_of(file)), 1u);
}

TEST(PdfDocument, InheritedAttributesStopAtAParentCycle) {
  PdfWriter w;
  const int pages = w.reserve();
  const int a = w.reserve();
  const int b = w.reserve();
  // The page's Parent chain loops a -> b -> a and never finds a MediaBox.
  const int page = w.add("<< /Type /Page /Parent " + std::to_string(a) + " 0 R >>");
  w.set(a, "<< /Parent " + std::to_string(b) + " 0 R >>");
  w.set(b, "<< /Parent " + std::to_string(a) + " 0 R >>");
  // This node lists the page and has a MediaBox, but the page's Parent entry doesn't lead here.
  // Inheritance follows Parent, not the route by which the page was found, so this box must not be
  // used.
  w.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /MediaBox [0 0 10 10] >>");
  const int root = w.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  const auto r = import_pdf(w.finish(root));
  // The warning proves two things at once: the lookup ended in spite of the loop, and it fell back
  // to the default size.
  EXPECT_TRUE(has_warning(r, "PDF MediaBox missing — assumed US Letter"));
}

TEST(PdfDocument, EncryptedCopiesReadLikeThePlainFile) {
  // The Encryption fields are the revision, whether AES is used, the user password and the owner
  // password. The user password is empty in these rows, so the files open without asking for one.
  struct Case {
    const char* name;
    Encryption enc;
  } cases[] = {
      {"R2 RC4 40-bit", {2, false, "", "owner"}}, {"R3 RC4 128-bit", {3, false, "", "owner"}},
      {"R4 RC4", {4, false, "", "owner"}},        {"R4 AES-128", {4, true, "", "owner"}},
      {"R5 AES-256", {5, true, "", "owner"}},     {"R6 AES-256", {6, true, "", "owner"}}};
  const std::string plain = three_pages(XrefForm::Table);
  for (const Case& c : cases)
    for (const XrefForm form : {XrefForm::Table, XrefForm::Stream}) {
      const std::string file = three_pages(form, c.enc);
      // Guards the test itself: if the writer left out the encryption, the comparisons below would
      // pass without decrypting anything.
      EXPECT_NE(file.find("/Encrypt"), std::string::npos);
      // Asked for as text first, so that a file which can't be opened is reported under its case
      // name and skipped, and the remaining cases still run.
      const std::string failure = failure_of(file, 0, true);
      EXPECT_EQ(failure, "") << c.name;
      if (!failure.empty()) continue;
      EXPECT_TRUE(Document(bytes_of(file)).encrypted()) << c.name;
      for (std::uint32_t page = 0; page < 3; ++page)
        EXPECT_EQ(import_pdf(file, page).paths, import_pdf(plain, page).paths) << c.name;

      // Strings are decrypted with their object's key.
      PdfWriter w;
      const int info = w.add("<< /Title @0 /Subject @1 >>");
      // The explicit length of 11 keeps the leading zero byte, at which a plain C string would
      // end. The unmatched parenthesis is a delimiter in PDF string syntax, so it also tests how
      // such strings are written and read.
      w.set_strings(info, {"Fennorbeck test", std::string("\0\x01 binary (", 11)});
      const std::string s = w.pages_document({"/MediaBox [0 0 10 10]"}, XrefForm::Table, c.enc);
      Document doc(bytes_of(s));
      const auto o = doc.object(std::uint32_t(info));
      EXPECT_EQ(o.dict->get("Title").text, "Fennorbeck test") << c.name;
      EXPECT_EQ(o.dict->get("Subject").text, std::string("\0\x01 binary (", 11)) << c.name;
    }
}

TEST(PdfDocument, LoadFailuresNameTheirCause) {
  const std::string ok = three_pages(XrefForm::Table);
  std::string user_password_r3 =
      three_pages(XrefForm::Table, Encryption{3, false, "secret", "owner"});
  std::string user_password_r6 =
      three_pages(XrefForm::Table, Encryption{6, true, "secret", "owner"});
  std::string other_handler = ok;
  {
    PdfWriter w;
    const int enc = w.add("<< /Filter /Adobe.PubSec /V 4 /R 4 >>");
    const int pages = w.add("<< /Type /Pages /Kids [] /Count 0 >>");
    const int root = w.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    other_handler = w.finish(root);
    const std::string t = "/Root " + std::to_string(root) + " 0 R";
    // Encrypt has to sit beside Root, so it is added right after that entry. The search text must
    // match the writer's spacing exactly: if it isn't found, replace throws std::out_of_range.
    other_handler.replace(other_handler.find(t), t.size(),
                          t + " /Encrypt " + std::to_string(enc) + " 0 R");
  }
  // The first rows fail on structure, the later ones on encryption. Cutting the good file to 40
  // bytes keeps its header, so it still counts as a PDF but has no catalog to find.
  struct Case {
    const char* name;
    std::string file;
    const char* text;
  } cases[] = {
      {"empty", "", "Failed to parse PDF: not a PDF file"},
      {"not a PDF", "GIF89a....", "Failed to parse PDF: not a PDF file"},
      {"header only", "%PDF-1.4\n%%EOF\n", "Failed to parse PDF: no document catalog"},
      {"truncated before the catalog", ok.substr(0, 40),
       "Failed to parse PDF: no document catalog"},
      {"user password R3", user_password_r3,
       "Failed to parse PDF: the document is protected by a password"},
      {"user password R6", user_password_r6,
       "Failed to parse PDF: the document is protected by a password"},
      {"other security handler", other_handler,
       "Failed to parse PDF: unsupported security handler Adobe.PubSec"},
  };
  for (const Case& c : cases) {
    // Counting pages and importing a page are separate entry points, and both have to report the
    // same cause.
    EXPECT_EQ(failure_of(c.file, 0, true), c.text) << c.name;
    EXPECT_EQ(failure_of(c.file, 0, false), c.text) << c.name;
  }
}

TEST(PdfDocument, PageIndexFailures) {
  PdfWriter empty;
  const std::string no_pages = empty.pages_document({});
  const std::string three = three_pages(XrefForm::Table);
  EXPECT_EQ(core::pdf_page_count(bytes_of(no_pages)), 0u);
  // A document without pages has its own message, even though index 0 is out of range there too.
  EXPECT_EQ(failure_of(no_pages, 0), "PDF has no pages");
  // Indexes start at 0, so 2 is the last valid one for three pages and 3 is the first to fail.
  EXPECT_EQ(failure_of(three, 2), "");
  EXPECT_EQ(failure_of(three, 3), "PDF page index 3 is out of range (page count 3)");
  // Larger than a signed 32-bit integer can hold, so a conversion to int on the way would show up
  // as a wrong number in the message.
  EXPECT_EQ(failure_of(three, 4000000000u),
            "PDF page index 4000000000 is out of range (page count 3)");
}

TEST(PdfFilters, EveryFilterAndChainDecodesTheSameContent) {
  const std::string ops = "1 0 0 rg 10 10 100 50 re f 0 0 1 RG 4 w 0 0 m 200 200 l S\n";
  const std::string plain = one_page(ops);
  // Filter arrays are listed in decoding order, the reverse of encoding: data compressed first and
  // then put into ASCII85 is declared as ASCII85Decode, FlateDecode. The run-length row adds 300
  // spaces, which draw nothing but make the encoder emit both kinds of record: a literal of 128
  // bytes, then runs of 128 and 102.
  struct Case {
    const char* filter;
    std::string data;
  } cases[] = {
      {"/ASCIIHexDecode", ascii_hex_encode(ops)},
      {"/ASCII85Decode", ascii85_encode(ops)},
      {"/RunLengthDecode", run_length_encode(ops + std::string(300, ' '))},
      {"/LZWDecode", lzw_encode(ops)},
      {"[/ASCII85Decode /FlateDecode]", ascii85_encode(zlib_compress(ops))},
      {"[/ASCIIHexDecode /LZWDecode]", ascii_hex_encode(lzw_encode(ops))},
  };
  for (const Case& c : cases) {
    PdfWriter w;
    const int content = w.add_stream(std::string("/Filter ") + c.filter, c.data);
    const std::string file =
        w.pages_document({"/MediaBox [0 0 612 792] /Contents " + std::to_string(content) + " 0 R"});
    const auto r = import_pdf(file);
    EXPECT_EQ(r.paths, import_pdf(plain).paths) << c.filter;
    // Equal paths alone would not show that a decoder complained and carried on with what it had.
    EXPECT_TRUE(r.warnings.empty()) << c.filter;
  }
}

TEST(PdfFilters, StandardExamplesAndDamage) {
  using namespace core::pdf;
  std::string out;
  // The LZW example of the format's own description: "-----A---B".
  EXPECT_TRUE(lzw_decode(std::string("\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01", 9), out, 1000, true));
  EXPECT_EQ(out, "-----A---B");
  // One string receives the output of one decoder after another, so it is emptied before each call
  // to keep an earlier result out of the comparison.
  out.clear();
  EXPECT_TRUE(ascii85_decode("9jqo^~>", out, 1000));
  EXPECT_EQ(out, "Man ");
  // A long LZW stream crosses every code width and a table reset.
  std::string text;
  // The steps are mostly 7 letters, and i / 13 adds one more at every 13th character: index 13
  // gives 'o' where 7 * i alone would give 'n'. This breaks up the 26-letter cycle, so the encoder
  // needs more table entries.
  for (int i = 0; i < 20000; ++i) text += char('a' + (i * 7 + i / 13) % 26);
  out.clear();
  EXPECT_TRUE(lzw_decode(lzw_encode(text), out, 1 << 20, true));
  EXPECT_EQ(out, text);

  // Damage must make a decoder return false but keep what it had decoded so far. In the "too
  // large" row the five digits add up to 4294967296, one more than 32 bits can hold. The
  // run-length row announces two literal bytes and supplies one; its string is split because
  // "\x01A" would be read as a single hex escape.
  struct Bad {
    const char* name;
    bool (*decode)(std::string_view, std::string&, std::size_t);
    std::string data;
    std::string prefix;  // what must survive
  } bad[] = {
      {"ascii85 bad character", ascii85_decode, "9jqo^v~>", "Man "},
      {"ascii85 group too large", ascii85_decode, "s8W-\"~>", ""},
      {"hex bad character", ascii_hex_decode, "4142G>", "AB"},
      {"run length past the end", run_length_decode,
       std::string("\x01"
                   "A",
                   2),
       ""},
      {"truncated flate", flate_decode, zlib_compress(text).substr(0, 200), ""},
  };
  for (const Bad& b : bad) {
    out.clear();
    EXPECT_FALSE(b.decode(b.data, out, 1 << 20)) << b.name;
    // Compares the start of the output only, so an empty prefix makes no demand on it. Output
    // shorter than the prefix fails the comparison, since substr from 0 does not throw.
    EXPECT_EQ(out.substr(0, b.prefix.size()), b.prefix) << b.name;
  }
}

TEST(PdfFilters, OutputStopsAtTheCap) {
  using namespace core::pdf;
  // A megabyte of zeros shrinks a great deal in these encodings, so a small input asks for far
  // more than the 4096 bytes allowed. ASCII85, for one, writes four zero bytes as a single 'z'.
  const std::string zeros(1 << 20, '\0');
  struct Case {
    const char* name;
    std::string data;
    bool (*decode)(std::string_view, std::string&, std::size_t);
  } cases[] = {{"flate", zlib_compress(zeros), flate_decode},
               {"run length", run_length_encode(zeros), run_length_decode},
               {"ascii85", ascii85_encode(zeros), ascii85_decode}};
  for (const Case& c : cases) {
    std::string out;
    // Reaching the cap is reported as false, so a caller can tell cut-off output from complete
    // output.
    EXPECT_FALSE(c.decode(c.data, out, 4096)) << c.name;
    EXPECT_LE(out.size(), 4096u) << c.name;
  }
  std::string out;
  // Checked outside the table because lzw_decode takes a fourth argument and doesn't fit the
  // function pointer type.
  EXPECT_FALSE(lzw_decode(lzw_encode(zeros), out, 4096, true));
  EXPECT_LE(out.size(), 4096u);
}

TEST(PdfFilters, PngAndTiffPredictorsUndoEveryRowFilter) {
  using namespace core::pdf;
  // Rows of 3-byte pixels, 4 per row; each row encoded with a different PNG filter.
  const int bpp = 3, row = 12;
  std::vector<std::string> rows;
  for (int r = 0; r < 6; ++r) {
    std::string s;
    // The formula spreads values over the whole byte range: row 0 starts 5, 16, 49, 104, 181.
    // Values above 127 may be negative as char, which is why the bytes are cast to std::uint8_t
    // before any arithmetic.
    for (int i = 0; i < row; ++i) s += char((r * 37 + i * i * 11 + 5) & 0xff);
    rows.push_back(s);
  }
  // Picks whichever of left, above and upper left is closest to a + b - c. For 50, 40 and 42 the
  // estimate is 48, so the left value 50 wins. Ties go to left, then above; encoder and decoder
  // must agree on that order.
  auto paeth = [](int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  std::string encoded, expected;
  // The first row has nothing above it, and PNG treats that missing row as zeros.
  std::string prev(row, '\0');
  for (int r = 0; r < 6; ++r) {
    // Rows 0 to 4 use filter types 0 to 4 and row 5 returns to 0. The type is stored as an extra
    // byte before the row, so 12 bytes of pixels become 13.
    const int type = r % 5;
    encoded += char(type);
    for (int i = 0; i < row; ++i) {
      const int x = std::uint8_t(rows[r][i]);
      // The left neighbour is the same channel of the previous pixel, 3 bytes back, and counts as
      // 0 for the first pixel.
      const int a = i >= bpp ? std::uint8_t(rows[r][i - bpp]) : 0, b = std::uint8_t(prev[i]);
      const int c = i >= bpp ? std::uint8_t(prev[i - bpp]) : 0;
      const int pred = type == 0   ? 0
                       : type == 1 ? a
                       : type == 2 ? b
                       : type == 3 ? (a + b) / 2
                                   : paeth(a, b, c);
      // Differences wrap modulo 256: 5 predicted as 16 is stored as 245, and adding 16 again gives
      // 261, which is 5 in a byte.
      encoded += char((x - pred) & 0xff);
    }
    // The unfiltered row is kept, because the decoder predicts from bytes it has already restored.
    prev = rows[r];
    expected += rows[r];
  }
  // undo_predictor works in place, so it gets a copy; the encoded form is needed again for the
  // damaged case.
  std::string data = encoded;
  EXPECT_TRUE(undo_predictor(data, 15, 3, 8, 4));
  EXPECT_EQ(data, expected);

  // TIFF prediction subtracts the left neighbour only and stores no type byte, so the size stays
  // at 72 bytes. Each row starts afresh, with its first pixel stored as it is.
  std::string tiff;
  for (int r = 0; r < 6; ++r)
    for (int i = 0; i < row; ++i)
      tiff +=
          char((std::uint8_t(rows[r][i]) - (i >= bpp ? std::uint8_t(rows[r][i - bpp]) : 0)) & 0xff);
  EXPECT_TRUE(undo_predictor(tiff, 2, 3, 8, 4));
  EXPECT_EQ(tiff, expected);

  std::string bad = encoded;
  // Byte 0 is the first row's filter type, and PNG defines only 0 to 4.
  bad[0] = 9;
  EXPECT_FALSE(undo_predictor(bad, 12, 3, 8, 4)) << "unknown row filter";
  // With three 8-bit channels, 1 << 30 columns make a row of 3221225472 bytes, more than a signed
  // 32-bit integer holds. The call has to refuse that and not compute with a wrapped length.
  EXPECT_FALSE(undo_predictor(bad, 12, 3, 8, 1 << 30)) << "absurd row length";
}
