// Reading a PDF file's object structure. Nothing here recurses on the input: the page tree and
// every object walk use explicit stacks, and the one place that re-enters object loading (the
// streams that hold compressed objects) is bounded by a small fixed depth.
#include "fennorbeck/core/pdf/document.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "fennorbeck/core/pdf/crypto.hpp"

namespace fennorbeck::core::pdf {

namespace {

// Compared with load_depth in object(). A lookup nested deeper than this yields a null object that
// is not cached, so the same number can still load normally from a shallower call.
constexpr int kMaxLoadDepth = 4;  // object -> object stream -> its Length/Filter -> ...

// For revisions 2 to 4 the whole pad opens the hash input that yields the file key, and it is also
// the text the check against U is built from. Changing one byte gives a different key, and
// documents that open now would be rejected.
constexpr std::uint8_t kPasswordPad[32] = {
    0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e, 0x56, 0xff, 0xfa, 0x01, 0x08,
    0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68, 0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};

// Type 0, the default, marks a number that is known but has no usable object. Such an entry still
// occupies its slot in the table, so an older section cannot bring the object back.
struct Entry {
  std::uint8_t type = 0;    // 1: at a file offset; 2: inside an object stream
  std::uint64_t where = 0;  // file offset, or the object stream's number
  std::uint32_t index = 0;  // generation (type 1) or index in the object stream (type 2)
};

// The decoded bytes of one object stream with its parsed header. The offsets already include
// First, so they index `data` directly.
struct ObjectStream {
  std::string data;
  std::vector<std::pair<std::uint32_t, std::size_t>> offsets;  // object number, offset
};

enum class Cipher { None, Rc4, Aes128, Aes256 };

// Range-checks before converting, so the cast cannot overflow, and drops any fraction: 2.7 becomes
// 2. On failure `out` keeps its value, which callers use to supply defaults, such as the -1 for a
// stream length or the 40 for the key length.
bool int_value(const Object& o, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  if (!o.is_number() || o.number < double(lo) || o.number > double(hi)) return false;
  out = std::int64_t(o.number);
  return true;
}

std::size_t find_from(std::string_view hay, std::string_view needle, std::size_t from) {
  return from > hay.size() ? std::string_view::npos : hay.find(needle, from);
}

}  // namespace

// All state behind Document. Lookups go from object() to the cache, then through `xref` to load(),
// which parses either the file bytes or a decoded object stream. A failed load can trigger
// recover(), which replaces `xref`, both caches and the trailer, so iterators and pointers into
// them must not be held across a call that may load objects.
struct Document::Impl {
  // A view of the caller's buffer, not a copy: the bytes given to the constructor must outlive the
  // Document.
  std::string_view data;
  std::unordered_map<std::uint32_t, Entry> xref;
  std::unordered_map<std::uint32_t, Object> cache;
  std::unordered_map<std::uint32_t, ObjectStream> object_streams;
  Dict trailer;
  bool recovered = false;
  bool pages_built = false;
  std::vector<Page> pages;
  // Total bytes produced by decode() so far. Results are not cached there, so decoding one stream
  // twice counts twice.
  std::size_t decoded_total = 0;
  int load_depth = 0;

  // Decryption.
  bool encrypted = false;
  // Object number of the encryption dictionary when the trailer refers to it indirectly. load_at()
  // leaves that object undecrypted, because its strings are the inputs from which the key is made.
  std::uint32_t encrypt_num = 0;
  int revision = 0;
  std::vector<std::uint8_t> file_key;
  Cipher string_cipher = Cipher::None, stream_cipher = Cipher::None;

  // ---- cross-reference data

  void add_entry(std::uint32_t num, Entry e) {
    if (num == 0 || num > kMaxObjectNumber) return;
    if (xref.count(num)) return;  // newer sections are read first and win
    // Checked after the duplicate test, so a full table still accepts repeated numbers quietly and
    // fails just on a new one.
    if (xref.size() >= kMaxObjects) throw PdfError("too many objects");
    xref.emplace(num, e);
  }

  std::size_t find_startxref() const {
    // The keyword must start within the last 4096 bytes. An earlier match is treated as missing,
    // which sends the constructor to the recovery scan.
    const std::size_t tail = data.size() > 4096 ? data.size() - 4096 : 0;
    const std::size_t at = data.rfind("startxref");
    if (at == std::string_view::npos || at < tail) throw PdfError("no startxref");
    // Skips the nine characters of "startxref" to reach the offset that follows.
    Lexer lx(data, at + 9);
    const Token t = lx.next();
    if (t.type != Tok::Number || !t.integer || t.number < 0 || t.number >= double(data.size()))
      throw PdfError("bad startxref offset");
    return std::size_t(t.number);
  }

  // Fills in keys that the trailer lacks and leaves present ones alone. As sections arrive newest
  // first, a newer Root or ID is kept over an older one.
  void merge_trailer(const Dict& d) {
    for (const auto& [k, v] : d.entries)
      if (!trailer.has(k)) trailer.set(k, v);
  }

