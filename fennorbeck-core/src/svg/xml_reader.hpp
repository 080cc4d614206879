// A small non-validating XML reader for SVG files. It never recurses (elements are kept in a
// flat table with parent links), expands internal entities under a byte cap and never reads
// external ones.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fennorbeck::core::svg {

struct XmlElement {
  std::string name;  // local name; a prefix bound to the SVG namespace is removed
  std::vector<std::pair<std::string, std::string>> attributes;  // names as written
  std::string text;  // character data directly inside the element
  int parent = -1;
  std::vector<int> children;

  // The attribute's value, or nullptr.
  const std::string* attribute(std::string_view name) const;
};

struct XmlDocument {
  std::vector<XmlElement> elements;  // document order; the root is element 0
};

struct XmlLimits {
  size_t max_depth = 256;
  size_t max_entity_bytes = 1u << 20;
  size_t max_elements = 2'000'000;
};

// Throws XmlError with a message that names the line.
XmlDocument parse_xml(std::string_view input, const XmlLimits& limits = {});

struct XmlError {
  std::string message;
};

}  // namespace fennorbeck::core::svg
