#pragma once
// The application's command bodies with their settings spelled out (tests shorten the agent
// endpoint's time-outs and point the launcher at temporary folders).

#include <functional>
#include <memory>

#include "fennorbeck/host/cli_installer.hpp"
#include "fennorbeck/host/command_bodies.hpp"
#include "fennorbeck/host/mcp_pipe.hpp"

namespace fennorbeck::host {

struct HostBodiesOptions {
  McpPipeOptions mcp;
  // The launcher layout for one call; default_cli_layout over env.resource_dir() when empty.
  std::function<CliLayout(HostEnvironment&)> cli_layout;
  // Starts a detached thread running the job; throws when no thread can be started (the
  // set-up step then stops the process). A plain std::thread when empty.
  std::function<void(std::function<void()> job)> spawn_detached;
};

std::unique_ptr<CommandBodies> make_command_bodies(HostEnvironment& env, HostBodiesOptions options);

}  // namespace fennorbeck::host
