/*
 * Reads a small subset of CSS: style sheets, declaration lists, simple selectors and colors.
 * StyleSheet::add strips comments, splits the text into selector lists and bodies, passes each
 * body to parse_declarations and stores one rule per selector it can parse. The cascade is not
 * resolved here; specificity, position and the important flag are only recorded for it, and
 * selector_matches answers for a single selector and element. parse_color works on its own on a
 * value string. Input that cannot be understood is skipped or returned as nullopt, with no error
 * reported.
 */
#include "svg/css.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace fennorbeck::core::svg {

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' ||
                        s.front() == '\r' || s.front() == '\f'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' ||
                        s.back() == '\r' || s.back() == '\f'))
    s.remove_suffix(1);
  return s;
}

// Only ASCII letters change, so the bytes of UTF-8 sequences pass through intact and the locale
// plays no part.
std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

namespace {

// Removes /* comments */.
std::string strip_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = text.find("/*", i);
    if (start == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, start - i));
    const size_t end = text.find("*/", start + 2);
    // An unterminated comment swallows the rest of the text.
    if (end == std::string_view::npos) break;
    out += ' ';
    i = end + 2;
  }
  return out;
}

bool is_ident_char(char c) {
  // Bytes from 0x80 up let UTF-8 names through; the cast in that test is needed because char may
  // be signed.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || uint8_t(c) >= 0x80;
}

// Accepts one compound selector: an optional type or "*", then classes and at most one id.
// Specificity adds 1 for a type, 10 per class and 100 for an id, so "rect.a.b#c" scores 121 and
// "*" scores 0.
std::optional<Selector> parse_selector(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  Selector s;
  size_t i = 0;
  // Consumes name characters from i and may return an empty string, which the callers below treat
  // as a syntax error.
  auto ident = [&] {
    const size_t start = i;
    while (i < text.size() && is_ident_char(text[i])) ++i;
    return std::string(text.substr(start, i - start));
  };
  if (text[0] == '*') {
    s.type = "*";
    ++i;
  } else if (is_ident_char(text[0])) {
    s.type = ident();
    s.specificity += 1;
  }
  while (i < text.size()) {
    const char c = text[i++];
    if (c == '.') {
      std::string cls = ident();
      if (cls.empty()) return std::nullopt;
      s.classes.push_back(std::move(cls));
      s.specificity += 10;
    } else if (c == '#') {
      std::string id = ident();
      if (id.empty() || !s.id.empty()) return std::nullopt;
      s.id = std::move(id);
      s.specificity += 100;
    } else {
      return std::nullopt;  // combinators, attributes, pseudo-classes: not supported
    }
  }
  return s;
}

// A value above 0xffffff is no color but the mark for "transparent", which parse_color checks
// before splitting the bytes.
struct Named {
  std::string_view name;
  uint32_t rgb;
};

