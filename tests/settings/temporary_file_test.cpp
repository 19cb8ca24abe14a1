// The one temporary file a write goes through (NAME.tmp) when something is
// already at that name: left by our own crash it is taken over; a hard link
// to another file or another user's file is not written, a new one is made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "common/scratch_dir.h"
#include "settings/file_replace.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(TemporaryFile, TakenOverOnlyWhenOursAlone) {
  static constexpr struct {
    const char* name;
    bool hard_link;    // the temporary name is a second name of another file
    bool other_owner;  // made by another user (needs root to set up)
  } kCases[] = {
      {"left by a crash", false, false},
      {"hard link to another file", true, false},
      {"another user's", false, true},
      {"another user's hard link", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.other_owner && ::geteuid() != 0) {
      std::printf("%s: needs root to give a file to another user; not run\n", c.name);
      continue;
    }
    const fs::path dir = testing::TestScratchDir("settings-temporary", c.name);
    const fs::path file = dir / "mp3.ini";
    const fs::path temp = dir / "mp3.ini.tmp";
    const fs::path victim = dir / "victim";
    std::ofstream(file, std::ios::binary) << "old";
    std::ofstream(c.hard_link ? victim : temp, std::ios::binary) << "keep me";
    if (c.hard_link) fs::create_hard_link(victim, temp);
    if (c.other_owner) {
      ASSERT_EQ(::chown(temp.c_str(), 65534, 65534), 0);
    }

    const auto written = UpdateFileContent(file, [](const std::optional<std::string>&) {
      return Result<std::string>::Ok(std::string("new"));
    });
    ASSERT_TRUE(written) << written.reason();
    EXPECT_EQ(ReadFile(file), "new");
    const struct stat st = StatOf(file);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_FALSE(fs::exists(temp));
    if (c.hard_link) {
      EXPECT_EQ(ReadFile(victim), "keep me");
      EXPECT_EQ(StatOf(victim).st_nlink, 1u);
    }
  }
}

}  // namespace
}  // namespace zolva
