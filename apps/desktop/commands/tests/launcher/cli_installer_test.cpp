// The command-line launcher: its states, the quiet install and the privileged install.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "../fake_environment.hpp"
#include "fennorbeck/host/file_stores.hpp"
#include "fennorbeck/host/host_bodies.hpp"

namespace fennorbeck::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::error_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Lays out a bundled command line, a user folder and a system folder inside one temporary folder.
// The layout is plain data, so each test alters the fields it needs before it calls the installer.
class LauncherTest : public ::testing::Test {
 protected:
  TempDir tmp;
  CliLayout layout;
  fs::path cli, user_bin, system_bin;
  std::vector<std::vector<std::string>> helper_calls;

  void SetUp() override {
    // Quotes and blanks in every path, so that both the launcher and the helper's command
    // have to quote them.
    cli = tmp.path / "it's \"App\" dir" / "cli";
    fs::create_directories(cli);
    // This file may be empty because the tests use just its presence: without it the command line
    // counts as unavailable.
    write_file(cli / "fennorbeck.mjs", "");
    // Prints each argument followed by a bar, which makes the boundaries between arguments visible
    // in the output.
    write_file(cli / "fennorbeck", "printf '%s|' \"$@\"\n");
    user_bin = tmp.path / "home bin";
    system_bin = tmp.path / "sys 'bin\"";
    // The user folder exists from the start, while system_bin is left uncreated on purpose: some
    // tests check that the quiet install does not create it, others that the privileged one does.
    fs::create_directories(user_bin);
    fs::create_directories(tmp.path / "tmproot");
    layout.resource_dir = cli.parent_path();
    layout.launcher_folders = {user_bin, system_bin};
    layout.system_folder = system_bin;
    layout.path_env = "/usr/bin:" + user_bin.string() + ":" + system_bin.string();
    layout.temp_root = tmp.path / "tmproot";
    // Stands in for pkexec: records the call and runs the command without it.
    layout.run = [this](const std::vector<std::string>& argv) {
      // The first element is the helper's own path. Dropping it runs the rest as the current user,
      // so the real copy command is exercised without a password.
      helper_calls.push_back(argv);
      return run_process(std::vector<std::string>(argv.begin() + 1, argv.end()));
    };
  }
  std::string expected() const { return launcher_script(cli); }
};

TEST_F(LauncherTest, ScriptQuotesThePathAndPassesArguments) {
  // A single quote cannot be escaped inside single quotes. The text is closed, an escaped quote is
  // added and the quoting is opened again, so it's becomes 'it' then \' then 's'.
  EXPECT_EQ(sh_quote("it's"), "'it'\\''s'");
  const std::string script = expected();
  EXPECT_EQ(script.substr(0, script.find("exec")),
            "#!/bin/sh\n# Installed by the Fennorbeck app, which rewrites this file when the app "
            "moves.\n");
  write_file(tmp.path / "launcher", script);
  // Run the launcher; the start script prints its arguments.
  const std::string out_file = (tmp.path / "out").string();
  // After -c and its command, the next two arguments become $0, the launcher, and $1, the output
  // file, so neither path needs quoting in the command text. The three launcher arguments hold a
  // blank, a quote and a dollar sign, and each has to arrive unchanged.
  const ProcessResult r =
      run_process({"/bin/sh", "-c", "/bin/sh \"$0\" 'a b' \"c'd\" '$x' > \"$1\"",
                   (tmp.path / "launcher").string(), out_file});
  EXPECT_EQ(r.exit_code, 0) << r.standard_error;
  EXPECT_EQ(read_file(out_file), "a b|c'd|$x|");
}

TEST_F(LauncherTest, InspectStates) {
  const fs::path p = tmp.path / "fennorbeck";
  EXPECT_EQ(inspect_launcher(p, expected()), LauncherState::Missing);
  // A file is ours when its first line is the shell line and its second begins with the marker,
  // whatever follows. Windows line ends are accepted. A blank before the marker, or a binary that
  // merely holds the marker on its second line, makes the file foreign.
  const std::vector<std::pair<std::string, LauncherState>> cases = {
      {expected(), LauncherState::Current},
      {"#!/bin/sh\n# Installed by the Fennorbeck app, which rewrites...\nexec /old/path\n",
       LauncherState::Ours},
      {"#!/bin/sh\r\n# Installed by the Fennorbeck app\r\n", LauncherState::Ours},
      {"#!/bin/sh\n", LauncherState::Foreign},
      {"#!/bin/sh\nexec something-else\n", LauncherState::Foreign},
      {"#!/bin/sh\n # Installed by the Fennorbeck app\n", LauncherState::Foreign},
      {"\x7f"
       "ELF\n# Installed by the Fennorbeck app\n\xff\xfe",
       LauncherState::Foreign},
  };
  for (const auto& [text, want] : cases) {
    write_file(p, text);
    EXPECT_EQ(inspect_launcher(p, expected()), want) << text;
  }
  write_file(tmp.path / "real", expected());
  fs::remove(p);
  fs::create_symlink(tmp.path / "real", p);  // even a link to a current launcher
  EXPECT_EQ(inspect_launcher(p, expected()), LauncherState::Foreign);
  fs::remove(p);
  // Something other than a regular file under this name is foreign as well, so it will not be
  // replaced.
  fs::create_directory(p);
  EXPECT_EQ(inspect_launcher(p, expected()), LauncherState::Foreign);
}