  // A classic table; returns its trailer dictionary.
  Dict read_table(Lexer& lx) {
    for (;;) {
      Token t = lx.next();
      if (t.type == Tok::Keyword && t.word == "trailer") {
        const Object d = parse_object(lx);
        if (!d.is_dict()) throw PdfError("bad trailer");
        return *d.dict;
      }
      // `t` is the first object number of a subsection and this token is its entry count. Input
      // that ends before the trailer fails the number test below, so the loop cannot run on at the
      // end of the data.
      const Token count = lx.next();
      if (t.type != Tok::Number || !t.integer || count.type != Tok::Number || !count.integer ||
          t.number < 0 || count.number < 0 || count.number > double(kMaxObjects))
        throw PdfError("bad xref table");
      // Kept as a double so that adding the index cannot wrap a 32-bit number before it is
      // compared with kMaxObjectNumber.
      const double first = t.number;
      for (std::uint32_t i = 0; i < std::uint32_t(count.number); ++i) {
        const Token off = lx.next(), gen = lx.next(), kind = lx.next();
        if (off.type != Tok::Number || gen.type != Tok::Number || kind.type != Tok::Keyword)
          throw PdfError("bad xref entry");
        const double num = first + i;
        // Skipped after its three tokens are consumed, so the lexer stays lined up with the next
        // entry.
        if (num > kMaxObjectNumber) continue;
        // An in-use entry whose offset is zero or past the end falls to the next branch and is
        // recorded as type 0, the same as a free one, instead of failing the table.
        if (kind.word == "n" && off.number > 0 && off.number < double(data.size()))
          add_entry(std::uint32_t(num), {1, std::uint64_t(off.number), 0});
        else if (kind.word == "f" || kind.word == "n")
          add_entry(std::uint32_t(num), {0, 0, 0});
        else
          throw PdfError("bad xref entry");
      }
    }
  }

