// The content interpreter: coordinates, painting, colours, warnings, forms and damaged content.
#include <gtest/gtest.h>

#include <cmath>

#include "pdf_test_support.hpp"

using namespace fennorbeck;
using namespace fennorbeck::testing;

namespace {

// Millimetres per PDF unit: 72 units make an inch, so 72 * k = 25.4.
constexpr double k = 25.4 / 72;

// Starts inside out, so the first point replaces all four limits. A path without points keeps
// these inverted values.
struct Box {
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
};

// Looks at anchors only and ignores handles, so the box is exact for straight outlines but can be
// too small for curves.
Box box_of(const core::SvgPathResult& p) {
  Box b;
  for (const auto& q : p.points) {
    b.x0 = std::min(b.x0, q.x);
    b.y0 = std::min(b.y0, q.y);
    b.x1 = std::max(b.x1, q.x);
    b.y1 = std::max(b.y1, q.y);
  }
  return b;
}

// One page with resources: `resources` is the text inside the Resources dictionary.
std::string page_with(PdfWriter& w, const std::string& ops, const std::string& resources) {
  // The content goes in first because the page dictionary has to name its object number.
  const int c = w.add_content(ops);
  return w.pages_document({"/MediaBox [0 0 612 792] /Resources << " + resources + " >> /Contents " +
                           std::to_string(c) + " 0 R"});
}

}  // namespace

// Results are measured from the page's top-left corner with y still pointing up, so artwork on the
// page has y at or below zero. For a page 792 high, y = 0 becomes (0 - 792) * k = -279.4.
TEST(PdfContent, PageCoordinatesAndSize) {
  struct Case {
    const char* name;
    // Box corners may come in either order: [300 500 100 200.5] means x from 100 to 300 and y from
    // 200.5 to 500. The page is then 200 by 299.5 units, and the point (100, 500) lands on the
    // origin.
    std::string page;  // MediaBox entry or nothing
    std::string ops;
    // In the matrix case (x, y) becomes (100 - y, 100 + x). The 10 by 20 rectangle then spans x 80
    // to 100 and y 100 to 110, and subtracting the page height of 792 gives -692 to -682.
    Box box;
    double width_mm, height_mm;
  } cases[] = {
      {"72 pt square at the lower-left corner",
       "/MediaBox [0 0 612 792]",
       "0 0 72 72 re f",
       {0, -279.4, 25.4, -254.0},
       215.9,
       279.4},
      {"box with an offset origin, given in reals and reversed",
       "/MediaBox [300.0 500 100 200.5]",
       "100 500 m 200 500 l 200 400 l f",
       {0, -100 * k, 100 * k, 0},
       200 * k,
       299.5 * k},
      {"no MediaBox: US Letter",
       "",
       "0 792 m 72 792 l 72 720 l h f",
       {0, -72 * k, 72 * k, 0},
       215.9,
       279.4},
      {"matrix applied before mapping",
       "/MediaBox [0 0 612 792]",
       "0 1 -1 0 100 100 cm 0 0 10 20 re f",
       {80 * k, -692 * k, 100 * k, -682 * k},
       215.9,
       279.4},
  };
  for (const Case& c : cases) {
    const auto r = import_pdf(one_page(c.ops, c.page));
    ASSERT_EQ(r.paths.size(), 1u) << c.name;
    const Box b = box_of(r.paths[0]);
    EXPECT_NEAR(b.x0, c.box.x0, 1e-9) << c.name;
    EXPECT_NEAR(b.y0, c.box.y0, 1e-9) << c.name;
    EXPECT_NEAR(b.x1, c.box.x1, 1e-9) << c.name;
    EXPECT_NEAR(b.y1, c.box.y1, 1e-9) << c.name;
    EXPECT_NEAR(r.originalWidthMm, c.width_mm, 1e-9) << c.name;
    EXPECT_NEAR(r.originalHeightMm, c.height_mm, 1e-9) << c.name;
    // Checks both directions: the warning must appear without a MediaBox and must be absent when
    // there is one.
    EXPECT_EQ(has_warning(r, "PDF MediaBox missing — assumed US Letter"), c.page.empty()) << c.name;
  }
}

