/*
 * Puts a small shell script that starts the bundled command line into a folder the shell searches,
 * and reports whether it is there. The status and both installs first find the resource folder,
 * then build the exact script text for it and compare that text with the files in the candidate
 * folders. The comparison sorts each file into up to date, stale but ours, absent, or somebody
 * else's, and that verdict decides whether it may be replaced. The install tries folders the user
 * owns first and falls back to a root shell started through the privilege helper. No state is kept
 * between calls: each one looks at the disk again.
 */
#include "fennorbeck/host/cli_installer.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "fennorbeck/host/command_bodies.hpp"
#include "fennorbeck/host/file_stores.hpp"

extern char** environ;

namespace fennorbeck::host {
namespace fs = std::filesystem;

namespace {

std::string sys_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Path text with invalid UTF-8 replaced, as shown to the page and written into the launcher.
std::string display(const fs::path& p) { return utf8_lossy(p.native()); }

// An absent location or reason becomes JSON null, so all four keys are present in every answer.
nlohmann::json status_json(bool available, bool installed, std::optional<std::string> location,
                           std::optional<std::string> reason) {
  nlohmann::ordered_json j;
  j["available"] = available;
  j["installed"] = installed;
  j["location"] = location ? nlohmann::ordered_json(*location) : nlohmann::ordered_json(nullptr);
  j["reason"] = reason ? nlohmann::ordered_json(*reason) : nlohmann::ordered_json(nullptr);
  // The router serialises it as given; keep the key order of the record.
  return nlohmann::json::parse(j.dump());
}

nlohmann::json unavailable() {
  return status_json(false, false, std::nullopt, "this build does not carry the command line");
}

// Compares by spelling first, so "/usr/local/bin/" matches "/usr/local/bin", then by identity on
// disk, which also matches a PATH entry that is a symbolic link to the folder.
bool on_path(const fs::path& folder, const std::string& path_env) {
  const fs::path want = folder.lexically_normal();
  std::size_t start = 0;
  // With "/a:/b" (5 characters) start goes 0, 3, 6 and the loop ends. An empty entry, which a
  // shell reads as the current folder, is skipped.
  while (start <= path_env.size()) {
    std::size_t end = path_env.find(':', start);
    if (end == std::string::npos) end = path_env.size();
    const std::string entry = path_env.substr(start, end - start);
    if (!entry.empty()) {
      fs::path p = fs::path(entry).lexically_normal();
      if (p == want || p / "" == want / "" || p == want / "") return true;
      std::error_code ec;
      if (fs::equivalent(p, folder, ec) && !ec) return true;
    }
    start = end + 1;
  }
  return false;
}

// Writes text to a fresh unpredictable file beside target, then renames it over target.
std::optional<std::string> write_launcher(const fs::path& target, const std::string& text) {
  // The temporary file has to be in the target's own folder: rename cannot cross file systems, and
  // within one it replaces the old launcher in a single step.
  std::string templ = (target.parent_path() / ".fennorbeck-XXXXXX").string();
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return display(target) + ": " + sys_text(errno);
  int err = 0;
  std::size_t done = 0;
  // write may take part of the text, so the loop goes on from done; an interrupted call leaves
  // done as it was and is repeated.
  while (err == 0 && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // mkostemp creates the file with mode 0600. fchmod is not subject to the umask, so the launcher
  // ends up readable and executable for everyone.
  if (err == 0 && ::fchmod(fd, 0755) != 0) err = errno;
  // The content is flushed before the rename, so a crash cannot leave the launcher's name on a
  // file whose text was not yet stored.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // close runs even after a failure, but its error counts only when no earlier one was recorded.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(templ.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(templ.c_str());
    return display(target) + ": " + sys_text(err);
  }
  return std::nullopt;
}

std::string trim_space(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

}  // namespace

// Standard input and output are tied to /dev/null and standard error goes into a pipe, which is
// read to its end before the child is waited for. Waiting first could hang, with the child blocked
// on a full pipe.
ProcessResult run_process(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::system_error(EINVAL, std::generic_category());
  int pipe_fds[2];
  // Both ends close themselves when the child executes its program; the copy made on descriptor 2
  // does not inherit that flag and stays open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  // posix_spawnp returns the error number itself rather than setting errno.
  if (rc != 0) {
    ::close(pipe_fds[0]);
    throw std::system_error(rc, std::generic_category());
  }
  ProcessResult result;
  std::array<char, 4096> buf{};
  // End of file arrives once every write end is closed, which is why the parent gave up its own
  // copy above. Output past the bound is still read and dropped so that the child can finish.
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Keep a bounded amount: only the message matters.
    if (result.standard_error.size() < 65536) result.standard_error.append(buf.data(), n);
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal is reported the way shells do it: signal 9 gives 128 + 9 = 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The order of the folders is the order of preference: the user's own comes before the system-wide
// one. Without HOME only the latter is offered, and without PATH no folder counts as searched, so
// the quiet install writes nothing.
CliLayout default_cli_layout(std::optional<fs::path> resource_dir) {
  CliLayout layout;
  layout.resource_dir = std::move(resource_dir);
  if (const char* home = std::getenv("HOME"); home && *home)
    layout.launcher_folders.push_back(fs::path(home) / ".local" / "bin");
  layout.system_folder = "/usr/local/bin";
  layout.launcher_folders.push_back(layout.system_folder);
  if (const char* path = std::getenv("PATH")) layout.path_env = path;
  std::error_code ec;
  layout.temp_root = fs::temp_directory_path(ec);
  if (ec) layout.temp_root = "/tmp";
  return layout;
}

std::optional<fs::path> cli_dir(const CliLayout& layout) {
  if (!layout.resource_dir) return std::nullopt;
  const fs::path cli = *layout.resource_dir / "cli";
  // stat follows symbolic links, so a link to a regular file is accepted too.
  struct stat st {};
  if (::stat((cli / "fennorbeck.mjs").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return cli;
  return std::nullopt;
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string sh_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

bool temporary_location(const fs::path& cli) {
  const std::string p = display(cli);
  return p.find("/AppTranslocation/") != std::string::npos || p.rfind("/Volumes/", 0) == 0;
}

// The marker must stay at the start of the second line, where inspect_launcher and the privileged
// script look for it. Any change to this text turns launchers already installed from Current into
// Ours, and the next install rewrites them. exec hands the process over to the start script, so
// its exit status reaches the caller directly.
std::string launcher_script(const fs::path& cli) {
  return std::string("#!/bin/sh\n") + kLauncherMarker +
         ", which rewrites this file when the app moves.\n" + "exec /bin/sh " +
         sh_quote(display(cli / "fennorbeck")) + " \"$@\"\n";
}

// Whatever cannot be identified counts as Foreign, so that it is not overwritten. lstat does not
// follow links, so a symbolic link is Foreign even when it points to a launcher of ours.
LauncherState inspect_launcher(const fs::path& path, const std::string& expected) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? LauncherState::Missing : LauncherState::Foreign;
  if (!S_ISREG(st.st_mode)) return LauncherState::Foreign;
  std::string text;
  try {
    // A launcher is three short lines; a large file there is somebody else's program.
    const Bytes b = read_whole_file(path, std::size_t{1} << 20);
    text.assign(b.begin(), b.end());
  } catch (const std::system_error&) {
    return LauncherState::Foreign;
  }
  // Not UTF-8: somebody else's program.
  if (!is_valid_utf8(text)) return LauncherState::Foreign;
  if (text == expected) return LauncherState::Current;
  const std::size_t first = text.find('\n');
  if (first == std::string::npos) return LauncherState::Foreign;
  // Without a second line break the count is huge and substr cuts it to the rest of the text.
  std::string second = text.substr(first + 1, text.find('\n', first + 1) - first - 1);
  if (!second.empty() && second.back() == '\r') second.pop_back();
  return second.rfind(kLauncherMarker, 0) == 0 ? LauncherState::Ours : LauncherState::Foreign;
}

namespace {

// Only an exact match counts as installed: a launcher that still names an older location is
// reported as not installed.
nlohmann::json status_for(const CliLayout& layout, const fs::path& cli) {
  const std::string expected = launcher_script(cli);
  for (const auto& folder : layout.launcher_folders) {
    const fs::path p = folder / "fennorbeck";
    if (inspect_launcher(p, expected) == LauncherState::Current)
      return status_json(true, true, display(p), std::nullopt);
  }
  return status_json(true, false, std::nullopt,
                     temporary_location(cli)
                         ? "the app runs from its disk image or a temporary copy: move it to "
                           "Applications first"
                         : "not on the PATH yet: Help > Install command line tool");
}

}  // namespace

nlohmann::json cli_status(const CliLayout& layout) {
  const auto cli = cli_dir(layout);
  if (!cli) return unavailable();
  return status_for(layout, *cli);
}

// A launcher that is already current in any listed folder ends the work, so no second one is added
// elsewhere. Otherwise a folder that fails or holds a foreign file does not stop the search; the
// text returned is that of the last such folder.
std::optional<std::string> install_quietly(const CliLayout& layout, const fs::path& cli) {
  if (temporary_location(cli)) return "the app runs from a temporary location";
  const std::string expected = launcher_script(cli);
  for (const auto& folder : layout.launcher_folders)
    if (inspect_launcher(folder / "fennorbeck", expected) == LauncherState::Current)
      return std::nullopt;
  std::string pending = "no folder on the PATH may be written without a password";
  for (const auto& folder : layout.launcher_folders) {
    struct stat st {};
    // Only an existing folder of this user that the shell searches; never one made here.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (st.st_uid != ::geteuid() || !on_path(folder, layout.path_env)) continue;
    const fs::path target = folder / "fennorbeck";
    switch (inspect_launcher(target, expected)) {
      case LauncherState::Current:
        return std::nullopt;
      case LauncherState::Ours:
      case LauncherState::Missing:
        if (auto err = write_launcher(target, expected))
          pending = *err;
        else
          return std::nullopt;
        break;
      case LauncherState::Foreign:
        pending = display(target) + " belongs to something else";
        break;
    }
  }
  return pending;
}

nlohmann::json cli_install(const CliLayout& layout) {
  const auto cli = cli_dir(layout);
  if (!cli) return unavailable();
  if (temporary_location(*cli))
    throw CommandError(
        "Move Fennorbeck to the Applications folder, open it from there, and try again.");
  if (!install_quietly(layout, *cli)) return status_for(layout, *cli);

  const std::string expected = launcher_script(*cli);
  const fs::path target = layout.system_folder / "fennorbeck";
  const std::string refusal =
      display(target) + " already exists and is not Fennorbeck's: it was left alone.";
  // Checked before the helper starts, so nobody is asked for a password for an install that would
  // be refused.
  if (inspect_launcher(target, expected) == LauncherState::Foreign) throw CommandError(refusal);

  // The helper copies from a file in a folder only this user can enter, under a name nobody
  // can guess, so no other local user can swap the content in between.
  std::string dir_templ = (layout.temp_root / "fennorbeck-cli-XXXXXX").string();
  if (!::mkdtemp(dir_templ.data())) throw CommandError(sys_text(errno));
  const fs::path private_dir = dir_templ;
  // Removes the private folder on every way out, thrown errors included. The error_code form keeps
  // remove_all from throwing inside the destructor.
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{private_dir};
  std::string file_templ = (private_dir / "launcher-XXXXXX").string();
  const int fd = ::mkostemp(file_templ.data(), O_CLOEXEC);
  if (fd < 0) throw CommandError(sys_text(errno));
  int err = 0;
  std::size_t done = 0;
  while (err == 0 && done < expected.size()) {
    const ssize_t n = ::write(fd, expected.data() + done, expected.size() - done);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // The helper only reads this copy; the script sets the execute permission on the final file.
  if (err == 0 && ::fchmod(fd, 0644) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) throw CommandError(sys_text(err));

  // Runs as root: re-check that the target is not somebody else's file (it may have changed
  // since it was inspected), then copy into a fresh name in the folder and rename it over.
  const std::string f = sh_quote(display(layout.system_folder));
  const std::string t = sh_quote(display(target));
  const std::string src = sh_quote(file_templ);
  // A link, a non-regular file or a second line without the marker prints the refusal and exits
  // with 3. set -e ends the script if mkdir or mktemp fails, and a failed copy removes its
  // temporary file and exits with 1.
  const std::string script =
      "set -e; mkdir -p " + f + "; if [ -L " + t + " ] || { [ -e " + t + " ] && ! [ -f " + t +
      " ]; }; then echo " + sh_quote(refusal) + " >&2; exit 3; fi; if [ -e " + t +
      " ]; then case \"$(sed -n 2p " + t + ")\" in " + sh_quote(kLauncherMarker) +
      "*) ;; *) echo " + sh_quote(refusal) + " >&2; exit 3;; esac; fi; tmp=$(mktemp " +
      sh_quote(display(layout.system_folder / ".fennorbeck-XXXXXX")) + "); if cat " + src +
      " > \"$tmp\" && chmod 755 \"$tmp\" && mv -f \"$tmp\" " + t +
      "; then exit 0; fi; rm -f \"$tmp\"; exit 1";
  ProcessResult result;
  try {
    result = layout.run({layout.privileged_program, "/bin/sh", "-c", script});
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::no_such_file_or_directory)
      throw CommandError("a system-wide install needs " + layout.privileged_program +
                         " (polkit), which is not installed");
    throw CommandError(e.code().message());
  }
  if (result.exit_code != 0) {
    // pkexec answers 126 when the password prompt was dismissed or authorisation refused.
    if (result.exit_code == 126) throw CommandError("Cancelled.");
    // The refusal printed by the script arrives here and becomes the error text, without the line
    // break that echo adds.
    std::string text = trim_space(utf8_lossy(result.standard_error));
    if (text.empty())
      text = layout.privileged_program + " exited with status " + std::to_string(result.exit_code);
    throw CommandError(text);
  }
  // The answer comes from inspecting the folders again, not from the helper's exit status.
  return status_for(layout, *cli);
}

}  // namespace fennorbeck::host