  // A cross-reference stream at `offset`; returns its dictionary.
  Dict read_xref_stream(std::size_t offset) {
    // No object number is expected, since just the offset is known here, and decryption is off
    // because cross-reference data is read before the key exists.
    Object stream = load_at(offset, 0, false, false);
    const Dict* d = stream.as_dict();
    if (!stream.is_stream() || !d->get("Type").is_name("XRef")) throw PdfError("bad xref stream");
    const Decoded dec = decode(stream);
    if (!dec.complete) throw PdfError("bad xref stream data");
    const Object w = d->get("W");
    if (!w.is_array() || w.array->size() < 3) throw PdfError("bad xref stream widths");
    std::int64_t widths[3];
    // At most 8 bytes per field, so each value fits the 64-bit accumulator in `field`.
    for (int i = 0; i < 3; ++i)
      if (!int_value((*w.array)[i], 0, 8, widths[i])) throw PdfError("bad xref stream widths");
    const std::size_t entry_size = std::size_t(widths[0] + widths[1] + widths[2]);
    if (entry_size == 0) throw PdfError("bad xref stream widths");
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    const Object index = d->get("Index");
    if (index.is_array()) {
      // Index holds pairs of first number and count: [0 3 10 2] covers objects 0 to 2, then 10 and
      // 11. A trailing unpaired value is ignored.
      for (std::size_t i = 0; i + 1 < index.array->size(); i += 2) {
        std::int64_t a, b;
        if (int_value((*index.array)[i], 0, kMaxObjectNumber, a) &&
            int_value((*index.array)[i + 1], 0, std::int64_t(kMaxObjects), b))
          ranges.emplace_back(a, b);
      }
    } else {
      std::int64_t size;
      if (!int_value(d->get("Size"), 0, kMaxObjectNumber + 1, size))
        throw PdfError("bad xref size");
      ranges.emplace_back(0, size);
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(dec.bytes.data());
    std::size_t at = 0;
    // Reads one big-endian field and advances `at`; a field of width 0 takes no bytes and gives
    // the fallback. With widths 1 2 1, the bytes 01 02 10 00 are type 1, offset 0x0210 = 528,
    // generation 0.
    auto field = [&](std::int64_t width, std::uint64_t fallback) {
      if (width == 0) return fallback;
      std::uint64_t v = 0;
      for (std::int64_t k = 0; k < width; ++k) v = (v << 8) | p[at++];
      return v;
    };
    for (const auto& [first, count] : ranges)
      for (std::int64_t i = 0; i < count && at + entry_size <= dec.bytes.size(); ++i) {
        // A missing type field means type 1, an object at a file offset. The three calls are
        // separate declarators and so run in order, which matters because each one moves `at`.
        const std::uint64_t type = field(widths[0], 1), f2 = field(widths[1], 0),
                            f3 = field(widths[2], 0);
        const std::int64_t num = first + i;
        if (num > kMaxObjectNumber) continue;
        if (type == 1 && f2 < data.size())
          add_entry(std::uint32_t(num), {1, f2, std::uint32_t(f3)});
        else if (type == 2 && f2 <= kMaxObjectNumber)
          add_entry(std::uint32_t(num),
                    {2, f2, std::uint32_t(std::min<std::uint64_t>(f3, 0xffffffffu))});
        else
          add_entry(std::uint32_t(num), {0, 0, 0});
      }
    return *d;
  }

  // Follows the sections from the newest back through Prev. add_entry() and merge_trailer() both
  // keep what they saw first, so this order is what lets newer data override older data.
  void read_xref_chain() {
    std::size_t offset = find_startxref();
    std::unordered_set<std::size_t> seen;
    bool newest = true;
    for (int sections = 0;; ++sections) {
      if (sections >= kMaxXrefSections) throw PdfError("too many xref sections");
      // An offset seen before ends the chain without an error, and the sections read so far are
      // kept.
      if (!seen.insert(offset).second) break;  // a Prev loop
      Lexer lx(data, offset);
      const std::size_t save = lx.pos();
      const Token t = lx.next();
      Dict section;
      if (t.type == Tok::Keyword && t.word == "xref") {
        section = read_table(lx);
        // A hybrid file's table names a stream with the compressed objects' entries.
        std::int64_t stm;
        if (int_value(section.get("XRefStm"), 0, std::int64_t(data.size()) - 1, stm) &&
            seen.insert(std::size_t(stm)).second) {
          ++sections;
          read_xref_stream(std::size_t(stm));
        }
      } else {
        lx.seek(save);
        section = read_xref_stream(offset);
      }
      if (newest) {
        trailer = section;
        newest = false;
      } else {
        merge_trailer(section);
      }
      std::int64_t prev;
      // A missing or out-of-range Prev also ends the chain quietly.
      if (!int_value(section.get("Prev"), 0, std::int64_t(data.size()) - 1, prev)) break;
      offset = std::size_t(prev);
    }
  }

  // ---- recovery

  // Every "n g obj" in the file, the last occurrence of a number winning (incremental updates
  // append newer versions).
  void recover() {
    // Set before anything is loaded: the resolve() calls below may fail to read an object, and
    // object() starts a scan just while this flag is false. Setting it later would let recovery
    // re-enter itself.
    recovered = true;
    xref.clear();
    cache.clear();
    object_streams.clear();
    std::vector<std::pair<std::uint32_t, std::size_t>> found;
    // Finds "obj" and reads the two numbers before it backwards. For "12 0 obj" it steps over a
    // space, takes generation 0, steps over another space, takes 12, and leaves `q` on the '1',
    // the offset to record. "endobj" drops out because no whitespace precedes its "obj".
    for (std::size_t p = data.find("obj"); p != std::string_view::npos;
         p = find_from(data, "obj", p + 3)) {
      if (p + 3 < data.size() && !is_pdf_whitespace(data[p + 3]) && !is_pdf_delimiter(data[p + 3]))
        continue;
      std::size_t q = p;
      auto skip_ws = [&] {
        std::size_t n = 0;
        while (q > 0 && is_pdf_whitespace(data[q - 1])) --q, ++n;
        return n;
      };
      // Reads at most ten digits, so stoull cannot overflow 64 bits. A longer run leaves `q` in
      // the middle of digits, and the boundary test below rejects it.
      auto digits = [&](std::uint64_t& v) {
        std::size_t end = q;
        while (q > 0 && data[q - 1] >= '0' && data[q - 1] <= '9' && end - q < 10) --q;
        if (q == end) return false;
        v = std::stoull(std::string(data.substr(q, end - q)));
        return true;
      };
      std::uint64_t gen, num;
      if (!skip_ws() || !digits(gen) || !skip_ws() || !digits(num)) continue;
      if (q > 0 && !is_pdf_whitespace(data[q - 1]) && !is_pdf_delimiter(data[q - 1])) continue;
      if (num == 0 || num > kMaxObjectNumber || gen > 65535) continue;
      if (found.size() >= kMaxObjects) throw PdfError("too many objects");
      found.emplace_back(std::uint32_t(num), q);
    }
    std::unordered_map<std::uint32_t, std::size_t> latest;
    // `found` is in file order, so plain assignment leaves the highest offset for each number.
    for (const auto& [num, off] : found) latest[num] = off;
    // The table must be filled before the Root is resolved below, because resolve() looks objects
    // up in it.
    for (const auto& [num, off] : latest) xref[num] = {1, off, 0};

    // Trailers: the last one with a Root is the document's.
    Dict best;
    for (std::size_t p = data.find("trailer"); p != std::string_view::npos;
         p = find_from(data, "trailer", p + 7)) {
      try {
        Lexer lx(data, p + 7);
        const Object d = parse_object(lx);
        if (d.is_dict() && d.dict->has("Root")) best = *d.dict;
      } catch (const PdfError&) {
      }
    }
    // Compressed objects, and catalogs or cross-reference stream dictionaries when no trailer
    // names the root.
    const bool need_root = !best.has("Root") || !resolve(best.get("Root")).is_dict();
    std::vector<std::uint32_t> nums;
    for (const auto& [num, off] : latest) nums.push_back(num);
    // Sorting replaces the unspecified order of the hash map with a fixed one, so ties come out
    // the same on each run: the highest-numbered catalog is kept, and the lowest-numbered object
    // stream wins for a compressed object found in several.
    std::sort(nums.begin(), nums.end());
    std::uint32_t catalog = 0;
    for (const std::uint32_t num : nums) {
      const std::size_t off = latest[num];
      // A cheap text test on the first 512 bytes avoids parsing each object in the file. It just
      // nominates candidates; the Type entry is checked after parsing.
      const std::string_view head = data.substr(off, 512);
      const bool objstm = head.find("/ObjStm") != std::string_view::npos;
      const bool interesting =
          objstm || (need_root && (head.find("/Catalog") != std::string_view::npos ||
                                   head.find("/XRef") != std::string_view::npos));
      if (!interesting) continue;
      Object o;
      try {
        // Loaded without decryption, as names such as Type are not encrypted. An object that
        // cannot be parsed is skipped so that one damaged object does not stop the scan.
        o = load_at(off, num, false, true);
      } catch (const PdfError&) {
        continue;
      }
      const Dict* d = o.as_dict();
      if (!d) continue;
      if (objstm && o.is_stream() && d->get("Type").is_name("ObjStm")) {
        if (const ObjectStream* s = object_stream(num))
          for (std::size_t i = 0; i < s->offsets.size(); ++i)
            if (!xref.count(s->offsets[i].first) && xref.size() < kMaxObjects)
              xref[s->offsets[i].first] = {2, num, std::uint32_t(i)};
      } else if (need_root && d->get("Type").is_name("Catalog")) {
        catalog = num;
      } else if (need_root && d->get("Type").is_name("XRef") && d->has("Root")) {
        // Copies just the keys that describe the document. The rest, such as W, Index or Length,
        // describe the stream itself and do not belong in a trailer.
        for (const auto& [k, v] : d->entries)
          if (k == "Root" || k == "Encrypt" || k == "ID" || k == "Info") best.set(k, v);
      }
    }
    // The catalog found by type is a fallback, used when no trailer or cross-reference stream gave
    // a Root that resolves to a dictionary.
    if (catalog && (!best.has("Root") || !resolve(best.get("Root")).is_dict()))
      best.set("Root", Object::make_ref({catalog, 0}));
    trailer = std::move(best);
    // Lookups made during the scan saw an incomplete table and may have cached null for compressed
    // objects indexed later.
    cache.clear();
  }

  // ---- objects

  // Parses the indirect object at `offset`. `expect` (when non-zero) must be its number.
  Object load_at(std::size_t offset, std::uint32_t expect, bool decrypt, bool lenient_number) {
    Lexer lx(data, offset);
    const Token num = lx.next(), gen = lx.next(), kw = lx.next();
    // The ranges are written as negated conditions so that a value that compares false with
    // everything is rejected too, before the casts further down.
    if (num.type != Tok::Number || gen.type != Tok::Number || kw.type != Tok::Keyword ||
        kw.word != "obj" || !(num.number >= 0 && num.number <= kMaxObjectNumber) ||
        !(gen.number >= 0 && gen.number <= 65535))
      throw PdfError("no object at offset " + std::to_string(offset));
    // This check exposes a stale table: the exception reaches object(), which starts the recovery
    // scan.
    if (expect && num.number != expect && !lenient_number)
      throw PdfError("object number mismatch at offset " + std::to_string(offset));
    Object obj = parse_object(lx);
    const std::size_t after = lx.pos();
    const Token next = lx.next();
    if (obj.is_dict() && next.type == Tok::Keyword && next.word == "stream") {
      std::size_t start = lx.pos();
      // The line end after the keyword is not stream data. CR LF, a lone LF and a lone CR are each
      // skipped once, so a further newline is kept as data.
      if (start < data.size() && data[start] == '\r') ++start;
      if (start < data.size() && data[start] == '\n') ++start;
      obj.kind = Object::Kind::Stream;
      obj.data = std::make_shared<const std::string>(read_stream_body(*obj.dict, start));
    } else {
      lx.seek(after);
    }
    // Runs after the stream body is attached, so strings and data are decrypted together. The
    // numbers come from the object's own header because the RC4 and AES-128 keys depend on them.
    if (decrypt && encrypted) {
      const std::uint32_t n = std::uint32_t(num.number), g = std::uint32_t(gen.number);
      if (n != encrypt_num) decrypt_object(obj, n, g);
    }
    return obj;
  }

  std::string read_stream_body(const Dict& dict, std::size_t start) {
    // Stays -1 when no usable Length is found, which leads to the search for "endstream".
    std::int64_t length = -1;
    const Object& len = dict.get("Length");
    if (len.is_number()) {
      int_value(len, 0, std::int64_t(data.size()), length);
    } else if (len.is_ref()) {
      // Only a plain number object at a file offset; never an object stream, so reading a
      // length cannot re-enter stream loading.
      const auto it = xref.find(len.ref.num);
      if (it != xref.end() && it->second.type == 1) {
        try {
          Lexer lx(data, it->second.where);
          const Token a = lx.next(), b = lx.next(), c = lx.next(), v = lx.next();
          if (a.type == Tok::Number && b.type == Tok::Number && c.type == Tok::Keyword &&
              c.word == "obj" && v.type == Tok::Number && v.number >= 0 &&
              v.number <= double(data.size()))
            length = std::int64_t(v.number);
        } catch (const PdfError&) {
        }
      }
    }
    // The stated length is believed just when "endstream" is the next token after it. With Length
    // 10 and 14 bytes of real data, the token at start + 10 is something else and the search below
    // finds the end instead.
    if (length >= 0 && start + std::size_t(length) <= data.size()) {
      Lexer lx(data, start + std::size_t(length));
      const Token t = lx.next();
      if (t.type == Tok::Keyword && t.word == "endstream")
        return std::string(data.substr(start, std::size_t(length)));
    }
    // The length is missing or wrong: the data runs to "endstream", less its end of line.
    std::size_t end = find_from(data, "endstream", start);
    if (end == std::string_view::npos) end = data.size();
    std::size_t stop = end;
    if (stop > start && data[stop - 1] == '\n') --stop;
    if (stop > start && data[stop - 1] == '\r') --stop;
    return std::string(data.substr(start, stop - start));
  }

  const ObjectStream* object_stream(std::uint32_t num) {
    if (auto it = object_streams.find(num); it != object_streams.end()) return &it->second;
    const auto entry = xref.find(num);
    // An object stream must sit at a file offset itself; one listed as being inside another is
    // refused, so they cannot nest.
    if (entry == xref.end() || entry->second.type != 1) return nullptr;
    // An empty entry marks the attempt, so a stream whose own entries lead back to it reads as
    // empty instead of looping. The result is built apart and stored at the end: decoding may
    // resolve references, and a recovery scan on the way clears the table.
    object_streams[num];
    ObjectStream s;
    Object stream;
    try {
      stream = load_at(entry->second.where, num, true, false);
    } catch (const PdfError&) {
      return nullptr;
    }
    if (!stream.is_stream()) return nullptr;
    std::int64_t n, first;
    if (!int_value(stream.dict->get("N"), 0, std::int64_t(kMaxObjects), n) ||
        !int_value(stream.dict->get("First"), 0, std::int64_t(kMaxStreamBytes), first))
      return nullptr;
    // The `entry` iterator must not be used from here on, because decoding can lead to recover(),
    // which clears the table. Incomplete output is still used as far as it goes.
    Decoded dec = decode(stream);
    s.data = std::move(dec.bytes);
    // The lexer reads from s.data, so the bytes must be in place first and `s` may be moved away
    // just after the header loop.
    Lexer lx(s.data);
    for (std::int64_t i = 0; i < n; ++i) {
      const Token a = lx.next(), b = lx.next();
      if (a.type != Tok::Number || b.type != Tok::Number || a.number < 0 || b.number < 0 ||
          a.number > kMaxObjectNumber)
        break;
      // Header offsets count from First: with First 20, an offset of 15 gives position 35. A pair
      // pointing past the data is dropped, so later pairs move down one place and no longer match
      // their original index; load() allows for that.
      const double at = double(first) + b.number;
      if (at >= double(s.data.size())) continue;
      s.offsets.emplace_back(std::uint32_t(a.number), std::size_t(at));
    }
    ObjectStream& stored = object_streams[num];
    stored = std::move(s);
    // Points into the map, where it survives later insertions but not the clearing done by
    // recover() and setup_security().
    return &stored;
  }

  // Fetches an object without caching or recovery, which are left to object(). A number that is
  // unknown or has type 0 gives null; damage throws.
  Object load(std::uint32_t num) {
    const auto it = xref.find(num);
    if (it == xref.end() || it->second.type == 0) return {};
    // Copied because reading an object stream may rebuild the table and invalidate the iterator.
    const Entry e = it->second;
    if (e.type == 1) return load_at(std::size_t(e.where), num, true, false);
    const ObjectStream* s = object_stream(std::uint32_t(e.where));
    if (!s) throw PdfError("unreadable object stream");
    // The index is a hint; the header's object number decides.
    std::size_t at = std::string::npos;
    // When the hint fails, the whole header is searched, and the last pair wins if a number is
    // repeated.
    if (e.index < s->offsets.size() && s->offsets[e.index].first == num)
      at = s->offsets[e.index].second;
    else
      for (const auto& [n, off] : s->offsets)
        if (n == num) at = off;
    if (at == std::string::npos) return {};
    // No decryption here: object_stream() decrypted the stream as a whole, so the strings inside
    // are already plain.
    Lexer lx(s->data, at);
    return parse_object(lx);
  }

  // The cached entry point for loading by number. The first failure in a document triggers one
  // recovery scan and a retry; a failure after that is cached as null, so callers see a missing
  // object and not an exception.
  Object object(std::uint32_t num) {
    if (auto it = cache.find(num); it != cache.end()) return it->second;
    if (load_depth >= kMaxLoadDepth) return {};
    ++load_depth;
    Object o;
    try {
      o = load(num);
    } catch (const PdfError&) {
      if (!recovered) {
        // Undone before the retry, which counts its own level again.
        --load_depth;
        recover_keeping_security();
        return object(num);  // once: `recovered` is now set
      }
    }
    --load_depth;
    cache[num] = o;
    return o;
  }

  // The scan replaces the table, caches and trailer but leaves `encrypted`, `file_key` and the
  // ciphers alone, so objects read afterwards are still decrypted with the same key.
  void recover_keeping_security() { recover(); }

  // Follows references on the outer value; references inside an array or dictionary stay as they
  // are. A chain longer than kMaxRefChain, which includes a loop, gives null.
  Object resolve(Object o) {
    for (int i = 0; i < kMaxRefChain && o.is_ref(); ++i) o = object(o.ref.num);
    return o.is_ref() ? Object{} : o;
  }

  // Resolves the filter names and parameters, then runs them within the output limits. Problems
  // with the size are reported through `complete` and `error`, not thrown.
  Decoded decode(const Object& stream) {
    Decoded out;
    if (!stream.is_stream() || !stream.data) {
      out.complete = false;
      out.error = "not a stream";
      return out;
    }
    std::vector<FilterStep> steps;
    std::vector<Object> keep;  // owns the resolved parameter dictionaries
    const Object filter = resolve(stream.dict->get("Filter"));
    const Object params = resolve(stream.dict->get("DecodeParms"));
    std::vector<Object> names, parms;
    if (filter.is_name()) {
      names.push_back(filter);
      parms.push_back(params);
    } else if (filter.is_array()) {
      for (std::size_t i = 0; i < filter.array->size() && i < 16; ++i) {
        names.push_back(resolve((*filter.array)[i]));
        // Parameters pair with filters by position; a filter without a matching element gets null
        // and runs with no parameter dictionary.
        parms.push_back(params.is_array() && i < params.array->size() ? resolve((*params.array)[i])
                                                                      : Object{});
      }
    }
    keep = parms;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!names[i].is_name()) continue;
      // The step holds a raw pointer into `keep`, so `keep` must stay alive and unchanged until
      // apply_filters() returns.
      steps.push_back({names[i].text, keep[i].is_dict() ? keep[i].dict.get() : nullptr});
    }
    // The inner min keeps the unsigned subtraction from wrapping once the total passes the limit;
    // `left` is then 0.
    const std::size_t left = kMaxDecodedBytes - std::min(decoded_total, kMaxDecodedBytes);
    const std::size_t cap = std::min(kMaxStreamBytes, left);
    out = apply_filters(*stream.data, steps, cap);
    // Reaching a cap lowered by the document-wide budget marks the result incomplete, even if the
    // data ended exactly there. With 3 bytes of budget left, a stream that fills all 3 is reported
    // as cut off.
    if (out.bytes.size() >= cap && cap < kMaxStreamBytes && out.complete) {
      out.complete = false;
      out.error = "decoded data limit reached";
    }
    decoded_total += out.bytes.size();
    return out;
  }

