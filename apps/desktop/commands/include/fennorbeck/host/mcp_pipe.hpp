#pragma once
// The local agent endpoint: HTTP/1.1 POST "/mcp" on 127.0.0.1. Each accepted request gets an id
// and is handed to the page as the event "mcp://request"; the page's answer comes back through
// respond() and is returned to the agent.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fennorbeck::host {

struct McpPipeOptions {
  // How long a request waits for the page's answer.
  std::chrono::milliseconds answer_timeout{std::chrono::seconds(120)};
  // Agents send pictures and files inside bodies, so bodies well over 4 MB are expected.
  std::size_t body_limit = 32u << 20;
  // Request line and headers together.
  std::size_t header_limit = 64u << 10;
  // A connection that sends nothing for this long (or takes this long for its headers) is
  // dropped, so slow or stalled clients never hold resources for long.
  std::chrono::milliseconds read_timeout{std::chrono::seconds(30)};
  // Open connections at most; further ones are closed at once. Bounds the memory that bodies
  // in flight can take.
  std::size_t max_connections = 512;
};

// Sends (id, body) to the page; false when the window cannot take it.
using McpEmitter = std::function<bool(std::uint64_t id, const std::string& body)>;

// The text of a refused body; it names the limit actually enforced.
std::string mcp_body_limit_text(std::size_t body_limit);

class McpPipe {
 public:
  explicit McpPipe(McpEmitter emitter, McpPipeOptions options = {});
  ~McpPipe();
  McpPipe(const McpPipe&) = delete;
  McpPipe& operator=(const McpPipe&) = delete;

  // Stops a running endpoint, then listens on 127.0.0.1:port; throws CommandError.
  std::uint16_t start(std::uint16_t port);
  // Ends the accept loop and answers every waiting request "stopped"; accepted connections
  // stay until they finish or go idle.
  void stop();
  std::optional<std::uint16_t> port() const;
  // The page's answer for a request; unknown ids are ignored.
  void respond(std::uint64_t id, std::optional<std::string> body);

  // For tests and diagnostics.
  std::size_t pending_count() const;
  std::size_t open_connections() const;

  struct Impl;  // opaque: the network loop and the shared state its connections use

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace fennorbeck::host
