#pragma once
// One HTTP/1.x request read incrementally with Beast's parser. Kept apart from the socket code:
// Beast brings Boost.Asio, which cannot share a translation unit with the standalone Asio the
// endpoint runs on, so bytes are handed over as text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fennorbeck::host {

class HttpRequestReader {
 public:
  enum class Step {
    NeedMore,         // everything given was taken; read more
    HeadDone,         // the request line and headers are in: check them, then start_body()
    BodyDone,         // the whole request is in
    HeadersTooLarge,  // over the header limit
    BodyTooLarge,     // over the body limit
    Malformed,
  };

  explicit HttpRequestReader(std::size_t header_limit);
  ~HttpRequestReader();
  HttpRequestReader(const HttpRequestReader&) = delete;
  HttpRequestReader& operator=(const HttpRequestReader&) = delete;

  // Takes what it can from the front of `in`; bytes past the request stay there.
  Step feed(std::string& in);
  // After HeadDone: reads the body (plain or chunked) up to body_limit bytes.
  void start_body(std::size_t body_limit);

  // The head, once HeadDone was returned.
  unsigned version() const;  // 10 or 11 for HTTP/1.0 and 1.1
  std::string_view method() const;
  std::string_view target() const;
  std::size_t count(std::string_view field) const;
  std::string_view field(std::string_view name) const;  // empty when absent
  std::optional<std::uint64_t> content_length() const;
  bool keep_alive() const;

  std::string take_body();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One response as bytes: status line, Content-Type, Allow (when asked), Connection: close unless
// kept alive, Content-Length and the body.
std::string render_http_response(int status, std::string_view content_type, const std::string& body,
                                 bool keep_alive, bool allow_post);

}  // namespace fennorbeck::host