  // ---- decryption

  std::vector<std::uint8_t> object_key(std::uint32_t num, std::uint32_t gen, bool aes) const {
    std::vector<std::uint8_t> in(file_key);
    in.push_back(std::uint8_t(num));
    in.push_back(std::uint8_t(num >> 8));
    in.push_back(std::uint8_t(num >> 16));
    in.push_back(std::uint8_t(gen));
    in.push_back(std::uint8_t(gen >> 8));
    if (aes) in.insert(in.end(), {'s', 'A', 'l', 'T'});
    const auto h = md5(in);
    return std::vector<std::uint8_t>(h.begin(),
                                     h.begin() + std::min<std::size_t>(file_key.size() + 5, 16));
  }

  void decrypt_bytes(std::string& s, Cipher c, std::uint32_t num, std::uint32_t gen) const {
    if (c == Cipher::None) return;
    std::vector<std::uint8_t> out;
    // AES-256 uses the file key as it is; the object and generation numbers play no part.
    if (c == Cipher::Aes256)
      out = aes_pdf_decrypt(file_key, as_bytes(s));
    else if (c == Cipher::Aes128)
      out = aes_pdf_decrypt(object_key(num, gen, true), as_bytes(s));
    else
      out = rc4(object_key(num, gen, false), as_bytes(s));
    s.assign(out.begin(), out.end());
  }

