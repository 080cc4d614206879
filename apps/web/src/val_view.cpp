#ifdef __EMSCRIPTEN__

#include "val_view.hpp"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string_view>
#include <unordered_map>

// clang-format off
// Classifies a script value in one call: 0 undefined, 1 null, 2 boolean, 3 number, 4 BigInt,
// 5 string, 6 array, 7 numeric typed array, 8 object, 9 other, 10 Map.
EM_JS(int, fnb_value_kind, (emscripten::EM_VAL handle), {
  var v = Emval.toValue(handle);
  switch (typeof v) {
    case 'undefined':
      return 0;
    case 'boolean':
      return 2;
    case 'number':
      return 3;
    case 'bigint':
      return 4;
    case 'string':
      return 5;
    case 'object':
      if (!v) return 1;  // typeof null is "object"
      if (Array.isArray(v)) return 6;
      if (v instanceof Map) return 10;
      if (ArrayBuffer.isView(v) && !(v instanceof DataView)) {
        return (v instanceof BigInt64Array || v instanceof BigUint64Array) ? 9 : 7;
      }
      return 8;
    default:
      return 9;
  }
});

// First half of reading an object's own keys and values (is_array 0) or an array's first `n`
// elements (is_array 1): returns the count and, for objects, the bytes the keys need as UTF-8
// with a terminator each; the values wait in Emval.fnbPending for fnb_snapshot_fill.
EM_JS(int, fnb_snapshot_begin, (emscripten::EM_VAL handle, int is_array, int n, int* key_bytes), {
  var v = Emval.toValue(handle);
  var keys = is_array ? null : Object.keys(v);
  var count = is_array ? n : keys.length;
  var bytes = 0;
  if (keys) {
    for (var i = 0; i < count; i++) bytes += lengthBytesUTF8(keys[i]) + 1;
  }
  HEAP32[key_bytes >>> 2] = bytes;
  Emval.fnbPending = [v, keys, count];
  return count;
});

// Second half: keys into `key_text` (lengths in `key_lengths`), kind codes as fnb_value_kind
// gives them, numbers and booleans in `numbers`, and a handle for every other value except
// undefined and null (0 for those).
EM_JS(void, fnb_snapshot_fill, (char* key_text, int* key_lengths, int* codes, double* numbers,
                                emscripten::EM_VAL* handles), {
  var pending = Emval.fnbPending;
  Emval.fnbPending = null;
  var v = pending[0], keys = pending[1], count = pending[2];
  var at = key_text >>> 0;
  for (var i = 0; i < count; i++) {
    var x;
    if (keys) {
      var k = keys[i];
      var len = lengthBytesUTF8(k);
      stringToUTF8(k, at, len + 1);
      HEAP32[(key_lengths >>> 2) + i] = len;
      at += len + 1;
      x = v[k];
    } else {
      x = v[i];
    }
    var c;
    switch (typeof x) {
      case 'undefined': c = 0; break;
      case 'boolean': c = 2; break;
      case 'number': c = 3; break;
      case 'bigint': c = 4; break;
      case 'string': c = 5; break;
      case 'object':
        if (!x) c = 1;
        else if (Array.isArray(x)) c = 6;
        else if (x instanceof Map) c = 10;
        else if (ArrayBuffer.isView(x) && !(x instanceof DataView))
          c = (x instanceof BigInt64Array || x instanceof BigUint64Array) ? 9 : 7;
        else c = 8;
        break;
      default: c = 9;
    }
    HEAP32[(codes >>> 2) + i] = c;
    HEAPF64[(numbers >>> 3) + i] = c == 3 ? x : (c == 2 && x ? 1 : 0);
    HEAP32[(handles >>> 2) + i] = c <= 3 ? 0 : Emval.toHandle(x);
  }
});

// Copies `n` elements into engine memory at `out`; returns the index of the first element that
// is not a number, or -1. Typed arrays are copied in one step.
EM_JS(int, fnb_copy_numbers, (emscripten::EM_VAL handle, double* out, int n), {
  var v = Emval.toValue(handle);
  var dst = HEAPF64.subarray(out >>> 3, (out >>> 3) + n);
  if (ArrayBuffer.isView(v)) {
    dst.set(v);
    return -1;
  }
  for (var i = 0; i < n; i++) {
    var x = v[i];
    if (typeof x != 'number') return i;
    dst[i] = x;
  }
  return -1;
});