TEST(PdfContent, CurvesKeepTheirHandlesAndClosingPointsMerge) {
  const auto r = import_pdf(
      one_page("0 792 m 10 792 20 782 30 782 c 40 782 50 772 v 60 762 70 752 y 0 792 l h S"));
  ASSERT_EQ(r.paths.size(), 1u);
  const auto& p = r.paths[0].points;
  // Five anchors are drawn: the start, three curve ends and the line back. The last falls on the
  // first, which leaves four.
  ASSERT_EQ(p.size(), 4u) << "the closing point on the start merges into it";
  EXPECT_TRUE(r.paths[0].closed);
  // Repeats the page mapping for a height of 792, so expected handles can be written in the same
  // units as the operators.
  auto at = [](double x, double y) { return core::Point{x * k, (y - 792) * k}; };
  EXPECT_EQ(p[0].handleOut, at(10, 792));
  EXPECT_EQ(p[1].handleIn, at(20, 782));
  EXPECT_EQ(p[1].handleOut, at(30, 782)) << "v: the first control point is the current point";
  EXPECT_EQ(p[2].handleIn, at(40, 782));
  EXPECT_EQ(p[2].handleOut, at(60, 762));
  EXPECT_EQ(p[3].handleIn, at(70, 752)) << "y: the second control point is the end point";
  EXPECT_FALSE(p[3].handleOut);
  EXPECT_FALSE(p[0].handleIn) << "the straight closing segment";
}

TEST(PdfContent, PaintingOperators) {
  struct Case {
    const char* ops;
    // Filling closes a subpath even without h, so f and B report closed paths. S alone leaves the
    // path open, while s, b and b* close it themselves.
    bool fill, stroke, closed;
  } cases[] = {
      {"0 0 m 10 0 l 10 10 l f", true, false, true},
      {"0 0 m 10 0 l 10 10 l F", true, false, true},
      {"0 0 m 10 0 l 10 10 l f*", true, false, true},
      {"0 0 m 10 0 l 10 10 l S", false, true, false},
      {"0 0 m 10 0 l 10 10 l s", false, true, true},
      {"0 0 m 10 0 l 10 10 l B", true, true, true},
      {"0 0 m 10 0 l 10 10 l B*", true, true, true},
      {"0 0 m 10 0 l 10 10 l b", true, true, true},
      {"0 0 m 10 0 l 10 10 l b*", true, true, true},
  };
  for (const Case& c : cases) {
    const auto r = import_pdf(one_page(c.ops));
    ASSERT_EQ(r.paths.size(), 1u) << c.ops;
    EXPECT_EQ(bool(r.paths[0].fill), c.fill) << c.ops;
    EXPECT_EQ(bool(r.paths[0].stroke), c.stroke) << c.ops;
    EXPECT_EQ(r.paths[0].closed, c.closed) << c.ops;
  }
  // Ending without painting, painting an empty path, and operators short of operands.
  for (const char* ops : {"0 0 m 10 0 l 10 10 l n", "f S B", "10 re f", "0 0 10 10 re 5 m 7 l n"})
    EXPECT_TRUE(import_pdf(one_page(ops)).paths.empty()) << ops;
  // The path is cleared after painting.
  EXPECT_EQ(import_pdf(one_page("0 0 10 10 re f 20 20 10 10 re f")).paths.size(), 2u);
}

TEST(PdfContent, StrokeWidthAndJoin) {
  // The line width is scaled by the matrix in force. In the third case the matrix turns by 90
  // degrees and scales by 3, so its first entry is 0 and the scale cannot be read from that entry
  // alone; width 2 becomes 6 units. A negative width ends up as 0, an unknown join number leaves
  // the miter join, and Q brings back the width and join saved by q.
  struct Case {
    const char* ops;
    double width_mm;
    const char* join;
  } cases[] = {
      {"0 0 m 10 0 l S", 1 * k, "miter"},
      {"0.5 0 0 0.5 0 0 cm 2 w 0 0 m 10 0 l S", 1 * k, "miter"},
      {"0 3 -3 0 0 0 cm 2 w 1 j 0 0 m 10 0 l S", 6 * k, "round"},
      {"-4 w 2 j 0 0 m 10 0 l S", 0, "bevel"},
      {"7 j q 1 j 5 w Q 0 0 m 10 0 l S", 1 * k, "miter"},
  };
  for (const Case& c : cases) {
    const auto r = import_pdf(one_page(c.ops));
    ASSERT_EQ(r.paths.size(), 1u) << c.ops;
    ASSERT_TRUE(r.paths[0].stroke) << c.ops;
    EXPECT_NEAR(r.paths[0].stroke->widthMm, c.width_mm, 1e-12) << c.ops;
    EXPECT_EQ(r.paths[0].stroke->linejoin, c.join) << c.ops;
    EXPECT_EQ(r.paths[0].stroke->opacity, 1.0) << c.ops;
  }
}

