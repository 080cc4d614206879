// A PDF file opened for reading: cross-reference tables and streams (with `Prev` chains and
// hybrid files), object streams, recovery by scanning for "n g obj" when the cross-reference
// data is broken, the standard security handler (revisions 2 to 6, empty user password) and the
// page tree.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "fennorbeck/core/pdf/filters.hpp"
#include "fennorbeck/core/pdf/object.hpp"

namespace fennorbeck::core::pdf {

// Raised for an encrypted file that needs a user password.
struct PdfPasswordError : PdfError {
  using PdfError::PdfError;
};

inline constexpr int kMaxParentLevels = 32;  // inherited page attributes

class Document {
 public:
  // Reads the cross-reference data, sets up decryption and checks the catalog. The bytes must
  // outlive the document. Throws PdfError.
  explicit Document(std::span<const std::uint8_t> bytes);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Follows references (at most kMaxRefChain); a missing or unreadable object is null.
  Object resolve(const Object& o);
  // The object numbered `num`, null when absent or unreadable.
  Object object(std::uint32_t num);
  const Dict& trailer() const;
  bool encrypted() const;
  // True when the cross-reference data was rebuilt by scanning the file.
  bool recovered() const;

  struct Page {
    Object dict;            // the page dictionary
    std::uint32_t num = 0;  // its object number (0 when it is not an indirect object)
  };
  // The pages in document order. The tree is walked without recursion; a node met twice (a
  // cycle or a shared kid) is visited once.
  const std::vector<Page>& pages();

  // The value of `key` on the page or the nearest ancestor that has it (Parent links, at most
  // kMaxParentLevels), resolved; null when none has it.
  Object inherited(const Object& page, std::string_view key);

  // A stream's data through its filters, under the per-stream and per-document caps.
  Decoded decode(const Object& stream);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fennorbeck::core::pdf