// The value of a Map under the key whose text is `key` (Map keys are read as text).
EM_JS(emscripten::EM_VAL, fnb_map_get, (emscripten::EM_VAL handle, const char* key), {
  var m = Emval.toValue(handle);
  var k = UTF8ToString(key >>> 0);
  if (m.has(k)) return Emval.toHandle(m.get(k));
  for (var entry of m) {
    if (String(entry[0]) === k) return Emval.toHandle(entry[1]);
  }
  return Emval.toHandle(undefined);
});

// Reads `n` point records of an array into columns: six numbers each at `numbers`, handle flags
// at `handles` (1 in, 2 out), node type word indexes at `node_types` (-1 absent). Returns -1 as
// soon as an element is not a plain, well-formed record (the caller then decodes element by
// element); otherwise the count of distinct node type words, whose UTF-8 size with a terminator
// each goes to `word_bytes`, the words waiting in Emval.fnbPendingWords for fnb_point_words.
// Pointers are read unsigned: the module's memory may pass 2 GB.
EM_JS(int, fnb_point_records, (emscripten::EM_VAL handle, int n, double* numbers,
                               unsigned char* handles, int* node_types, int* word_bytes), {
  var v = Emval.toValue(handle);
  var num = numbers >>> 3, flagsAt = handles >>> 0, typesAt = node_types >>> 2;
  var words = [];
  var wordIndex = new Map();
  function plain(o) {
    return typeof o == 'object' && o !== null && !Array.isArray(o) && !(o instanceof Map) &&
           !ArrayBuffer.isView(o);
  }
  // A handle is exactly {x: number, y: number}; its coordinates go to HEAPF64[at], [at + 1].
  function handlePoint(o, at) {
    if (!plain(o)) return false;
    var hk = Object.keys(o);
    if (hk.length != 2) return false;
    var got = 0;
    for (var j = 0; j < 2; j++) {
      var c = o[hk[j]];
      if (typeof c != 'number') return false;
      if (hk[j] == 'x') { HEAPF64[at] = c; got |= 1; }
      else if (hk[j] == 'y') { HEAPF64[at + 1] = c; got |= 2; }
      else return false;
    }
    return got == 3;
  }
  for (var i = 0; i < n; i++) {
    var e = v[i];
    if (!plain(e)) return -1;
    var keys = Object.keys(e);
    var base = num + 6 * i;
    var got = 0, flags = 0, word = -1;
    for (var j = 0; j < keys.length; j++) {
      var k = keys[j], x = e[k];
      if (k == 'x' || k == 'y') {
        if (typeof x != 'number') return -1;
        var isY = k == 'y';
        HEAPF64[base + (isY ? 1 : 0)] = x;
        got |= isY ? 2 : 1;
      } else if (k == 'handleIn' || k == 'handleOut') {
        if (x === undefined || x === null) continue;
        var isOut = k == 'handleOut';
        if (!handlePoint(x, base + (isOut ? 4 : 2))) return -1;
        flags |= isOut ? 2 : 1;
      } else if (k == 'nodeType') {
        if (x === undefined || x === null) continue;
        if (typeof x != 'string') return -1;
        word = wordIndex.get(x);
        if (word === undefined) {
          word = words.length;
          words.push(x);
          wordIndex.set(x, word);
        }
      } else {
        return -1;
      }
    }
    if (got != 3) return -1;
    HEAPU8[flagsAt + i] = flags;
    HEAP32[typesAt + i] = word;
  }
  var bytes = 0;
  for (var w = 0; w < words.length; w++) bytes += lengthBytesUTF8(words[w]) + 1;
  HEAP32[word_bytes >>> 2] = bytes;
  if (words.length) Emval.fnbPendingWords = words;
  return words.length;
});

// The words fnb_point_records found, as UTF-8 with a terminator each, and their lengths.
EM_JS(void, fnb_point_words, (char* text, int* lengths), {
  var words = Emval.fnbPendingWords;
  Emval.fnbPendingWords = null;
  var at = text >>> 0;
  for (var i = 0; i < words.length; i++) {
    var len = lengthBytesUTF8(words[i]);
    stringToUTF8(words[i], at, len + 1);
    HEAP32[(lengths >>> 2) + i] = len;
    at += len + 1;
  }
});