  void decrypt_object(Object& root, std::uint32_t num, std::uint32_t gen) const {
    // Cross-reference streams are stored unencrypted, so decrypting their data would ruin it.
    if (root.is_stream() && root.data && !root.dict->get("Type").is_name("XRef")) {
      std::string bytes = *root.data;
      decrypt_bytes(bytes, stream_cipher, num, gen);
      // The data is a shared constant string, so a new one replaces it instead of being changed in
      // place.
      root.data = std::make_shared<const std::string>(std::move(bytes));
    }
    // The stack holds pointers into the containers. They stay valid because strings are rewritten
    // in place and no container changes size. References are not followed: each indirect object is
    // decrypted under its own number when it is loaded.
    std::vector<Object*> todo{&root};
    while (!todo.empty()) {
      Object* o = todo.back();
      todo.pop_back();
      if (o->is_string()) {
        decrypt_bytes(o->text, string_cipher, num, gen);
      } else if (o->is_array()) {
        for (Object& item : *o->array) todo.push_back(&item);
      } else if (o->is_dict() || o->is_stream()) {
        for (auto& [k, v] : o->dict->entries) todo.push_back(&v);
      }
    }
  }

  // Picks the cipher for strings or streams from the named crypt filter. A missing name or
  // Identity means no encryption, while a filter with no recognised method falls back on the
  // version: AES-256 from 5, otherwise RC4.
  Cipher crypt_filter(const Dict& enc, std::string_view key, int version) const {
    const Object name = enc.get(key);
    if (!name.is_name() || name.text == "Identity") return Cipher::None;
    const Object& cf = enc.get("CF");
    const Dict* filters = cf.as_dict();
    const Dict* f = filters ? filters->get(name.text).as_dict() : nullptr;
    const Object method = f ? f->get("CFM") : Object{};
    if (method.is_name("V2")) return Cipher::Rc4;
    if (method.is_name("AESV2")) return Cipher::Aes128;
    if (method.is_name("AESV3")) return Cipher::Aes256;
    if (method.is_name("None")) return Cipher::None;
    return version >= 5 ? Cipher::Aes256 : Cipher::Rc4;
  }

