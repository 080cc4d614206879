// parse_pdf_bytes and pdf_page_count: load, pick the page, interpret it, resolve overlaps.
#include <cmath>
#include <string>

#include "fennorbeck/core/boolean.hpp"
#include "fennorbeck/core/overlay.hpp"
#include "fennorbeck/core/pdf/content.hpp"
#include "fennorbeck/core/pdf_import.hpp"
#include "svg/svg_clip.hpp"

namespace fennorbeck::core {

namespace {

constexpr double kPtToMm = 25.4 / 72.0;
constexpr const char* kWarnOverlaps =
    "Overlapping shapes left as they are (too complex to resolve)";

template <class F>
auto load_failures_as_text(F&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const pdf::PdfError& e) {
    throw PdfImportError(std::string("Failed to parse PDF: ") + e.what());
  }
}

// MediaBox from the page or its ancestors; nothing when absent or unusable.
std::optional<pdf::PageBox> media_box(pdf::Document& doc, const pdf::Object& page) {
  const pdf::Object box = doc.inherited(page, "MediaBox");
  if (!box.is_array() || box.array->size() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    const pdf::Object n = doc.resolve((*box.array)[i]);
    if (!n.is_number() || !std::isfinite(n.number)) return std::nullopt;
    v[i] = n.number;
  }
  return pdf::PageBox{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                      std::max(v[1], v[3])};
}

}  // namespace

std::uint32_t pdf_page_count(std::span<const std::uint8_t> bytes) {
  return load_failures_as_text([&] {
    pdf::Document doc(bytes);
    return std::uint32_t(doc.pages().size());
  });
}

SvgImportResult parse_pdf_bytes(std::span<const std::uint8_t> bytes, std::uint32_t page_index,
                                bool resolve_overlaps) {
  SvgImportResult result;
  load_failures_as_text([&] {
    pdf::Document doc(bytes);
    const auto& pages = doc.pages();
    if (pages.empty()) throw PdfImportError("PDF has no pages");
    if (page_index >= pages.size())
      throw PdfImportError("PDF page index " + std::to_string(page_index) +
                           " is out of range (page count " + std::to_string(pages.size()) + ")");
    const pdf::Object page = pages[page_index].dict;

    pdf::PageBox box;
    if (auto found = media_box(doc, page)) {
      box = *found;
    } else {
      add_import_warning(result.warnings, "PDF MediaBox missing — assumed US Letter");
    }
    result.originalWidthMm = (box.max_x - box.min_x) * kPtToMm;
    result.originalHeightMm = (box.max_y - box.min_y) * kPtToMm;

    pdf::PageContents contents = pdf::pdf_page_contents(doc, page);
    if (contents.damaged) add_import_warning(result.warnings, "Page content could not be decoded");
    pdf::GraphicsState state;
    pdf::interpret_pdf_content(box, doc, contents.resources, contents.content, result.paths, state,
                               0, result.warnings);
    return 0;
  });
  if (resolve_overlaps) {
    // Shared with SVG import, and so is the warning when the artwork is too dense to cut.
    try {
      result.paths = svg::resolve_imported_overlaps(result.paths);
    } catch (const OverlayTooComplex&) {
      add_import_warning(result.warnings, kWarnOverlaps);
    } catch (const GeometryError&) {
      add_import_warning(result.warnings, kWarnOverlaps);
    }
  }
  return result;
}

}  // namespace fennorbeck::core
