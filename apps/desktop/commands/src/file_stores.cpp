/*
 * Keeps blobs on disk, each with a small JSON record beside it, and reads design and font files
 * that the user opens. The two stores share one blob store and differ in folder, extension and
 * record fields; ids become file names through sanitize_id. Writing goes through temporary files
 * and renames so that a failure leaves the older pair in place where possible, and listing is
 * driven by the blobs, with records that are missing or unusable skipped. Failures become a
 * CommandError that names the step, while absent blobs and sidecars come back as null.
 */
#include "fennorbeck/host/file_stores.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "fennorbeck/stitch/formats/format_names.hpp"

namespace fennorbeck::host {
namespace fs = std::filesystem;

namespace {

std::string sys_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Being noreturn, it lets functions that return a value end in a catch block that calls it. A
// message reads like "rename json: Permission denied".
[[noreturn]] void fail(const std::string& step, const std::string& detail) {
  throw CommandError(step + ": " + detail);
}

// Spelled out as ASCII ranges because isalnum depends on the locale. The slash is not in the set,
// so a sanitised id stays a single path component.
bool kept_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  // ASCII bytes stand alone; a continuation byte (0x80 to 0xBF) in first position matches none of
  // the patterns below and gives 0.
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid, and this check keeps the loop
  // below within bounds.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: for E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Smallest code point that needs n bytes, indexed by n. It rejects overlong forms: C0 80 decodes
  // to 0, which is below kMin[2] = 0x80. The next line also rules out surrogates and values past
  // the Unicode range.
  static constexpr std::array<std::uint32_t, 5> kMin{0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Writes bytes to path (created or truncated); returns errno, 0 on success.
int write_whole_file(const fs::path& path, const void* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop advances by what was taken and goes on;
    // an interruption by a signal is simply retried.
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      const int err = errno;
      ::close(fd);
      return err;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  // A rename publishes the file, so its bytes must be on disk before that.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  // Some file systems report a delayed write error at close, so its result counts too.
  return ::close(fd) == 0 ? 0 : errno;
}

// Used for clean-up, where the error already being reported matters more than a failed removal.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

bool stat_ok(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

nlohmann::json bytes_json(const Bytes& bytes) { return nlohmann::json(bytes); }

std::optional<std::string> read_text(const fs::path& path) {
  try {
    // Side records are a few hundred bytes; anything huge is not one of ours.
    const Bytes b = read_whole_file(path, std::size_t{1} << 20);
    return std::string(b.begin(), b.end());
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace

// Replaces each character outside the kept set with one underscore, whatever its byte length:
// "a/é" becomes "a__", since the two bytes of é are taken as one sequence. An invalid byte is
// replaced on its own. Applying it to its own output changes nothing, so a stem from a listing can
// be used as an id again.
std::string sanitize_id(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  for (std::size_t i = 0; i < id.size();) {
    const auto c = static_cast<unsigned char>(id[i]);
    if (kept_char(c)) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const std::size_t n = utf8_sequence_length(id, i);
    out.push_back('_');
    i += n == 0 ? 1 : n;
  }
  return out;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence_length(s, i);
    if (n == 0) {
      // The UTF-8 bytes of U+FFFD, written once for each byte that starts no valid sequence.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

// Appends rather than replaces the extension, so "a.vemb" and "a.json" get different temporary
// names. Staying in the same folder keeps the later rename within one file system, where it is
// atomic.
fs::path sibling_tmp_path(const fs::path& path) {
  fs::path out = path;
  out += ".tmp";
  return out;
}

bool has_extension(const fs::path& path, std::string_view ext) {
  // Includes the dot: "a.VEMB" gives ".VEMB", whose 5 - 1 characters match the 4 of "vemb", and
  // case is ignored for ASCII letters. A file named just ".vemb" has no extension by the library's
  // rules and is refused.
  const std::string e = path.extension().string();
  if (e.size() < 1 || e[0] != '.' || e.size() - 1 != ext.size()) return false;
  if (!is_valid_utf8(e)) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(e[i + 1]) != lower(ext[i])) return false;
  }
  return true;
}

Bytes read_whole_file(const fs::path& path, std::size_t limit) {
  // Non-blocking open: a FIFO under a design's name must not stall the command.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw std::system_error(errno, std::generic_category());
  // Closes the descriptor on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks about the open descriptor, not the path, so the checks apply to the very file that is
  // read even if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0) throw std::system_error(errno, std::generic_category());
  if (S_ISDIR(st.st_mode)) throw std::system_error(EISDIR, std::generic_category());
  if (!S_ISREG(st.st_mode))
    throw std::system_error(EINVAL, std::generic_category(), "not a regular file");
  const std::string too_large = "larger than " + std::to_string(limit >> 20) + " MiB";
  // Refuses by declared size before any memory is reserved; the read loop checks again against
  // what really arrives.
  if (static_cast<std::uintmax_t>(st.st_size) > limit)
    throw std::system_error(EFBIG, std::generic_category(), too_large);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  Bytes out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  std::array<std::uint8_t, 65536> buf{};
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category());
    }
    // End of file decides when to stop, not st_size, so a file that shrank meanwhile gives fewer
    // bytes without an error.
    if (n == 0) break;
    // The file may grow while it is read.
    if (out.size() + static_cast<std::size_t>(n) > limit)
      throw std::system_error(EFBIG, std::generic_category(), too_large);
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

BlobStore::BlobStore(DataDirSource data_dir, Names names)
    : data_dir_(std::move(data_dir)), names_(std::move(names)) {}

// Asks for the data folder on each call and creates the store's folder, parents included, when it
// is missing. Even read operations and listings go through here, so they too may create it.
fs::path BlobStore::ensure_dir() const {
  fs::path base;
  try {
    base = data_dir_();
  } catch (const std::exception& e) {
    fail("app_data_dir", e.what());
  }
  const fs::path dir = base / names_.folder;
  if (!stat_ok(dir)) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) fail("mkdir " + names_.folder, ec.message());
  }
  return dir;
}

// Stores blob and record as a pair. Both are first written in full to temporary files, then
// renamed, blob before record; until the first rename the visible pair is untouched. A failing
// step removes the temporaries it knows of and throws.
void BlobStore::put(std::string_view id, const Bytes& bytes, const std::string& record) const {
  const std::string sid = sanitize_id(id);
  const fs::path dir = ensure_dir();
  const fs::path blob = dir / (sid + "." + names_.blob_ext);
  const fs::path json = dir / (sid + ".json");
  const fs::path blob_tmp = sibling_tmp_path(blob);
  const fs::path json_tmp = sibling_tmp_path(json);
  const std::string& w = names_.blob_word;

  if (int err = write_whole_file(blob_tmp, bytes.data(), bytes.size())) {
    remove_quietly(blob_tmp);
    fail("write " + w + " tmp", sys_text(err));
  }
  if (int err = write_whole_file(json_tmp, record.data(), record.size())) {
    remove_quietly(blob_tmp);
    remove_quietly(json_tmp);
    fail("write json tmp", sys_text(err));
  }

  // Keep a second name for the older blob so that a failing record rename can put it back:
  // the older pair is given up only once the new pair is complete.
  fs::path previous = blob;
  previous += ".prev";
  // A leftover from an interrupted run would make link fail because the name exists.
  remove_quietly(previous);
  bool kept_previous = false;
  struct stat st {};
  if (::lstat(blob.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // A hard link costs no copying: it names the old contents, and the rename below replaces just
    // the blob's own name.
    if (::link(blob.c_str(), previous.c_str()) == 0) {
      kept_previous = true;
    } else {
      // File systems without hard links get a real copy. If that fails too, the put is given up
      // while the older pair is still complete.
      std::error_code ec;
      kept_previous = fs::copy_file(blob, previous, ec) && !ec;
      if (!kept_previous) {
        const std::string text = ec ? ec.message() : sys_text(errno);
        remove_quietly(previous);
        remove_quietly(blob_tmp);
        remove_quietly(json_tmp);
        fail("keep older " + w, text);
      }
    }
  }

  // Replaces any older blob in one step, so a reader opening the name finds either the old
  // contents or the new.
  if (::rename(blob_tmp.c_str(), blob.c_str()) != 0) {
    const int err = errno;
    remove_quietly(blob_tmp);
    remove_quietly(json_tmp);
    if (kept_previous) remove_quietly(previous);
    fail("rename " + w, sys_text(err));
  }
  if (::rename(json_tmp.c_str(), json.c_str()) != 0) {
    const int err = errno;
    // The new blob must not stay beside the old record. The older blob is renamed back; if there
    // was none or that fails, the blob is removed, and a record left without a blob does not
    // appear in records().
    if (!kept_previous || ::rename(previous.c_str(), blob.c_str()) != 0) remove_quietly(blob);
    remove_quietly(previous);
    remove_quietly(json_tmp);
    fail("rename json", sys_text(err));
  }
  if (kept_previous) remove_quietly(previous);
}

std::optional<Bytes> BlobStore::get(std::string_view id, const char* read_step) const {
  const fs::path blob = ensure_dir() / (sanitize_id(id) + "." + names_.blob_ext);
  // An absent blob is an ordinary answer, whereas one that exists but cannot be read is reported
  // as an error.
  if (!stat_ok(blob)) return std::nullopt;
  try {
    return read_whole_file(blob);
  } catch (const std::system_error& e) {
    fail(read_step, e.what());
  }
}

// Removing something absent succeeds. The blob goes first because records() starts from blobs: if
// removing the record then fails, the entry has already left the listing.
void BlobStore::remove(std::string_view id) const {
  const std::string sid = sanitize_id(id);
  const fs::path dir = ensure_dir();
  const fs::path blob = dir / (sid + "." + names_.blob_ext);
  const fs::path json = dir / (sid + ".json");
  struct stat st {};
  // lstat looks at the name itself, so a dangling symbolic link is found and removed as well.
  if (::lstat(blob.c_str(), &st) == 0) {
    std::error_code ec;
    fs::remove(blob, ec);
    if (ec) fail("remove " + names_.blob_word, ec.message());
  }
  if (::lstat(json.c_str(), &st) == 0) {
    std::error_code ec;
    fs::remove(json, ec);
    if (ec) fail("remove json", ec.message());
  }
}

// Pairs each blob's stem with the raw text of its record; the order is whatever the directory
// gives. The text is not parsed here, as each store knows its own fields.
std::vector<std::pair<std::string, std::string>> BlobStore::records() const {
  const fs::path dir = ensure_dir();
  std::vector<std::pair<std::string, std::string>> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return out;
    fail("read_dir", ec.message());
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error part of the way through ends the listing, and what was gathered so far is returned.
    if (ec) break;
    const fs::path p = it->path();
    // The exact comparison also leaves out unfinished and kept files: "a.vemb.tmp" has the
    // extension ".tmp" and "a.vemb.prev" has ".prev".
    if (p.extension().string() != "." + names_.blob_ext) continue;
    const std::string stem = p.stem().string();
    // The stem ends up in JSON, whose serialiser throws on text that is not UTF-8.
    if (!is_valid_utf8(stem)) continue;
    if (auto text = read_text(dir / (stem + ".json"))) out.emplace_back(stem, std::move(*text));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

namespace {

std::optional<nlohmann::json> parse_object(const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  // With exceptions turned off, a syntax error yields a discarded value. Valid JSON of another
  // kind, such as an array, is turned down as well.
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

bool has_string(const nlohmann::json& j, const char* key) {
  // contains must come first: on a const value, operator[] with a missing key is undefined.
  return j.contains(key) && j[key].is_string();
}
bool has_u64(const nlohmann::json& j, const char* key) {
  // The parser marks non-negative integers as unsigned, so 5 passes while -5 and 5.0 do not.
  return j.contains(key) && j[key].is_number_unsigned();
}

// dump throws when a string is not valid UTF-8. As callers build the record text before calling
// the store, such a label or family fails before any file is touched.
std::string dump_record(const nlohmann::ordered_json& record) {
  try {
    return record.dump();
  } catch (const std::exception& e) {
    fail("serialise sidecar", e.what());
  }
}

}  // namespace

AutosaveStore::AutosaveStore(DataDirSource data_dir)
    : store_(std::move(data_dir), {"autosave", "vemb", "vemb"}) {}

// A path is raw bytes on this platform, so it is made valid UTF-8 before it goes into JSON.
// Reading the folder name also creates the folder.
nlohmann::json AutosaveStore::dir() const { return utf8_lossy(store_.ensure_dir().native()); }

nlohmann::json AutosaveStore::put(const std::string& key, const std::string& label,
                                  std::uint64_t saved_at, const std::string& source_mode,
                                  const Bytes& vemb_bytes) const {
  nlohmann::ordered_json record;
  record["label"] = label;
  record["saved_at"] = saved_at;
  record["source_mode"] = source_mode;
  record["byte_length"] = static_cast<std::uint64_t>(vemb_bytes.size());
  store_.put(key, vemb_bytes, dump_record(record));
  return nullptr;
}

nlohmann::json AutosaveStore::get_bytes(const std::string& key) const {
  auto bytes = store_.get(key, "read autosave");
  return bytes ? bytes_json(*bytes) : nlohmann::json(nullptr);
}

nlohmann::json AutosaveStore::remove(const std::string& key) const {
  store_.remove(key);
  return nullptr;
}

nlohmann::json AutosaveStore::list() const {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [stem, text] : store_.records()) {
    // One damaged or incomplete record drops its own entry, not the whole list.
    const auto j = parse_object(text);
    if (!j || !has_string(*j, "label") || !has_u64(*j, "saved_at") ||
        !has_string(*j, "source_mode") || !has_u64(*j, "byte_length"))
      continue;
    // The key is the sanitised stem, as the record does not hold the original; get_bytes and
    // remove accept it unchanged. Record names in snake case become camel case for the caller.
    out.push_back({{"key", stem},
                   {"label", (*j)["label"]},
                   {"savedAt", (*j)["saved_at"]},
                   {"sourceMode", (*j)["source_mode"]},
                   {"byteLength", (*j)["byte_length"]}});
  }
  return out;
}

FontStore::FontStore(DataDirSource data_dir)
    : store_(std::move(data_dir), {"fonts", "font", "font"}) {}

nlohmann::json FontStore::dir() const { return utf8_lossy(store_.ensure_dir().native()); }

nlohmann::json FontStore::put(const std::string& id, const std::string& family,
                              const Bytes& bytes) const {
  nlohmann::ordered_json record;
  record["id"] = id;
  record["family"] = family;
  record["byte_length"] = static_cast<std::uint64_t>(bytes.size());
  store_.put(id, bytes, dump_record(record));
  return nullptr;
}

nlohmann::json FontStore::get_bytes(const std::string& id) const {
  auto bytes = store_.get(id, "read font");
  return bytes ? bytes_json(*bytes) : nlohmann::json(nullptr);
}

nlohmann::json FontStore::remove(const std::string& id) const {
  store_.remove(id);
  return nullptr;
}

nlohmann::json FontStore::list() const {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [stem, text] : store_.records()) {
    const auto j = parse_object(text);
    if (!j || !has_string(*j, "id") || !has_string(*j, "family") || !has_u64(*j, "byte_length"))
      continue;
    // Here the id comes from the record, so the caller gets back exactly what it passed to put,
    // even where the file name differs.
    out.push_back({{"id", (*j)["id"]}, {"family", (*j)["family"]}});
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

namespace {

nlohmann::json read_or_fail(const std::string& path, const char* step) {
  try {
    return bytes_json(read_whole_file(path, kOpenFileLimit));
  } catch (const std::system_error& e) {
    fail(step, e.what());
  }
}

}  // namespace

nlohmann::json open_project_from_path(const std::string& path) {
  // Tested on the name alone before the file is opened, so a path with another extension is never
  // read.
  if (!has_extension(path, "vemb")) throw CommandError("refusing to open non-.vemb path: " + path);
  return read_or_fail(path, "read project");
}

nlohmann::json open_font_from_path(const std::string& path) {
  if (!has_extension(path, "fnz")) throw CommandError("refusing to open non-.fnz path: " + path);
  return read_or_fail(path, "read font");
}

nlohmann::json open_embroidery_from_path(const std::string& path) {
  // The machine files of the engine's format registry.
  bool ok = false;
  // Formats of other kinds in the registry do not count, even when their extension matches.
  for (const stitch::FormatName& f : stitch::kFormatNames) {
    ok = ok || (f.kind == stitch::FormatKind::Machine && has_extension(path, f.extension));
  }
  if (!ok) throw CommandError("refusing to open non-embroidery path: " + path);
  return read_or_fail(path, "read embroidery");
}

// Looks for a companion file with the same stem in the same folder: for "rose.dst" it tries
// rose.inf, rose.edr and rose.col, and the first regular file wins. The design itself need not
// exist. Null means that no companion was found.
nlohmann::json read_embroidery_sidecar(const std::string& path_text) {
  const fs::path path(path_text);
  if (!path.has_filename()) return nullptr;
  const std::string stem = path.stem().string();
  // "." and ".." name folders, not files with a stem.
  if (stem.empty() || stem == "." || stem == ".." || !is_valid_utf8(stem)) return nullptr;
  const fs::path parent = path.parent_path();
  for (const char* ext : {"inf", "edr", "col"}) {
    const fs::path candidate = parent / (stem + "." + ext);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    try {
      nlohmann::json out;
      out["bytes"] = bytes_json(read_whole_file(candidate, kOpenFileLimit));
      out["ext"] = ext;
      return out;
    } catch (const std::system_error& e) {
      // A candidate that exists but cannot be read ends the search with an error; the later
      // extensions are not tried.
      throw CommandError("read sidecar " + candidate.string() + ": " + e.what());
    }
  }
  return nullptr;
}

}  // namespace fennorbeck::host