  // Derives the file key from the trailer and verifies it before any object is decrypted. It takes
  // no password, so a document whose check fails ends in PdfPasswordError. It must run again after
  // the constructor's recovery, since the trailer may name another encryption dictionary.
  void setup_security() {
    encrypted = false;
    const Object& ref = trailer.get("Encrypt");
    if (ref.is_null()) return;
    Object enc_obj;
    if (ref.is_ref()) {
      encrypt_num = ref.ref.num;
      enc_obj = object(encrypt_num);  // never decrypted: `encrypted` is still false
    } else {
      enc_obj = ref;
    }
    const Dict* enc = enc_obj.as_dict();
    if (!enc) throw PdfError("unreadable encryption dictionary");
    if (!enc->get("Filter").is_name("Standard"))
      throw PdfError("unsupported security handler " +
                     (enc->get("Filter").is_name() ? enc->get("Filter").text : std::string("?")));
    // Length is in bits, and 40 stands when the dictionary gives no valid value.
    std::int64_t v = 0, r = 0, length = 40;
    int_value(enc->get("V"), 0, 5, v);
    if (!int_value(enc->get("R"), 2, 6, r)) throw PdfError("unsupported encryption revision");
    revision = int(r);
    const std::string o = enc->get("O").text, u = enc->get("U").text;
    std::string id0;
    const Object id = resolve(trailer.get("ID"));
    if (id.is_array() && !id.array->empty() && (*id.array)[0].is_string())
      id0 = (*id.array)[0].text;
    const Object meta = enc->get("EncryptMetadata");
    const bool encrypt_metadata = meta.kind != Object::Kind::Bool || meta.boolean;

    if (r <= 4) {
      // These sizes make the later reads safe from running past the end: 32 bytes of O go into the
      // hash, and up to 32 bytes of U are compared.
      if (o.size() < 32 || u.size() < 32) throw PdfError("bad encryption dictionary");
      if (v == 4) {
        length = 128;
      } else if (v >= 2) {
        int_value(enc->get("Length"), 40, 128, length);
      }
      if (r == 2) length = 40;
      // Bytes of key: 40 bits give 5 and 128 bits give 16, the full size of an MD5 digest.
      const std::size_t n = std::size_t(length / 8);
      std::int64_t p = 0;
      // The range admits both the signed and the unsigned spelling of the same 32 bits: -4 and
      // 4294967292 both become fffffffc below, and are hashed low byte first as fc ff ff ff.
      int_value(enc->get("P"), -(std::int64_t(1) << 32), (std::int64_t(1) << 32), p);
      std::vector<std::uint8_t> in(kPasswordPad, kPasswordPad + 32);
      in.insert(in.end(), o.begin(), o.begin() + 32);
      const std::uint32_t pw = std::uint32_t(p);
      for (int k = 0; k < 4; ++k) in.push_back(std::uint8_t(pw >> (8 * k)));
      in.insert(in.end(), id0.begin(), id0.end());
      // Documents that leave their metadata unencrypted mix in four more bytes; omitting them
      // would give a wrong key and a false password error.
      if (r >= 4 && !encrypt_metadata) in.insert(in.end(), 4, 0xff);
      auto h = md5(in);
      if (r >= 3)
        for (int k = 0; k < 50; ++k) h = md5(std::span<const std::uint8_t>(h.data(), n));
      file_key.assign(h.begin(), h.begin() + n);
      bool ok;
      if (r == 2) {
        const auto check = rc4(file_key, std::span<const std::uint8_t>(kPasswordPad, 32));
        ok = std::equal(check.begin(), check.end(), as_bytes(u).begin());
      } else {
        std::vector<std::uint8_t> seed(kPasswordPad, kPasswordPad + 32);
        seed.insert(seed.end(), id0.begin(), id0.end());
        const auto digest = md5(seed);
        std::vector<std::uint8_t> check(digest.begin(), digest.end());
        // Twenty RC4 passes, the key bytes XORed with the pass number from 0 to 19. The first pass
        // therefore uses the file key unchanged.
        for (int k = 0; k < 20; ++k) {
          std::vector<std::uint8_t> key(file_key);
          for (auto& b : key) b ^= std::uint8_t(k);
          check = rc4(key, check);
        }
        // Compares the 16 bytes of the digest, so the rest of U is ignored for these revisions.
        ok = std::equal(check.begin(), check.end(), as_bytes(u).begin());
      }
      if (!ok) throw PdfPasswordError("the document is protected by a password");
      if (v == 4) {
        string_cipher = crypt_filter(*enc, "StrF", int(v));
        stream_cipher = crypt_filter(*enc, "StmF", int(v));
      } else {
        string_cipher = stream_cipher = Cipher::Rc4;
      }
    } else {
      const std::string ue = enc->get("UE").text;
      // U is 32 bytes of hash, then an 8-byte salt for checking the password, then an 8-byte salt
      // for the key. The slices at 32 and 40 below depend on this minimum.
      if (u.size() < 48 || ue.size() < 32) throw PdfError("bad encryption dictionary");
      const auto us = as_bytes(u);
      auto hash = [&](std::span<const std::uint8_t> salt) {
        return r == 5 ? sha256(salt) : r6_hash({}, salt, {});
      };
      // The hash over the key salt is an intermediate key, which unwraps the real file key from
      // UE.
      const auto ikey = hash(us.subspan(40, 8));
      const std::array<std::uint8_t, 16> zero{};
      file_key = aes_cbc_decrypt(Aes(ikey), zero, as_bytes(ue).first(32));
      // The key is confirmed by the encrypted permissions ("adb" at bytes 9 to 11), which costs
      // one block instead of a second password hash; only when that fails is the password
      // itself checked against U.
      const std::string perms = enc->get("Perms").text;
      bool confirmed = false;
      // A short or missing Perms skips the block, because decrypting it needs 16 bytes, and leaves
      // the decision to the hash comparison.
      if (perms.size() >= 16) {
        std::uint8_t plain[16];
        Aes(file_key).decrypt_block(as_bytes(perms).data(), plain);
        confirmed = plain[9] == 'a' && plain[10] == 'd' && plain[11] == 'b';
      }
      if (!confirmed) {
        const auto check = hash(us.subspan(32, 8));
        if (!std::equal(check.begin(), check.end(), us.begin()))
          throw PdfPasswordError("the document is protected by a password");
      }
      string_cipher = crypt_filter(*enc, "StrF", 5);
      stream_cipher = crypt_filter(*enc, "StmF", 5);
    }
    // Set last, so that everything loaded above, including an indirect ID, was read without
    // decryption.
    encrypted = true;
    cache.clear();  // anything read before the key was known is read again
    object_streams.clear();
  }

