/*
 * Takes a release from manifest to installed executable in three steps that must run in order:
 * check, download, install. check remembers the newer release, download fetches it and keeps the
 * bytes only after the signature verifies, and install writes those bytes over the executable. The
 * steps hand over through two optional fields guarded by a mutex, which is not held during network
 * or file work. Failures are thrown as CommandError with a text that starts with the step.
 */
#include "core/updater.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/minisign.hpp"
#include "fennorbeck/host/command_bodies.hpp"

namespace fennorbeck::host {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Splits a version into numbers and a pre-release text: "v1.6.0-rc.1+7" gives {1, 6, 0} and pre
// "rc.1". Text after "+" is dropped, pre stays untouched when there is no "-" part, and a part
// that is not a number counts as 0.
std::vector<long> numeric_parts(const std::string& v, std::string& pre) {
  std::string core = v;
  if (!core.empty() && (core[0] == 'v' || core[0] == 'V')) core.erase(0, 1);
  auto dash = core.find_first_of("-+");
  if (dash != std::string::npos) {
    if (core[dash] == '-') pre = core.substr(dash + 1, core.find('+', dash) - dash - 1);
    core = core.substr(0, dash);
  }
  std::vector<long> out;
  std::stringstream ss(core);
  std::string part;
  while (std::getline(ss, part, '.')) {
    try {
      out.push_back(std::stol(part));
    } catch (...) {
      out.push_back(0);
    }
  }
  return out;
}

bool is_https(const std::string& url) { return url.rfind("https://", 0) == 0; }

}  // namespace

int compare_versions(const std::string& a, const std::string& b) {
  std::string pa, pb;
  auto va = numeric_parts(a, pa), vb = numeric_parts(b, pb);
  // The shorter list is padded with zeros, so "1.6" and "1.6.0" compare equal.
  for (std::size_t i = 0; i < std::max(va.size(), vb.size()); ++i) {
    long x = i < va.size() ? va[i] : 0, y = i < vb.size() ? vb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  if (pa == pb) return 0;
  // With equal numbers, the side without a pre-release text is newer: "1.6.0" ranks above
  // "1.6.0-rc.1".
  if (pa.empty()) return 1;
  if (pb.empty()) return -1;
  return pa < pb ? -1 : 1;
}

json Updater::check() {
  if (!is_https(settings_.endpoint)) throw CommandError("check for update: endpoint is not HTTPS");
  HttpRequest req;
  req.url = settings_.endpoint;
  req.headers = {{"Accept", "application/json"}};
  HttpResponse resp;
  try {
    resp = http_->send(req, nullptr, 1u << 20);
  } catch (const std::exception& e) {
    throw CommandError(std::string("check for update: ") + e.what());
  }
  // Status 204 is the server's way of saying there is no update, so it yields null rather than an
  // error.
  if (resp.status == 204) return nullptr;
  if (resp.status != 200)
    throw CommandError("check for update: server answered " + std::to_string(resp.status));
  // Passing false turns parse exceptions off; malformed text becomes a discarded value, which the
  // is_object() test below rejects.
  json manifest = json::parse(resp.body.begin(), resp.body.end(), nullptr, false);
  if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string())
    throw CommandError("check for update: malformed release manifest");
  const std::string version = manifest["version"];
  // An equal or older version counts as no update, so a manifest cannot offer a downgrade.
  if (compare_versions(version, settings_.current_version) <= 0) return nullptr;
  const json* platform = nullptr;
  if (manifest.contains("platforms") && manifest["platforms"].is_object() &&
      manifest["platforms"].contains(settings_.target))
    platform = &manifest["platforms"][settings_.target];
  if (!platform || !platform->is_object() || !platform->contains("url") ||
      !(*platform)["url"].is_string() || !platform->contains("signature") ||
      !(*platform)["signature"].is_string())
    throw CommandError("check for update: the release has no build for " + settings_.target);
  {
    std::lock_guard lock(mutex_);
    pending_ = Pending{version, (*platform)["url"], (*platform)["signature"]};
    // Bytes verified for an earlier release must not be installed under the newly found one, so a
    // new download is required.
    verified_.reset();
  }
  return {{"version", version},
          {"currentVersion", settings_.current_version},
          {"date", manifest.value("pub_date", json(nullptr))},
          {"body", manifest.value("notes", json(nullptr))}};
}

json Updater::download(const DownloadEvents& events) {
  Pending p;
  {
    std::lock_guard lock(mutex_);
    if (!pending_) throw CommandError("download update: no update available; check first");
    // Works on a copy so that the lock is free during the transfer.
    p = *pending_;
  }
  if (!is_https(p.url)) throw CommandError("download update: url is not HTTPS: " + p.url);
  HttpRequest req;
  req.url = p.url;
  req.timeout_s = 600;
  bool started = false;
  if (events) {
    req.on_head = [&](int status, std::optional<std::uint64_t> length) {
      // Any other status leaves started false, which also suppresses Progress and Finished for the
      // body of an error answer.
      if (status != 200) return;
      started = true;
      events({{"event", "Started"},
              {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
    };
    req.on_chunk = [&](std::size_t n) {
      if (started) events({{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
    };
  }
  HttpResponse resp;
  try {
    resp = http_->send(req, nullptr, settings_.max_download);
  } catch (const std::exception& e) {
    throw CommandError(std::string("download update: ") + e.what());
  }
  if (resp.status != 200)
    throw CommandError("download update: server answered " + std::to_string(resp.status));
  // Sent before verification, so a listener can see Finished and the download can still fail.
  if (started) events({{"event", "Finished"}});

  std::string key_file, sig_file;
  try {
    auto k = base64_decode(settings_.pubkey_base64);
    key_file.assign(k.begin(), k.end());
    auto s = base64_decode(p.signature);
    sig_file.assign(s.begin(), s.end());
  } catch (const std::exception&) {
    throw CommandError("verify update: public key or signature is not Base64");
  }
  // An empty result means the signature matched; otherwise the text is the reason and the body is
  // discarded.
  if (auto why = minisign_verify(key_file, sig_file, resp.body); !why.empty())
    throw CommandError("verify update: " + why);
  std::lock_guard lock(mutex_);
  verified_ = std::move(resp.body);
  return {{"length", verified_->size()}};
}

void Updater::install() {
  std::vector<std::uint8_t> bytes;
  {
    std::lock_guard lock(mutex_);
    if (!verified_) throw CommandError("install update: no verified download; download first");
    bytes = *verified_;
  }
  const fs::path target = settings_.install_path;
  fs::path tmp = target;
  // Appends to the file name, so the temporary file sits beside the target. The rename then stays
  // within one directory and swaps the finished file in as one step.
  tmp += ".tmp";
  {
    // Leaving this block closes the stream and flushes its buffer before the mode is set and the
    // file is renamed.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw CommandError("install update: cannot write " + tmp.string());
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw CommandError("install update: cannot write " + tmp.string());
  }
  ::chmod(tmp.c_str(), 0755);
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw CommandError("install update: " + ec.message());
  }
  // Reached only after a successful rename. A failed install keeps the verified bytes, so it can
  // be tried again without another download.
  std::lock_guard lock(mutex_);
  verified_.reset();
  pending_.reset();
}

}  // namespace fennorbeck::host
