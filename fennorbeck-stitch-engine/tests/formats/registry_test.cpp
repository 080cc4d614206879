// The format registry: lookups in any letter case, the host's machine-file names, and the docs'
// format table, which must list exactly the registry's rows.
#include "fennorbeck/stitch/formats/registry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = fennorbeck::stitch;

namespace {

// The default branch takes any kind that is neither Machine nor Engine, so an enumerator added
// later would be compared with the docs as "Output" until it gets its own case.
const char* kind_name(fs::FormatKind k) {
  switch (k) {
    case fs::FormatKind::Machine:
      return "Machine";
    case fs::FormatKind::Engine:
      return "Engine";
    default:
      return "Output";
  }
}

const char* colour_name(fs::ColourStore c) {
  switch (c) {
    case fs::ColourStore::Exact:
      return "Exact";
    case fs::ColourStore::Palette:
      return "Palette";
    default:
      return "None";
  }
}

// "| dst | Machine |" gives {"dst", "Machine"}: the closing bar adds no cell, but blanks after it
// would add an empty one and fail the test's width check.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream in(row);
  std::string cell;
  std::getline(in, cell, '|');  // before the first bar
  while (std::getline(in, cell, '|')) {
    const auto a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
    // A blank cell leaves both positions at npos, and substr would throw on that start.
    out.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
  }
  return out;
}

}  // namespace

TEST(FormatRegistry, FindsRowsInAnyLetterCaseAndNothingElse) {
  ASSERT_NE(fs::find_format("DsT"), nullptr);
  EXPECT_EQ(fs::find_format("DsT")->extension, "dst");
  EXPECT_EQ(fs::find_format("dstx"), nullptr);
  EXPECT_EQ(fs::find_format(""), nullptr);
  for (const fs::FormatEntry& f : fs::format_registry()) {
    SCOPED_TRACE(std::string(f.extension));
    // Comparing addresses also rules out duplicate extensions, since one lookup cannot return two
    // rows.
    EXPECT_EQ(fs::find_format(f.extension), &f);
    EXPECT_TRUE(f.read != nullptr || f.write != nullptr);
    EXPECT_EQ(fs::is_machine_file_extension(f.extension), f.kind == fs::FormatKind::Machine);
  }
  EXPECT_TRUE(fs::is_machine_file_extension("PES"));
  EXPECT_FALSE(fs::is_machine_file_extension("json"));
  EXPECT_FALSE(fs::is_machine_file_extension("vp4"));
}

TEST(FormatRegistry, TheDocsTableListsEveryRow) {
  const auto path = (std::filesystem::path(FENNORBECK_TEST_DATA) / "../../../../docs/engine.md")
                        .lexically_normal();
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::vector<std::vector<std::string>> rows;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("<!-- format table") != std::string::npos) inside = true;
    if (line.find("<!-- end of format table") != std::string::npos) inside = false;
    // The table's heading is dropped for containing "extension", and a "|---" separator for
    // lacking the space after its bar. A data row containing "extension" would be dropped too and
    // upset the count below.
    if (inside && line.rfind("| ", 0) == 0 && line.find("extension") == std::string::npos) {
      rows.push_back(cells(line));
    }
  }
  const auto registry = fs::format_registry();
  // Rows are paired by index from here on, so the docs must follow the registry's order as well as
  // its length.
  ASSERT_EQ(rows.size(), registry.size());
  auto yes = [](bool b) { return std::string(b ? "yes" : "no"); };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const fs::FormatEntry& f = registry[i];
    SCOPED_TRACE(std::string(f.extension));
    ASSERT_EQ(rows[i].size(), 8u);
    EXPECT_EQ(rows[i][0], f.extension);
    EXPECT_EQ(rows[i][1], kind_name(f.kind));
    EXPECT_EQ(rows[i][2], yes(f.read != nullptr));
    EXPECT_EQ(rows[i][3], yes(f.write != nullptr));
    // Only the presence of a lowering is compared; the cell's wording is free as long as it isn't
    // "none".
    EXPECT_EQ(rows[i][4] != "none", f.lowering.has_value());
    EXPECT_EQ(rows[i][5], colour_name(f.colours));
    EXPECT_EQ(rows[i][6], yes(f.trims));
    EXPECT_EQ(rows[i][7], yes(f.stops));
  }
}
