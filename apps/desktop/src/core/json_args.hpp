#pragma once
// Typed reading of a command's JSON argument object, one key at a time. A missing key or a
// value of the wrong type throws InvalidArgs with the shell's "invalid args" text.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "fennorbeck/host/command_bodies.hpp"

namespace fennorbeck::host {

struct InvalidArgs : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string invalid_args(const std::string& key, const std::string& command,
                         const std::string& why);

class ArgReader {
 public:
  ArgReader(std::string command, const nlohmann::json& args)
      : command_(std::move(command)), args_(args) {}

  std::string text(const char* key) const;
  std::optional<std::string> optional_text(const char* key) const;  // missing or null -> nullopt
  std::uint64_t u64(const char* key) const;
  std::uint16_t u16(const char* key) const;
  bool boolean(const char* key) const;
  std::optional<bool> optional_boolean(const char* key) const;
  Bytes bytes(const char* key) const;
  std::map<std::string, bool> bool_map(const char* key) const;
  std::map<std::string, nlohmann::json> object_map(const char* key) const;
  // Map id -> {label: text, accelerator?: text or null}; other keys of a value are ignored.
  std::map<std::string, nlohmann::json> shortcut_map(const char* key) const;
  const nlohmann::json& any(const char* key) const;
  const nlohmann::json* find(const char* key) const;  // nullptr when missing or null

  [[noreturn]] void fail(const char* key, const std::string& why) const;

 private:
  const nlohmann::json& need(const char* key) const;

  std::string command_;
  const nlohmann::json& args_;
};

// A JSON array of numbers 0-255 as bytes; throws std::invalid_argument with the reason.
Bytes bytes_from_json(const nlohmann::json& v);

}  // namespace fennorbeck::host
