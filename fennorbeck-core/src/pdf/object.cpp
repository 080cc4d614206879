// Tokenizer and object parser. The parser keeps its open arrays and dictionaries on a heap
// stack rather than recursing, so nesting depth is a counted limit, not a stack hazard.
#include "fennorbeck/core/pdf/object.hpp"

#include <algorithm>

namespace fennorbeck::core::pdf {

namespace {

constexpr std::size_t kMaxItemsPerObject = 500'000;

Object null_object;

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_regular(unsigned char c) { return !is_pdf_whitespace(c) && !is_pdf_delimiter(c); }

}  // namespace

bool is_pdf_whitespace(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
}

bool is_pdf_delimiter(unsigned char c) {
  switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
      return true;
    default:
      return false;
  }
}

const Object& Dict::get(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return v;
  return null_object;
}

bool Dict::has(std::string_view key) const {
  return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
}

void Dict::set(std::string key, Object value) {
  for (auto& [k, v] : entries)
    if (k == key) {
      v = std::move(value);
      return;
    }
  entries.emplace_back(std::move(key), std::move(value));
}

void Lexer::skip_whitespace() {
  const std::size_t n = data_.size();
  while (pos_ < n) {
    const unsigned char c = data_[pos_];
    if (is_pdf_whitespace(c)) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < n && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
    } else {
      break;
    }
  }
}

Token Lexer::next() {
  skip_whitespace();
  Token t;
  const std::size_t n = data_.size();
  if (pos_ >= n) return t;
  const unsigned char c = data_[pos_];
  switch (c) {
    case '[':
      ++pos_;
      t.type = Tok::ArrayOpen;
      return t;
    case ']':
      ++pos_;
      t.type = Tok::ArrayClose;
      return t;
    case '(':
      ++pos_;
      read_literal_string(t);
      return t;
    case '/':
      ++pos_;
      read_name(t);
      return t;
    case '<':
      if (pos_ + 1 < n && data_[pos_ + 1] == '<') {
        pos_ += 2;
        t.type = Tok::DictOpen;
      } else {
        ++pos_;
        read_hex_string(t);
      }
      return t;
    case '>':
      if (pos_ + 1 < n && data_[pos_ + 1] == '>') {
        pos_ += 2;
        t.type = Tok::DictClose;
        return t;
      }
      [[fallthrough]];
    case ')':
    case '{':
    case '}':
      t.type = Tok::Keyword;
      t.word = data_.substr(pos_++, 1);
      return t;
    default:
      break;
  }
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
    std::size_t p = pos_;
    bool negative = false;
    if (data_[p] == '+' || data_[p] == '-') negative = data_[p++] == '-';
    // Extra signs ("--5") are seen in the wild and read as one.
    while (p < n && (data_[p] == '-' || data_[p] == '+')) ++p;
    double value = 0.0;
    bool digits = false, dot = false;
    double scale = 1.0;
    for (; p < n; ++p) {
      const unsigned char d = data_[p];
      if (d >= '0' && d <= '9') {
        digits = true;
        if (dot) {
          scale *= 0.1;
          value += (d - '0') * scale;
        } else {
          value = value * 10.0 + (d - '0');
        }
      } else if (d == '.' && !dot) {
        dot = true;
      } else {
        break;
      }
    }
    if (digits) {
      pos_ = p;
      t.type = Tok::Number;
      t.integer = !dot;
      t.number = negative ? -value : value;
      return t;
    }
  }
  const std::size_t start = pos_;
  while (pos_ < n && is_regular(static_cast<unsigned char>(data_[pos_]))) ++pos_;
  if (pos_ == start) ++pos_;  // a stray delimiter byte
  t.type = Tok::Keyword;
  t.word = data_.substr(start, pos_ - start);
  return t;
}

void Lexer::read_literal_string(Token& t) {
  t.type = Tok::String;
  const std::size_t n = data_.size();
  int depth = 1;
  while (pos_ < n) {
    char c = data_[pos_++];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return;
    } else if (c == '\\' && pos_ < n) {
      c = data_[pos_++];
      switch (c) {
        case 'n':
          t.text += '\n';
          continue;
        case 'r':
          t.text += '\r';
          continue;
        case 't':
          t.text += '\t';
          continue;
        case 'b':
          t.text += '\b';
          continue;
        case 'f':
          t.text += '\f';
          continue;
        case '\r':
          if (pos_ < n && data_[pos_] == '\n') ++pos_;
          continue;
        case '\n':
          continue;
        default:
          if (c >= '0' && c <= '7') {
            int v = c - '0';
            for (int k = 0; k < 2 && pos_ < n && data_[pos_] >= '0' && data_[pos_] <= '7'; ++k)
              v = v * 8 + (data_[pos_++] - '0');
            t.text += static_cast<char>(v & 0xff);
            continue;
          }
          break;  // "\(", "\)", "\\" and unknown escapes: the character itself
      }
    }
    t.text += c;
  }
}