TEST_F(LauncherTest, QuietInstallWritesOnlyUserFoldersOnThePath) {
  nlohmann::json status = cli_status(layout);
  EXPECT_EQ(
      status.dump(),
      R"({"available":true,"installed":false,"location":null,"reason":"not on the PATH yet: Help > Install command line tool"})");

  // The user folder is not on PATH: nothing is written there.
  layout.path_env = "/usr/bin";
  EXPECT_EQ(install_quietly(layout, cli),
            "no folder on the PATH may be written without a password");
  EXPECT_FALSE(fs::exists(user_bin / "fennorbeck"));
  EXPECT_FALSE(fs::exists(system_bin));  // never creates a folder

  // The trailing slash must not keep the PATH entry from matching the folder in the layout.
  layout.path_env = user_bin.string() + "/";
  EXPECT_EQ(install_quietly(layout, cli), std::nullopt);
  const fs::path launcher = user_bin / "fennorbeck";
  EXPECT_EQ(read_file(launcher), expected());
  struct stat st {};
  ASSERT_EQ(::stat(launcher.c_str(), &st), 0);
  // The mask drops the file-type bits. The launcher has to be executable for everybody and
  // writable for its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(cli_status(layout), (nlohmann::json{{"available", true},
                                                {"installed", true},
                                                {"location", launcher.string()},
                                                {"reason", nullptr}}));

  // The application moved: the old launcher is ours and is rewritten.
  write_file(launcher, "#!/bin/sh\n# Installed by the Fennorbeck app, old\nexec /gone\n");
  // Installed means current: a launcher that is ours but points to the old place does not count,
  // and this is what leads to the rewrite.
  EXPECT_FALSE(cli_status(layout)["installed"]);
  EXPECT_EQ(install_quietly(layout, cli), std::nullopt);
  EXPECT_EQ(read_file(launcher), expected());
  // Only the launcher is left in the folder: the temporary file was renamed over it.
  EXPECT_EQ(std::distance(fs::directory_iterator(user_bin), fs::directory_iterator()), 1);
}

TEST_F(LauncherTest, ForeignFilesAreNeverTouched) {
  const std::string foreign = "#!/bin/sh\necho someone else\n";
  write_file(user_bin / "fennorbeck", foreign);
  // The system folder does not exist yet, so no other folder can take the launcher and the foreign
  // file is the reason reported.
  EXPECT_EQ(install_quietly(layout, cli),
            (user_bin / "fennorbeck").string() + " belongs to something else");
  EXPECT_EQ(read_file(user_bin / "fennorbeck"), foreign);

  // A later folder that the user may write takes the launcher instead.
  fs::create_directories(system_bin);
  EXPECT_EQ(install_quietly(layout, cli), std::nullopt);
  EXPECT_EQ(read_file(system_bin / "fennorbeck"), expected());
  EXPECT_EQ(read_file(user_bin / "fennorbeck"), foreign);

  // The privileged install refuses a foreign system launcher without asking.
  fs::remove(system_bin / "fennorbeck");
  fs::create_symlink(cli / "fennorbeck", system_bin / "fennorbeck");
  // Takes both launcher folders off the PATH, so the quiet install has nowhere to write and
  // cli_install has to consider the system folder.
  layout.path_env = "/usr/bin";
  EXPECT_EQ(error_of([&] { cli_install(layout); }),
            (system_bin / "fennorbeck").string() +
                " already exists and is not Fennorbeck's: it was left alone.");
  EXPECT_TRUE(helper_calls.empty());
  EXPECT_TRUE(fs::is_symlink(system_bin / "fennorbeck"));
}

TEST_F(LauncherTest, PrivilegedInstallCopiesThroughAPrivateFile) {
  layout.path_env = "/usr/bin";  // the quiet install cannot help
  const nlohmann::json status = cli_install(layout);
  ASSERT_EQ(helper_calls.size(), 1u);
  EXPECT_EQ(helper_calls[0][0], "/usr/bin/pkexec");
  EXPECT_EQ(status["installed"], true);
  EXPECT_EQ(status["location"], (system_bin / "fennorbeck").string());
  EXPECT_EQ(read_file(system_bin / "fennorbeck"), expected());
  // The private folder is gone, and no temporary name is left in the target folder.
  EXPECT_TRUE(fs::is_empty(tmp.path / "tmproot"));
  EXPECT_EQ(std::distance(fs::directory_iterator(system_bin), fs::directory_iterator()), 1);

  // A foreign file that appears between the check and the helper's copy is left alone.
  const std::string foreign = "#!/bin/sh\nexec other\n";
  fs::remove(system_bin / "fennorbeck");
  // This helper plants the foreign file after cli_install has made its own check and before the
  // command runs. The command must therefore check again by itself, and its refusal has to come
  // back as the same message.
  layout.run = [&](const std::vector<std::string>& argv) {
    write_file(system_bin / "fennorbeck", foreign);
    return run_process(std::vector<std::string>(argv.begin() + 1, argv.end()));
  };
  EXPECT_EQ(error_of([&] { cli_install(layout); }),
            (system_bin / "fennorbeck").string() +
                " already exists and is not Fennorbeck's: it was left alone.");
  EXPECT_EQ(read_file(system_bin / "fennorbeck"), foreign);
}

