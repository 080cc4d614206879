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

namespace fennorbeck::host {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Ids never repeat within a run, also across restarts of the endpoint.
std::atomic<std::uint64_t> g_next_request_id{0};

struct Answered {
  std::optional<std::string> body;
};
struct Dropped {};
struct TimedOut {};
using Outcome = std::variant<Answered, Dropped, TimedOut>;
using Sender = std::function<void(Outcome)>;

std::string reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 202:
      return "Accepted";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Error";
  }
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string lower_text(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct Request {
  std::string method;
  std::string target;
  std::string version;
  std::multimap<std::string, std::string> headers;  // lower-case names
  std::string body;

  std::optional<std::string> header(const std::string& name) const {
    auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

// Parses the request line and headers; false when they are malformed.
bool parse_head(std::string_view head, Request& req) {
  const std::size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const std::size_t sp1 = line.find(' ');
  const std::size_t sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1 || sp1 == 0) return false;
  req.method = std::string(line.substr(0, sp1));
  req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  req.version = std::string(line.substr(sp2 + 1));
  if (req.target.empty() || req.target.find(' ') != std::string::npos) return false;
  if (req.version != "HTTP/1.1" && req.version != "HTTP/1.0") return false;
  std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view h = head.substr(pos, end - pos);
    pos = end + 2;
    if (h.empty()) continue;
    const std::size_t colon = h.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view name = h.substr(0, colon);
    if (name.find_first_of(" \t") != std::string_view::npos) return false;
    req.headers.emplace(lower_text(name), std::string(trim(h.substr(colon + 1))));
  }
  return true;
}

std::string target_path(const std::string& target) {
  std::string_view t = target;
  // Absolute form: drop the scheme and authority.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (t.size() >= scheme.size() && lower_text(t.substr(0, scheme.size())) == scheme) {
      t.remove_prefix(scheme.size());
      const std::size_t slash = t.find_first_of("/?");
      t = slash == std::string_view::npos ? std::string_view() : t.substr(slash);
      break;
    }
  }
  t = t.substr(0, t.find('?'));
  return t.empty() ? "/" : std::string(t);
}