  bool root_ok() { return resolve(trailer.get("Root")).is_dict(); }

  // ---- pages

  // A recovery scan met on the way (a page object that is not where the table says) changes
  // the table under the walk, so the walk is made once more on the recovered table.
  void build_pages() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      // `recovered` goes from false to true at most once, so a change during the walk shows that
      // the table was replaced. If the walk throws, `pages_built` stays false and the next request
      // tries again.
      const bool was_recovered = recovered;
      std::vector<Page> found = walk_pages();
      if (recovered == was_recovered || attempt == 1) {
        pages = std::move(found);
        pages_built = true;
        return;
      }
    }
  }

  // Walks the page tree depth first and returns the leaves in document order. A missing or
  // unreadable Pages entry gives an empty list.
  std::vector<Page> walk_pages() {
    std::vector<Page> found;
    const Object root = resolve(trailer.get("Root"));
    if (!root.is_dict()) return found;
    std::vector<Object> stack{root.dict->get("Pages")};
    std::unordered_set<std::uint32_t> seen;
    std::unordered_set<const Dict*> seen_direct;
    while (!stack.empty()) {
      const Object node_ref = std::move(stack.back());
      stack.pop_back();
      std::uint32_t num = 0;
      if (node_ref.is_ref()) {
        num = node_ref.ref.num;
        // A node reached twice by number is visited once, which breaks loops in the tree and also
        // means a page listed twice appears once.
        if (!seen.insert(num).second) continue;
      }
      const Object node = resolve(node_ref);
      const Dict* d = node.as_dict();
      // Catches nodes the number test cannot: dictionaries written directly in Kids, and different
      // references that end at the same dictionary.
      if (!d || !seen_direct.insert(d).second) continue;
      const Object type = resolve(d->get("Type"));
      const Object kids = resolve(d->get("Kids"));
      // A node with Kids but no usable Type is taken as an inner node. Anything else that is a
      // dictionary counts as a page, even without a Type.
      if (type.is_name("Pages") || (!type.is_name("Page") && kids.is_array())) {
        if (!kids.is_array()) continue;
        if (stack.size() + kids.array->size() > kMaxObjects) throw PdfError("page tree too large");
        // Pushed in reverse because the stack gives back the last item first: for [A B C], A is
        // popped next and its whole subtree is finished before B.
        for (auto it = kids.array->rbegin(); it != kids.array->rend(); ++it) stack.push_back(*it);
      } else {
        if (found.size() >= kMaxObjects) throw PdfError("too many pages");
        // `num` is 0 for a page dictionary written directly in Kids.
        found.push_back({node, num});
      }
    }
    return found;
  }
};

