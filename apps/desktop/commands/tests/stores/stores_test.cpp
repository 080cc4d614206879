// Automatic saves, personal fonts and the openers of files handed to the application.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "../fake_environment.hpp"
#include "fennorbeck/host/file_stores.hpp"

namespace fennorbeck::host {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::FakeEnvironment;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Directory iteration order is unspecified, so the names are sorted to let callers compare against
// a fixed list. The iterator throws if the folder is missing, which fails the test rather than
// returning an empty list.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Dots, hyphens and underscores survive but path separators do not, so "../../etc/passwd" becomes
// one plain file name. Different ids can share a safe form: "a/b c" and "a?b!c" both give "a_b_c".
TEST(FileNames, SanitizeIdKeepsSafeAsciiAndReplacesEachCharacter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"untitled-3f2a.b_C9", "untitled-3f2a.b_C9"},
      {"a/b c", "a_b_c"},
      {"caf\xC3\xA9", "caf_"},             // one two-byte character, one "_"
      {"\xE6\x97\xA5\xE6\x9C\xAC", "__"},  // two three-byte characters
      {"\xF0\x9F\x98\x80x", "_x"},         // a four-byte character
      {"a\xFF\xFE", "a__"},                // stray bytes count one each
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(sanitize_id(in), want) << in;
}

// The suffix is appended instead of replacing the extension, so the ".vemb" and ".json" halves of
// one save get separate temporary names.
TEST(FileNames, TmpSiblingAndExtensionTest) {
  EXPECT_EQ(sibling_tmp_path("/d/a.vemb"), fs::path("/d/a.vemb.tmp"));
  EXPECT_EQ(sibling_tmp_path("/d/.json"), fs::path("/d/.json.tmp"));
  // Case is ignored on both sides and only the last extension counts. A name that is just a
  // leading dot and letters, such as ".vemb", has no extension under std::filesystem rules.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"/x/Rose.vemb", "vemb", true},      {"/x/Rose.VEMB", "vemb", true},
      {"/x/Rose.vemb.zip", "vemb", false}, {"/x/.vemb", "vemb", false},
      {"/x/vemb", "vemb", false},          {"/x/a.fnz", "FNZ", true},
      {"/x/a.vem", "vemb", false},         {"", "vemb", false},
  };
  for (const auto& [path, ext, want] : cases) EXPECT_EQ(has_extension(path, ext), want) << path;
}

// Member order matters: the bodies work on env, so they are declared after it and destroyed before
// it, and the temporary folder goes last. Each test gets a fresh fixture.
class AutosaveTest : public ::testing::Test {
 protected:
  TempDir tmp;
  FakeEnvironment env;
  std::unique_ptr<CommandBodies> bodies;
  fs::path dir;
  void SetUp() override {
    // This folder does not exist yet; the commands have to create it, along with "autosave" below
    // it, on first use.
    env.data_dir = tmp.path / "data";
    bodies = make_command_bodies(env);
    dir = env.data_dir / "autosave";
  }
  // Label, time and mode are fixed, so saves made here differ only in key and bytes. The key is
  // passed raw; turning it into a file name is left to the command.
  void put(const std::string& key, const std::string& bytes) {
    bodies->autosave_put(key, "Rose", 1700000000123, "new", Bytes(bytes.begin(), bytes.end()));
  }
  // The command answers with an array of byte values, or null when there is no save. Null becomes
  // a marker text so that it cannot be confused with an empty save, which gives "".
  std::string get(const std::string& key) {
    const auto j = bodies->autosave_get_bytes(key);
    if (j.is_null()) return "<null>";
    std::string s;
    for (const auto& v : j) s.push_back(static_cast<char>(v.get<int>()));
    return s;
  }
};

