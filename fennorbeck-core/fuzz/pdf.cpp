// Fuzzes PDF import the way the importer calls it: count the pages, then import the first one
// with overlap resolution. Only the import's own failure texts may escape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fennorbeck/core/pdf_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    if (fennorbeck::core::pdf_page_count(bytes) == 0) return 0;
    const auto result = fennorbeck::core::parse_pdf_bytes(bytes, 0, true);
    if (result.warnings.size() > 64) std::abort();  // each warning text at most once
  } catch (const fennorbeck::core::PdfImportError&) {
  }
  return 0;
}
