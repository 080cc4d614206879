// Small documents covering the reader's paths. Each must import; with
// FENNORBECK_WRITE_PDF_SEEDS=<folder> they are also written there (the fuzz corpus and the
// engine module's tests are seeded from them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "pdf_test_support.hpp"

using namespace fennorbeck;
using namespace fennorbeck::testing;

namespace {

// Mixes strokes and fills, RGB and CMYK, curves, an even-odd fill and text. The font /F1 is not in
// the resources artwork_document gives the page.
const char* kArtwork =
    "q 0.5 0 0 0.5 0 0 cm 2 w 1 j 0 0 1 RG 0 0 m 144 144 l S Q "
    "1 0 0 rg 0 0 72 72 re f 0 0 1 rg 36 36 72 72 re f "
    "0.2 0.4 0.6 0 k 100 600 m 150 650 200 650 250 600 c h f* "
    "BT /F1 12 Tf (text) Tj ET";

// The objects and their numbers are the same for every form and encryption, so imports of the
// results can be compared directly. One content stream is compressed and the other plain, so both
// kinds pass through each variant.
std::string artwork_document(XrefForm form, const std::optional<Encryption>& enc = std::nullopt) {
  PdfWriter w;
  const int form_obj =
      w.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [1 0 0 1 300 300]",
                   "0 1 0 rg 0 0 50 50 re f");
  const int c = w.add_content(std::string(kArtwork) + " /Fm0 Do", true);
  const int c2 = w.add_content("0 0 0 1 k 400 400 20 20 re f");
  return w.pages_document(
      {"/MediaBox [0 0 612 792] /Resources << /XObject << /Fm0 " + std::to_string(form_obj) +
           " 0 R >> >> /Contents " + std::to_string(c) + " 0 R",
       "/MediaBox [0 0 300 300] /Contents " + std::to_string(c2) + " 0 R"},
      form, enc);
}

// `data` must already be encoded to match `filter`, since add_stream stores it as given. `filter`
// can be a single name or an array.
std::string filtered(const std::string& filter, const std::string& data) {
  PdfWriter w;
  const int c = w.add_stream("/Filter " + filter, data);
  return w.pages_document({"/MediaBox [0 0 612 792] /Contents " + std::to_string(c) + " 0 R"});
}

std::map<std::string, std::string> seeds() {
  const std::string ops = "1 0 0 rg 10 10 100 50 re f 0 0 1 RG 4 w 0 0 m 200 200 l S";
  std::map<std::string, std::string> s;
  s["plain.pdf"] = artwork_document(XrefForm::Table);
  s["xref-stream.pdf"] = artwork_document(XrefForm::Stream);
  s["object-streams.pdf"] = artwork_document(XrefForm::ObjectStreams);
  s["broken-offsets.pdf"] = artwork_document(XrefForm::BrokenOffsets);
  s["no-xref.pdf"] = artwork_document(XrefForm::Missing);
  // The user password is empty, so these open without one. The second field has an effect only at
  // revision 4.
  s["rc4-r2.pdf"] = artwork_document(XrefForm::Table, Encryption{2, false, "", "owner"});
  s["rc4-r3.pdf"] = artwork_document(XrefForm::Table, Encryption{3, false, "", "owner"});
  s["aes128-r4.pdf"] = artwork_document(XrefForm::Table, Encryption{4, true, "", "owner"});
  s["aes256-r5.pdf"] = artwork_document(XrefForm::Table, Encryption{5, true, "", "owner"});
  s["aes256-r6.pdf"] = artwork_document(XrefForm::Table, Encryption{6, true, "", "owner"});
  s["lzw.pdf"] = filtered("/LZWDecode", lzw_encode(ops));
  // The array is in decoding order, the reverse of encoding: the data is deflated first and put
  // into ASCII85 last, so a reader undoes ASCII85 first.
  s["ascii85-flate.pdf"] =
      filtered("[/ASCII85Decode /FlateDecode]", ascii85_encode(zlib_compress(ops)));
  s["asciihex.pdf"] = filtered("/ASCIIHexDecode", ascii_hex_encode(ops));
  s["runlength.pdf"] = filtered("/RunLengthDecode", run_length_encode(ops));
  {
    PdfWriter w;
    const int c = w.add_content("0 0 10 10 re f");
    std::string f =
        w.pages_document({"/MediaBox [0 0 612 792] /Contents " + std::to_string(c) + " 0 R"});
    // Here the content is object 1, the page tree 2, the page 3 and the catalog 4. The update
    // therefore replaces the page, names 4 as root and gives a size of 5.
    s["incremental.pdf"] = PdfWriter::append_update(
        f,
        {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 1 0 R /Rotate 0 >>"}},
        4, 5);
  }
  {
    PdfWriter w;
    // The form lists itself in its own resources and draws itself, so its number must be known
    // before its dictionary can be written.
    const int form = w.reserve();
    w.set_stream(
        form, "/Subtype /Form /Resources << /XObject << /Me " + std::to_string(form) + " 0 R >> >>",
        "0 0 10 10 re f /Me Do");
    const int c = w.add_content("/Me Do BI /W 1 /H 1 ID x EI 0 0 612 700 re W n /Sh0 sh");
    // Neither the page nor the tree has a /MediaBox, and /Sh0 has no entry in the resources, yet
    // the import must still succeed and yield paths.
    s["forms-and-warnings.pdf"] =
        w.pages_document({"/Resources << /XObject << /Me " + std::to_string(form) +
                          " 0 R >> >> /Contents " + std::to_string(c) + " 0 R"});
  }
  return s;
}

}  // namespace

TEST(PdfSeeds, EverySeedImportsAndWritesOnRequest) {
  const char* dir = std::getenv("FENNORBECK_WRITE_PDF_SEEDS");
  for (const auto& [name, bytes] : seeds()) {
    EXPECT_EQ(failure_of(bytes, 0, true), "") << name;
    EXPECT_EQ(failure_of(bytes, 0, false), "") << name;
    EXPECT_FALSE(import_pdf(bytes, 0, true).paths.empty()) << name;
    // The folder must already exist, because ofstream does not create it. Binary mode keeps line
    // breaks as they are, on which the recorded offsets depend.
    if (dir) std::ofstream(std::string(dir) + "/" + name, std::ios::binary) << bytes;
  }
  // The encrypted copies read exactly like the plain one.
  const auto all = seeds();
  const auto plain = import_pdf(all.at("plain.pdf"));
  // All of these come from artwork_document and differ from the plain file only in encryption or
  // cross-reference form, so paths and warnings must both match. The other seeds have content of
  // their own.
  for (const char* name :
       {"rc4-r2.pdf", "rc4-r3.pdf", "aes128-r4.pdf", "aes256-r5.pdf", "aes256-r6.pdf",
        "xref-stream.pdf", "object-streams.pdf", "broken-offsets.pdf", "no-xref.pdf"}) {
    const auto r = import_pdf(all.at(name));
    EXPECT_EQ(r.paths, plain.paths) << name;
    EXPECT_EQ(r.warnings, plain.warnings) << name;
  }
}
