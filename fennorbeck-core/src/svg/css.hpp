// The CSS subset SVG artwork uses: declarations, style sheets with type, class and id selectors
// (compound and comma-separated, no combinators), and colour values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "svg/xml_reader.hpp"

namespace fennorbeck::core::svg {

struct Declaration {
  std::string name;  // lower-case
  std::string value;
  bool important = false;
};

// "a: b; c: d !important" -> declarations in order; malformed parts are skipped.
std::vector<Declaration> parse_declarations(std::string_view text);

struct Selector {
  std::string type;  // empty or "*": any
  std::string id;
  std::vector<std::string> classes;
  int specificity = 0;  // id 100, class 10, type 1
};

struct CssRule {
  Selector selector;
  std::vector<Declaration> declarations;
  size_t order = 0;
};

struct StyleSheet {
  std::vector<CssRule> rules;  // one rule per selector of a comma list
  void add(std::string_view css_text);
};

bool selector_matches(const Selector& s, const XmlElement& e);

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct ParsedColor {
  Rgb rgb;
  double alpha = 1.0;
};

// "#rgb", "#rrggbb", "#rgba", "#rrggbbaa", rgb()/rgba()/hsl()/hsla() and the named colours;
// nullopt for anything else (including "currentColor", which the caller resolves).
std::optional<ParsedColor> parse_color(std::string_view text);

std::string to_hex(Rgb c);

std::string_view trim(std::string_view s);
std::string to_lower(std::string_view s);

}  // namespace fennorbeck::core::svg
