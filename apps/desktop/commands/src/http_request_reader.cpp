#include "http_request_reader.hpp"

#include <algorithm>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <limits>
#include <sstream>

namespace fennorbeck::host {

namespace http = boost::beast::http;

namespace {
// A chunk-size line (with its extensions) or the trailer section, at most.
constexpr std::size_t kMaxChunkLine = 4096;
}  // namespace

struct HttpRequestReader::Impl {
  http::request_parser<http::string_body> parser;
  std::size_t header_limit = 0;
  bool body_started = false;
};

HttpRequestReader::HttpRequestReader(std::size_t header_limit) : impl_(std::make_unique<Impl>()) {
  impl_->header_limit = header_limit;
  impl_->parser.header_limit(static_cast<std::uint32_t>(
      std::min<std::size_t>(header_limit, std::numeric_limits<std::uint32_t>::max())));
  // The body limit applies from start_body(), once the caller has checked the head: a request
  // for the wrong path is refused as such, whatever length it declares. (No limit would be
  // boost::none, but this Beast compares a declared length against it as smaller than any.)
  impl_->parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  impl_->parser.eager(false);
}

HttpRequestReader::~HttpRequestReader() = default;

void HttpRequestReader::start_body(std::size_t body_limit) {
  impl_->body_started = true;
  impl_->parser.body_limit(static_cast<std::uint64_t>(body_limit));
  impl_->parser.eager(true);
}

HttpRequestReader::Step HttpRequestReader::feed(std::string& in) {
  auto& p = impl_->parser;
  for (;;) {
    if (impl_->body_started && p.is_done()) return Step::BodyDone;
    boost::beast::error_code ec;
    const std::size_t used = p.put(boost::asio::buffer(in.data(), in.size()), ec);
    in.erase(0, used);
    if (ec == http::error::need_more) {
      // During the body only an unfinished chunk line or trailer can wait here; Beast would
      // keep asking for more, so their length is bounded here.
      if (impl_->body_started && in.size() > kMaxChunkLine) return Step::Malformed;
      return Step::NeedMore;
    }
    if (ec == http::error::header_limit) return Step::HeadersTooLarge;
    if (ec == http::error::body_limit) return Step::BodyTooLarge;
    if (ec) return Step::Malformed;
    if (!impl_->body_started) return p.is_header_done() ? Step::HeadDone : Step::NeedMore;
    if (p.is_done()) return Step::BodyDone;
    if (used == 0 || in.empty()) return Step::NeedMore;
  }
}

unsigned HttpRequestReader::version() const { return impl_->parser.get().version(); }

std::string_view HttpRequestReader::method() const {
  const auto m = impl_->parser.get().method_string();
  return {m.data(), m.size()};
}

std::string_view HttpRequestReader::target() const {
  const auto t = impl_->parser.get().target();
  return {t.data(), t.size()};
}

std::size_t HttpRequestReader::count(std::string_view name) const {
  return impl_->parser.get().count(boost::beast::string_view(name.data(), name.size()));
}

std::string_view HttpRequestReader::field(std::string_view name) const {
  const auto& req = impl_->parser.get();
  const auto it = req.find(boost::beast::string_view(name.data(), name.size()));
  if (it == req.end()) return {};
  return {it->value().data(), it->value().size()};
}

std::optional<std::uint64_t> HttpRequestReader::content_length() const {
  const auto length = impl_->parser.content_length();
  if (!length) return std::nullopt;
  return *length;
}

bool HttpRequestReader::keep_alive() const { return impl_->parser.get().keep_alive(); }

std::string HttpRequestReader::take_body() { return std::move(impl_->parser.get().body()); }

std::string render_http_response(int status, std::string_view content_type, const std::string& body,
                                 bool keep_alive, bool allow_post) {
  http::response<http::string_body> res{static_cast<http::status>(status), 11};
  res.set(http::field::content_type,
          boost::beast::string_view(content_type.data(), content_type.size()));
  if (allow_post) res.set(http::field::allow, "POST");
  res.keep_alive(keep_alive);
  res.body() = body;
  res.prepare_payload();
  std::ostringstream out;
  out << res;
  return out.str();
}

}  // namespace fennorbeck::host