bool host_ok(const Request& req, std::uint16_t port) {
  if (req.headers.count("host") != 1) return false;
  const std::string value = *req.header("host");
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (!(u == '\t' || (u >= 32 && u <= 126))) return false;
  }
  const std::string v = lower_text(value);
  const std::string suffix = ":" + std::to_string(port);
  return v == "127.0.0.1" + suffix || v == "localhost" + suffix;
}

}  // namespace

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
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread io_thread;
  // Emits run apart from the network loop: a page that is slow to take an event must not
  // hold up other connections.
  asio::thread_pool emit_pool{1};

  std::mutex control_mutex;  // serialises start and stop against each other
  mutable std::mutex running_mutex;
  std::optional<Running> running;
  mutable std::mutex pending_mutex;
  std::map<std::uint64_t, Sender> pending;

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

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(McpPipe::Impl* pipe, tcp::socket socket, std::uint16_t port)
      : pipe_(pipe),
        socket_(std::move(socket)),
        port_(port),
        read_timer_(socket_.get_executor()),
        answer_timer_(socket_.get_executor()) {
    ++pipe_->connections;
  }
  ~Connection() { --pipe_->connections; }

  void start() { begin_request(); }

 private:
  enum class State { Head, Body, Waiting, Writing, Closed };

  void begin_request() {
    state_ = State::Head;
    req_ = Request{};
    head_deadline_ = Clock::now() + pipe_->options.read_timeout;
    continue_sent_ = false;
    process();
  }

  void read_more() {
    if (state_ == State::Head)
      read_timer_.expires_at(head_deadline_);
    else
      read_timer_.expires_after(pipe_->options.read_timeout);
    auto self = shared_from_this();
    read_timer_.async_wait([self](const asio::error_code& ec) {
      if (!ec) self->close();
    });
    socket_.async_read_some(asio::buffer(chunk_),
                            [self](const asio::error_code& ec, std::size_t n) {
                              self->read_timer_.cancel();
                              if (ec || self->state_ == State::Closed) return self->close();
                              self->in_.append(self->chunk_.data(), n);
                              self->process();
                            });
  }

  void process() {
    if (state_ == State::Head) {
      const std::size_t end = in_.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (in_.size() > pipe_->options.header_limit)
          return reply(431, "the request headers are too large", true);
        return read_more();
      }
      if (end + 4 > pipe_->options.header_limit)
        return reply(431, "the request headers are too large", true);
      const bool ok = parse_head(std::string_view(in_).substr(0, end), req_);
      in_.erase(0, end + 4);
      if (!ok) return reply(400, "the request is malformed", true);
      if (!check_head()) return;
      state_ = State::Body;
    }
    if (state_ == State::Body) {
      const int r = collect_body();
      if (r < 0) return;  // answered
      if (r == 0) return read_more();
      dispatch();
    }
  }

  // Path, Host, Origin and method, in that order; false when a refusal was sent.
  bool check_head() {
    if (target_path(req_.target) != "/mcp") {
      reply(404, "not found: the endpoint is /mcp", true);
      return false;
    }
    if (!host_ok(req_, port_)) {
      reply(403, "forbidden: wrong Host", true);
      return false;
    }
    if (req_.headers.count("origin")) {
      reply(403, "forbidden: requests from web pages are not accepted", true);
      return false;
    }
    if (req_.method != "POST") {
      reply(405, "this server answers POST only (no event stream)", true, true);
      return false;
    }
    const auto te = req_.header("transfer-encoding");
    const auto cl = req_.header("content-length");
    if (te) {
      if (cl || lower_text(*te) != "chunked") {
        reply(400, "the request is malformed", true);
        return false;
      }
      chunked_ = true;
    } else {
      chunked_ = false;
      content_length_ = 0;
      if (cl) {
        if (req_.headers.count("content-length") != 1 || cl->empty() || cl->size() > 19 ||
            cl->find_first_not_of("0123456789") != std::string::npos) {
          reply(400, "the request is malformed", true);
          return false;
        }
        content_length_ = std::stoull(*cl);
        if (content_length_ > pipe_->options.body_limit) {
          reply(413, mcp_body_limit_text(pipe_->options.body_limit), true);
          return false;
        }
      }
    }
    chunk_remaining_ = 0;
    chunk_phase_ = ChunkPhase::Size;
    const auto expect = req_.header("expect");
    if (expect && lower_text(*expect) == "100-continue" && !continue_sent_) {
      continue_sent_ = true;
      continue_in_flight_ = true;
      auto msg = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
      auto self = shared_from_this();
      asio::async_write(socket_, asio::buffer(*msg),
                        [self, msg](const asio::error_code&, std::size_t) {
                          self->continue_in_flight_ = false;
                          // A response that was ready meanwhile goes out after it.
                          if (auto next = std::exchange(self->after_continue_, nullptr)) next();
                        });
    }
    return true;
  }

  // 1 when the body is complete, 0 when more input is needed, -1 when a refusal was sent.
  int collect_body() {
    const std::size_t limit = pipe_->options.body_limit;
    if (!chunked_) {
      const std::size_t need = content_length_ - req_.body.size();
      const std::size_t take = std::min(need, in_.size());
      req_.body.append(in_, 0, take);
      in_.erase(0, take);
      return req_.body.size() == content_length_ ? 1 : 0;
    }
    for (;;) {
      if (chunk_phase_ == ChunkPhase::Size || chunk_phase_ == ChunkPhase::Trailer) {
        const std::size_t eol = in_.find("\r\n");
        if (eol == std::string::npos) {
          if (in_.size() > 4096) return refuse(400, "the request is malformed");
          return 0;
        }
        const std::string line = in_.substr(0, eol);
        in_.erase(0, eol + 2);
        if (chunk_phase_ == ChunkPhase::Trailer) {
          if (line.empty()) return 1;
          if (++trailer_lines_ > 64) return refuse(400, "the request is malformed");
          continue;
        }
        const std::string hex(trim(std::string_view(line).substr(0, line.find(';'))));
        if (hex.empty() || hex.size() > 15 ||
            hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
          return refuse(400, "the request is malformed");
        const std::size_t size = std::stoull(hex, nullptr, 16);
        if (size == 0) {
          chunk_phase_ = ChunkPhase::Trailer;
          trailer_lines_ = 0;
          continue;
        }
        if (size > limit || req_.body.size() + size > limit)
          return refuse(413, mcp_body_limit_text(limit));
        chunk_remaining_ = size;
        chunk_phase_ = ChunkPhase::Data;
      }
      if (chunk_phase_ == ChunkPhase::Data) {
        const std::size_t take = std::min(chunk_remaining_, in_.size());
        req_.body.append(in_, 0, take);
        in_.erase(0, take);
        chunk_remaining_ -= take;
        if (chunk_remaining_ > 0) return 0;
        chunk_phase_ = ChunkPhase::DataEnd;
      }
      if (chunk_phase_ == ChunkPhase::DataEnd) {
        if (in_.size() < 2) return 0;
        if (in_.compare(0, 2, "\r\n") != 0) return refuse(400, "the request is malformed");
        in_.erase(0, 2);
        chunk_phase_ = ChunkPhase::Size;
      }
    }
  }

  int refuse(int status, const std::string& text) {
    reply(status, text, true);
    return -1;
  }

  void dispatch() {
    if (!is_valid_utf8(req_.body)) return reply(400, "the body is not UTF-8", false);
    state_ = State::Waiting;
    id_ = g_next_request_id.fetch_add(1);
    auto self = shared_from_this();
    asio::any_io_executor ex = socket_.get_executor();
    Sender sender = [self, ex](Outcome outcome) {
      asio::post(
          ex, [self, outcome = std::move(outcome)]() mutable { self->finish(std::move(outcome)); });
    };
    {
      std::lock_guard lock(pipe_->pending_mutex);
      pipe_->pending[id_] = std::move(sender);
    }
    answer_timer_.expires_after(pipe_->options.answer_timeout);
    answer_timer_.async_wait([self](const asio::error_code& ec) {
      if (ec) return;
      if (self->pipe_->take_pending(self->id_)) self->finish(TimedOut{});
    });
    asio::post(pipe_->emit_pool, [self, ex, id = id_, body = std::move(req_.body)] {
      bool ok = false;
      try {
        ok = self->pipe_->emitter && self->pipe_->emitter(id, body);
      } catch (...) {
        ok = false;
      }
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
    if (state_ == State::Closed) return;
    if (continue_in_flight_) {
      // Only one write at a time on a socket; a client that reads nothing is dropped.
      auto self = shared_from_this();
      after_continue_ = [self, status, content_type, body, close_after, allow_post] {
        self->write_response(status, content_type, body, close_after, allow_post);
      };
      read_timer_.expires_after(pipe_->options.read_timeout);
      read_timer_.async_wait([self](const asio::error_code& ec) {
        if (!ec) self->close();
      });
      return;
    }
    const auto connection = req_.header("connection");
    const bool keep_alive =
        !close_after && req_.version == "HTTP/1.1" &&
        !(connection && lower_text(*connection).find("close") != std::string::npos);
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) +
                       "\r\nContent-Type: " + content_type +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (allow_post) head += "Allow: POST\r\n";
    if (!keep_alive) head += "Connection: close\r\n";
    head += "\r\n";
    auto out = std::make_shared<std::pair<std::string, std::string>>(std::move(head), body);
    state_ = State::Writing;
    read_timer_.expires_after(pipe_->options.read_timeout);
    auto self = shared_from_this();
    read_timer_.async_wait([self](const asio::error_code& ec) {
      if (!ec) self->close();
    });
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(out->first),
                                                    asio::buffer(out->second)};
    asio::async_write(socket_, buffers,
                      [self, out, keep_alive](const asio::error_code& ec, std::size_t) {
                        self->read_timer_.cancel();
                        if (ec || !keep_alive || self->state_ == State::Closed)
                          return self->close();
                        self->begin_request();
                      });
  }

  void close() {
    if (state_ == State::Closed) return;
    // A request still waiting keeps its pending entry until it is answered or times out.
    if (state_ != State::Waiting) state_ = State::Closed;
    asio::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    read_timer_.cancel();
  }

  enum class ChunkPhase { Size, Data, DataEnd, Trailer };

  McpPipe::Impl* pipe_;  // outlives every connection: its io context owns them
  tcp::socket socket_;
  std::uint16_t port_;
  asio::steady_timer read_timer_;
  asio::steady_timer answer_timer_;
  std::array<char, 65536> chunk_{};
  std::string in_;
  Request req_;
  State state_ = State::Head;
  Clock::time_point head_deadline_;
  bool continue_sent_ = false;
  bool continue_in_flight_ = false;
  std::function<void()> after_continue_;
  bool chunked_ = false;
  std::size_t content_length_ = 0;
  std::size_t chunk_remaining_ = 0;
  ChunkPhase chunk_phase_ = ChunkPhase::Size;
  int trailer_lines_ = 0;
  std::uint64_t id_ = 0;
};

}  // namespace