// clang-format on

namespace fennorbeck::web::js {

using emscripten::val;

// An object's own keys with their values, or an array's elements, read in one call. Handles are
// handed to the first view made from them; a second view of the same entry reads it anew.
struct ValSnapshot {
  std::vector<std::string> keys;
  std::vector<int> codes;
  std::vector<double> numbers;
  std::vector<emscripten::EM_VAL> handles;
  std::unordered_map<std::string_view, std::size_t> index;  // objects with many keys

  // Position of an own key, or SIZE_MAX.
  std::size_t find(std::string_view key) const {
    if (!index.empty()) {
      const auto it = index.find(key);
      return it == index.end() ? SIZE_MAX : it->second;
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return i;
    return SIZE_MAX;
  }

  ValSnapshot() = default;
  ValSnapshot(const ValSnapshot&) = delete;
  ValSnapshot& operator=(const ValSnapshot&) = delete;
  ~ValSnapshot() {
    for (emscripten::EM_VAL h : handles)
      if (h) val::take_ownership(h);
  }
};

namespace {

constexpr ValueKind kKinds[] = {
    ValueKind::Undefined, ValueKind::Null,   ValueKind::Boolean, ValueKind::Number,
    ValueKind::BigInt,    ValueKind::String, ValueKind::Array,   ValueKind::TypedArray,
    ValueKind::Object,    ValueKind::Other,
};

// Arrays longer than this are read element by element (a decoder may refuse them after looking
// at a few, and a copy would cost memory in proportion).
constexpr std::size_t kSnapshotArrayLimit = std::size_t{1} << 20;

std::unique_ptr<ValSnapshot> take_snapshot(const val& value, bool is_array, std::size_t n) {
  auto s = std::make_unique<ValSnapshot>();
  int key_bytes = 0;
  const int count =
      fnb_snapshot_begin(value.as_handle(), is_array ? 1 : 0, static_cast<int>(n), &key_bytes);
  const auto m = static_cast<std::size_t>(count);
  std::vector<char> text(static_cast<std::size_t>(key_bytes) + 1);
  std::vector<int> lengths(is_array ? 0 : m);
  s->codes.resize(m);
  s->numbers.resize(m);
  s->handles.resize(m);
  fnb_snapshot_fill(text.data(), lengths.data(), s->codes.data(), s->numbers.data(),
                    s->handles.data());
  if (!is_array) {
    s->keys.reserve(m);
    std::size_t at = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const auto len = static_cast<std::size_t>(lengths[i]);
      s->keys.emplace_back(text.data() + at, len);
      at += len + 1;
    }
    if (m > 16)
      for (std::size_t i = 0; i < m; ++i) s->index.emplace(s->keys[i], i);
  }
  return s;
}

}  // namespace

void ValView::set_kind(int code) {
  is_map_ = code == 10;
  kind_ = is_map_ ? ValueKind::Object : (code >= 0 && code <= 9) ? kKinds[code] : ValueKind::Other;
}

// Views of live values read their number or truth once.
void ValView::read_primitive() {
  if (kind_ == ValueKind::Number) number_ = value_.as<double>();
  if (kind_ == ValueKind::Boolean) number_ = value_.as<bool>() ? 1.0 : 0.0;
}

ValView::ValView(val value) : value_(std::move(value)) {
  set_kind(fnb_value_kind(value_.as_handle()));
  read_primitive();
}

ValView::ValView(val value, int code) : value_(std::move(value)) {
  set_kind(code);
  read_primitive();
}

ValView::ValView(Primitive, int code, double number) : value_(val::undefined()), number_(number) {
  set_kind(code);
}

ValView::~ValView() = default;

bool ValView::as_bool() const { return kind_ == ValueKind::Boolean && number_ != 0.0; }

double ValView::as_number() const { return kind_ == ValueKind::Number ? number_ : 0.0; }

std::string ValView::as_string() const {
  if (kind_ == ValueKind::String) return value_.as<std::string>();
  if (kind_ == ValueKind::BigInt) return val::global("String")(value_).as<std::string>();
  return {};
}

std::size_t ValView::length() const {
  if (kind_ != ValueKind::Array && kind_ != ValueKind::TypedArray) return 0;
  if (length_ == SIZE_MAX) length_ = value_["length"].as<std::size_t>();
  return length_;
}

const ValSnapshot* ValView::snapshot() const {
  if (!snapshot_) {
    if (kind_ == ValueKind::Object && !is_map_) {
      snapshot_ = take_snapshot(value_, false, 0);
    } else if (kind_ == ValueKind::Array || kind_ == ValueKind::TypedArray) {
      const std::size_t n = length();
      if (n > kSnapshotArrayLimit) return nullptr;
      snapshot_ = take_snapshot(value_, true, n);
    } else {
      return nullptr;
    }
  }
  return snapshot_.get();
}

std::unique_ptr<ValueView> ValView::at(std::size_t index) const {
  if (kind_ != ValueKind::Array && kind_ != ValueKind::TypedArray) {
    return std::make_unique<ValView>(val::undefined());
  }
  if (const ValSnapshot* s = snapshot(); s && index < s->codes.size()) {
    const int code = s->codes[index];
    if (code <= 3)
      return std::unique_ptr<ValueView>(new ValView(Primitive{}, code, s->numbers[index]));
    auto& handle = snapshot_->handles[index];
    if (handle) {
      const emscripten::EM_VAL h = handle;
      handle = nullptr;
      return std::unique_ptr<ValueView>(new ValView(val::take_ownership(h), code));
    }
  }
  return std::make_unique<ValView>(value_[index]);
}

std::vector<std::string> ValView::keys() const {
  std::vector<std::string> out;
  if (kind_ != ValueKind::Object) return out;
  if (!is_map_) return snapshot()->keys;
  const val names =
      val::global("Array").call<val>("from", value_.call<val>("keys"), val::global("String"));
  const auto n = names["length"].as<std::size_t>();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(names[i].as<std::string>());
  return out;
}

std::unique_ptr<ValueView> ValView::get(std::string_view key) const {
  if (kind_ != ValueKind::Object) return std::make_unique<ValView>(val::undefined());
  if (is_map_) {
    const std::string text(key);
    return std::make_unique<ValView>(
        val::take_ownership(fnb_map_get(value_.as_handle(), text.c_str())));
  }
  // Own keys come from the copy; anything else (inherited properties) is read live.
  const ValSnapshot* s = snapshot();
  if (const std::size_t i = s->find(key); i != SIZE_MAX) {
    const int code = s->codes[i];
    if (code <= 3) return std::unique_ptr<ValueView>(new ValView(Primitive{}, code, s->numbers[i]));
    auto& handle = snapshot_->handles[i];
    if (handle) {
      const emscripten::EM_VAL h = handle;
      handle = nullptr;
      return std::unique_ptr<ValueView>(new ValView(val::take_ownership(h), code));
    }
  }
  return std::make_unique<ValView>(value_[std::string(key)]);
}

std::ptrdiff_t ValView::copy_numbers(std::vector<double>& out) const {
  const std::size_t n = length();
  out.assign(n, 0.0);
  if (n == 0) return -1;
  return fnb_copy_numbers(value_.as_handle(), out.data(), static_cast<int>(n));
}

bool ValView::read_point_records(PointRecordColumns& out) const {
  if (kind_ != ValueKind::Array) return false;
  const std::size_t n = length();
  if (n > kSnapshotArrayLimit) return false;
  out.numbers.assign(6 * n, 0.0);
  out.handles.assign(n, 0);
  out.node_types.assign(n, -1);
  out.words.clear();
  int word_bytes = 0;
  const int words = fnb_point_records(value_.as_handle(), static_cast<int>(n), out.numbers.data(),
                                      out.handles.data(), out.node_types.data(), &word_bytes);
  if (words < 0) return false;
  if (words > 0) {
    const auto m = static_cast<std::size_t>(words);
    std::vector<char> text(static_cast<std::size_t>(word_bytes) + 1);
    std::vector<int> lengths(m);
    fnb_point_words(text.data(), lengths.data());
    out.words.reserve(m);
    std::size_t at = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const auto len = static_cast<std::size_t>(lengths[i]);
      out.words.emplace_back(text.data() + at, len);
      at += len + 1;
    }
  }
  return true;
}

}  // namespace fennorbeck::web::js

#endif
