// A small PDF writer for tests, fuzz seeds and benchmarks: objects in, file bytes out, with the
// cross-reference forms the reader must handle (table, stream with a PNG predictor, object
// streams, incremental updates, broken offsets) and the standard security handler's encryption
// (revisions 2 to 6) written from the standard's algorithms.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fennorbeck/core/pdf/crypto.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fennorbeck::testing {

namespace pdfw = fennorbeck::core::pdf;

// The result is a complete zlib stream, as /FlateDecode expects. stb hands back a buffer it
// allocated itself, so the bytes are copied into the string before STBIW_FREE releases them. The
// const_cast only satisfies stb's parameter type.
inline std::string zlib_compress(const std::string& data) {
  int len = 0;
  unsigned char* out = stbi_zlib_compress(
      reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())), int(data.size()), &len, 6);
  std::string s(reinterpret_cast<char*>(out), std::size_t(len));
  STBIW_FREE(out);
  return s;
}

// Ciphertext may hold parentheses, backslashes or line breaks, which would need escaping in a "(
// )" string. In hex form none of them matter: the bytes 4E 75 become "<4E75>".
inline std::string hex_string(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string s = "<";
  // The unsigned loop variable matters: a plain char may be signed, and a byte such as 0xE2 would
  // then give a negative index into the digits.
  for (unsigned char c : bytes) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s + ">";
}

// Hybrid: a classic table for the objects at file offsets whose trailer names (XRefStm) a
// cross-reference stream for the ones packed into an object stream.
enum class XrefForm { Table, Stream, ObjectStreams, Hybrid, BrokenOffsets, Missing };

// `aes` is read at revision 4 alone: 2 and 3 use RC4 and 5 and up use AES whatever it says. Tests
// fill this aggregate by position, so the order of the fields is part of its interface.
struct Encryption {
  int revision = 4;           // 2, 3, 4 (RC4 or AES-128), 5, 6 (AES-256)
  bool aes = true;            // revision 4: AESV2 rather than RC4
  std::string user_password;  // empty: opens without asking
  std::string owner_password = "owner";
};

// An object's number is its index in objs_ plus one, and its generation is 0. Add or reserve the
// objects first, fill the reserved ones, then call finish. Use a fresh writer for each encrypted
// file, because setup_encryption appends the key bytes of revisions 5 and 6 to file_key_.
class PdfWriter {
 public:
  // Holds plaintext. Encryption waits until finish writes the object, because up to revision 4 the
  // key depends on the object's number.
  struct Obj {
    std::string body;                   // the object, or a stream's dictionary without Length
    std::optional<std::string> stream;  // stream data as it should read after decryption
    // Markers are replaced by plain text search in index order, so keep to ten strings: "@1" would
    // also match the start of "@10".
    std::vector<std::string> strings;   // literal strings: "@0", "@1" in the body stand for them
  };

  // Gives out a number before the content is known, for objects that refer to each other or to
  // themselves. Fill it with set or set_stream before finish, or an empty object is written.
  int reserve() {
    objs_.emplace_back();
    return int(objs_.size());
  }
  // Replaces the body alone and keeps any stream or strings. `num` counts from 1 and is not
  // range-checked.
  void set(int num, std::string body) { objs_[num - 1].body = std::move(body); }
  int add(std::string body) {
    objs_.push_back({std::move(body), std::nullopt, {}});
    return int(objs_.size());
  }
  void set_strings(int num, std::vector<std::string> strings) {
    objs_[num - 1].strings = std::move(strings);
  }
  // `dict` holds the entries inside "<< >>" except Length, e.g. "/Filter /FlateDecode".
  int add_stream(std::string dict, std::string data) {
    objs_.push_back({std::move(dict), std::move(data), {}});
    return int(objs_.size());
  }
  void set_stream(int num, std::string dict, std::string data) {
    // The whole Obj is replaced, so strings set earlier are lost; call set_strings after this.
    objs_[num - 1] = {std::move(dict), std::move(data), {}};
  }
  // Content stream, optionally Flate-compressed.
  int add_content(const std::string& ops, bool flate = false) {
    return flate ? add_stream("/Filter /FlateDecode", zlib_compress(ops)) : add_stream("", ops);
  }

