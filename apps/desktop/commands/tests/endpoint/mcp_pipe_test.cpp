// The local agent endpoint, driven over real loopback connections.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "../../../tests/support/loopback.hpp"
#include "../fake_environment.hpp"
#include "fennorbeck/host/host_bodies.hpp"

namespace fennorbeck::host {
namespace {

using namespace std::chrono_literals;

// The search starts from port 0 and returns the number that bind_loopback leaves in port. The
// descriptor is closed first, so that the endpoint under test can bind the same number itself.
// Nothing holds the port after that, which is why the tests start their endpoint on it straight
// away.
std::uint16_t free_port() {
  std::uint16_t port = 0;
  ::close(testing::bind_loopback(port));
  return port;
}

// Returns a connected descriptor that the caller must close, or -1 when the connection is refused;
// the descriptor is already closed in that case.
int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Ten seconds bound each recv on this socket. A server that stays silent then shows up as a
  // failed expectation and not as a test run that hangs.
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One send may take just part of the data, so the loop goes on from what was accepted. An error
// ends it quietly: a server that refuses a request may close while a large one is still being
// written, and the test judges the answer, not the sending. MSG_NOSIGNAL turns a closed peer into
// an error return, where SIGPIPE would end the whole test process.
void send_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

struct Response {
  int status = 0;  // 0: the connection closed without an answer
  // Keyed by the name exactly as the server sent it, case included. A repeated header keeps its
  // last value.
  std::map<std::string, std::string> headers;
  std::string body;
};

// Reads one response from the connection (status line, headers, Content-Length body).
Response read_response(int fd, std::string& buffered) {
  // Bytes past the end of this response stay in buffered, so a caller that reads several responses
  // from one connection has to pass the same string each time.
  Response r;
  char buf[4096];
  auto fill = [&] {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    buffered.append(buf, static_cast<std::size_t>(n));
    return true;
  };
  // The header block may arrive in several pieces. A close or a receive time-out before the blank
  // line returns the response as it stands, with status 0.
  std::size_t end;
  while ((end = buffered.find("\r\n\r\n")) == std::string::npos)
    if (!fill()) return r;
  const std::string head = buffered.substr(0, end);
  buffered.erase(0, end + 4);
  // The status code follows the nine characters of "HTTP/1.1 ", so in "HTTP/1.1 202 Accepted" the
  // three characters from index 9 are 202.
  r.status = std::stoi(head.substr(9, 3));
  std::size_t pos = head.find("\r\n");
  // At the top of the loop, pos is at the line break in front of a header. The last header has no
  // break after it because head stops short of the blank line: next is then npos, substr cuts the
  // oversized count down to the end of the string, and the loop ends.
  while (pos != std::string::npos && pos + 2 < head.size()) {
    const std::size_t next = head.find("\r\n", pos + 2);
    const std::string line = head.substr(pos + 2, next - pos - 2);
    const std::size_t colon = line.find(':');
    r.headers[line.substr(0, colon)] = line.substr(colon + 2);
    pos = next;
  }
  // A 100 is an interim answer without a body. The real one follows on the same connection and may
  // already be partly in buffered.
  if (r.status == 100) return read_response(fd, buffered);
  // Every final response has to carry Content-Length, since stoul throws when the header is
  // absent. If the connection ends before that many bytes arrive, the status and headers are
  // returned with an empty body.
  const std::size_t length = std::stoul(r.headers["Content-Length"]);
  while (buffered.size() < length)
    if (!fill()) return r;
  r.body = buffered.substr(0, length);
  buffered.erase(0, length);
  return r;
}

// Sends one request on a connection of its own and blocks until the answer is complete, so a test
// that answers by hand must run this on another thread. When the connection is refused, fd is -1,
// both send and recv fail, and the result has status 0.
Response http_exchange(std::uint16_t port, const std::string& raw) {
  const int fd = connect_to(port);
  send_all(fd, raw);
  std::string buffered;
  Response r = read_response(fd, buffered);
  ::close(fd);
  return r;
}

// Builds a well-formed request. Header lines passed in extra must each end in their own line
// break, since they are placed directly in front of Content-Length.
std::string post(std::uint16_t port, const std::string& body, const std::string& extra = "") {
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Linux lists one entry per thread of the process in this folder. The entries "." and ".." are
// skipped, and the result is 0 where the folder cannot be opened.
std::size_t thread_count() {
  std::size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// After SetUp an endpoint with default options is listening on port. The environment is declared
// before bodies because members are destroyed in reverse order: the bodies hold a reference to it
// and have to go first.
class EndpointTest : public ::testing::Test {
 protected:
  testing::FakeEnvironment env;
  std::unique_ptr<CommandBodies> bodies;
  std::uint16_t port = 0;

  void SetUp() override { start_with({}); }

  // A test may call this again to change the options. The assignment destroys the previous bodies,
  // and the new endpoint gets a fresh port, so request text that contains the port has to be built
  // afterwards. Events already queued in env remain there.
  void start_with(McpPipeOptions mcp) {
    HostBodiesOptions options;
    options.mcp = mcp;
    bodies = make_command_bodies(env, options);
    port = free_port();
    ASSERT_EQ(bodies->mcp_pipe_start(port), port);
  }

  // Answers every event with the given function until stopped.
  std::thread responder(std::atomic<bool>& run,
                        std::function<std::optional<std::string>(const nlohmann::json&)> answer) {
    // The short wait for an event lets the thread notice a cleared run within about 50 ms. It
    // holds run by reference and uses bodies, so the caller must clear the flag and join before
    // either goes away. It also takes every event from the queue, which leaves none for a test
    // that calls next_event meanwhile.
    return std::thread([this, &run, answer] {
      while (run) {
        auto e = env.next_event(50ms);
        if (e) bodies->mcp_respond(e->payload["id"].get<std::uint64_t>(), answer(e->payload));
      }
    });
  }
};

TEST_F(EndpointTest, RequestEventRespondAnswer) {
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  // The exchange blocks until mcp_respond is called below, hence the second thread. Its request
  // also shows that a query string does not change the path and that the host name matches in
  // upper case.
  auto pending = std::async(std::launch::async, [&] {
    return http_exchange(port, "POST /mcp?x=1 HTTP/1.1\r\nHost: LOCALHOST:" + std::to_string(port) +
                                   "\r\nContent-Length: " + std::to_string(body.size()) +
                                   "\r\n\r\n" + body);
  });
  const auto event = env.next_event();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->window, "main");
  EXPECT_EQ(event->name, "mcp://request");
  EXPECT_EQ(event->payload["body"], body);
  const auto id = event->payload["id"].get<std::uint64_t>();
  // The parsed payload cannot show the order of keys, because nlohmann::json sorts them and would
  // put body before id. The text recorded at the time of sending keeps the order.
  EXPECT_EQ(event->text, nlohmann::ordered_json({{"id", id}, {"body", body}}).dump())
      << "the event's keys are id then body";
  EXPECT_TRUE(bodies->mcp_respond(id, std::string(R"({"result":{}})")).is_null());
  Response r = pending.get();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["Content-Type"], "application/json");
  EXPECT_EQ(r.body, R"({"result":{}})");
  EXPECT_TRUE(bodies->mcp_respond(id, std::string("late")).is_null());  // no longer pending

  // A null answer is 202 with an empty body; keep-alive serves both on one connection.
  const int fd = connect_to(port);
  std::string buffered;
  for (int i = 0; i < 2; ++i) {
    send_all(fd, post(port, "{}"));
    const auto e = env.next_event();
    ASSERT_TRUE(e);
    EXPECT_GT(e->payload["id"].get<std::uint64_t>(), id);  // ids only grow
    bodies->mcp_respond(e->payload["id"].get<std::uint64_t>(), std::nullopt);
    Response n = read_response(fd, buffered);
    EXPECT_EQ(n.status, 202);
    EXPECT_EQ(n.headers["Content-Type"], "text/plain; charset=utf-8");
    EXPECT_EQ(n.body, "");
  }
  ::close(fd);
}

TEST_F(EndpointTest, ConcurrentRequestsAreAnsweredIndependently) {
  // The second request is not sent until the event of the first has arrived, so that e1 surely
  // belongs to "1" and e2 to "2".
  auto first = std::async(std::launch::async, [&] { return http_exchange(port, post(port, "1")); });
  const auto e1 = env.next_event();
  auto second =
      std::async(std::launch::async, [&] { return http_exchange(port, post(port, "2")); });
  const auto e2 = env.next_event();
  ASSERT_TRUE(e1 && e2);
  EXPECT_NE(e1->payload["id"], e2->payload["id"]);
  // The later request is answered first; each answer reaches its own request.
  bodies->mcp_respond(e2->payload["id"].get<std::uint64_t>(), std::string("two"));
  EXPECT_EQ(second.get().body, "two");
  bodies->mcp_respond(e1->payload["id"].get<std::uint64_t>(), std::string("one"));
  EXPECT_EQ(first.get().body, "one");
}

TEST_F(EndpointTest, ChunkedBodyAndExpectContinue) {
  std::atomic<bool> run{true};
  auto t = responder(run, [](const nlohmann::json& p) { return p["body"].get<std::string>(); });
  // Chunk sizes are hexadecimal, and the extension after the semicolon and the trailer after the
  // last chunk are not part of the body: 5 bytes "hello" and 6 bytes " world" make the 11 that are
  // echoed. The client sends the body without waiting for the interim 100, which read_response
  // skips.
  const std::string chunked = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n"
                              "5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: x\r\n\r\n";
  Response r = http_exchange(port, chunked);
  run = false;
  t.join();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello world");
}

TEST_F(EndpointTest, RefusalsAnswerBeforeAnyEvent) {
  start_with({.body_limit = 1024});
  const std::string p = std::to_string(port);
  struct Case {
    std::string raw;
    int status;
    std::string body;
  };
  // The first cases fix the order of the checks: a wrong path gives 404 even without a Host, and a
  // wrong Host gives 403 before the body counts. The port must match in full, so a "1" in front of
  // it is refused. "caf\xC3" stops inside a two-byte UTF-8 character. Each 0x300 chunk holds 768
  // bytes, under the limit of 1024, but the two add up to 1536, so the limit applies to the sum.
  // The 70000-byte entries overrun the chunk-size line and the header block.
  const std::vector<Case> cases = {
      {"POST /mcp/ HTTP/1.1\r\nOrigin: x\r\n\r\n", 404, "not found: the endpoint is /mcp"},
      {"GET / HTTP/1.1\r\n\r\n", 404, "not found: the endpoint is /mcp"},
      {"POST /mcp HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 403, "forbidden: wrong Host"},
      {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 403, "forbidden: wrong Host"},
      {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:1" + p + "\r\n\r\n", 403, "forbidden: wrong Host"},
      {"POST /mcp HTTP/1.1\r\nHost: evil.example:" + p + "\r\n\r\n", 403, "forbidden: wrong Host"},
      {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nHost: 127.0.0.1:" + p + "\r\n\r\n", 403,
       "forbidden: wrong Host"},
      {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nOrigin: null\r\n\r\n", 403,
       "forbidden: requests from web pages are not accepted"},
      {"GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n", 405,
       "this server answers POST only (no event stream)"},
      {"OPTIONS /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n", 405,
       "this server answers POST only (no event stream)"},
      {post(port, "caf\xC3"), 400, "the body is not UTF-8"},
      {post(port, std::string(1025, 'x')), 413, "the body is over 1 KiB"},
      {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + p +
           "\r\nTransfer-Encoding: chunked\r\n\r\n300\r\n" + std::string(0x300, 'x') +
           "\r\n300\r\n" + std::string(0x300, 'x') + "\r\n0\r\n\r\n",
       413, "the body is over 1 KiB"},
      {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nContent-Length: -1\r\n\r\n", 400,
       "the request is malformed"},
      {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + p +
           "\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc",
       400, "the request is malformed"},
      {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + p +
           "\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       400, "the request is malformed"},
      {"NONSENSE\r\n\r\n", 400, "the request is malformed"},
      {"POST /mcp HTTP/2.0\r\nHost: 127.0.0.1:" + p + "\r\nContent-Length: 2\r\n\r\n{}", 400,
       "the request is malformed"},
      {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + p +
           "\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       400, "the request is malformed"},
      {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + p +
           "\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
       400, "the request is malformed"},
      {"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nTransfer-Encoding: chunked\r\n\r\n2;" +
           std::string(70000, 'e') + "\r\n{}\r\n0\r\n\r\n",
       400, "the request is malformed"},
      {"POST /mcp HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", 431,
       "the request headers are too large"},
  };
  for (const auto& c : cases) {
    // Each case gets a new connection, so bytes left unread after a refusal cannot be taken for
    // the next request.
    Response r = http_exchange(port, c.raw);
    EXPECT_EQ(r.status, c.status) << c.raw.substr(0, 60);
    EXPECT_EQ(r.body, c.body) << c.raw.substr(0, 60);
    if (c.status == 405) {
      EXPECT_EQ(r.headers["Allow"], "POST");
    }
  }
  // One wait after the loop covers all the cases, as an event from any of them would still be
  // queued.
  EXPECT_FALSE(env.next_event(100ms));
  EXPECT_EQ(mcp_body_limit_text(32u << 20), "the body is over 32 MiB");
}

TEST_F(EndpointTest, TimeoutStopAndWindowNotReady) {
  start_with({.answer_timeout = 300ms});
  // No answer in time: 504, and a later answer changes nothing.
  EXPECT_EQ(http_exchange(port, post(port, "{}")).body, "Fennorbeck did not answer in time");
  // The request that timed out had already emitted its event. Taking it here also keeps it from
  // satisfying the wait for the 60-second request further down.
  const auto timed_out = env.next_event();
  ASSERT_TRUE(timed_out);
  bodies->mcp_respond(timed_out->payload["id"].get<std::uint64_t>(), std::string("late"));

  env.emit_fails = true;
  const Response not_ready = http_exchange(port, post(port, "{}"));
  EXPECT_EQ(not_ready.status, 503);
  EXPECT_EQ(not_ready.body, "Fennorbeck's window is not ready");
  env.emit_fails = false;

  start_with({.answer_timeout = 60s});
  auto waiting =
      std::async(std::launch::async, [&] { return http_exchange(port, post(port, "{}")); });
  // Once the event is here the request is surely pending, so the stop has something to release.
  // With an answer time-out of 60 s, a reply within 5 s can come from the stop alone.
  ASSERT_TRUE(env.next_event());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(bodies->mcp_pipe_stop().is_null());
  const Response stopped = waiting.get();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  EXPECT_EQ(stopped.status, 503);
  EXPECT_EQ(stopped.body, "Fennorbeck stopped answering");
  EXPECT_TRUE(bodies->mcp_pipe_port().is_null());
  EXPECT_EQ(connect_to(port), -1);  // nothing listens any more
}

TEST_F(EndpointTest, StartStopAndPortInUse) {
  EXPECT_EQ(bodies->mcp_pipe_port(), port);
  // Restarting on the same port works: the old listener is closed first.
  EXPECT_EQ(bodies->mcp_pipe_start(port), port);
  // A second endpoint (another process, as far as it is concerned) cannot take the port.
  testing::FakeEnvironment other_env;
  auto other = make_command_bodies(other_env);
  try {
    other->mcp_pipe_start(port);
    FAIL() << "started on a used port";
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()),
              "port " + std::to_string(port) + " is in use by another program");
  }
  // The failed start leaves the second endpoint without a port and the first one still on its own.
  EXPECT_TRUE(other->mcp_pipe_port().is_null());
  EXPECT_EQ(bodies->mcp_pipe_port(), port);
}

TEST_F(EndpointTest, ConcurrentBurstWithMalformedAndStalledClients) {
  start_with({.read_timeout = 1500ms});
  // Taken while the endpoint runs but before the responder and the clients start, so it is the
  // level to which the count must return once the connection threads have ended.
  const std::size_t threads_before = thread_count();
  std::atomic<bool> run{true};
  auto t = responder(run, [](const nlohmann::json& p) {
    return std::optional<std::string>(R"({"echo":)" + p["body"].get<std::string>() + "}");
  });

  // Misbehaving clients first: a stalled header, a truncated body, an oversized declaration.
  const int stalled = connect_to(port);
  send_all(stalled, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:");
  const int truncated = connect_to(port);
  send_all(truncated, post(port, "0123456789").substr(0, 80));
  const int idle = connect_to(port);

  std::vector<std::future<Response>> answers;
  for (int i = 0; i < 200; ++i)
    answers.push_back(std::async(
        std::launch::async, [&, i] { return http_exchange(port, post(port, std::to_string(i))); }));
  // The declared length alone leads to the 413: no body byte follows, so a server that waited for
  // the body would not answer in this way.
  const Response oversized =
      http_exchange(port, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nContent-Length: 999999999999\r\n\r\n");
  EXPECT_EQ(oversized.status, 413);
  for (int i = 0; i < 200; ++i) {
    Response r = answers[i].get();
    EXPECT_EQ(r.status, 200) << i;
    EXPECT_EQ(r.body, R"({"echo":)" + std::to_string(i) + "}");
  }
  ::close(truncated);

  // The stalled and idle clients are dropped by the server after the read time-out.
  char c;
  // A result of 0 means that the server closed the connection. Had the client's own ten-second
  // limit run out first, recv would return -1.
  EXPECT_EQ(::recv(stalled, &c, 1, 0), 0);
  EXPECT_EQ(::recv(idle, &c, 1, 0), 0);
  ::close(stalled);
  ::close(idle);
  run = false;
  t.join();

  // Connection threads may end slightly after their sockets close, so the count is polled for up
  // to 2 s (100 times 20 ms). The port is checked too: the endpoint has to survive the burst, not
  // just shed its threads.
  auto pipe_idle = [&] {
    for (int i = 0; i < 100; ++i) {
      if (bodies->mcp_pipe_port() == port && thread_count() <= threads_before) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  EXPECT_TRUE(pipe_idle());
}

TEST_F(EndpointTest, ConnectionsPastTheCapAreClosed) {
  start_with({.max_connections = 3});
  std::vector<int> held;
  // These connections send nothing, yet each takes one of the three places.
  for (int i = 0; i < 3; ++i) held.push_back(connect_to(port));
  // Let the server accept the three before the fourth arrives.
  std::this_thread::sleep_for(100ms);
  const int extra = connect_to(port);
  char c;
  EXPECT_EQ(::recv(extra, &c, 1, 0), 0);
  ::close(extra);
  for (int fd : held) ::close(fd);
  std::atomic<bool> run{true};
  auto t = responder(run, [](const nlohmann::json&) { return std::string("ok"); });
  Response r;
  // The server needs a moment to see that the held connections are gone. Until then an exchange
  // may be closed unanswered, with status 0, so it is repeated up to 50 times.
  for (int i = 0; i < 50 && r.status != 200; ++i) {
    r = http_exchange(port, post(port, "{}"));
    if (r.status != 200) std::this_thread::sleep_for(20ms);
  }
  run = false;
  t.join();
  EXPECT_EQ(r.status, 200);
}

// The second round has a new environment and new bodies, yet its id is higher than the first. The
// counter therefore outlives an endpoint, and a late answer to an old request cannot match a new
// one by its number.
TEST(EndpointIds, OneCounterAcrossEndpoints) {
  std::vector<std::uint64_t> ids;
  for (int round = 0; round < 2; ++round) {
    testing::FakeEnvironment env;
    auto bodies = make_command_bodies(env);
    const std::uint16_t port = free_port();
    bodies->mcp_pipe_start(port);
    auto pending =
        std::async(std::launch::async, [&] { return http_exchange(port, post(port, "{}")); });
    const auto e = env.next_event();
    ASSERT_TRUE(e);
    ids.push_back(e->payload["id"].get<std::uint64_t>());
    bodies->mcp_respond(ids.back(), std::nullopt);
    EXPECT_EQ(pending.get().status, 202);
  }
  EXPECT_LT(ids[0], ids[1]);
}

}  // namespace
}  // namespace fennorbeck::host