TEST_F(AutosaveTest, PutGetListDeleteRoundTrip) {
  EXPECT_EQ(bodies->autosave_dir().get<std::string>(), dir.string());
  put("a/b c", "PK\x03\x04");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a_b_c.json", "a_b_c.vemb"}));
  // Comparing the raw text pins the field order and the snake_case names on disk; the list answer
  // further down uses camelCase for the same values. The length is 4: "P", "K" and two control
  // bytes.
  EXPECT_EQ(read_file(dir / "a_b_c.json"),
            R"({"label":"Rose","saved_at":1700000000123,"source_mode":"new","byte_length":4})");
  EXPECT_EQ(get("a/b c"), "PK\x03\x04");
  EXPECT_EQ(get("a?b!c"), "PK\x03\x04");  // same safe form, same save

  const auto list = bodies->autosave_list();
  ASSERT_EQ(list.size(), 1u);
  // The record does not hold the original key, so the list reports the safe file name "a_b_c".
  // That form works as a key too, because sanitizing it again changes nothing.
  EXPECT_EQ(list[0], (nlohmann::json{{"key", "a_b_c"},
                                     {"label", "Rose"},
                                     {"savedAt", 1700000000123ull},
                                     {"sourceMode", "new"},
                                     {"byteLength", 4}}));

  put("a/b c", "second");
  EXPECT_EQ(get("a/b c"), "second");
  EXPECT_TRUE(bodies->autosave_delete("a/b c").is_null());
  EXPECT_EQ(get("a/b c"), "<null>");
  EXPECT_TRUE(names_in(dir).empty());
  // Deleting a key that was never saved counts as success, so callers need not check first.
  EXPECT_TRUE(bodies->autosave_delete("never-saved").is_null());
}

TEST_F(AutosaveTest, EmptyKeyAndEmptyBytes) {
  put("", "");
  EXPECT_EQ(bodies->autosave_get_bytes(""), nlohmann::json::array());  // not null
  EXPECT_TRUE(bodies->autosave_list().empty());                        // ".vemb" has no extension
  bodies->autosave_delete("");
  EXPECT_TRUE(names_in(dir).empty());
}

// Each pair below is wrong in one respect, so a listing that drops one check shows an extra entry.
TEST_F(AutosaveTest, ListSkipsWhatIsNotACompleteSave) {
  put("good", "x");
  fs::create_directories(dir);
  // Its record is complete, so only the upper-case extension keeps it out: listing is
  // case-sensitive, unlike has_extension.
  write_file(dir / "caps.VEMB", "x");
  write_file(dir / "caps.json", R"({"label":"","saved_at":1,"source_mode":"","byte_length":1})");
  write_file(dir / "alone.vemb", "x");
  write_file(dir / "short.vemb", "x");
  write_file(dir / "short.json", R"({"label":"","saved_at":1,"source_mode":""})");
  write_file(dir / "typed.vemb", "x");
  // Every field is present here, but a negative saved_at is rejected.
  write_file(dir / "typed.json", R"({"label":"","saved_at":-1,"source_mode":"","byte_length":1})");
  write_file(dir / "junk.vemb", "x");
  write_file(dir / "junk.json", "{not json");
  write_file(dir / "crash.vemb.tmp", "x");
  write_file(dir / "notes.txt", "x");
  const auto list = bodies->autosave_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["key"], "good");
  // Unlisted saves are still reachable.
  EXPECT_EQ(get("short"), "x");
}