  // A document with a catalog and a flat page tree of the given page dictionaries' bodies
  // (each without /Parent, which is added). Returns the file.
  std::string pages_document(const std::vector<std::string>& page_bodies,
                             XrefForm form = XrefForm::Table,
                             const std::optional<Encryption>& enc = std::nullopt) {
    // The tree's number is needed for each page's /Parent, while its /Kids needs the pages'
    // numbers, so it is reserved first and filled last. With one content stream already added and
    // one page, the tree is object 2, the page 3 and the catalog 4.
    const int pages = reserve();
    std::string kids;
    for (const std::string& body : page_bodies) {
      const int p = add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R " + body + " >>");
      kids += std::to_string(p) + " 0 R ";
    }
    set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_bodies.size()) +
                   " >>");
    const int root = add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    return finish(root, form, enc);
  }

  // The key must be set up before the first object is written, since write_obj encrypts as it
  // goes. Offsets are read from out.size() while the file grows, so bytes may only be appended:
  // inserting anything earlier would shift every recorded position.
  std::string finish(int root, XrefForm form = XrefForm::Table,
                     const std::optional<Encryption>& enc = std::nullopt) {
    // The bytes above 127 in the second line mark the file as binary for tools that guess from its
    // start.
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    // These raw bytes go into the key derivation up to revision 4 and, as hex, into the trailer.
    // Both must agree, or a reader derives another key.
    const std::string id0 = "0123456789abcdef";
    std::string encrypt_ref;
    if (enc) setup_encryption(*enc, id0);
    // Indexed by object number, so slot 0 stays unused; the spare slots are for objects that
    // finish numbers after the caller's own.
    std::vector<std::size_t> offsets(objs_.size() + 3, 0);
    // Encryption comes before the hex step, so the ciphertext is what gets written in hex. Hex
    // digits never contain "@", so a replaced string cannot be mistaken for a later marker.
    auto body_of = [&](int num) {
      const Obj& o = objs_[num - 1];
      std::string body = o.body;
      for (std::size_t i = 0; i < o.strings.size(); ++i) {
        std::string s = o.strings[i];
        if (enc) s = encrypt(s, num);
        replace_all(body, "@" + std::to_string(i), hex_string(s));
      }
      return body;
    };
    // /Length counts the bytes after encryption, which differ from the plain size under AES: 5
    // plain bytes become a 16-byte IV plus one 16-byte block, 32 in all. Strings inside a stream's
    // dictionary go through body_of as well.
    auto write_obj = [&](int num) {
      const Obj& o = objs_[num - 1];
      offsets[num] = out.size();
      out += std::to_string(num) + " 0 obj\n";
      if (o.stream) {
        const std::string data = enc ? encrypt(*o.stream, num) : *o.stream;
        out += "<< " + body_of(num) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
               data + "\nendstream";
      } else {
        out += body_of(num);
      }
      out += "\nendobj\n";
    };
    const int n = int(objs_.size());
    std::string trailer_extra = " /ID [<" + hex_digits(id0) + "> <" + hex_digits(id0) + ">]";
    int encrypt_num = 0;
    if (enc) {
      encrypt_num = n + 1;
      trailer_extra += " /Encrypt " + std::to_string(encrypt_num) + " 0 R";
    }
    if (form == XrefForm::ObjectStreams || form == XrefForm::Hybrid) {
      // Plain objects go into one object stream; streams stay at file offsets.
      std::string header, body;
      std::vector<int> packed;
      // The header lists pairs of object number and offset, each offset counted from the end of
      // the header. Every body is followed by a line break, so after a first body of 10 characters
      // the second starts at 11.
      for (int num = 1; num <= n; ++num)
        if (!objs_[num - 1].stream) {
          header += std::to_string(num) + " " + std::to_string(body.size()) + " ";
          body += body_of(num) + "\n";
          packed.push_back(num);
        }
      for (int num = 1; num <= n; ++num)
        if (objs_[num - 1].stream) write_obj(num);
      const int stm = n + 1;
      // Header and bodies are compressed as one, so /First and the offsets in the header count
      // decompressed bytes.
      const std::string data = zlib_compress(header + body);
      offsets[stm] = out.size();
      out += std::to_string(stm) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(packed.size()) +
             " /First " + std::to_string(header.size()) + " /Filter /FlateDecode /Length " +
             std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
      // Each row is a type and two fields: 0 for a free entry, 1 for a file offset and a
      // generation, 2 for an object stream's number and an index within it. The size covers entry
      // 0, the caller's objects, the object stream and the cross-reference stream.
      std::vector<std::array<std::uint64_t, 3>> rows(stm + 2);
      rows[0] = {0, 0, 65535};
      // This marks every object as lying at a file offset, with offset 0 for the packed ones. The
      // next loop must run afterwards to overwrite those rows with type 2.
      for (int num = 1; num <= n; ++num) rows[num] = {1, offsets[num], 0};
      for (std::size_t i = 0; i < packed.size(); ++i) rows[packed[i]] = {2, std::uint64_t(stm), i};
      rows[stm] = {1, offsets[stm], 0};
      const int xref_num = stm + 1;
      // The stream lists itself, so its offset has to be taken here, with nothing written between
      // this line and write_xref_stream.
      rows[xref_num] = {1, out.size(), 0};
      if (form == XrefForm::Hybrid) {
        // The stream goes first because the table's trailer needs its offset. It gets no startxref
        // of its own, so the file's only one points at the table.
        const std::size_t stream_at = out.size();
        write_xref_stream(out, rows, xref_num, root, trailer_extra, false);
        const std::size_t table_at = out.size();
        out += "xref\n0 1\n0000000000 65535 f \n";
        for (int num = 1; num <= xref_num; ++num) {
          // A classic table can only express file offsets, so packed objects are left out here and
          // are found through /XRefStm.
          if (rows[num][0] != 1) continue;
          char line[40];
          // Each object gets a subsection of its own, which allows gaps in the numbering. The
          // space before the line break keeps an entry at the fixed 20 bytes.
          std::snprintf(line, sizeof line, "%d 1\n%010llu 00000 n \n", num,
                        static_cast<unsigned long long>(rows[num][1]));
          out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(xref_num + 1) + " /Root " +
               std::to_string(root) + " 0 R /XRefStm " + std::to_string(stream_at) + trailer_extra +
               " >>\nstartxref\n" + std::to_string(table_at) + "\n%%EOF\n";
        return out;
      }
      write_xref_stream(out, rows, xref_num, root, trailer_extra);
      return out;
    }
    for (int num = 1; num <= n; ++num) write_obj(num);
    // The dictionary is written as it is, not through write_obj: a reader needs its strings in
    // order to derive the key, so they must stay unencrypted.
    if (enc) {
      offsets[encrypt_num] = out.size();
      out += std::to_string(encrypt_num) + " 0 obj\n" + encrypt_dict_ + "\nendobj\n";
    }
    const int count = n + (enc ? 1 : 0);
    if (form == XrefForm::Stream) {
      // One row for entry 0, one for each object and a last one for the cross-reference stream
      // itself, whose offset is again taken just before it is written.
      std::vector<std::array<std::uint64_t, 3>> rows(count + 2);
      rows[0] = {0, 0, 65535};
      for (int num = 1; num <= count; ++num) rows[num] = {1, offsets[num], 0};
      rows[count + 1] = {1, out.size(), 0};
      write_xref_stream(out, rows, count + 1, root, trailer_extra);
      return out;
    }
    const std::size_t xref_at = out.size();
    // Without a table the trailer is still written, and startxref then points at the word
    // "trailer".
    if (form != XrefForm::Missing) {
      out += "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n";
      for (int num = 1; num <= count; ++num) {
        char line[32];
        // Adding 7 moves each offset off its object's header: for object 1 it lands on the line
        // break after "1 0 obj". The startxref value stays correct, so the table itself is found.
        const std::size_t off = form == XrefForm::BrokenOffsets ? offsets[num] + 7 : offsets[num];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
      }
    }
    out += "trailer\n<< /Size " + std::to_string(count + 1) + " /Root " + std::to_string(root) +
           " 0 R" + trailer_extra + " >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    return out;
  }

  // Appends an incremental update to `file`: new versions of objects, a table naming only them
  // and a trailer whose Prev points at the previous table.
  static std::string append_update(std::string file, const std::map<int, std::string>& objects,
                                   int root, int size) {
    // Searching from the end finds the latest section, so updates can be stacked. `file` must
    // contain a startxref; adding 10 skips that word and its line break, and stoul stops after the
    // digits.
    const std::size_t at = file.rfind("startxref");
    const std::size_t prev = std::stoul(file.substr(at + 10));
    std::map<int, std::size_t> offs;
    // Bodies go in unencrypted and the new trailer has no /Encrypt, so this is for plain files.
    // The old bytes are not touched, which keeps the earlier offsets valid.
    for (const auto& [num, body] : objects) {
      offs[num] = file.size();
      file += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref_at = file.size();
    file += "xref\n";
    // The map yields ascending object numbers, and a subsection per object allows gaps between
    // them.
    for (const auto& [num, off] : offs) {
      char line[32];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
      file += std::to_string(num) + " 1\n" + line;
    }
    // `size` must be one more than the highest object number in the whole file, not the number of
    // updated objects.
    file += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root) +
            " 0 R /Prev " + std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref_at) +
            "\n%%EOF\n";
    return file;
  }

 private:
  // The search resumes behind the inserted text, so a replacement that contains `from` cannot loop
  // forever.
  static void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
      s.replace(p, from.size(), to);
  }
  static std::string hex_digits(const std::string& s) {
    const std::string h = hex_string(s);
    return h.substr(1, h.size() - 2);
  }

  // The cross-reference stream: widths 1, 4, 2, rows PNG-Up predicted, then deflated.
  static void write_xref_stream(std::string& out,
                                const std::vector<std::array<std::uint64_t, 3>>& rows, int xref_num,
                                int root, const std::string& trailer_extra,
                                bool with_startxref = true) {
    std::string raw;
    // The first row has none above it and is predicted from zeros. The length matches the 1 + 4 +
    // 2 bytes of /W and the 7 of /Columns; change them together.
    std::string prev(7, '\0');
    for (const auto& r : rows) {
      std::string row;
      row += char(r[0]);
      // Fields are written high byte first: offset 1000 becomes 00 00 03 E8. Four bytes limit
      // offsets to below 4 GiB.
      for (int k = 3; k >= 0; --k) row += char((r[1] >> (8 * k)) & 0xff);
      row += char((r[2] >> 8) & 0xff);
      row += char(r[2] & 0xff);
      raw += char(2);  // PNG "Up"
      // Differences wrap modulo 256: 0x10 below 0xF0 is stored as 0x20, and adding that to 0xF0
      // gives 0x10 again. Each row takes 8 bytes in `raw`, the predictor tag included.
      for (int k = 0; k < 7; ++k) raw += char(row[k] - prev[k]);
      prev = row;
    }
    const std::string data = zlib_compress(raw);
    out += std::to_string(xref_num) + " 0 obj\n<< /Type /XRef /Size " +
           std::to_string(rows.size()) + " /W [1 4 2] /Root " + std::to_string(root) + " 0 R" +
           trailer_extra +
           " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >> /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    if (!with_startxref) return;
    // Finds the object just appended by its header text. This is the same offset the caller put in
    // the stream's own row.
    const std::size_t xref_at = out.find(std::to_string(xref_num) + " 0 obj\n<< /Type /XRef");
    out += "startxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  }

  // ---- the standard security handler, encryption side

  static pdfw::Bytes padded_password(const std::string& pw) {
    static const std::uint8_t pad[32] = {0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41,
                                         0x64, 0x00, 0x4e, 0x56, 0xff, 0xfa, 0x01, 0x08,
                                         0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68, 0x3e, 0x80,
                                         0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};
    // Longer passwords are cut to 32 bytes and shorter ones filled from the start of the pad:
    // "owner" is followed by its first 27 bytes, and an empty password gives the whole pad.
    pdfw::Bytes out(pw.begin(), pw.begin() + std::min<std::size_t>(pw.size(), 32));
    out.insert(out.end(), pad, pad + (32 - out.size()));
    return out;
  }

  // Sets the three members that encrypt and finish rely on. From revision 5 the file key is chosen
  // freely and stored wrapped under keys made from the passwords; up to revision 4 it is computed
  // from the user password and values in the file.
  void setup_encryption(const Encryption& e, const std::string& id0) {
    enc_ = e;
    const std::int32_t p = -3904;  // printing and copying allowed
    if (e.revision >= 5) {
      // A fixed key gives the same output on every run. The values wrap at 256: i = 0 gives 5 and
      // i = 15 gives 260, stored as 4.
      for (int i = 0; i < 32; ++i) file_key_.push_back(std::uint8_t(17 * i + 5));
      // Revision 5 is a single SHA-256 over password, salt and `udata`; revision 6 passes the same
      // three to r6_hash. `udata` is empty for the user password and the full U for the owner's.
      auto hash = [&](const std::string& pw, pdfw::Bytes salt, const pdfw::Bytes& udata) {
        if (e.revision == 6) return pdfw::r6_hash(pdfw::as_bytes(pw), salt, udata);
        pdfw::Bytes in(pw.begin(), pw.end());
        in.insert(in.end(), salt.begin(), salt.end());
        in.insert(in.end(), udata.begin(), udata.end());
        return pdfw::sha256(in);
      };
      const pdfw::Bytes uvs{1, 2, 3, 4, 5, 6, 7, 8}, uks{9, 10, 11, 12, 13, 14, 15, 16};
      const pdfw::Bytes ovs{21, 22, 23, 24, 25, 26, 27, 28}, oks{31, 32, 33, 34, 35, 36, 37, 38};
      // U is a 32-byte hash, the salt that went into it and the salt for the wrapping key, 48
      // bytes in all. Both salts are stored so that a reader can repeat the two hashes from the
      // password.
      pdfw::Bytes u;
      const auto uh = hash(e.user_password, uvs, {});
      u.insert(u.end(), uh.begin(), uh.end());
      u.insert(u.end(), uvs.begin(), uvs.end());
      u.insert(u.end(), uks.begin(), uks.end());
      const std::array<std::uint8_t, 16> zero{};
      const auto ukey = hash(e.user_password, uks, {});
      // The 32-byte file key is exactly two AES blocks, so it needs no padding.
      const pdfw::Bytes ue = pdfw::aes_cbc_encrypt(pdfw::Aes(ukey), zero, file_key_);
      pdfw::Bytes o;
      // The owner's hashes take in all of U, so U must be complete before this point.
      const auto oh = hash(e.owner_password, ovs, u);
      o.insert(o.end(), oh.begin(), oh.end());
      o.insert(o.end(), ovs.begin(), ovs.end());
      o.insert(o.end(), oks.begin(), oks.end());
      const auto okey = hash(e.owner_password, oks, u);
      const pdfw::Bytes oe = pdfw::aes_cbc_encrypt(pdfw::Aes(okey), zero, file_key_);
      // P with its low byte first, so that a reader can decrypt this block and compare it with the
      // readable /P.
      pdfw::Bytes perms{std::uint8_t(p),
                        std::uint8_t(p >> 8),
                        std::uint8_t(p >> 16),
                        std::uint8_t(p >> 24),
                        0xff,
                        0xff,
                        0xff,
                        0xff,
                        'T',
                        'a',
                        'd',
                        'b',
                        0,
                        0,
                        0,
                        0};
      // For a single block, CBC with a zero IV gives the same result as ECB, the mode the standard
      // asks for here.
      const pdfw::Bytes perms_enc = pdfw::aes_cbc_encrypt(pdfw::Aes(file_key_), zero, perms);
      auto str = [](const pdfw::Bytes& b) { return hex_string(std::string(b.begin(), b.end())); };
      encrypt_dict_ =
          "<< /Filter /Standard /V 5 /R " + std::to_string(e.revision) +
          " /Length 256 /CF << /StdCF << /CFM /AESV3 /AuthEvent /DocOpen /Length 32 >> >>"
          " /StmF /StdCF /StrF /StdCF /O " +
          str(o) + " /U " + str(u) + " /OE " + str(oe) + " /UE " + str(ue) + " /P " +
          std::to_string(p) + " /Perms " + str(perms_enc) + " >>";
      return;
    }
    // Key length in bytes: 40 bits for revision 2 and 128 for 3 and 4.
    const std::size_t n = e.revision == 2 ? 5 : 16;
    // O: the owner password's key encrypts the padded user password.
    auto okey_hash = pdfw::md5(padded_password(e.owner_password));
    if (e.revision >= 3)
      for (int i = 0; i < 50; ++i)
        okey_hash = pdfw::md5(std::span<const std::uint8_t>(okey_hash.data(), n));
    const pdfw::Bytes okey(okey_hash.begin(), okey_hash.begin() + n);
    pdfw::Bytes o = pdfw::rc4(okey, padded_password(e.user_password));
    if (e.revision >= 3)
      for (int i = 1; i <= 19; ++i) {
        // Each pass encrypts again with every key byte XORed with the pass number. The plain key
        // came first, so a reader undoes the passes from 19 down to 0.
        pdfw::Bytes k(okey);
        for (auto& b : k) b ^= std::uint8_t(i);
        o = pdfw::rc4(k, o);
      }
    // The file key from the user password, O, P and the first ID.
    pdfw::Bytes in = padded_password(e.user_password);
    // A reader rebuilds this input from /O, /P and the first /ID, so the order and the exact bytes
    // must match what is written in the file.
    in.insert(in.end(), o.begin(), o.end());
    // The low byte goes first: -3904 is 0xFFFFF0C0, which gives C0 F0 FF FF.
    for (int k = 0; k < 4; ++k) in.push_back(std::uint8_t(std::uint32_t(p) >> (8 * k)));
    in.insert(in.end(), id0.begin(), id0.end());
    auto h = pdfw::md5(in);
    if (e.revision >= 3)
      for (int i = 0; i < 50; ++i) h = pdfw::md5(std::span<const std::uint8_t>(h.data(), n));
    file_key_.assign(h.begin(), h.begin() + n);
    pdfw::Bytes u;
    if (e.revision == 2) {
      u = pdfw::rc4(file_key_, padded_password(""));
    } else {
      pdfw::Bytes seed = padded_password("");
      seed.insert(seed.end(), id0.begin(), id0.end());
      const auto d = pdfw::md5(seed);
      u.assign(d.begin(), d.end());
      // Pass 0 leaves the key unchanged, so this is one plain encryption followed by 19 with
      // altered keys.
      for (int i = 0; i < 20; ++i) {
        pdfw::Bytes k(file_key_);
        for (auto& b : k) b ^= std::uint8_t(i);
        u = pdfw::rc4(k, u);
      }
      // The check value is 16 bytes long, but U must be 32. The second half is filler that takes
      // no part in checking a password.
      u.insert(u.end(), 16, 0x5a);
    }
    auto str = [](const pdfw::Bytes& b) { return hex_string(std::string(b.begin(), b.end())); };
    // Ends with ">>", so each beginning below must leave the outer dictionary open.
    const std::string common =
        " /O " + str(o) + " /U " + str(u) + " /P " + std::to_string(p) + " >>";
    if (e.revision == 2)
      encrypt_dict_ = "<< /Filter /Standard /V 1 /R 2" + common;
    else if (e.revision == 3)
      encrypt_dict_ = "<< /Filter /Standard /V 2 /R 3 /Length 128" + common;
    else
      encrypt_dict_ =
          std::string("<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /") +
          (e.aes ? "AESV2" : "V2") + " /Length 16 >> >> /StmF /StdCF /StrF /StdCF" + common;
  }

  std::string encrypt(const std::string& plain, int num) {
    const bool aes = enc_.revision >= 5 || (enc_.revision == 4 && enc_.aes);
    pdfw::Bytes key = file_key_;
    // Up to revision 4 each object has its own key: the file key, three bytes of the object number
    // and two of generation 0, hashed together. A 5-byte file key gives 10 bytes and a 16-byte one
    // stays at 16. From revision 5 the file key is used directly.
    if (enc_.revision <= 4) {
      pdfw::Bytes in(file_key_);
      in.insert(in.end(),
                {std::uint8_t(num), std::uint8_t(num >> 8), std::uint8_t(num >> 16), 0, 0});
      if (aes) in.insert(in.end(), {'s', 'A', 'l', 'T'});
      const auto h = pdfw::md5(in);
      key.assign(h.begin(), h.begin() + std::min<std::size_t>(file_key_.size() + 5, 16));
    }
    if (!aes) {
      const pdfw::Bytes out = pdfw::rc4(key, pdfw::as_bytes(plain));
      return std::string(out.begin(), out.end());
    }
    std::array<std::uint8_t, 16> iv;
    // The IV follows from the object number alone, which keeps the output repeatable: object 3
    // starts with 93, 100, 107.
    for (int i = 0; i < 16; ++i) iv[i] = std::uint8_t(num * 31 + i * 7);
    pdfw::Bytes data(plain.begin(), plain.end());
    // Between 1 and 16 bytes are added, each holding the count: 5 bytes get 11, and 32 get a full
    // block of 16, so the padding can be removed without doubt.
    const std::size_t pad = 16 - data.size() % 16;
    data.insert(data.end(), pad, std::uint8_t(pad));
    const pdfw::Bytes enc = pdfw::aes_cbc_encrypt(pdfw::Aes(key), iv, data);
    // The IV goes in front of the ciphertext, where a reader takes it from the first 16 bytes.
    return std::string(iv.begin(), iv.end()) + std::string(enc.begin(), enc.end());
  }

  std::vector<Obj> objs_;
  Encryption enc_;
  // Empty without encryption; 5 bytes at revision 2, 16 at 3 and 4, and 32 from 5 on.
  pdfw::Bytes file_key_;
  std::string encrypt_dict_;
};

}  // namespace fennorbeck::testing