// Opens the document through its cross-reference data and, if any step fails, once more from a
// recovery scan. A failure in the second try goes to the caller.
Document::Document(std::span<const std::uint8_t> bytes) : impl_(std::make_unique<Impl>()) {
  if (bytes.size() > kMaxInputBytes) throw PdfError("file is too large");
  impl_->data = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The marker may start a little way in, so some leading bytes before the header are tolerated.
  if (impl_->data.substr(0, 1024).find("%PDF-") == std::string_view::npos)
    throw PdfError("not a PDF file");
  try {
    impl_->read_xref_chain();
    impl_->setup_security();
    if (!impl_->root_ok()) throw PdfError("no document catalog");
  } catch (const PdfPasswordError&) {
    throw;
  } catch (const PdfError&) {
    // Loading an object in the first try may already have run the scan; repeating it would give
    // the same table.
    if (!impl_->recovered) impl_->recover();
    impl_->setup_security();
    if (!impl_->root_ok()) throw PdfError("no document catalog");
  }
}

// Defined here, where Impl is a complete type, as the unique_ptr needs in order to delete it.
Document::~Document() = default;

Object Document::resolve(const Object& o) { return impl_->resolve(o); }
Object Document::object(std::uint32_t num) { return impl_->object(num); }
const Dict& Document::trailer() const { return impl_->trailer; }
bool Document::encrypted() const { return impl_->encrypted; }
// Can turn true after construction, since any later object lookup may trigger the scan.
bool Document::recovered() const { return impl_->recovered; }
Decoded Document::decode(const Object& stream) { return impl_->decode(stream); }

// Built on the first call and reused. An empty document is remembered too, because a separate flag
// records that the walk was done.
const std::vector<Document::Page>& Document::pages() {
  if (!impl_->pages_built) impl_->build_pages();
  return impl_->pages;
}

// Looks for the key on the page and then up through Parent, so the nearest value wins. The level
// limit ends the walk if Parent links form a loop.
Object Document::inherited(const Object& page, std::string_view key) {
  Object node = page;
  for (int level = 0; level <= kMaxParentLevels; ++level) {
    const Dict* d = node.as_dict();
    if (!d) break;
    const Object& v = d->get(key);
    // A reference counts as present even if it leads nowhere: the search stops here and returns
    // null without trying the parents.
    if (!v.is_null()) return impl_->resolve(v);
    node = impl_->resolve(d->get("Parent"));
  }
  return {};
}

}  // namespace fennorbeck::core::pdf
