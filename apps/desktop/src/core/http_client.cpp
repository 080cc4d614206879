/*
 * Sends HTTP requests through libsoup, blocking the calling thread until the body is read or the
 * request fails. Each send builds its own session and message and shares just the cookie jar with
 * other calls. A helper thread watches the caller's cancel flag and passes it on to the
 * cancellable used by the network calls; it has to be joined before the request's objects are
 * released.
 */
#include "core/http_client.hpp"

#include <libsoup/soup.h>

#include <mutex>
#include <stdexcept>
#include <thread>

namespace fennorbeck::host {

namespace {

// Takes ownership of the error and frees it, so the caller must not use it afterwards.
std::string take_error(GError* e, const char* step) {
  std::string text = std::string(step) + ": " + (e ? e->message : "unknown error");
  if (e) g_error_free(e);
  return text;
}

class SoupClient : public HttpClient {
 public:
  SoupClient() : jar_(soup_cookie_jar_new()) {}
  ~SoupClient() override { g_object_unref(jar_); }

  HttpResponse send(const HttpRequest& req, const std::shared_ptr<std::atomic<bool>>& cancel,
                    std::size_t max_body) override {
    if (cancel && cancel->load()) throw std::runtime_error("http request: cancelled");
    // A session per request keeps sessions off shared threads; the cookie jar is shared
    // (libsoup locks it internally).
    SoupSession* session = soup_session_new_with_options("timeout", req.timeout_s, nullptr);
    {
      std::lock_guard lock(jar_mutex_);
      soup_session_add_feature(session, SOUP_SESSION_FEATURE(jar_));
    }
    SoupMessage* msg = soup_message_new(req.method.c_str(), req.url.c_str());
    if (!msg) {
      g_object_unref(session);
      throw std::runtime_error("http request: invalid url " + req.url);
    }
    // A redirect comes back as an ordinary response, so the response URL can simply be the
    // requested one.
    soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* hdrs = soup_message_get_request_headers(msg);
    // When a header name is repeated in the request, the last value wins.
    for (const auto& [k, v] : req.headers) soup_message_headers_replace(hdrs, k.c_str(), v.c_str());
    if (!req.body.empty()) {
      GBytes* b = g_bytes_new(req.body.data(), req.body.size());
      const char* type = soup_message_headers_get_content_type(hdrs, nullptr);
      soup_message_set_request_body_from_bytes(msg, type ? type : "application/octet-stream", b);
      g_bytes_unref(b);
    }

    GCancellable* cancellable = g_cancellable_new();
    std::atomic<bool> done{false};
    // Polls every 20 ms, so a cancel reaches a blocked call with about that delay, and cleanup can
    // wait as long for the join. With a null flag it just waits for done.
    std::thread watcher([&] {
      while (!done.load()) {
        if (cancel && cancel->load()) {
          g_cancellable_cancel(cancellable);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    // Has to run on each way out once the watcher exists: destroying a joinable std::thread ends
    // the process, which is why the callbacks must not throw. The join comes before the unrefs
    // because the watcher uses cancellable.
    auto cleanup = [&] {
      done = true;
      watcher.join();
      g_object_unref(cancellable);
      g_object_unref(msg);
      g_object_unref(session);
    };

    GError* err = nullptr;
    GInputStream* in = soup_session_send(session, msg, cancellable, &err);
    // A null stream means the exchange itself failed; an HTTP status such as 404 still yields a
    // stream and is returned to the caller.
    if (!in) {
      auto text = take_error(err, "http request");
      cleanup();
      throw std::runtime_error(text);
    }
    HttpResponse resp;
    resp.status = static_cast<int>(soup_message_get_status(msg));
    resp.status_text =
        soup_message_get_reason_phrase(msg) ? soup_message_get_reason_phrase(msg) : "";
    resp.url = req.url;
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, soup_message_get_response_headers(msg));
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value))
      resp.headers.emplace_back(name, value);
    if (req.on_head) {
      SoupMessageHeaders* rh = soup_message_get_response_headers(msg);
      std::optional<std::uint64_t> length;
      if (soup_message_headers_get_encoding(rh) == SOUP_ENCODING_CONTENT_LENGTH)
        length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(rh));
      req.on_head(resp.status, length);
    }

    std::uint8_t buf[65536];
    std::string failure;
    for (;;) {
      gssize n = g_input_stream_read(in, buf, sizeof buf, cancellable, &err);
      if (n < 0) {
        failure = take_error(err, "read response");
        break;
      }
      if (n == 0) break;
      // Tested before appending, so the stored body never exceeds the limit; exactly max_body
      // bytes are accepted.
      if (resp.body.size() + static_cast<std::size_t>(n) > max_body) {
        failure = "read response: body larger than " + std::to_string(max_body) + " bytes";
        break;
      }
      resp.body.insert(resp.body.end(), buf, buf + n);
      if (req.on_chunk) req.on_chunk(static_cast<std::size_t>(n));
    }
    g_input_stream_close(in, nullptr, nullptr);
    g_object_unref(in);
    cleanup();
    if (!failure.empty()) throw std::runtime_error(failure);
    // Catches a cancel set after the last read, so a cancelled request doesn't return as a
    // success.
    if (cancel && cancel->load()) throw std::runtime_error("http request: cancelled");
    return resp;
  }

 private:
  std::mutex jar_mutex_;
  SoupCookieJar* jar_;
};

}  // namespace

std::shared_ptr<HttpClient> make_http_client() { return std::make_shared<SoupClient>(); }

}  // namespace fennorbeck::host