// Keep names in lower case and in byte order: parse_color lowers its input and finds it by binary
// search. The array size must be changed along with the entries.
constexpr std::array<Named, 149> kNamedColors{{
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4}, {"azure", 0xf0ffff}, {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4}, {"black", 0x000000}, {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e}, {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c}, {"cyan", 0x00ffff},
    {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b}, {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc}, {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3}, {"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969}, {"dimgrey", 0x696969}, {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700}, {"goldenrod", 0xdaa520}, {"gray", 0x808080},
    {"green", 0x008000}, {"greenyellow", 0xadff2f}, {"grey", 0x808080},
    {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd}, {"lightblue", 0xadd8e6}, {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a}, {"lightseagreen", 0x20b2aa}, {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899}, {"lightslategrey", 0x778899}, {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db}, {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead},
    {"navy", 0x000080}, {"oldlace", 0xfdf5e6}, {"olive", 0x808000},
    {"olivedrab", 0x6b8e23}, {"orange", 0xffa500}, {"orangered", 0xff4500},
    {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9}, {"peru", 0xcd853f}, {"pink", 0xffc0cb},
    {"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080},
    {"rebeccapurple", 0x663399}, {"red", 0xff0000}, {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1}, {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d}, {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd}, {"slategray", 0x708090}, {"slategrey", 0x708090},
    {"snow", 0xfffafa}, {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c}, {"teal", 0x008080}, {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347}, {"transparent", 0x1000000}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee},
    {"wheat", 0xf5deb3}, {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
}};

// Fails the build if an entry is inserted out of order, which would otherwise make lookups miss
// names at run time.
static_assert(std::is_sorted(kNamedColors.begin(), kNamedColors.end(),
                             [](const Named& a, const Named& b) { return a.name < b.name; }));

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint8_t clamp_byte(double v) {
  // The negated test also sends NaN to 0. Together with the next line it keeps the rounded value
  // within a byte: 127.5 becomes 128.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(std::lround(v));
}

// Numbers of a functional notation: "12, 50%, 3" or "12 50% 3 / 0.5".
bool function_args(std::string_view body, std::vector<std::pair<double, bool>>& out) {
  // strtod needs a terminated string, which a view does not guarantee, so the body is copied.
  // Commas and slashes then become blanks, and both notations parse alike.
  std::string s(body);
  for (char& c : s)
    if (c == ',' || c == '/') c = ' ';
  const char* p = s.c_str();
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (!*p) return true;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // No progress means the text is not a number; strtod also accepts words such as "inf" and
    // "nan", and the finite check turns those away.
    if (end == p || !std::isfinite(v)) return false;
    p = end;
    bool pct = false;
    if (*p == '%') {
      pct = true;
      ++p;
    } else if (std::string_view(p).rfind("deg", 0) == 0) {
      // The unit is dropped without a flag, so "120deg" and "120" give the same entry.
      p += 3;
    }
    // Percentages keep their written number, "50%" becoming {50, true}; scaling is left to the
    // caller, as it differs between channels and alpha.
    out.emplace_back(v, pct);
    if (out.size() > 4) return false;
  }
}

double hue_to_rgb(double p, double q, double t) {
  // Wraps the hue into one turn, so callers may pass h + 1/3 or h - 1/3 directly: -1/3 becomes
  // 2/3. The value then climbs from p to q over the first sixth, stays at q up to one half, falls
  // back by two thirds and remains at p.
  t -= std::floor(t);
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

}  // namespace

std::vector<Declaration> parse_declarations(std::string_view text) {
  std::vector<Declaration> out;
  // The views below point into this string, so it has to outlive the loop.
  const std::string clean = strip_comments(text);
  std::string_view rest = clean;
  while (!rest.empty()) {
    // A ';' inside parentheses or quotes (url(data:...;...)) does not end the declaration.
    size_t end = 0;
    int paren = 0;
    char quote = 0;
    for (; end < rest.size(); ++end) {
      const char c = rest[end];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '(') {
        ++paren;
      } else if (c == ')') {
        // A stray ')' is ignored, as a negative depth would hide every later ';'.
        if (paren) --paren;
      } else if (c == ';' && !paren) {
        break;
      }
    }
    const std::string_view decl = rest.substr(0, end);
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view{};
    // Only the first colon separates name from value, so those inside a url stay in the value. A
    // piece without a colon is skipped and parsing goes on after it.
    const size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    Declaration d;
    d.name = to_lower(trim(decl.substr(0, colon)));
    std::string_view value = trim(decl.substr(colon + 1));
    // The last '!' is examined and blanks after it are allowed, so "red ! important" yields "red"
    // with the flag set. Any other word after it leaves the value untouched.
    const size_t bang = value.rfind('!');
    if (bang != std::string_view::npos && to_lower(trim(value.substr(bang + 1))) == "important") {
      d.important = true;
      value = trim(value.substr(0, bang));
    }
    // Checked after the flag is removed, so "fill: !important" is dropped as empty.
    if (d.name.empty() || value.empty()) continue;
    d.value = std::string(value);
    out.push_back(std::move(d));
  }
  return out;
}

