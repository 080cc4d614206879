#pragma once
// The command-line launcher: a three-line script named "fennorbeck" in a folder on the PATH
// that runs the start script in the application's resource folder "cli".

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fennorbeck::host {

enum class LauncherState { Current, Ours, Missing, Foreign };

struct ProcessResult {
  int exit_code = 0;
  std::string standard_error;
};

// Runs argv[0] (looked up on PATH) with the rest as arguments, waits for it, and gives its exit
// status and standard error; throws std::system_error when it cannot be started.
ProcessResult run_process(const std::vector<std::string>& argv);

struct CliLayout {
  std::optional<std::filesystem::path> resource_dir;
  // Folders the launcher may live in, in order; the quiet install writes only those of them
  // that are on PATH and owned by the user.
  std::vector<std::filesystem::path> launcher_folders;
  // The system-wide folder the privileged install writes (one of launcher_folders).
  std::filesystem::path system_folder;
  std::string path_env;
  // Where the privileged install's private folder is made.
  std::filesystem::path temp_root;
  // The privilege helper and how programs are run.
  // An absolute path: a program of that name earlier on PATH must not get the password.
  std::string privileged_program = "/usr/bin/pkexec";
  std::function<ProcessResult(const std::vector<std::string>&)> run = run_process;
};

// ~/.local/bin then /usr/local/bin, with PATH, the temporary folder and pkexec of this process.
CliLayout default_cli_layout(std::optional<std::filesystem::path> resource_dir);

inline constexpr const char* kLauncherMarker = "# Installed by the Fennorbeck app";

// The resource folder's "cli" when its "fennorbeck.mjs" is a regular file.
std::optional<std::filesystem::path> cli_dir(const CliLayout& layout);
std::string sh_quote(const std::string& text);
bool temporary_location(const std::filesystem::path& cli);
std::string launcher_script(const std::filesystem::path& cli);
LauncherState inspect_launcher(const std::filesystem::path& path, const std::string& expected);

// CliStatus {available, installed, location, reason}.
nlohmann::json cli_status(const CliLayout& layout);
// Writes or refreshes the launcher without asking for privileges; the error text, or nullopt
// when done. A foreign file is never touched and no folder is created.
std::optional<std::string> install_quietly(const CliLayout& layout,
                                           const std::filesystem::path& cli);
// The quiet install, else the privileged one; CliStatus, or throws CommandError.
nlohmann::json cli_install(const CliLayout& layout);

}  // namespace fennorbeck::host