// Listing creates the folder again and answers with an empty list, so losing it while the
// application runs is not an error.
TEST_F(AutosaveTest, FolderRecreatedWhenDeleted) {
  put("k", "x");
  fs::remove_all(dir);
  EXPECT_TRUE(bodies->autosave_list().empty());
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST_F(AutosaveTest, FailedPutKeepsTheOlderSaveAndLeavesNoTemporaryFiles) {
  put("k", "old");
  // The record's final name is taken by a folder, so the last rename fails.
  fs::remove(dir / "k.json");
  fs::create_directory(dir / "k.json");
  // The file inside keeps the folder from being empty, since std::filesystem::remove would delete
  // an empty one and clear the obstacle.
  write_file(dir / "k.json" / "keep", "");
  // rfind with position 0 is a starts-with test; the system's own message after the prefix is left
  // open.
  EXPECT_EQ(error_of([&] { put("k", "new"); }).rfind("rename json: ", 0), 0u);
  // The design file is renamed before the record, so by the time the record fails the old bytes
  // have to be put back.
  EXPECT_EQ(get("k"), "old");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"k.json", "k.vemb"}));

  // Without an older save the new design file does not stay without its record.
  fs::create_directory(dir / "n.json");
  write_file(dir / "n.json" / "keep", "");
  EXPECT_EQ(error_of([&] { put("n", "new"); }).rfind("rename json: ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir / "n.vemb"));
  EXPECT_FALSE(fs::exists(dir / "n.vemb.tmp"));
}

// A put writes the design's temporary file, then the record's, then renames the design, then the
// record. A non-empty folder placed at a target path stops one chosen step, and the temporary
// files written before it must be gone afterwards.
TEST_F(AutosaveTest, EarlierStepFailuresNameTheirStep) {
  fs::create_directories(dir / "w.vemb.tmp" / "x");
  EXPECT_EQ(error_of([&] { put("w", "1"); }).rfind("write vemb tmp: ", 0), 0u);
  fs::create_directories(dir / "j.json.tmp" / "x");
  EXPECT_EQ(error_of([&] { put("j", "1"); }).rfind("write json tmp: ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir / "j.vemb.tmp"));
  fs::create_directories(dir / "r.vemb" / "x");
  EXPECT_EQ(error_of([&] { put("r", "1"); }).rfind("rename vemb: ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir / "r.vemb.tmp"));
  EXPECT_FALSE(fs::exists(dir / "r.json.tmp"));
  // A missing file is fine to delete, but one that exists and cannot be removed is reported.
  EXPECT_EQ(error_of([&] { bodies->autosave_delete("r"); }).rfind("remove vemb: ", 0), 0u);
}

TEST(AutosaveFolder, DataFolderFailures) {
  TempDir tmp;
  FakeEnvironment env;  // no data folder
  auto bodies = make_command_bodies(env);
  EXPECT_EQ(error_of([&] { bodies->autosave_list(); }), "app_data_dir: no data folder");
  write_file(tmp.path / "file", "");
  // The data folder is changed after the bodies were made and still takes effect, so it is looked
  // up per call. A plain file in its place makes creating a subfolder fail.
  env.data_dir = tmp.path / "file";
  EXPECT_EQ(error_of([&] { bodies->autosave_dir(); }), "mkdir autosave: Not a directory");
  EXPECT_EQ(error_of([&] { bodies->fonts_dir(); }), "mkdir fonts: Not a directory");
}

TEST(FontStore, PutListGetDelete) {
  TempDir tmp;
  FakeEnvironment env;
  env.data_dir = tmp.path;
  auto bodies = make_command_bodies(env);
  const fs::path dir = tmp.path / "fonts";
  bodies->fonts_put("user:Caf\xC3\xA9/1", "Caf\xC3\xA9 Sans", Bytes{0, 1, 255});
  // The colon, the two-byte "é" and the slash each become one underscore, giving "user_Caf__1".
  // The record keeps the original id, so unlike automatic saves the font list can return it
  // unchanged.
  EXPECT_EQ(read_file(dir / "user_Caf__1.json"),
            "{\"id\":\"user:Caf\xC3\xA9/1\",\"family\":\"Caf\xC3\xA9 Sans\",\"byte_length\":3}");
  EXPECT_EQ(bodies->fonts_get_bytes("user:Caf\xC3\xA9/1"), nlohmann::json({0, 1, 255}));
  EXPECT_TRUE(bodies->fonts_get_bytes("unknown").is_null());

  write_file(dir / "caps.FONT", "x");
  write_file(dir / "caps.json", R"({"id":"c","family":"C","byte_length":1})");
  write_file(dir / "nolen.font", "x");
  // The list never returns byte_length, yet a record without it is still left out.
  write_file(dir / "nolen.json", R"({"id":"n","family":"N"})");
  write_file(dir / "stray.font.tmp", "x");
  write_file(dir / "nojson.font", "x");
  EXPECT_EQ(
      bodies->fonts_list(),
      nlohmann::json::array({{{"id", "user:Caf\xC3\xA9/1"}, {"family", "Caf\xC3\xA9 Sans"}}}));

  bodies->fonts_delete("user:Caf\xC3\xA9/1");
  EXPECT_FALSE(fs::exists(dir / "user_Caf__1.font"));
  EXPECT_FALSE(fs::exists(dir / "user_Caf__1.json"));
  EXPECT_TRUE(bodies->fonts_delete("unknown").is_null());

  // The same write discipline as automatic saves: a failed record rename keeps the older font.
  bodies->fonts_put("f", "F", Bytes{7});
  fs::remove(dir / "f.json");
  fs::create_directories(dir / "f.json" / "x");
  EXPECT_EQ(error_of([&] { bodies->fonts_put("f", "F", Bytes{8}); }).rfind("rename json: ", 0), 0u);
  EXPECT_EQ(bodies->fonts_get_bytes("f"), nlohmann::json({7}));
}

TEST(FileOpeners, RefuseOtherExtensionsAndReadTheRest) {
  TempDir tmp;
  for (const char* name : {"a.VEMB", "b.FNZ", "c.DST", "d.10o", "e.u01"})
    write_file(tmp.path / name, "ab");
  const std::string p = tmp.path.string() + "/";
  const nlohmann::json ab = {97, 98};
  EXPECT_EQ(open_project_from_path(p + "a.VEMB"), ab);
  EXPECT_EQ(open_font_from_path(p + "b.FNZ"), ab);
  EXPECT_EQ(open_embroidery_from_path(p + "c.DST"), ab);
  EXPECT_EQ(open_embroidery_from_path(p + "d.10o"), ab);
  EXPECT_EQ(open_embroidery_from_path(p + "e.u01"), ab);

  // The extension is checked before the disk is touched: the refused paths do not exist, yet they
  // give the refusal text and not "No such file or directory".
  const std::vector<std::pair<std::function<void()>, std::string>> refusals = {
      {[&] { open_project_from_path(p + "x.vemb.zip"); },
       "refusing to open non-.vemb path: " + p + "x.vemb.zip"},
      {[&] { open_font_from_path("font.ttf"); }, "refusing to open non-.fnz path: font.ttf"},
      {[&] { open_embroidery_from_path("r.vp4"); }, "refusing to open non-embroidery path: r.vp4"},
      {[&] { open_project_from_path(p + "missing.vemb"); },
       "read project: No such file or directory"},
      {[&] { open_font_from_path(p + "missing.fnz"); }, "read font: No such file or directory"},
      {[&] { open_embroidery_from_path(tmp.path.string() + ".pes"); },
       "read embroidery: No such file or directory"},
  };
  for (const auto& [fn, want] : refusals) EXPECT_EQ(error_of(fn), want);
  // The name passes the extension check, so this failure comes from the read step.
  fs::create_directory(tmp.path / "dir.dst");
  EXPECT_EQ(error_of([&] { open_embroidery_from_path(p + "dir.dst"); }),
            "read embroidery: Is a directory");
  // A FIFO would block a plain read forever; a huge file would exhaust memory as numbers.
  ASSERT_EQ(::mkfifo((p + "pipe.dst").c_str(), 0600), 0);
  EXPECT_EQ(error_of([&] { open_embroidery_from_path(p + "pipe.dst"); }),
            "read embroidery: not a regular file: Invalid argument");
  write_file(tmp.path / "huge.vemb", "");
  // One byte over the limit is the smallest size that must be refused.
  fs::resize_file(tmp.path / "huge.vemb", kOpenFileLimit + 1);  // sparse: costs no space
  EXPECT_EQ(error_of([&] { open_project_from_path(p + "huge.vemb"); }),
            "read project: larger than 256 MiB: File too large");
}

// The sidecar is found from the design's path with its extension swapped. With both present "inf"
// wins over "col"; 73 and 67 are the letters "I" and "C" written above.
TEST(FileOpeners, SidecarPreferenceOrder) {
  TempDir tmp;
  write_file(tmp.path / "Rose.inf", "I");
  write_file(tmp.path / "Rose.col", "C");
  const std::string rose = (tmp.path / "Rose.dst").string();  // need not exist
  EXPECT_EQ(read_embroidery_sidecar(rose), (nlohmann::json{{"bytes", {73}}, {"ext", "inf"}}));
  EXPECT_EQ(read_embroidery_sidecar(rose).dump(), R"({"bytes":[73],"ext":"inf"})");

  fs::remove(tmp.path / "Rose.inf");
  fs::create_directory(tmp.path / "Rose.edr");  // a folder is skipped
  EXPECT_EQ(read_embroidery_sidecar(rose), (nlohmann::json{{"bytes", {67}}, {"ext", "col"}}));

  EXPECT_TRUE(read_embroidery_sidecar((tmp.path / "Tulip.dst").string()).is_null());
  // Paths without a file name give null, the same answer as a design without a sidecar, and not an
  // error.
  EXPECT_TRUE(read_embroidery_sidecar("/").is_null());
  EXPECT_TRUE(read_embroidery_sidecar("").is_null());
}

}  // namespace
}  // namespace fennorbeck::host