TEST(PdfContent, ColoursAndColourSpaces) {
  // Objects 99 and 98 are placeholders in the text: 99 is replaced below by the profile's number,
  // while 98 stays undefined, so the separation colour has to be approximated without its tint
  // function.
  const std::string res =
      "/ColorSpace << /ICC3 [/ICCBased 99 0 R] /Sep [/Separation /Gold /DeviceCMYK 98 0 R] "
      "/Lab [/Lab << /WhitePoint [0.95 1 1.09] >>] /Pat /Pattern /Gray /DeviceGray >>";
  const char* cmyk = "CMYK colour converted to RGB (approximate)";
  const char* pattern = "Pattern fill approximated";
  const char* unsupported = "Unsupported colour space approximated";
  // CMYK channels are (1 - ink) * (1 - black), limited to 0..1 only after the product. For -1 0.5
  // 2 0.25 red is 2 * 0.75 = 1.5, cut to 1 (ff); green is 0.5 * 0.75 = 0.375 (60); blue is
  // negative and becomes 0. Limiting the inks first would give a red of bf instead.
  struct Case {
    std::string ops;
    // Unsupported spaces still yield a colour. A separation tint of 0.25 turns into grey 0.75
    // (bf), three Lab numbers are taken as red, green and blue, and one number in an unknown space
    // is taken as grey. A pattern turns black whatever colour was set before it.
    const char* fill;
    // Null demands that there are no warnings at all; a text demands exactly that one and no
    // other.
    const char* warning;  // or null
  } cases[] = {
      {"0.5 g", "#808080", nullptr},
      {"2 g", "#ffffff", nullptr},
      {"-1 g", "#000000", nullptr},
      {"1 0.5 0 rg", "#ff8000", nullptr},
      {"0 1 1 0 k", "#ff0000", cmyk},
      {"0.5 0 0 0.5 k", "#408080", cmyk},
      {"0 0 0 2 k", "#000000", cmyk},
      {"-1 0.5 2 0.25 k", "#ff6000", cmyk},
      {"/DeviceRGB cs 0 0 1 sc", "#0000ff", nullptr},
      {"/ICC3 cs 0.2 0.4 0.6 scn", "#336699", nullptr},
      {"/Gray cs 0.2 sc", "#333333", nullptr},
      {"/DeviceCMYK cs 0 0 0 1 scn", "#000000", cmyk},
      {"1 0 0 rg /Pattern cs /P0 scn", "#000000", pattern},
      {"1 0 0 rg /Pat cs 0.3 scn", "#000000", pattern},
      {"/Sep cs 0.25 scn", "#bfbfbf", unsupported},
      {"/Lab cs 0.1 0.2 0.3 sc", "#1a334d", unsupported},
      {"/Nowhere cs 0.5 sc", "#808080", unsupported},
      {"1 0 0 rg q 0 1 0 rg Q", "#ff0000", nullptr},
      {"0 0 1 RG", "#000000", nullptr},
  };
  for (const Case& c : cases) {
    PdfWriter w;
    // Has to be added before anything else, because the replacement below relies on the profile
    // being object 1.
    w.add_stream("/N 3", "");  // 1: the ICC profile
    const std::string file = page_with(w, c.ops + " 0 0 10 10 re f", res);
    // The profile is object 1; the resources name it "99 0 R" so the text needs no number.
    std::string fixed = file;
    // Both texts are six characters long, so nothing in the file shifts and byte offsets recorded
    // in it stay right. The new text does not contain the old one, so the loop ends.
    for (std::size_t p; (p = fixed.find("99 0 R")) != std::string::npos;)
      fixed.replace(p, 6, "1 0 R ");
    const auto r = import_pdf(fixed);
    ASSERT_EQ(r.paths.size(), 1u) << c.ops;
    ASSERT_TRUE(r.paths[0].fill) << c.ops;
    EXPECT_EQ(r.paths[0].fill->color, c.fill) << c.ops;
    EXPECT_EQ(r.paths[0].fill->opacity, 1.0) << c.ops;
    if (c.warning)
      EXPECT_EQ(r.warnings, std::vector<std::string>{c.warning}) << c.ops;
    else
      EXPECT_TRUE(r.warnings.empty()) << c.ops;
  }
  // K overrides the RG before it, and the later RG overrides K in turn: the last operator before
  // each S decides. Without black, the inks 0.2 0.4 0.6 give 0.8 0.6 0.4, which is cc9966.
  const auto stroke =
      import_pdf(one_page("0 0 1 RG 0.2 0.4 0.6 0 K 0 0 m 1 1 l S 0 0 1 RG 0 0 m 1 1 l S"));
  ASSERT_EQ(stroke.paths.size(), 2u);
  EXPECT_EQ(stroke.paths[0].stroke->color, "#cc9966");
  EXPECT_EQ(stroke.paths[1].stroke->color, "#0000ff");
}

