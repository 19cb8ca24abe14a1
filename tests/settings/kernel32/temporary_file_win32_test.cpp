// A hard link left at the temporary name (NAME.tmp) on Windows: the file it
// shares its content with keeps it, and the write goes through a new file.
#include <gtest/gtest.h>
#include <windows.h>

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

TEST(TemporaryFile, AHardLinkThereIsNotWrittenThrough) {
  for (const bool hard_link : {false, true}) {
    SCOPED_TRACE(hard_link ? "hard link to another file" : "left by a crash");
    const fs::path dir =
        testing::TestScratchDir("settings-temporary", hard_link ? "link" : "plain");
    const fs::path file = dir / "mp3.ini", temp = dir / "mp3.ini.tmp", victim = dir / "victim";
    std::ofstream(file, std::ios::binary) << "old";
    std::ofstream(hard_link ? victim : temp, std::ios::binary) << "keep me";
    if (hard_link) {
      ASSERT_TRUE(CreateHardLinkW(temp.c_str(), victim.c_str(), nullptr)) << GetLastError();
    }
    const auto written = UpdateFileContent(file, [](const std::optional<std::string>&) {
      return Result<std::string>::Ok(std::string("new"));
    });
    ASSERT_TRUE(written) << written.reason();
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_FALSE(fs::exists(temp));
    if (hard_link) {
      EXPECT_EQ(ReadFile(victim), "keep me");
    }
  }
}

}  // namespace
}  // namespace zolva
