// One copy of the Linux program per settings file: a second one on the same
// mp3.ini (by another name too, through a link) says so and ends with its own
// exit code, typing nothing; one on another settings file runs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/program_run.h"
#include "common/scratch_dir.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::ReadAll;

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A scripted run of `script` on the real clock with the settings file `ini`.
Outcome RunOn(const fs::path& dir, const std::string& name, const fs::path& ini,
              const std::string& script) {
  std::ofstream(dir / (name + ".script")) << script;
  const std::string command =
      Quote(ZOLVA_PROGRAM) + " --script " + Quote((dir / (name + ".script")).string()) + " --ini " +
      Quote(ini.string()) + " </dev/null >" + Quote((dir / (name + ".out")).string()) + " 2>" +
      Quote((dir / (name + ".err")).string());
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir / (name + ".out")),
          ReadAll(dir / (name + ".err"))};
}

TEST(SecondCopy, OnTheSameSettingsFileSaysSoAndEndsTypingNothing) {
  const fs::path dir = testing::TestScratchDir("app-second-copy");
  const fs::path ini = dir / "mp3.ini";
  std::ofstream(ini) << "[mp3dir]\nDIR=" << dir.string() << "\n";
  fs::create_symlink(ini, dir / "link.ini");
  std::ofstream(dir / "other.ini") << "[mp3dir]\nDIR=" << dir.string() << "\n";

  // The first copy runs for 10 s of real time.
  std::thread first([&] { RunOn(dir, "first", ini, "+10\n"); });
  // Up once its trace begins.
  for (int i = 0; i < 200 && ReadAll(dir / "first.out").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  static constexpr struct {
    const char* name;
    const char* ini;
    int exit_code;
  } kCases[] = {{"same", "mp3.ini", 3}, {"link", "link.ini", 3}, {"other", "other.ini", 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome second = RunOn(dir, c.name, dir / c.ini, "+3\nZolvaUser: .total\n");
    EXPECT_EQ(second.exit_code, c.exit_code) << second.err;
    if (c.exit_code == 3) {
      EXPECT_EQ(second.out, "");  // not a window, not a line
      EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
      EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
    } else {
      EXPECT_NE(second.out.find("total mp3s"), std::string::npos) << second.out;
    }
  }
  first.join();
  // Once the first has ended, the settings file is free again.
  EXPECT_EQ(RunOn(dir, "after", ini, "+3\n").exit_code, 0);
}

}  // namespace
}  // namespace zolva
