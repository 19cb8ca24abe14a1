// Output that cannot be written is said: the Linux program's standard output
// on a full disk (/dev/full) gives one line on stderr and a non-zero exit,
// whatever was being written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/program_run.h"
#include "common/scratch_dir.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;

TEST(FailuresSaid, AFullDiskUnderStandardOutputIsSaidAndNotZero) {
  const fs::path dir = testing::TestScratchDir("app-failures-said");
  std::ofstream(dir / "script.txt") << "+3\nZolvaUser: .total\n";
  std::ofstream(dir / "mp3.ini") << "[mp3dir]\nDIR=" << dir.string() << "\n";
  std::ofstream(dir / "a.mp3") << "not really";
  const std::string ini = " --ini '" + (dir / "mp3.ini").string() + "'";
  static constexpr struct {
    const char* what;
    const char* args;
  } kCases[] = {
      {"help", " --help"},           {"version", " --version"},
      {"tags", " tags A_MP3"},       {"trace", " --virtual-clock --script SCRIPT INI"},
      {"report", " --diagnose INI"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string args = c.args;
    auto put = [&](const std::string& key, const std::string& value) {
      const std::size_t at = args.find(key);
      if (at != std::string::npos) args.replace(at, key.size(), value);
    };
    put("A_MP3", "'" + (dir / "a.mp3").string() + "'");
    put("SCRIPT", "'" + (dir / "script.txt").string() + "'");
    put(" INI", ini);
    // The report's audio probe leaves a library's memory to the exit.
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + ZOLVA_PROGRAM + "'" +
                                args + " </dev/null >/dev/full 2>'" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string err = ReadAll(dir / "err");
    EXPECT_NE(err.find("cannot write to standard output"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

}  // namespace
}  // namespace zolva