void StyleSheet::add(std::string_view css_text) {
  const std::string clean = strip_comments(css_text);
  std::string_view rest = clean;
  while (!rest.empty()) {
    rest = trim(rest);
    if (rest.empty()) break;
    // HTML comment marks, traditionally wrapped around embedded style sheets, are stepped over
    // while the rules between them are still read.
    if (rest.substr(0, 4) == "<!--" || rest.substr(0, 3) == "-->") {
      rest.remove_prefix(rest[0] == '<' ? 4 : 3);
      continue;
    }
    const size_t open = rest.find('{');
    if (rest[0] == '@') {
      // At-rules: a statement (@import ...;) is skipped, never fetched; a block is skipped
      // whole, nested braces included.
      const size_t semi = rest.find(';');
      // A ';' ahead of any '{' marks the statement form. In the block form the first ';' lies
      // inside the braces.
      if (semi != std::string_view::npos && (open == std::string_view::npos || semi < open)) {
        rest.remove_prefix(semi + 1);
        continue;
      }
      if (open == std::string_view::npos) break;
      size_t i = open + 1;
      int depth = 1;
      // Stops one past the brace that brings depth back to 0. For "@media x{a{}b{}}" depth goes 1,
      // 2, 1, 2, 1, 0, so the inner rules are discarded with the block; an unclosed block consumes
      // all that is left.
      for (; i < rest.size() && depth; ++i) {
        if (rest[i] == '{') ++depth;
        else if (rest[i] == '}') --depth;
      }
      rest.remove_prefix(i);
      continue;
    }
    if (open == std::string_view::npos) break;
    const size_t close = rest.find('}', open);
    const std::string_view selectors = rest.substr(0, open);
    // With no closing brace the body runs to the end of the text, so a truncated last rule still
    // counts.
    const std::string_view body =
        rest.substr(open + 1, (close == std::string_view::npos ? rest.size() : close) - open - 1);
    rest = close == std::string_view::npos ? std::string_view{} : rest.substr(close + 1);
    const std::vector<Declaration> decls = parse_declarations(body);
    if (decls.empty()) continue;
    size_t start = 0;
    // The last selector sets start to size + 1, which ends the loop. For "a,b" start takes the
    // values 0, 2 and 4.
    while (start <= selectors.size()) {
      size_t comma = selectors.find(',', start);
      if (comma == std::string_view::npos) comma = selectors.size();
      // A selector that fails to parse drops only itself; the others in the list still get their
      // own copy of the declarations. Numbering by rules.size() continues across calls, so later
      // sheets rank after earlier ones.
      if (auto sel = parse_selector(selectors.substr(start, comma - start)))
        rules.push_back({std::move(*sel), decls, rules.size()});
      start = comma + 1;
    }
  }
}

// Every part present in the selector must match, and comparisons are case-sensitive. A selector
// with no type, such as ".a", fits any element name.
bool selector_matches(const Selector& s, const XmlElement& e) {
  if (!s.type.empty() && s.type != "*" && s.type != e.name) return false;
  if (!s.id.empty()) {
    const std::string* id = e.attribute("id");
    if (!id || *id != s.id) return false;
  }
  if (!s.classes.empty()) {
    const std::string* cls = e.attribute("class");
    if (!cls) return false;
    for (const std::string& want : s.classes) {
      bool found = false;
      size_t i = 0;
      const std::string_view all = *cls;
      // Compares whole words, so "a" does not match class "ab". Trailing blanks produce an empty
      // word, which cannot match because parse_selector rejects empty class names.
      while (i < all.size() && !found) {
        while (i < all.size() && all[i] == ' ') ++i;
        size_t j = i;
        while (j < all.size() && all[j] != ' ') ++j;
        found = all.substr(i, j - i) == want;
        i = j;
      }
      if (!found) return false;
    }
  }
  return true;
}

