// PDF import: the vector artwork of one page as the same records SVG import produces
// (millimetres, y up, the page's top-left corner at the origin).
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

#include "fennorbeck/core/svg_import.hpp"

namespace fennorbeck::core {

// A hard failure; what() is the full user text: "Failed to parse PDF: ...", "PDF has no pages",
// "PDF page index {i} is out of range (page count {n})" or "Failed to read PDF page content: ...".
struct PdfImportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Loads the document and counts its pages.
std::uint32_t pdf_page_count(std::span<const std::uint8_t> bytes);

// Imports page `page_index` (from 0). Text, images, shadings and clipping are reported as
// warnings; with `resolve_overlaps` every filled shape loses what later shapes paint over it.
SvgImportResult parse_pdf_bytes(std::span<const std::uint8_t> bytes, std::uint32_t page_index,
                                bool resolve_overlaps);

}  // namespace fennorbeck::core
