/*
 * Tests the HTTP client over real loopback sockets, against a small server that chooses its answer
 * by path. Each test starts its own server and client, sends requests one after another and looks
 * at the returned response, the exception text or the callbacks made during the transfer. The
 * server runs on its own thread from constructor to destructor and closes each connection after
 * one answer, so what carries over between requests is kept by the client.
 */
#include "core/http_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "../support/loopback.hpp"

using namespace fennorbeck::host;

namespace {

// A one-request-per-connection HTTP/1.1 server on 127.0.0.1 with a few fixed routes.
class LocalServer {
 public:
  LocalServer() {
    // Fills in port_ as well. Binding and listening both finish before the constructor returns, so
    // a client can connect at once even if the thread has not reached accept yet.
    fd_ = fennorbeck::host::testing::bind_loopback(port_);
    ::listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalServer() {
    // The flag is set before the socket is shut down. The shutdown wakes a blocked accept, which
    // then fails and ends the loop, and without that the join below would wait for ever.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      // A request may arrive in several pieces, so reading goes on to the blank line that ends the
      // headers. Request bodies are not read, as the routes do not need them.
      while (req.find("\r\n\r\n") == std::string::npos) {
        auto n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<std::size_t>(n));
      }
      // Takes the text between the first two spaces. In "GET /hello HTTP/1.1" they are at 3 and
      // 10, which gives the 6 characters of /hello.
      const std::string path =
          req.substr(req.find(' ') + 1, req.find(' ', req.find(' ') + 1) - req.find(' ') - 1);
      std::string cookie;
      // The searched text is 10 characters long including its leading line break. The search for
      // the end starts at p + 2 to step over that break.
      if (auto p = req.find("\r\nCookie: "); p != std::string::npos)
        cookie = req.substr(p + 10, req.find("\r\n", p + 2) - p - 10);
      std::string status = "200 OK", headers, body;
      if (path == "/hello") {
        headers = "X-Test: yes\r\n";
        body = "hi";
      } else if (path == "/redirect") {
        status = "302 Found";
        headers = "Location: http://elsewhere.invalid/\r\n";
      } else if (path == "/login") {
        headers = "Set-Cookie: sid=abc; Path=/\r\n";
      } else if (path == "/whoami") {
        body = cookie;
      } else if (path == "/big") {
        body.assign(4096, 'x');
      } else {
        status = "404 Not Found";
      }
      std::string resp = "HTTP/1.1 " + status +
                         "\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n" + headers + "\r\n" + body;
      // Replaces the whole 404 answer built above, because this path is in none of the branches.
      if (path == "/chunked")  // no announced length
        resp =
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
            "5\r\nhello\r\n5\r\nworld\r\n0\r\n\r\n";
      (void)!::write(c, resp.data(), resp.size());
      ::close(c);
    }
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

HttpRequest get(const std::string& url) {
  HttpRequest r;
  r.url = url;
  r.timeout_s = 10;
  return r;
}

}  // namespace

TEST(HttpClient, AnswersStatusHeadersAndBodyWithoutFollowingRedirects) {
  LocalServer server;
  auto client = make_http_client();
  // The null pointer means no cancel flag, and the last argument is the largest body accepted,
  // here 1 MiB.
  auto r = client->send(get(server.url("/hello")), nullptr, 1 << 20);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "hi");
  bool has_header = false;
  for (const auto& [k, v] : r.headers) has_header |= k == "X-Test" && v == "yes";
  EXPECT_TRUE(has_header);

  // The caller checks each hop against the URL scope, so the client must not follow on its own.
  auto hop = client->send(get(server.url("/redirect")), nullptr, 1 << 20);
  // The redirect points to a name under .invalid, which does not resolve, so a client that
  // followed it would fail and not report 302.
  EXPECT_EQ(hop.status, 302);
  EXPECT_EQ(client->send(get(server.url("/nothing")), nullptr, 1 << 20).status, 404);
}

TEST(HttpClient, KeepsCookiesAcrossRequests) {
  LocalServer server;
  auto client = make_http_client();
  // Both requests go through the same client object, which holds the cookie. The server only
  // echoes the Cookie header it is sent.
  client->send(get(server.url("/login")), nullptr, 1 << 20);
  auto r = client->send(get(server.url("/whoami")), nullptr, 1 << 20);
  EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "sid=abc");
}

TEST(HttpClient, FailsClearlyOnOversizedBodiesAndRefusedConnections) {
  LocalServer server;
  auto client = make_http_client();
  try {
    // The body is 4096 bytes against a limit of 1024, and the message has to name the limit.
    client->send(get(server.url("/big")), nullptr, 1024);
    ADD_FAILURE() << "an oversized body was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "read response: body larger than 1024 bytes");
  }
  try {
    // Nothing is expected to listen on port 1, so the connection is refused at once.
    client->send(get("http://127.0.0.1:1/"), nullptr, 1024);
    ADD_FAILURE() << "a refused connection was reported as success";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("http request: ", 0), 0u) << e.what();
  }
  // The flag is already set when send() starts. The server would answer /hello normally, so the
  // exception comes from the cancellation.
  auto cancelled = std::make_shared<std::atomic<bool>>(true);
  EXPECT_THROW(client->send(get(server.url("/hello")), cancelled, 1024), std::runtime_error);
}

TEST(HttpClient, ReportsTheAnnouncedLengthAndEachChunkAsTheBodyArrives) {
  LocalServer server;
  auto client = make_http_client();
  struct Case {
    const char* path;
    int status;
    std::optional<std::uint64_t> length;
    std::size_t body;
  };
  // An announced length of 0 is not the same as none: /nothing sends Content-Length: 0, while the
  // chunked answer has no length, and its two pieces of 5 bytes add up to 10.
  const Case cases[] = {
      {"/big", 200, 4096, 4096},
      {"/nothing", 404, 0, 0},
      {"/chunked", 200, std::nullopt, 10},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<int, std::optional<std::uint64_t>>> heads;
    std::size_t received = 0;
    bool chunk_before_head = false;
    HttpRequest req = get(server.url(c.path));
    req.on_head = [&](int status, std::optional<std::uint64_t> length) {
      heads.emplace_back(status, length);
    };
    req.on_chunk = [&](std::size_t n) {
      // Remembers a chunk that came before the head. A receiver needs the status and length first,
      // to decide what the bytes are for.
      chunk_before_head |= heads.empty();
      received += n;
    };
    const auto r = client->send(req, nullptr, 1 << 20);
    ASSERT_EQ(heads.size(), 1u) << c.path;
    EXPECT_EQ(heads[0].first, c.status) << c.path;
    EXPECT_EQ(heads[0].second, c.length) << c.path;
    EXPECT_EQ(received, c.body) << c.path;
    EXPECT_EQ(r.body.size(), c.body) << c.path;
    EXPECT_FALSE(chunk_before_head) << c.path;
  }
}