std::optional<ParsedColor> parse_color(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  if (text[0] == '#') {
    const std::string_view h = text.substr(1);
    // Checking every digit first means hex_digit cannot return -1 in the arithmetic below.
    for (char c : h)
      if (hex_digit(c) < 0) return std::nullopt;
    ParsedColor out;
    if (h.size() == 3 || h.size() == 4) {
      // Multiplying by 17 doubles the digit: a is 10, and 170 is 0xaa.
      out.rgb = {uint8_t(hex_digit(h[0]) * 17), uint8_t(hex_digit(h[1]) * 17),
                 uint8_t(hex_digit(h[2]) * 17)};
      if (h.size() == 4) out.alpha = hex_digit(h[3]) * 17 / 255.0;
      return out;
    }
    if (h.size() == 6 || h.size() == 8) {
      // Joins two digits into a byte: "80" gives 8 * 16 + 0 = 128.
      auto byte = [&](size_t i) { return uint8_t(hex_digit(h[i]) * 16 + hex_digit(h[i + 1])); };
      out.rgb = {byte(0), byte(2), byte(4)};
      if (h.size() == 8) out.alpha = byte(6) / 255.0;
      return out;
    }
    return std::nullopt;
  }
  const std::string lower = to_lower(text);
  const size_t paren = lower.find('(');
  if (paren != std::string::npos) {
    if (lower.back() != ')') return std::nullopt;
    const std::string fn(trim(std::string_view(lower).substr(0, paren)));
    std::vector<std::pair<double, bool>> args;
    // Takes what lies between the parentheses: "rgb(1,2,3)" has length 10 with '(' at 3, so 5
    // characters are passed on.
    if (!function_args(std::string_view(lower).substr(paren + 1, lower.size() - paren - 2), args))
      return std::nullopt;
    if (args.size() != 3 && args.size() != 4) return std::nullopt;
    ParsedColor out;
    // "50%" and "0.5" both give 0.5, and values outside 0 to 1 are clamped.
    if (args.size() == 4)
      out.alpha = std::clamp(args[3].second ? args[3].first / 100 : args[3].first, 0.0, 1.0);
    if (fn == "rgb" || fn == "rgba") {
      auto channel = [](std::pair<double, bool> a) {
        // A percentage is scaled to 255 before rounding, so 50% becomes 127.5 and then 128.
        return clamp_byte(a.second ? a.first / 100 * 255 : a.first);
      };
      out.rgb = {channel(args[0]), channel(args[1]), channel(args[2])};
      return out;
    }
    if (fn == "hsl" || fn == "hsla") {
      const double h = args[0].first / 360.0;
      // The percent flag is not consulted for saturation and lightness, so "100" and "100%" mean
      // the same.
      const double s = std::clamp(args[1].first / 100.0, 0.0, 1.0);
      const double l = std::clamp(args[2].first / 100.0, 0.0, 1.0);
      // For hsl(120, 100%, 50%) q is 1 and p is 0. Green is then taken at 1/3 of a turn and gets
      // q, while red at 2/3 and blue at 0 get p, giving 0, 255, 0.
      const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
      const double p = 2 * l - q;
      out.rgb = {clamp_byte(hue_to_rgb(p, q, h + 1.0 / 3) * 255),
                 clamp_byte(hue_to_rgb(p, q, h) * 255),
                 clamp_byte(hue_to_rgb(p, q, h - 1.0 / 3) * 255)};
      return out;
    }
    return std::nullopt;
  }
  const auto it = std::lower_bound(kNamedColors.begin(), kNamedColors.end(), lower,
                                   [](const Named& n, const std::string& k) { return n.name < k; });
  // The search returns the first name not below the key, so equality still has to be tested. Words
  // outside the table, such as "none", give nullopt and are left to the caller.
  if (it == kNamedColors.end() || it->name != lower) return std::nullopt;
  ParsedColor out;
  if (it->rgb > 0xffffff) {
    // Only alpha is set here; rgb keeps its default.
    out.alpha = 0;
    return out;
  }
  out.rgb = {uint8_t(it->rgb >> 16), uint8_t(it->rgb >> 8), uint8_t(it->rgb)};
  return out;
}

std::string to_hex(Rgb c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s = "#";
  for (uint8_t v : {c.r, c.g, c.b}) {
    // High half first, then low: 0x1a is written as "1a". The result always has seven characters
    // and carries no alpha.
    s += kDigits[v >> 4];
    s += kDigits[v & 15];
  }
  return s;
}

}  // namespace fennorbeck::core::svg