TEST(PdfContent, UnsupportedContentBecomesWarningsOnce) {
  struct Case {
    // Operators inside a text string or inside inline image data must not run: both contain "re
    // f", yet only the real rectangle beside them may come out as a path.
    std::string ops;
    // Clipping itself adds no path. A clip that covers the page, or misses it by as little as the
    // 3 units of the shifted case, passes silently; one that stops 92 units short of the top, or
    // has no path at all, gives the warning.
    std::size_t paths;
    // Compared as a whole list, so a repeated warning fails as well. The last case expects them in
    // the order its operators appear.
    std::vector<std::string> warnings;
  } cases[] = {
      {"BT /F1 12 Tf (re f) Tj ET BT ET 0 0 1 1 re f",
       1,
       {"Text not imported — outline text before export"}},
      {"/Sh0 sh /Sh0 sh", 0, {"Gradient / shading not imported"}},
      {std::string(
           "BI /W 2 /H 2 /BPC 8 /CS /G ID \x00re f\xff EI 0 0 1 1 re f BI /W 1 /H 1 ID x EI", 68),
       1,
       {"Inline image not imported"}},
      {"/Im0 Do /Im0 Do", 0, {"Embedded image not imported"}},
      {"0 0 612 792 re W n 0 0 1 1 re f", 1, {}},
      {"-1 -1 614 794 re W* n", 0, {}},
      {"q 1 0 0 1 3 3 cm 0 0 612 792 re W n Q", 0, {}},
      {"0 0 612 700 re W n", 0, {"Clipping path ignored — some artwork may extend beyond it"}},
      {"10 10 100 100 re W n 0 0 1 1 re W n",
       0,
       {"Clipping path ignored — some artwork may extend beyond it"}},
      {"W n", 0, {"Clipping path ignored — some artwork may extend beyond it"}},
      {"0 0 1 1 re f 0 0 0 1 k /Sh0 sh BT ET",
       1,
       {"CMYK colour converted to RGB (approximate)", "Gradient / shading not imported",
        "Text not imported — outline text before export"}},
  };
  for (const Case& c : cases) {
    PdfWriter w;
    // The image itself is well formed, one grey pixel with its single data byte, so the warning
    // comes from its being an image and not from damage.
    const int image = w.add_stream(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
        "/ColorSpace /DeviceGray",
        std::string(1, '\0'));
    const std::string file =
        page_with(w, c.ops, "/XObject << /Im0 " + std::to_string(image) + " 0 R >>");
    const auto r = import_pdf(file);
    EXPECT_EQ(r.paths.size(), c.paths) << c.ops;
    EXPECT_EQ(r.warnings, c.warnings) << c.ops;
  }
}

