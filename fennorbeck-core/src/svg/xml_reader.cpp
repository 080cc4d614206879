/*
 * Turns SVG text into a flat XmlDocument in one forward pass and throws XmlError at the first
 * problem it detects. parse_xml builds a Reader over the input and calls run(), which looks at the
 * characters at pos_, picks the kind of markup and moves pos_ past it. Declarations in the DOCTYPE
 * fill the entity tables, which decode_into then consults for element text and attribute values.
 * Open elements are tracked as a stack of table indices and nested entities as a stack of frames,
 * so input nesting does not use up the call stack.
 */
#include "svg/xml_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace fennorbeck::core::svg {

// Compares names as written, prefix included. The pointer refers into `attributes`, so it goes
// stale when that vector changes.
const std::string* XmlElement::attribute(std::string_view name) const {
  for (const auto& [k, v] : attributes)
    if (k == name) return &v;
  return nullptr;
}

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes from 0x80 up count as name characters, so multi-byte UTF-8 names pass without being
// decoded. The parameter must be unsigned for that test to work, hence the uint8_t casts in
// read_name.
bool is_name_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool is_name_char(unsigned char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Picks the sequence length from the size of cp: 0x20AC falls in the three-byte range and becomes
// E2 82 AC. decode_into has already refused surrogates and values above 0x10FFFF, so four bytes
// are enough.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Serves a single run: the position, entity tables and expansion count are not reset, and run()
// moves the finished document out.
class Reader {
 public:
  Reader(std::string_view in, const XmlLimits& limits) : in_(in), limits_(limits) {}

  XmlDocument run() {
    if (in_.size() >= 3 && in_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    if (in_.size() >= 2 && ((uint8_t(in_[0]) == 0xFE && uint8_t(in_[1]) == 0xFF) ||
                            (uint8_t(in_[0]) == 0xFF && uint8_t(in_[1]) == 0xFE)))
      fail("UTF-16 text is not supported; save the file as UTF-8");
    // Indices of the elements not yet closed, innermost last; its size is the current depth.
    // Indices are used because doc_.elements reallocates as it grows, which would break pointers.
    std::vector<int> open;
    // `open` is empty both before and after the root element; this flag tells the two apart, so a
    // second root is refused.
    bool root_closed = false;
    while (pos_ < in_.size()) {
      if (in_[pos_] != '<') {
        const size_t start = pos_;
        // When no '<' follows, find gives npos and min turns it into the input size, so the last
        // run of text reaches the end.
        const size_t end = std::min(in_.find('<', pos_), in_.size());
        pos_ = end;
        const std::string_view raw = in_.substr(start, end - start);
        if (open.empty()) {
          if (!std::all_of(raw.begin(), raw.end(), is_space))
            fail_at(start, "text outside the root element");
          continue;
        }
        std::string& text = doc_.elements[open.back()].text;
        decode_into(raw, text, start);
        continue;
      }
      if (starts("<!--")) {
        // The search starts after the four opening characters, so the dashes of "<!-->" cannot
        // also serve as its end.
        const size_t end = in_.find("-->", pos_ + 4);
        if (end == std::string_view::npos) fail("unterminated comment");
        pos_ = end + 3;
      } else if (starts("<![CDATA[")) {
        const size_t end = in_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) fail("unterminated CDATA section");
        if (open.empty()) fail("CDATA outside the root element");
        // Copied as is: '&' has no special meaning inside CDATA, so decode_into is bypassed.
        doc_.elements[open.back()].text.append(in_.substr(pos_ + 9, end - pos_ - 9));
        pos_ = end + 3;
      } else if (starts("<?")) {
        const size_t end = in_.find("?>", pos_ + 2);
        if (end == std::string_view::npos) fail("unterminated processing instruction");
        pos_ = end + 2;
      } else if (starts("<!DOCTYPE")) {
        if (!doc_.elements.empty()) fail("DOCTYPE after the root element");
        read_doctype();
      } else if (starts("</")) {
        pos_ += 2;
        const std::string name = read_name();
        skip_space();
        expect('>');
        if (open.empty()) fail("closing tag </" + name + "> without an open element");
        const int top = open.back();
        // Compares the names as written, because XmlElement::name may have lost its prefix.
        if (raw_names_[top] != name)
          fail("closing tag </" + name + "> does not match <" + raw_names_[top] + ">");
        open.pop_back();
        if (open.empty()) root_closed = true;
      } else if (starts("<!")) {
        fail("unexpected markup declaration");
      } else {
        if (root_closed) fail("content after the root element");
        const size_t tag_start = pos_;
        ++pos_;
        const std::string name = read_name();
        // open.size() counts the ancestors of the new element. With max_depth 256, an element with
        // 255 ancestors is accepted and one with 256 is refused.
        if (open.size() >= limits_.max_depth)
          fail_at(tag_start, "elements nested deeper than " + std::to_string(limits_.max_depth));
        if (doc_.elements.size() >= limits_.max_elements) fail("too many elements");
        XmlElement el;
        el.parent = open.empty() ? -1 : open.back();
        bool self_closing = false;
        for (;;) {
          const bool had_space = skip_space();
          if (pos_ >= in_.size()) fail("unexpected end of input inside <" + name + ">");
          if (in_[pos_] == '/') {
            ++pos_;
            expect('>');
            self_closing = true;
            break;
          }
          if (in_[pos_] == '>') {
            ++pos_;
            break;
          }
          if (!had_space) fail("expected whitespace between attributes");
          std::string attr = read_name();
          skip_space();
          expect('=');
          skip_space();
          if (pos_ >= in_.size() || (in_[pos_] != '"' && in_[pos_] != '\''))
            fail("attribute value of " + attr + " is not quoted");
          const char quote = in_[pos_++];
          const size_t vend = in_.find(quote, pos_);
          if (vend == std::string_view::npos) fail("unterminated attribute value of " + attr);
          const std::string_view raw = in_.substr(pos_, vend - pos_);
          // Tested on the raw value, before decoding, so a literal '<' is refused while &lt; is
          // accepted.
          if (raw.find('<') != std::string_view::npos) fail("'<' in the value of " + attr);
          std::string value;
          decode_into(raw, value, pos_);
          for (char& c : value)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
          // Moved only after decoding, since decode_into is given pos_ as the place to report
          // errors.
          pos_ = vend + 1;
          if (el.attribute(attr)) fail("duplicate attribute " + attr);
          // Must happen before local_name is applied to the tag below: in <s:svg xmlns:s="...">
          // the root's own attribute binds the prefix that its name uses.
          if (attr.rfind("xmlns:", 0) == 0 && value == kSvgNamespace)
            svg_prefixes_.insert(attr.substr(6));
          el.attributes.emplace_back(std::move(attr), std::move(value));
        }
        el.name = local_name(name);
        // The slot the element is about to take. The parent's child list, raw_names_ and `open`
        // all use this number, so both push_backs must stay paired.
        const int index = int(doc_.elements.size());
        if (el.parent >= 0) doc_.elements[el.parent].children.push_back(index);
        doc_.elements.push_back(std::move(el));
        raw_names_.push_back(name);
        // A self-closing element never enters `open`, so a self-closing root has to set
        // root_closed here.
        if (!self_closing) open.push_back(index);
        else if (open.empty()) root_closed = true;
      }
    }
    if (!open.empty()) fail("unexpected end of input: <" + raw_names_[open.back()] + "> is not closed");
    if (doc_.elements.empty()) fail("no root element");
    return std::move(doc_);
  }

 private:
  // Removes the prefix "svg" even when undeclared, and prefixes bound to the SVG namespace:
  // "svg:path" gives "path". Other names keep their prefix, so a foreign "x:path" is not mistaken
  // for an SVG path.
  std::string local_name(const std::string& name) const {
    const size_t colon = name.find(':');
    if (colon == std::string::npos) return name;
    const std::string prefix = name.substr(0, colon);
    if (prefix == "svg" || svg_prefixes_.count(prefix)) return name.substr(colon + 1);
    return name;
  }

  // substr shortens at the end of the input, so a partial match there is simply false. It throws
  // if pos_ lies beyond the end, so pos_ must never pass in_.size().
  bool starts(std::string_view s) const { return in_.substr(pos_, s.size()) == s; }

  bool skip_space() {
    const size_t start = pos_;
    while (pos_ < in_.size() && is_space(in_[pos_])) ++pos_;
    return pos_ > start;
  }

  void expect(char c) {
    if (pos_ >= in_.size()) fail(std::string("unexpected end of input, expected '") + c + "'");
    if (in_[pos_] != c) fail(std::string("expected '") + c + "'");
    ++pos_;
  }

  std::string read_name() {
    if (pos_ >= in_.size() || !is_name_start(uint8_t(in_[pos_]))) fail("expected a name");
    const size_t start = pos_;
    while (pos_ < in_.size() && is_name_char(uint8_t(in_[pos_]))) ++pos_;
    return std::string(in_.substr(start, pos_ - start));
  }

  // <!DOCTYPE name [PUBLIC|SYSTEM ids] [ internal subset ]>: internal general entities are
  // recorded; external entities and parameter entities are noted but never read.
  void read_doctype() {
    pos_ += 9;
    // Quoted identifiers are skipped whole, so a '[' or '>' inside one does not end the scan.
    while (pos_ < in_.size() && in_[pos_] != '[' && in_[pos_] != '>') {
      if (in_[pos_] == '"' || in_[pos_] == '\'') {
        const size_t end = in_.find(in_[pos_], pos_ + 1);
        if (end == std::string_view::npos) fail("unterminated DOCTYPE");
        pos_ = end + 1;
      } else {
        ++pos_;
      }
    }
    if (pos_ >= in_.size()) fail("unterminated DOCTYPE");
    if (in_[pos_] == '[') {
      ++pos_;
      for (;;) {
        skip_space();
        if (pos_ >= in_.size()) fail("unterminated DOCTYPE");
        if (in_[pos_] == ']') {
          ++pos_;
          break;
        }
        // The longer prefixes are tested first, because "<!" also matches entities and comments. A
        // comment sent to skip_declaration would end at its first '>' or have an apostrophe taken
        // as an opening quote.
        if (starts("<!ENTITY")) {
          read_entity_decl();
        } else if (starts("<!--")) {
          const size_t end = in_.find("-->", pos_ + 4);
          if (end == std::string_view::npos) fail("unterminated comment");
          pos_ = end + 3;
        } else if (starts("<!") || starts("<?")) {
          skip_declaration();
        } else if (in_[pos_] == '%') {
          // A parameter-entity reference: its text is never fetched or expanded.
          const size_t end = in_.find(';', pos_);
          if (end == std::string_view::npos) fail("unterminated DOCTYPE");
          pos_ = end + 1;
        } else {
          fail("unexpected text in DOCTYPE");
        }
      }
      skip_space();
    }
    expect('>');
  }

  // Moves past the next '>' that is not inside quotes. Also finishes entity declarations, starting
  // after the value or, for external ones, after the name.
  void skip_declaration() {
    char quote = 0;
    for (; pos_ < in_.size(); ++pos_) {
      const char c = in_[pos_];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        ++pos_;
        return;
      }
    }
    fail("unterminated declaration in DOCTYPE");
  }

  void read_entity_decl() {
    pos_ += 8;
    skip_space();
    bool parameter = false;
    if (pos_ < in_.size() && in_[pos_] == '%') {
      parameter = true;
      ++pos_;
      skip_space();
    }
    const std::string name = read_name();
    skip_space();
    if (pos_ < in_.size() && (in_[pos_] == '"' || in_[pos_] == '\'')) {
      const char quote = in_[pos_++];
      const size_t end = in_.find(quote, pos_);
      if (end == std::string_view::npos) fail("unterminated entity value of " + name);
      // An internal value is stored raw and only if the name is new to both tables; its references
      // are resolved when it is used. Parameter entities are parsed but not stored.
      if (!parameter && !entities_.count(name) && !external_.count(name))
        entities_.emplace(name, std::string(in_.substr(pos_, end - pos_)));
      pos_ = end + 1;
    } else if (!parameter) {
      external_.insert(name);
    }
    skip_declaration();
  }

  // Decodes character and entity references of `raw` into `out`. Entity replacement text is
  // expanded as text (never as markup); the bytes produced by all expansions of the file
  // together are capped.
  void decode_into(std::string_view raw, std::string& out, size_t offset) {
    struct Frame {
      std::string_view text;
      size_t pos;
      std::string name;
    };
    // The bottom frame is the caller's text, with an empty name; each frame above it is an entity
    // being expanded. Frame texts view strings in entities_, which does not change while decoding.
    std::vector<Frame> stack{{raw, 0, {}}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.pos >= f.text.size()) {
        stack.pop_back();
        continue;
      }
      const size_t amp = f.text.find('&', f.pos);
      const size_t stop = amp == std::string_view::npos ? f.text.size() : amp;
      const std::string_view plain = f.text.substr(f.pos, stop - f.pos);
      // The bottom frame is already bounded by the input, so only plain text copied from entities
      // is charged, before it is appended. With a = "xx" and b = "&a;&a;", one &b; charges 4
      // bytes.
      if (stack.size() > 1) charge(plain.size());
      out.append(plain);
      f.pos = stop;
      if (amp == std::string_view::npos) continue;
      const size_t semi = f.text.find(';', amp);
      // The distance includes the '&', so a reference holds at most 63 characters. The ';' must
      // lie in the same frame: a reference cannot begin in an entity and end outside it.
      if (semi == std::string_view::npos || semi - amp > 64)
        fail_at(offset, "'&' that does not start a reference");
      const std::string_view ref = f.text.substr(amp + 1, semi - amp - 1);
      // Set before any push, so that this frame resumes after the ';' once the entity is done. The
      // push may reallocate the stack and leave f dangling.
      f.pos = semi + 1;
      if (!ref.empty() && ref[0] == '#') {
        uint32_t cp = 0;
        const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) fail_at(offset, "empty character reference");
        for (char c : digits) {
          int d;
          if (c >= '0' && c <= '9') d = c - '0';
          else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
          else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
          else fail_at(offset, "bad character reference &" + std::string(ref) + ";");
          cp = cp * (hex ? 16 : 10) + uint32_t(d);
          // Checked after every digit, so cp cannot overflow: the largest value before the test is
          // 0x10FFFF * 16 + 15. For &#x41; cp goes 4, then 4 * 16 + 1 = 65, which is 'A'.
          if (cp > 0x10FFFF) fail_at(offset, "character reference out of range");
        }
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
          fail_at(offset, "invalid character reference &" + std::string(ref) + ";");
        append_utf8(out, cp);
        continue;
      }
      // The built-in names come before the tables, so a declaration cannot redefine them. Their
      // output is not scanned again: &amp;lt; gives the text "&lt;".
      if (ref == "lt") out += '<';
      else if (ref == "gt") out += '>';
      else if (ref == "amp") out += '&';
      else if (ref == "quot") out += '"';
      else if (ref == "apos") out += '\'';
      else {
        const std::string name(ref);
        if (external_.count(name)) continue;  // never fetched: expands to nothing
        const auto it = entities_.find(name);
        if (it == entities_.end()) fail_at(offset, "undefined entity &" + name + ";");
        // The stack holds exactly the chain of unfinished expansions, so a repeated name means a
        // cycle. Using an entity twice in a row is fine, as its first frame is popped before the
        // second is pushed.
        for (const Frame& open : stack)
          if (open.name == name) fail_at(offset, "entity &" + name + "; refers to itself");
        // Allows 64 entities inside one another above the caller's text.
        if (stack.size() > 64) fail_at(offset, "entities nested too deeply");
        stack.push_back({it->second, 0, name});
      }
    }
  }

  // The count runs over the whole document, not per value. Reaching the limit exactly is still
  // allowed.
  void charge(size_t n) {
    expanded_ += n;
    if (expanded_ > limits_.max_entity_bytes)
      fail("entity expansion exceeds " + std::to_string(limits_.max_entity_bytes) + " bytes");
  }

  [[noreturn]] void fail(const std::string& message) const { fail_at(pos_, message); }
  [[noreturn]] void fail_at(size_t offset, const std::string& message) const {
    const size_t end = std::min(offset, in_.size());
    const size_t line = 1 + size_t(std::count(in_.begin(), in_.begin() + end, '\n'));
    // XmlError is a plain struct, so a handler for std::exception does not catch it.
    throw XmlError{message + " (line " + std::to_string(line) + ")"};
  }

  // A view, so the caller's buffer must outlive run().
  std::string_view in_;
  XmlLimits limits_;
  size_t pos_ = 0;
  size_t expanded_ = 0;
  XmlDocument doc_;
  // Tag names as written, parallel to doc_.elements.
  std::vector<std::string> raw_names_;
  std::unordered_map<std::string, std::string> entities_;
  std::unordered_set<std::string> external_;
  std::unordered_set<std::string> svg_prefixes_;
};

}  // namespace

// The result owns copies of all its strings, so the input may be released afterwards.
XmlDocument parse_xml(std::string_view input, const XmlLimits& limits) {
  return Reader(input, limits).run();
}

}  // namespace fennorbeck::core::svg
