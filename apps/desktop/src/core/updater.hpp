#pragma once
// Self-update: reads the release manifest, downloads the build for this platform, verifies its
// minisign signature against the compiled-in key and only then replaces the executable.
//
// Manifest: {"version": "1.6.0", "notes": "...", "pub_date": "...",
//            "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of the .sig
//            file>"}}}

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/http_client.hpp"

namespace fennorbeck::host {

struct UpdaterSettings {
  std::string endpoint;
  std::string pubkey_base64;  // Base64 of the two-line public-key file
  std::string current_version;
  std::string target;                  // "linux-x86_64"
  std::filesystem::path install_path;  // the executable to replace
  std::size_t max_download = 512u << 20;
};

// One download progress event: {"event":"Started","data":{"contentLength":n|null}},
// {"event":"Progress","data":{"chunkLength":n}} or {"event":"Finished"}.
using DownloadEvents = std::function<void(const nlohmann::json& event)>;

// -1, 0 or 1; numeric dot-separated parts, a pre-release ("-rc.1") sorts before its release.
int compare_versions(const std::string& a, const std::string& b);

class Updater {
 public:
  Updater(UpdaterSettings settings, std::shared_ptr<HttpClient> http)
      : settings_(std::move(settings)), http_(std::move(http)) {}

  nlohmann::json check();  // {version, currentVersion, date, body} or null
  // {length}; the bytes are kept only when their signature verifies. Progress goes to events
  // (Started once the server answers 200, Progress per chunk, Finished when all bytes are in).
  nlohmann::json download(const DownloadEvents& events = {});
  void install();  // installs the verified download

 private:
  struct Pending {
    std::string version, url, signature;
  };
  UpdaterSettings settings_;
  std::shared_ptr<HttpClient> http_;
  std::mutex mutex_;
  std::optional<Pending> pending_;
  std::optional<std::vector<std::uint8_t>> verified_;
};

}  // namespace fennorbeck::host