TEST(PdfContent, FormsApplyTheirMatrixResourcesAndLimits) {
  // A form translated by 100 pt that fills with the page's colour space.
  {
    PdfWriter w;
    // The form has no resources of its own, so CS0 must be found in the page's. It also ends with
    // a changed colour and matrix and no Q: if that state leaked, the page's own square would be
    // red and start at 105 units instead of 0.
    const int form =
        w.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 100 0]",
                     "/CS0 cs 1 0 0 sc 0 0 72 72 re f 1 0 0 1 5 5 cm");
    const std::string file = page_with(
        w, "/Fm0 Do 0 0 72 72 re f",
        "/ColorSpace << /CS0 /DeviceRGB >> /XObject << /Fm0 " + std::to_string(form) + " 0 R >>");
    const auto r = import_pdf(file);
    ASSERT_EQ(r.paths.size(), 2u);
    EXPECT_NEAR(box_of(r.paths[0]).x0, 100 * k, 1e-9);
    EXPECT_EQ(r.paths[0].fill->color, "#ff0000");
    EXPECT_NEAR(box_of(r.paths[1]).x0, 0, 1e-9) << "the form's matrix ends with the form";
    EXPECT_EQ(r.paths[1].fill->color, "#000000") << "so does its colour";
    EXPECT_TRUE(r.warnings.empty());
  }
  // A form that draws itself.
  {
    PdfWriter w;
    // The number is reserved before the stream is written because the form's own resources must
    // refer to it.
    const int form = w.reserve();
    w.set_stream(
        form, "/Subtype /Form /Resources << /XObject << /Me " + std::to_string(form) + " 0 R >> >>",
        "0 0 10 10 re f /Me Do");
    const std::string file =
        page_with(w, "/Me Do", "/XObject << /Me " + std::to_string(form) + " 0 R >>");
    const auto r = import_pdf(file);
    // The first entry paints its square; the nested call is skipped, not the whole form.
    EXPECT_EQ(r.paths.size(), 1u);
    EXPECT_EQ(r.warnings, std::vector<std::string>{"Circular form reference skipped"});
  }
  // A chain of 14 forms, each filling a square and calling the next: the page's Do enters
  // depth 1, and a Do met at depth 12 is not followed.
  {
    PdfWriter w;
    std::vector<int> forms;
    // All numbers are reserved up front, since each form names the one after it.
    for (int i = 0; i < 14; ++i) forms.push_back(w.reserve());
    for (int i = 0; i < 14; ++i) {
      const std::string next =
          i + 1 < 14 ? "/XObject << /N " + std::to_string(forms[i + 1]) + " 0 R >>" : "";
      w.set_stream(forms[i], "/Subtype /Form /Resources << " + next + " >>",
                   std::to_string(i * 20) + " 0 10 10 re f /N Do");
    }
    const auto r =
        import_pdf(page_with(w, "/N Do", "/XObject << /N " + std::to_string(forms[0]) + " 0 R >>"));
    // Forms 0 to 11 run at depths 1 to 12 and paint one square each. The call made at depth 12 is
    // refused, so the last two forms are not drawn.
    EXPECT_EQ(r.paths.size(), 12u);
    EXPECT_EQ(r.warnings, std::vector<std::string>{"Deeply nested form not fully imported"});
  }
  // A form whose data is damaged keeps what decoded, with its warning.
  {
    PdfWriter w;
    const std::string packed =
        zlib_compress("0 0 10 10 re f " + std::string(4000, ' ') + "20 0 10 10 re f");
    // The zlib checksum takes up the last 4 bytes, so cutting 12 also removes the end of the
    // compressed data itself.
    const int form =
        w.add_stream("/Subtype /Form /Filter /FlateDecode", packed.substr(0, packed.size() - 12));
    const auto r = import_pdf(page_with(w, "/F Do 40 0 10 10 re f",
                                        "/XObject << /F " + std::to_string(form) + " 0 R >>"));
    EXPECT_EQ(r.warnings, std::vector<std::string>{"Form content could not be decoded"});
    // How much of the form survives the cut is left open, so only the last path, drawn by the
    // page, is checked for its position.
    ASSERT_FALSE(r.paths.empty());
    EXPECT_NEAR(box_of(r.paths.back()).x0, 40 * k, 1e-9) << "the page goes on after the form";
  }
}

