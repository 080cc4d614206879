#pragma once

namespace fennorbeck::host {

// Builds the shell and runs its event loop on the calling (main) thread; returns the exit status.
int run(int argc, char** argv);

}  // namespace fennorbeck::host