TEST_F(LauncherTest, PrivilegedInstallFailures) {
  layout.path_env = "/usr/bin";
  // Each entry replaces the helper's outcome. Status 126 is reported as a cancel whatever the
  // error text says. Otherwise the trimmed error text is the message, and the exit status stands
  // in when there is none. A helper that cannot be started throws: ENOENT gets the hint about
  // polkit, other errors their system text.
  const std::vector<std::pair<std::function<ProcessResult()>, std::string>> cases = {
      {[] {
         return ProcessResult{126, "Error executing command as another user: Not authorized"};
       },
       "Cancelled."},
      {[] {
         return ProcessResult{1, "  mkdir: cannot create directory\n"};
       },
       "mkdir: cannot create directory"},
      {[] {
         return ProcessResult{4, ""};
       },
       "/usr/bin/pkexec exited with status 4"},
      {[]() -> ProcessResult { throw std::system_error(ENOENT, std::generic_category()); },
       "a system-wide install needs /usr/bin/pkexec (polkit), which is not installed"},
      {[]() -> ProcessResult { throw std::system_error(EACCES, std::generic_category()); },
       "Permission denied"},
  };
  for (const auto& [result, want] : cases) {
    layout.run = [&](const std::vector<std::string>&) { return result(); };
    EXPECT_EQ(error_of([&] { cli_install(layout); }), want);
    // The private folder has to be removed on every one of these paths, including those where the
    // helper throws.
    EXPECT_TRUE(fs::is_empty(tmp.path / "tmproot"));
  }
}

TEST_F(LauncherTest, UnavailableAndTemporaryLocations) {
  const nlohmann::json unavailable = {{"available", false},
                                      {"installed", false},
                                      {"location", nullptr},
                                      {"reason", "this build does not carry the command line"}};
  CliLayout none = layout;
  none.resource_dir = std::nullopt;
  EXPECT_EQ(cli_status(none), unavailable);
  EXPECT_EQ(cli_install(none), unavailable);
  fs::remove(cli / "fennorbeck.mjs");
  EXPECT_EQ(cli_status(layout), unavailable);

  // The first form is matched at the start of the path, so /opt/Volumes does not count, while the
  // AppTranslocation folder is found further inside.
  EXPECT_TRUE(temporary_location("/Volumes/Fennorbeck/Fennorbeck.app/cli"));
  EXPECT_TRUE(temporary_location("/private/var/x/AppTranslocation/y/cli"));
  EXPECT_FALSE(temporary_location("/opt/Volumes/cli"));
  EXPECT_EQ(install_quietly(layout, "/Volumes/F/cli"), "the app runs from a temporary location");
}

TEST_F(LauncherTest, SetupInstallsOnItsOwnThread) {
  testing::FakeEnvironment env;
  HostBodiesOptions options;
  options.cli_layout = [this](HostEnvironment&) { return layout; };
  auto bodies = make_command_bodies(env, options);
  bodies->setup();
  const fs::path launcher = user_bin / "fennorbeck";
  // setup returns before the installation is done, so the file is awaited for up to 2 s. Its
  // existence is enough to go on: the launcher is renamed into place and so appears with its full
  // content.
  for (int i = 0; i < 200 && !fs::exists(launcher); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(read_file(launcher), expected());
  EXPECT_EQ(bodies->cli_status()["installed"], true);
}

TEST_F(LauncherTest, ALauncherThreadThatCannotStartIsFatal) {
  // This style starts the test program anew for the dying child. A plain fork would copy just the
  // calling thread, while locks held by the others would stay locked in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the agent endpoint runs its own thread
  testing::FakeEnvironment env;
  int spawned = 0;
  HostBodiesOptions options;
  options.cli_layout = [this](HostEnvironment&) { return layout; };
  // Throws the error that std::thread gives when the system has no thread to spare.
  options.spawn_detached = [&spawned](std::function<void()>) {
    ++spawned;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  auto bodies = make_command_bodies(env, options);
  // setup runs in the child process here, so the increment of spawned is lost with it. The
  // parent's count is still 0, and the check further down measures the second setup alone.
  EXPECT_DEATH(bodies->setup(), "failed to spawn thread");

  // Without a launcher folder no thread is asked for, so start-up goes on.
  options.cli_layout = [](HostEnvironment&) { return default_cli_layout(std::nullopt); };
  auto without_cli = make_command_bodies(env, options);
  without_cli->setup();
  EXPECT_EQ(spawned, 0);
  EXPECT_FALSE(fs::exists(user_bin / "fennorbeck"));
}

}  // namespace
}  // namespace fennorbeck::host
