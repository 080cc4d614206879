#pragma once
// HTTP requests made by the host for the page and the updater. One shared client keeps an
// in-memory cookie store for the process's lifetime.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fennorbeck::host {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::vector<std::uint8_t> body;
  unsigned timeout_s = 60;
  // Called once the status and headers are in (content length when announced), then once per
  // chunk of the body as it arrives. Optional; they must not throw.
  std::function<void(int status, std::optional<std::uint64_t> content_length)> on_head;
  std::function<void(std::size_t chunk_length)> on_chunk;
};

struct HttpResponse {
  int status = 0;
  std::string status_text;
  std::string url;
  HttpHeaders headers;
  std::vector<std::uint8_t> body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // One request, redirects not followed. Throws std::runtime_error ("<step>: <error>") on
  // network failure, on cancellation and when the body exceeds max_body bytes.
  virtual HttpResponse send(const HttpRequest& request,
                            const std::shared_ptr<std::atomic<bool>>& cancel,
                            std::size_t max_body) = 0;
};

std::shared_ptr<HttpClient> make_http_client();

}  // namespace fennorbeck::host