void McpPipe::Impl::accept_loop(std::shared_ptr<tcp::acceptor> acceptor, std::uint16_t port) {
  Impl* self = this;
  acceptor->async_accept([self, acceptor, port](const asio::error_code& ec, tcp::socket socket) {
    if (!acceptor->is_open() || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors and the like: pause briefly instead of spinning.
      auto timer = std::make_shared<asio::steady_timer>(self->io, std::chrono::milliseconds(50));
      timer->async_wait([self, acceptor, port, timer](const asio::error_code&) {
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
    self->accept_loop(acceptor, port);
  });
}

McpPipe::McpPipe(McpEmitter emitter, McpPipeOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->emitter = std::move(emitter);
  impl_->options = options;
  impl_->io_thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

McpPipe::~McpPipe() {
  stop();
  impl_->emit_pool.join();
  impl_->work.reset();
  impl_->io.stop();
  impl_->io_thread.join();
}

std::uint16_t McpPipe::start(std::uint16_t port) {
  std::lock_guard control(impl_->control_mutex);
  stop();
  auto acceptor = std::make_shared<tcp::acceptor>(impl_->io);
  asio::error_code ec;
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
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
  asio::post(impl_->io,
             [impl = impl_.get(), acceptor, port] { impl->accept_loop(acceptor, port); });
  return port;
}

void McpPipe::stop() {
  std::optional<Impl::Running> was;
  {
    std::lock_guard lock(impl_->running_mutex);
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
  if (auto sender = impl_->take_pending(id)) (*sender)(Answered{std::move(body)});
}

std::size_t McpPipe::pending_count() const {
  std::lock_guard lock(impl_->pending_mutex);
  return impl_->pending.size();
}

std::size_t McpPipe::open_connections() const { return impl_->connections.load(); }

}  // namespace fennorbeck::host