TEST(PdfContent, DamagedPageContentKeepsWhatDecoded) {
  const std::string first = "0 0 10 10 re f 20 0 10 10 re f";
  // The long filler makes the stream continue well past its square, so a cut to a third falls
  // inside the compressed data.
  const std::string second = zlib_compress("40 0 10 10 re f " + std::string(5000, 'x'));
  struct Case {
    const char* name;
    std::string second_data;
    std::size_t paths;
    bool warned;
  } cases[] = {
      {"intact", second, 3, false},
      {"second stream truncated", second.substr(0, second.size() / 3), 2, true},
      {"second stream garbage", "not deflate at all", 2, true},
  };
  for (const Case& c : cases) {
    PdfWriter w;
    const int a = w.add_content(first, true);
    const int b = w.add_stream("/Filter /FlateDecode", c.second_data);
    const int after = w.add_content("60 0 10 10 re f");
    // Contents is an array here, whose streams are read in turn as one page, with the damaged one
    // in the middle.
    const std::string file =
        w.pages_document({"/MediaBox [0 0 612 792] /Contents [" + std::to_string(a) + " 0 R " +
                          std::to_string(b) + " 0 R " + std::to_string(after) + " 0 R]"});
    const auto r = import_pdf(file);
    if (c.warned) {
      ASSERT_GE(r.paths.size(), c.paths) << c.name;
      // The first stream's two squares must survive. One more is allowed because a truncated
      // stream may still yield its square before the data breaks off.
      EXPECT_LE(r.paths.size(), c.paths + 1)
          << c.name << ": at most the truncated stream's own prefix";
      EXPECT_NEAR(box_of(r.paths[1]).x0, 20 * k, 1e-9) << c.name;
    } else {
      // Two squares from the first stream and one from each of the other two.
      EXPECT_EQ(r.paths.size(), 4u) << c.name;
    }
    EXPECT_EQ(has_warning(r, "Page content could not be decoded"), c.warned) << c.name;
  }
}

TEST(PdfContent, ContentsThatAreNotStreamsFail) {
  PdfWriter w;
  const int dict = w.add("<< /Not /AStream >>");
  const int c = w.add_content("0 0 1 1 re f");
  struct Case {
    // A number or a plain dictionary is an error, directly or as an array part. A reference to an
    // object that does not exist counts as null in PDF, so the last two cases expect an empty text
    // instead of an error.
    std::string contents;
    const char* text;
  } cases[] = {
      {"42", "Failed to read PDF page content: Contents is not a stream"},
      {std::to_string(dict) + " 0 R", "Failed to read PDF page content: Contents is not a stream"},
      {"[" + std::to_string(c) + " 0 R " + std::to_string(dict) + " 0 R]",
       "Failed to read PDF page content: Contents part is not a stream"},
      {"[" + std::to_string(c) + " 0 R 999 0 R]", ""},
      {"999 0 R", ""},
  };
  for (const Case& cs : cases) {
    // Each case extends its own copy, so pages written for one do not pile up in the next, while
    // the numbers held in dict and c stay valid.
    PdfWriter copy = w;
    EXPECT_EQ(failure_of(copy.pages_document({"/MediaBox [0 0 612 792] /Contents " + cs.contents})),
              cs.text)
        << cs.contents;
  }
}

TEST(PdfContent, OverlapResolutionOnRequest) {
  // The later square covers the right half of the earlier one.
  const std::string file = one_page("1 0 0 rg 0 0 100 100 re f 0 0 1 rg 50 0 100 100 re f");
  // The same file is imported twice, differing only in the last argument, so any change between
  // the results comes from the overlap step.
  const auto plain = import_pdf(file, 0, false);
  const auto resolved = import_pdf(file, 0, true);
  ASSERT_EQ(plain.paths.size(), 2u);
  ASSERT_EQ(resolved.paths.size(), 2u);
  EXPECT_NEAR(box_of(plain.paths[0]).x1, 100 * k, 1e-9);
  // The blue square starts at 50 units, so the red one keeps only its left half. The tolerance is
  // wider than above because this edge is computed by the cut rather than read from the file.
  EXPECT_NEAR(box_of(resolved.paths[0]).x1, 50 * k, 1e-6);
  EXPECT_EQ(resolved.paths[0].fill->color, "#ff0000");
  // The later shape lies on top and loses nothing, so it is compared as a whole and not just by
  // its box.
  EXPECT_EQ(resolved.paths[1], plain.paths[1]);
}

TEST(PdfContent, PathsWithVeryManySubpathsAreBuiltInRuns) {
  // 100,000 separate squares painted as one path: nesting them all against each other would
  // compare 5e9 pairs; in runs every square still comes back as a shape of its own.
  std::string ops;
  ops.reserve(100000 * 24);
  // Lays out 500 columns and 200 rows at a spacing of 1 with sides of 0.5, so no square touches or
  // contains another. None may be taken for a hole or merged, wherever the runs are divided.
  for (int i = 0; i < 100000; ++i)
    ops += std::to_string(i % 500) + " " + std::to_string(i / 500) + " 0.5 0.5 re\n";
  ops += "f";
  const auto r = import_pdf(one_page(ops));
  EXPECT_EQ(r.paths.size(), 100000u);
}
