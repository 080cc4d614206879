// The page content interpreter: paths, fills, strokes, colours, the graphics state stack and
// form XObjects, turned into import records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fennorbeck/core/pdf/document.hpp"
#include "fennorbeck/core/pdf_import.hpp"
#include "fennorbeck/core/svg_import.hpp"

namespace fennorbeck::core::pdf {

inline constexpr int kMaxFormDepth = 12;
inline constexpr int kMaxContentsIndirections = 128;
inline constexpr std::size_t kMaxOperands = 4096;
inline constexpr std::size_t kMaxStateDepth = 4096;       // q without Q
inline constexpr std::size_t kMaxPathPoints = 1'000'000;  // anchors built over one page
// Closed subpaths nested together: nesting compares pairs, so a path with more is built in
// runs of this many consecutive subpaths (outlines keep their holes next to them).
inline constexpr std::size_t kMaxSubpathsPerShape = 5'000;

// The page's MediaBox in points.
struct PageBox {
  double min_x = 0, min_y = 0, max_x = 612, max_y = 792;
};

enum class ColorSpace : std::uint8_t { Gray, Rgb, Cmyk, Pattern, Unsupported };

struct GraphicsState {
  std::array<double, 6> ctm{1, 0, 0, 1, 0, 0};  // a b c d e f
  std::uint32_t fill_rgb = 0;                   // 0xrrggbb
  std::uint32_t stroke_rgb = 0;
  ColorSpace fill_space = ColorSpace::Gray;
  ColorSpace stroke_space = ColorSpace::Gray;
  double line_width = 1.0;
  std::string line_join = "miter";
};

// The page's content streams, decoded and joined with newlines, and its resources. A stream
// whose filters fail contributes what decoded before the failure, and the streams after it are
// not read; `damaged` is then set.
struct PageContents {
  std::string content;
  Object resources;
  bool damaged = false;
};
// Throws PdfImportError("Failed to read PDF page content: ...") when the Contents entry is not
// a stream or an array of streams.
PageContents pdf_page_contents(Document& doc, const Object& page);

// Interprets `content` from `depth` (0 for a page), appending painted paths and warnings.
void interpret_pdf_content(const PageBox& box, Document& doc, const Object& resources,
                           std::string_view content, std::vector<SvgPathResult>& paths,
                           GraphicsState& state, int depth, std::vector<std::string>& warnings);

// A colour given in colour space `space` by the numbers of sc/scn; `pattern_name` tells that
// scn named a pattern. Returns the colour, or nothing to keep the current one.
std::optional<std::uint32_t> pdf_fill_color(ColorSpace space, const std::vector<double>& operands,
                                            bool pattern_name, std::vector<std::string>& warnings);

// One painted path to records (through the shared shape builder).
void pdf_emit_path(const std::vector<Contour>& subpaths, const GraphicsState& state, bool fill,
                   bool even_odd, bool stroke, std::vector<SvgPathResult>& paths);

std::string rgb_hex(std::uint32_t rgb);

}  // namespace fennorbeck::core::pdf
