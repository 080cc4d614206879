// PDF objects and the tokenizer shared by the file reader and the content interpreter.
// Everything is read from untrusted bytes: every container, string and nesting level is capped
// and parsing never recurses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fennorbeck::core::pdf {

// A file that cannot be read. what() is the reason alone; the importer puts "Failed to parse
// PDF: " in front.
struct PdfError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bounds on what one file may make the reader do.
inline constexpr std::size_t kMaxInputBytes = 256u << 20;
inline constexpr std::size_t kMaxObjects = 1'000'000;         // xref entries and recovered objects
inline constexpr std::uint32_t kMaxObjectNumber = 8'388'607;  // the format's own limit
inline constexpr int kMaxXrefSections = 512;                  // tables and streams on `Prev` chains
inline constexpr int kMaxNesting = 256;  // arrays and dictionaries inside each other
inline constexpr std::size_t kMaxStreamBytes = 64u << 20;    // decoded bytes of one stream
inline constexpr std::size_t kMaxDecodedBytes = 256u << 20;  // decoded bytes of one call
inline constexpr int kMaxRefChain = 32;                      // a reference to a reference to ...
inline constexpr std::size_t kMaxContainerItems =
    4'000'000;  // items parsed into one file's objects

struct Ref {
  std::uint32_t num = 0;
  std::uint32_t gen = 0;
};

struct Object;
struct Dict;
using Array = std::vector<Object>;

struct Object {
  enum class Kind : std::uint8_t { Null, Bool, Int, Real, Name, String, Array, Dict, Ref, Stream };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0.0;  // Int and Real
  std::string text;     // Name (without the slash, #xx decoded) or String bytes
  std::shared_ptr<Array> array;
  std::shared_ptr<Dict> dict;               // Dict, and a Stream's dictionary
  std::shared_ptr<const std::string> data;  // a Stream's bytes as stored (decrypted)
  Ref ref;

  bool is_null() const { return kind == Kind::Null; }
  bool is_number() const { return kind == Kind::Int || kind == Kind::Real; }
  bool is_int() const { return kind == Kind::Int; }
  bool is_name() const { return kind == Kind::Name; }
  bool is_name(std::string_view n) const { return kind == Kind::Name && text == n; }
  bool is_string() const { return kind == Kind::String; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_dict() const { return kind == Kind::Dict; }
  bool is_ref() const { return kind == Kind::Ref; }
  bool is_stream() const { return kind == Kind::Stream; }
  // A dictionary, or the dictionary of a stream.
  const Dict* as_dict() const { return (is_dict() || is_stream()) ? dict.get() : nullptr; }

  static Object make_number(double v, bool integer) {
    Object o;
    o.kind = integer ? Kind::Int : Kind::Real;
    o.number = v;
    return o;
  }
  static Object make_name(std::string n) {
    Object o;
    o.kind = Kind::Name;
    o.text = std::move(n);
    return o;
  }
  static Object make_ref(Ref r) {
    Object o;
    o.kind = Kind::Ref;
    o.ref = r;
    return o;
  }
};

struct Dict {
  std::vector<std::pair<std::string, Object>> entries;

  // The entry's value as stored (a reference stays a reference); null when absent.
  const Object& get(std::string_view key) const;
  bool has(std::string_view key) const;
  void set(std::string key, Object value);
};

enum class Tok : std::uint8_t {
  Eof,
  Number,
  Name,
  String,
  ArrayOpen,
  ArrayClose,
  DictOpen,
  DictClose,
  Keyword,  // anything else: true, false, null, obj, R, operators
};

struct Token {
  Tok type = Tok::Eof;
  bool integer = false;
  double number = 0.0;
  std::string_view word;  // the keyword's characters (Keyword only)
  std::string text;       // decoded Name or String bytes
};

bool is_pdf_whitespace(unsigned char c);
bool is_pdf_delimiter(unsigned char c);

class Lexer {
 public:
  explicit Lexer(std::string_view data, std::size_t pos = 0) : data_(data), pos_(pos) {}

  Token next();
  void skip_whitespace();  // and comments
  std::size_t pos() const { return pos_; }
  void seek(std::size_t pos) { pos_ = pos < data_.size() ? pos : data_.size(); }
  std::string_view data() const { return data_; }

 private:
  void read_literal_string(Token& t);
  void read_hex_string(Token& t);
  void read_name(Token& t);

  std::string_view data_;
  std::size_t pos_ = 0;
};

// Parses one object whose first token is `first` (already read). References `n g R` are
// recognised. Throws PdfError on malformed input or a nesting deeper than kMaxNesting.
Object parse_object(Lexer& lexer, Token first);
Object parse_object(Lexer& lexer);

}  // namespace fennorbeck::core::pdf