void Lexer::read_hex_string(Token& t) {
  t.type = Tok::String;
  const std::size_t n = data_.size();
  int high = -1;
  while (pos_ < n) {
    const unsigned char c = data_[pos_++];
    if (c == '>') break;
    const int v = hex_value(c);
    if (v < 0) continue;  // whitespace and junk
    if (high < 0) {
      high = v;
    } else {
      t.text += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0) t.text += static_cast<char>(high * 16);
}

void Lexer::read_name(Token& t) {
  t.type = Tok::Name;
  const std::size_t n = data_.size();
  while (pos_ < n && is_regular(static_cast<unsigned char>(data_[pos_]))) {
    const char c = data_[pos_++];
    if (c == '#' && pos_ + 1 < n && hex_value(data_[pos_]) >= 0 &&
        hex_value(data_[pos_ + 1]) >= 0) {
      t.text += static_cast<char>(hex_value(data_[pos_]) * 16 + hex_value(data_[pos_ + 1]));
      pos_ += 2;
    } else {
      t.text += c;
    }
  }
}

Object parse_object(Lexer& lexer) { return parse_object(lexer, lexer.next()); }

Object parse_object(Lexer& lexer, Token t) {
  struct Frame {
    std::shared_ptr<Array> array;  // set for an array
    std::shared_ptr<Dict> dict;    // set for a dictionary
    std::string key;
    bool has_key = false;
  };
  std::vector<Frame> stack;
  std::size_t items = 0;
  for (;;) {
    Object value;
    bool have_value = true;
    switch (t.type) {
      case Tok::Eof:
        throw PdfError("unexpected end of data");
      case Tok::ArrayOpen:
      case Tok::DictOpen: {
        if (stack.size() >= std::size_t(kMaxNesting)) throw PdfError("objects nested too deeply");
        Frame f;
        if (t.type == Tok::ArrayOpen)
          f.array = std::make_shared<Array>();
        else
          f.dict = std::make_shared<Dict>();
        stack.push_back(std::move(f));
        have_value = false;
        break;
      }
      case Tok::ArrayClose:
      case Tok::DictClose: {
        const bool want_array = t.type == Tok::ArrayClose;
        if (stack.empty()) throw PdfError(want_array ? "unexpected ']'" : "unexpected '>>'");
        Frame& top = stack.back();
        if (want_array != bool(top.array)) {
          have_value = false;  // a mismatched closer: skipped, as readers commonly do
          break;
        }
        if (want_array) {
          value.kind = Object::Kind::Array;
          value.array = std::move(top.array);
        } else {
          value.kind = Object::Kind::Dict;
          value.dict = std::move(top.dict);
        }
        stack.pop_back();
        break;
      }
      case Tok::Number: {
        value = Object::make_number(t.number, t.integer);
        if (t.integer && t.number >= 0 && t.number <= kMaxObjectNumber) {
          const std::size_t save = lexer.pos();
          const Token gen = lexer.next();
          if (gen.type == Tok::Number && gen.integer && gen.number >= 0 && gen.number <= 65535) {
            const Token r = lexer.next();
            if (r.type == Tok::Keyword && r.word == "R") {
              value = Object::make_ref({std::uint32_t(t.number), std::uint32_t(gen.number)});
              break;
            }
          }
          lexer.seek(save);
        }
        break;
      }
      case Tok::Name:
        value = Object::make_name(std::move(t.text));
        break;
      case Tok::String:
        value.kind = Object::Kind::String;
        value.text = std::move(t.text);
        break;
      case Tok::Keyword:
        if (t.word == "true" || t.word == "false") {
          value.kind = Object::Kind::Bool;
          value.boolean = t.word == "true";
        } else if (t.word == "null") {
          // stays null
        } else {
          throw PdfError("unexpected '" + std::string(t.word.substr(0, 32)) + "'");
        }
        break;
    }
    if (have_value) {
      if (stack.empty()) return value;
      if (++items > kMaxItemsPerObject) throw PdfError("object too large");
      Frame& top = stack.back();
      if (top.array) {
        top.array->push_back(std::move(value));
      } else if (!top.has_key) {
        // A key must be a name; anything else in key position is skipped.
        if (value.is_name()) {
          top.key = std::move(value.text);
          top.has_key = true;
        }
      } else {
        top.dict->set(std::move(top.key), std::move(value));
        top.has_key = false;
      }
    }
    t = lexer.next();
  }
}

}  // namespace fennorbeck::core::pdf
