#pragma once
// The host's file stores (automatic saves, personal fonts) and the commands that read a file
// the operating system handed to the application. Every failure throws CommandError with the
// page's text.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "fennorbeck/host/command_bodies.hpp"

namespace fennorbeck::host {

// The safe file-name form of an id: ASCII letters, digits, "-", "." and "_" are kept, every
// other character (a whole UTF-8 sequence, or one stray byte) becomes one "_".
std::string sanitize_id(std::string_view id);

// The same path with ".tmp" appended to its last name.
std::filesystem::path sibling_tmp_path(const std::filesystem::path& path);

// True when the path's last extension equals ext ignoring ASCII case.
bool has_extension(const std::filesystem::path& path, std::string_view ext);

bool is_valid_utf8(std::string_view text);
// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// Files the page asks to open by path are answered as arrays of numbers, many times their size
// in memory: larger ones are refused rather than exhausting memory.
inline constexpr std::size_t kOpenFileLimit = std::size_t{256} << 20;

// The whole content of a regular file of at most `limit` bytes; throws std::system_error whose
// what() is the text to show (a FIFO or device is refused, never waited on or read forever).
Bytes read_whole_file(const std::filesystem::path& path, std::size_t limit = SIZE_MAX);

// Hands out the application data folder; throws with the platform's text on failure.
using DataDirSource = std::function<std::filesystem::path()>;

// Stores one blob and its JSON record per id in one folder of the application data folder.
// Both files are written to ".tmp" siblings and renamed into place; an older pair stays
// intact until the new pair is complete.
class BlobStore {
 public:
  struct Names {
    std::string folder;     // "autosave", "fonts"
    std::string blob_ext;   // "vemb", "font"
    std::string blob_word;  // step names: "vemb", "font"
  };
  BlobStore(DataDirSource data_dir, Names names);

  std::filesystem::path ensure_dir() const;
  void put(std::string_view id, const Bytes& bytes, const std::string& record_json) const;
  // nullopt when the blob cannot be inspected (there is no save under the id).
  std::optional<Bytes> get(std::string_view id, const char* read_step) const;
  void remove(std::string_view id) const;
  // (stem, record text) of every blob whose record file reads; folder order.
  std::vector<std::pair<std::string, std::string>> records() const;

 private:
  DataDirSource data_dir_;
  Names names_;
};

class AutosaveStore {
 public:
  explicit AutosaveStore(DataDirSource data_dir);
  nlohmann::json dir() const;
  nlohmann::json put(const std::string& key, const std::string& label, std::uint64_t saved_at,
                     const std::string& source_mode, const Bytes& vemb_bytes) const;
  nlohmann::json get_bytes(const std::string& key) const;
  nlohmann::json remove(const std::string& key) const;
  nlohmann::json list() const;

 private:
  BlobStore store_;
};

class FontStore {
 public:
  explicit FontStore(DataDirSource data_dir);
  nlohmann::json dir() const;
  nlohmann::json put(const std::string& id, const std::string& family, const Bytes& bytes) const;
  nlohmann::json get_bytes(const std::string& id) const;
  nlohmann::json remove(const std::string& id) const;
  nlohmann::json list() const;

 private:
  BlobStore store_;
};

nlohmann::json open_project_from_path(const std::string& path);
nlohmann::json open_font_from_path(const std::string& path);
nlohmann::json open_embroidery_from_path(const std::string& path);
nlohmann::json read_embroidery_sidecar(const std::string& path);

}  // namespace fennorbeck::host
