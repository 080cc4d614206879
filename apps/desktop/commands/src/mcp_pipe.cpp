/*
 * Serves HTTP on a loopback port and hands bodies posted to /mcp to the emitter. A connection
 * checks the head, reads the body, files a Sender under a fresh id in the pending map and has the
 * body emitted from a separate pool; respond() with that id brings the answer back. An answer, a
 * timeout, a failed emit and stop() compete for the pending entry, and whichever removes it
 * settles the request. Socket work and connection state stay on one network thread, while data
 * shared with other threads is atomic or behind a mutex.
 */
#include "fennorbeck/host/mcp_pipe.hpp"

#include <asio.hpp>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include "fennorbeck/host/command_bodies.hpp"
#include "fennorbeck/host/file_stores.hpp"
#include "http_request_reader.hpp"

namespace fennorbeck::host {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Ids never repeat within a run, also across restarts of the endpoint.
std::atomic<std::uint64_t> g_next_request_id{0};

// An absent body means the request was taken but has no reply content; it is sent as 202, while a
// present one, even if empty, is sent as 200.
struct Answered {
  std::optional<std::string> body;
};
struct Dropped {};
struct TimedOut {};
using Outcome = std::variant<Answered, Dropped, TimedOut>;
using Sender = std::function<void(Outcome)>;

constexpr const char* kMalformed = "the request is malformed";
constexpr const char* kHeadersTooLarge = "the request headers are too large";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string lower_text(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

// Reduces a request target to its path: "/mcp?x=1" gives "/mcp". An absolute target first loses
// its scheme, matched in any case, and its authority; when nothing is left, the path is "/".
std::string target_path(std::string_view t) {
  // Absolute form: drop the scheme and authority.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (t.size() >= scheme.size() && lower_text(t.substr(0, scheme.size())) == scheme) {
      t.remove_prefix(scheme.size());
      // A query may follow the authority directly, without a slash, so either character ends it.
      const std::size_t slash = t.find_first_of("/?");
      t = slash == std::string_view::npos ? std::string_view() : t.substr(slash);
      break;
    }
  }
  // When there is no question mark, find gives npos and substr keeps the whole text.
  t = t.substr(0, t.find('?'));
  return t.empty() ? "/" : std::string(t);
}

// Accepts just the loopback names together with the port being served: on port 8080
// "LocalHost:8080" passes, while "localhost" without a port does not.
bool host_ok(const HttpRequestReader& req, std::uint16_t port) {
  // A repeated header is refused because field() shows just one of the values.
  if (req.count("Host") != 1) return false;
  const std::string_view value = req.field("Host");
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (!(u == '\t' || (u >= 32 && u <= 126))) return false;
  }
  const std::string v = lower_text(value);
  const std::string suffix = ":" + std::to_string(port);
  return v == "127.0.0.1" + suffix || v == "localhost" + suffix;
}

}  // namespace

// Picks the largest unit that divides the limit exactly: 2097152 gives "2 MiB", 2048 gives "2
// KiB", and 1536 leaves a remainder of 512 and is given as "1536 bytes".
std::string mcp_body_limit_text(std::size_t limit) {
  std::string amount;
  if (limit >= (1u << 20) && limit % (1u << 20) == 0)
    amount = std::to_string(limit >> 20) + " MiB";
  else if (limit >= 1024 && limit % 1024 == 0)
    amount = std::to_string(limit >> 10) + " KiB";
  else
    amount = std::to_string(limit) + " bytes";
  return "the body is over " + amount;
}

struct McpPipe::Impl {
  struct Running {
    std::shared_ptr<tcp::acceptor> acceptor;
    std::uint16_t port = 0;
  };

  // Declared first so that it outlives the connections the io context destroys.
  std::atomic<std::size_t> connections{0};
  McpEmitter emitter;
  McpPipeOptions options;
  asio::io_context io;
  // Keeps io.run() from returning while there is nothing to do, so the network thread survives the
  // time before start() and between restarts.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread io_thread;
  // Emits run apart from the network loop: a page that is slow to take an event must not
  // hold up other connections.
  asio::thread_pool emit_pool{1};

