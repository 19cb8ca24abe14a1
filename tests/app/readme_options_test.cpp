// The README shows the Linux program's options twice, by hand: the synopsis
// and the table under "| Option | Meaning |", wherever that section moves.
// Both must follow the options table the program is built from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace zolva {
namespace {

std::string LongName(std::string_view names) {
  const std::size_t comma = names.rfind(',');
  return std::string(comma == std::string_view::npos ? names : names.substr(comma + 1));
}

TEST(ReadmeOptions, SynopsisAndTableFollowTheOptionsTable) {
  std::ifstream in(std::filesystem::path(ZOLVA_SOURCE_DIR) / "README.md");
  ASSERT_TRUE(in);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const auto header = std::find(lines.begin(), lines.end(), "| Option | Meaning |");
  ASSERT_NE(header, lines.end()) << "no table headed \"| Option | Meaning |\"";
  // The synopsis: the indented block just above the table.
  std::string synopsis;
  auto up = header;
  while (up != lines.begin() && (up - 1)->empty()) --up;
  while (up != lines.begin() && (up - 1)->rfind("    ", 0) == 0) synopsis = *--up + "\n" + synopsis;
  ASSERT_NE(synopsis.find("zolva-mp3-divo"), std::string::npos) << "no synopsis above the table";
  // What the table's rows name: each code span of their first cell.
  std::vector<std::string> rows;
  for (auto row = header + 2; row != lines.end() && row->rfind("|", 0) == 0; ++row) {
    const std::string cell = row->substr(1, row->find('|', 1) - 1);
    for (std::size_t open = cell.find('`'); open != std::string::npos;) {
      const std::size_t close = cell.find('`', open + 1);
      if (close == std::string::npos) break;
      rows.push_back(cell.substr(open + 1, close - open - 1));
      open = cell.find('`', close + 1);
    }
  }
  ASSERT_FALSE(rows.empty());
  const auto has_row = [&](const std::string& name) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
      return row == name || row.rfind(name + " ", 0) == 0;
    });
  };

  std::vector<std::string> names;
  for (const OptionSpec& option : Options()) {
    if (!Includes(option.on, Platforms::kLinux)) continue;
    const std::string name = LongName(option.names);
    names.push_back(name);
    std::string shown = name;
    if (!option.value.empty()) (shown += ' ') += option.value;
    EXPECT_NE(synopsis.find(shown), std::string::npos) << shown << " not in the synopsis";
    if (option.kind == OptionSpec::Kind::kHelp || option.kind == OptionSpec::Kind::kVersion) {
      continue;  // the synopsis alone names them
    }
    // The IRC options share one row that sends the reader to their section.
    const bool found = name.rfind("--irc-", 0) == 0
                           ? std::find(rows.begin(), rows.end(), "--irc-...") != rows.end()
                           : has_row(name);
    EXPECT_TRUE(found) << name << " has no row in the README's option table";
  }
  for (const std::string& row : rows) {
    if (row.rfind("--", 0) != 0 || row == "--irc-...") continue;
    const std::string name = row.substr(0, row.find(' '));
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
        << row << ": the README's table names an option the program does not take";
  }
}

}  // namespace
}  // namespace zolva