  std::mutex control_mutex;  // serialises start and stop against each other
  mutable std::mutex running_mutex;
  std::optional<Running> running;
  mutable std::mutex pending_mutex;
  // Requests awaiting an answer. A Sender holds a shared pointer to its connection, so an entry
  // also keeps that connection alive.
  std::map<std::uint64_t, Sender> pending;

  // Finding and erasing happen under one lock, so for a given entry exactly one caller gets the
  // Sender. The others get nothing and must leave the request alone.
  std::optional<Sender> take_pending(std::uint64_t id) {
    std::lock_guard lock(pending_mutex);
    auto it = pending.find(id);
    if (it == pending.end()) return std::nullopt;
    Sender s = std::move(it->second);
    pending.erase(it);
    return s;
  }

  // Runs fn on the network thread and waits for it.
  void run_on_io(const std::function<void()>& fn) {
    // On the network thread itself, waiting for a posted task would block the thread that has to
    // run it.
    if (io.get_executor().running_in_this_thread()) return fn();
    std::promise<void> done;
    asio::post(io, [&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }

  void accept_loop(std::shared_ptr<tcp::acceptor> acceptor, std::uint16_t port);
};

namespace {

// One client socket, serving its requests one after another. Its handlers run on the network
// thread, so its members need no lock, and each pending handler holds a shared pointer; the
// connection is destroyed when the last one is gone.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(McpPipe::Impl* pipe, tcp::socket socket, std::uint16_t port)
      : pipe_(pipe),
        socket_(std::move(socket)),
        port_(port),
        read_timer_(socket_.get_executor()),
        answer_timer_(socket_.get_executor()) {
    // Counted over the object's lifetime rather than the socket's. The last reference may be
    // dropped on the emit thread, hence the atomic.
    ++pipe_->connections;
  }
  ~Connection() { --pipe_->connections; }

  void start() { begin_request(); }

 private:
  enum class State { Head, Body, Waiting, Writing, Closed };

  void begin_request() {
    state_ = State::Head;
    // A parser handles a single message, so each request gets a new one. in_ is kept, as it may
    // already hold the start of the next request.
    reader_.emplace(pipe_->options.header_limit);
    keep_alive_ = false;
    // A fixed point in time for the whole head: a client that sends it in small pieces gains no
    // extra time. On a kept-alive connection this also limits the idle time between requests.
    head_deadline_ = Clock::now() + pipe_->options.read_timeout;
    continue_sent_ = false;
    process();
  }

  void read_more() {
    // The body instead gets a fresh timeout with each read, so a long upload may go on as long as
    // bytes keep coming.
    if (state_ == State::Head)
      read_timer_.expires_at(head_deadline_);
    else
      read_timer_.expires_after(pipe_->options.read_timeout);
    auto self = shared_from_this();
    read_timer_.async_wait([self](const asio::error_code& ec) {
      // A cancelled wait arrives with an error code, so just a real expiry closes the socket,
      // which in turn ends the pending read.
      if (!ec) self->close();
    });
    socket_.async_read_some(asio::buffer(chunk_),
                            [self](const asio::error_code& ec, std::size_t n) {
                              self->read_timer_.cancel();
                              // The end of the stream is reported as an error too, so a client
                              // that hangs up in the middle of a request lands here.
                              if (ec || self->state_ == State::Closed) return self->close();
                              self->in_.append(self->chunk_.data(), n);
                              self->process();
                            });
  }

  // Feeds what has arrived to the reader: it stops after the head for the checks, then takes
  // the body (plain or chunked) up to its end. Bytes past the request stay for the next one.
  void process() {
    using Step = HttpRequestReader::Step;
    for (;;) {
      switch (reader_->feed(in_)) {
        case Step::NeedMore:
          return read_more();
        case Step::HeadDone:
          if (!check_head()) return;
          state_ = State::Body;
          reader_->start_body(pipe_->options.body_limit);
          // Body bytes may have arrived together with the head, so they are fed before the socket
          // is read again.
          continue;
        case Step::BodyDone:
          return dispatch();
        case Step::HeadersTooLarge:
          return reply(431, kHeadersTooLarge, true);
        case Step::BodyTooLarge:
          return reply(413, mcp_body_limit_text(pipe_->options.body_limit), true);
        case Step::Malformed:
          return reply(400, kMalformed, true);
      }
    }
  }

  // Version, path, Host, Origin, method and body framing, in that order; false when a refusal
  // was sent.
  bool check_head() {
    // Refusals close the connection: the body has not been read, and on a kept connection its
    // bytes would be taken for the next request.
    const HttpRequestReader& req = *reader_;
    if (req.version() != 10 && req.version() != 11) return refused(400, kMalformed);
    if (target_path(req.target()) != "/mcp") return refused(404, "not found: the endpoint is /mcp");
    if (!host_ok(req, port_)) return refused(403, "forbidden: wrong Host");
    if (req.count("Origin"))
      return refused(403, "forbidden: requests from web pages are not accepted");
    if (req.method() != "POST") {
      reply(405, "this server answers POST only (no event stream)", true, true);
      return false;
    }
    // Beast refuses Content-Length beside chunked; other codings are not taken either.
    if (req.count("Transfer-Encoding") && lower_text(req.field("Transfer-Encoding")) != "chunked")
      return refused(400, kMalformed);
    // Refuses on the declared length before any of the body is read. A chunked body declares none
    // and is stopped by the reader's limit instead.
    if (const auto length = req.content_length(); length && *length > pipe_->options.body_limit)
      return refused(413, mcp_body_limit_text(pipe_->options.body_limit));
    // Set after the checks have passed. HTTP/1.0 connections are closed after one response,
    // whatever they ask for.
    keep_alive_ = req.version() == 11 && req.keep_alive();
    // Such a client holds its body back until it sees the interim response, so this goes out
    // before reading continues.
    if (lower_text(req.field("Expect")) == "100-continue" && !continue_sent_) send_continue();
    return true;
  }

  bool refused(int status, const std::string& text) {
    reply(status, text, true);
    return false;
  }

  void send_continue() {
    continue_sent_ = true;
    continue_in_flight_ = true;
    // Shared with the completion handler, because asio does not copy the buffer and the text must
    // last until the write is finished.
    auto msg = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
    auto self = shared_from_this();
    asio::async_write(socket_, asio::buffer(*msg),
                      [self, msg](const asio::error_code&, std::size_t) {
                        self->continue_in_flight_ = false;
                        // A response that was ready meanwhile goes out after it.
                        if (auto next = std::exchange(self->after_continue_, nullptr)) next();
                      });
  }

  void dispatch() {
    std::string body = reader_->take_body();
    // The body travels on as a JSON string, which has to be UTF-8. As it was read to its end, the
    // connection can stay open after this refusal.
    if (!is_valid_utf8(body)) return reply(400, "the body is not UTF-8", false);
    state_ = State::Waiting;
    id_ = g_next_request_id.fetch_add(1);
    auto self = shared_from_this();
    asio::any_io_executor ex = socket_.get_executor();
    // May be called from any thread: it posts the outcome to the network thread, where finish()
    // can touch the connection. It also returns at once, so respond() does not wait for the
    // socket.
    Sender sender = [self, ex](Outcome outcome) {
      asio::post(
          ex, [self, outcome = std::move(outcome)]() mutable { self->finish(std::move(outcome)); });
    };
    {
      std::lock_guard lock(pipe_->pending_mutex);
      // Filed before the emit is posted, since the answer may come in before the emitter has even
      // returned.
      pipe_->pending[id_] = std::move(sender);
    }
    answer_timer_.expires_after(pipe_->options.answer_timeout);
    answer_timer_.async_wait([self](const asio::error_code& ec) {
      if (ec) return;
      // Without an entry, an answer or a drop has already been claimed and is on its way to
      // finish(), so the timeout does nothing.
      if (self->pipe_->take_pending(self->id_)) self->finish(TimedOut{});
    });
    asio::post(pipe_->emit_pool, [self, ex, id = id_, body = std::move(body)] {
      bool ok = false;
      try {
        // An emitter that is empty, returns false or throws counts as failed.
        ok = self->pipe_->emitter && self->pipe_->emitter(id, body);
      } catch (...) {
        ok = false;
      }
      // After a successful emit the request stays pending; the reply comes from respond(), the
      // timeout or stop().
      if (ok) return;
      asio::post(ex, [self] {
        if (self->pipe_->take_pending(self->id_)) {
          self->answer_timer_.cancel();
          self->reply(503, "Fennorbeck's window is not ready", false);
        }
      });
    });
  }

  void finish(Outcome outcome) {
    // Guards against an outcome that arrives when the request has already been settled.
    if (state_ != State::Waiting) return;
    answer_timer_.cancel();
    if (auto* a = std::get_if<Answered>(&outcome)) {
      if (a->body) return write_response(200, "application/json", *a->body, false, false);
      return reply(202, "", false);
    }
    if (std::holds_alternative<Dropped>(outcome))
      return reply(503, "Fennorbeck stopped answering", false);
    reply(504, "Fennorbeck did not answer in time", false);
  }

  void reply(int status, const std::string& text, bool close_after, bool allow_post = false) {
    write_response(status, "text/plain; charset=utf-8", text, close_after, allow_post);
  }

  void write_response(int status, const char* content_type, const std::string& body,
                      bool close_after, bool allow_post) {
    // A response that was deferred behind the interim one may find the connection closed by the
    // time it is due.
    if (state_ == State::Closed) return;
    if (continue_in_flight_) {
      // Only one write at a time on a socket; a client that reads nothing is dropped.
      auto self = shared_from_this();
      // Holds its own copies of the arguments and calls back into this function once the interim
      // write is done, when the flag is clear and the response can go out.
      after_continue_ = [self, status, content_type, body, close_after, allow_post] {
        self->write_response(status, content_type, body, close_after, allow_post);
      };
      read_timer_.expires_after(pipe_->options.read_timeout);
      read_timer_.async_wait([self](const asio::error_code& ec) {
        if (!ec) self->close();
      });
      return;
    }
    // Both sides must agree: the caller asks to close after errors that leave unread input, and
    // keep_alive_ carries what the client's head allowed.
    const bool keep_alive = !close_after && keep_alive_;
    auto out = std::make_shared<std::string>(
        render_http_response(status, content_type, body, keep_alive, allow_post));
    state_ = State::Writing;
    // The read timer now limits the write, so a client that stops taking bytes is closed as well.
    // Setting the expiry cancels an earlier wait on it.
    read_timer_.expires_after(pipe_->options.read_timeout);
    auto self = shared_from_this();
    read_timer_.async_wait([self](const asio::error_code& ec) {
      if (!ec) self->close();
    });
    asio::async_write(socket_, asio::buffer(*out),
                      [self, out, keep_alive](const asio::error_code& ec, std::size_t) {
                        self->read_timer_.cancel();
                        if (ec || !keep_alive || self->state_ == State::Closed)
                          return self->close();
                        // Carries on with whatever is left in in_, so a request sent before this
                        // response was finished is not lost.
                        self->begin_request();
                      });
  }

  void close() {
    if (state_ == State::Closed) return;
    // A request still waiting keeps its pending entry until it is answered or times out.
    if (state_ != State::Waiting) state_ = State::Closed;
    asio::error_code ec;
    // Errors are ignored here, since the other side may already have gone.
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    read_timer_.cancel();
  }

  // A plain pointer suffices, as the pipe joins its network thread before Impl is destroyed.
  McpPipe::Impl* pipe_;  // outlives every connection: its io context owns them
  tcp::socket socket_;
  std::uint16_t port_;
  asio::steady_timer read_timer_;
  asio::steady_timer answer_timer_;
  std::array<char, 65536> chunk_{};
  std::string in_;
  std::optional<HttpRequestReader> reader_;
  State state_ = State::Head;
  bool keep_alive_ = false;
  Clock::time_point head_deadline_;
  bool continue_sent_ = false;
  bool continue_in_flight_ = false;
  std::function<void()> after_continue_;
  std::uint64_t id_ = 0;
};

}  // namespace

void McpPipe::Impl::accept_loop(std::shared_ptr<tcp::acceptor> acceptor, std::uint16_t port) {
  Impl* self = this;
  acceptor->async_accept([self, acceptor, port](const asio::error_code& ec, tcp::socket socket) {
    // After stop() has closed the acceptor, the handler runs once more and ends the chain here.
    // The shared pointer in the lambda keeps the acceptor valid until then.
    if (!acceptor->is_open() || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors and the like: pause briefly instead of spinning.
      auto timer = std::make_shared<asio::steady_timer>(self->io, std::chrono::milliseconds(50));
      timer->async_wait([self, acceptor, port, timer](const asio::error_code&) {
        // stop() may have run during the pause, so the acceptor is checked again.
        if (acceptor->is_open()) self->accept_loop(acceptor, port);
      });
      return;
    }
    if (self->connections.load() >= self->options.max_connections) {
      // Each connection may hold a body up to the limit: past the cap, refuse outright.
      asio::error_code ignored;
      socket.close(ignored);
    } else {
      std::make_shared<Connection>(self, std::move(socket), port)->start();
    }
    // Each accept handles a single connection, so the next one is armed here, also after a
    // refusal.
    self->accept_loop(acceptor, port);
  });
}

McpPipe::McpPipe(McpEmitter emitter, McpPipeOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->emitter = std::move(emitter);
  impl_->options = options;
  // Starts the network thread last, once the emitter and options are in place. Nothing listens
  // until start() is called.
  impl_->io_thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

McpPipe::~McpPipe() {
  // The order matters: first no new connections and the waiting requests dropped, then the emits
  // finish while the loop they post to still exists, then the loop ends and its thread is joined.
  stop();
  impl_->emit_pool.join();
  impl_->work.reset();
  impl_->io.stop();
  impl_->io_thread.join();
}

std::uint16_t McpPipe::start(std::uint16_t port) {
  std::lock_guard control(impl_->control_mutex);
  // Frees the old port before binding, so the same port can be used again. If the new bind fails,
  // nothing is left running and port() is empty.
  stop();
  auto acceptor = std::make_shared<tcp::acceptor>(impl_->io);
  asio::error_code ec;
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  acceptor->open(endpoint.protocol(), ec);
  // Lets the port be bound again while old connections on it are still winding down in the TCP
  // stack.
  if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
  // Each step is skipped once an earlier one has failed, so ec holds the first error when it is
  // reported below.
  if (!ec) acceptor->listen(128, ec);
  if (ec) {
    if (ec == asio::error::address_in_use)
      throw CommandError("port " + std::to_string(port) + " is in use by another program");
    throw CommandError("could not listen on port " + std::to_string(port) + ": " + ec.message());
  }
  {
    std::lock_guard lock(impl_->running_mutex);
    impl_->running = Impl::Running{acceptor, port};
  }
  // Accepting starts on the network thread, where the acceptor is also closed; clients that
  // connect before then wait in the listen queue.
  asio::post(impl_->io,
             [impl = impl_.get(), acceptor, port] { impl->accept_loop(acceptor, port); });
  return port;
}

void McpPipe::stop() {
  std::optional<Impl::Running> was;
  {
    std::lock_guard lock(impl_->running_mutex);
    // Taking the value out under the lock means that a second stop finds nothing to close, and
    // port() reports none from here on.
    was.swap(impl_->running);
  }
  if (was) {
    // Closed on the network thread, and before returning so that a restart can bind again.
    impl_->run_on_io([&] {
      asio::error_code ec;
      was->acceptor->close(ec);
    });
  }
  std::map<std::uint64_t, Sender> dropped;
  {
    std::lock_guard lock(impl_->pending_mutex);
    // Swapped out so that the senders run without the lock held. Requests still waiting get a 503
    // at once rather than at their timeout.
    dropped.swap(impl_->pending);
  }
  for (auto& [id, sender] : dropped) sender(Dropped{});
}

std::optional<std::uint16_t> McpPipe::port() const {
  std::lock_guard lock(impl_->running_mutex);
  if (!impl_->running) return std::nullopt;
  return impl_->running->port;
}

void McpPipe::respond(std::uint64_t id, std::optional<std::string> body) {
  // An unknown id is ignored, which covers answers that come after the timeout or after stop().
  if (auto sender = impl_->take_pending(id)) (*sender)(Answered{std::move(body)});
}

// A momentary count: requests may be added or settled as soon as the lock is released.
std::size_t McpPipe::pending_count() const {
  std::lock_guard lock(impl_->pending_mutex);
  return impl_->pending.size();
}

std::size_t McpPipe::open_connections() const { return impl_->connections.load(); }

}  // namespace fennorbeck::host
