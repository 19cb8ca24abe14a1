// One copy of the Linux program per settings file: a second one on the same
// mp3.ini (by another name too: a symbolic or hard link, or with another
// runtime folder) says so and ends with its own exit code, typing nothing;
// one on another settings file runs. A lock that cannot be had is said.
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
#include "settings/instance_lock.h"
#include "settings/posix/instance_lock_file.h"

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

// A scripted run of `script` on the real clock with the settings file `ini`;
// `env` goes before the command.
Outcome RunOn(const fs::path& dir, const std::string& name, const fs::path& ini,
              const std::string& script, const std::string& env = "") {
  std::ofstream(dir / (name + ".script")) << script;
  const std::string command =
      env + " " + Quote(ZOLVA_PROGRAM) + " --script " + Quote((dir / (name + ".script")).string()) +
      " --ini " + Quote(ini.string()) + " </dev/null >" + Quote((dir / (name + ".out")).string()) +
      " 2>" + Quote((dir / (name + ".err")).string());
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
  fs::create_directory(dir / "run");

  // The first copy runs for 13 s of real time, and stores a setting after 3:
  // the settings file is replaced by a new one.
  std::thread first([&] { RunOn(dir, "first", ini, "+3\nZolvaUser: .trig stored\n+10\n"); });
  // Up once its trace begins and the setting is stored.
  for (int i = 0; i < 400 && ReadAll(ini).find("stored") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(ReadAll(ini).find("stored"), std::string::npos) << ReadAll(dir / "first.err");
  // A second name of the file as it is now.
  fs::create_hard_link(ini, dir / "hard.ini");
  static constexpr struct {
    const char* name;
    const char* ini;
    const char* env;
    int exit_code;
  } kCases[] = {{"same", "mp3.ini", "", 3},
                {"link", "link.ini", "", 3},
                {"hard link", "hard.ini", "", 3},
                {"another runtime folder", "mp3.ini", "XDG_RUNTIME_DIR=run", 3},
                {"other", "other.ini", "", 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string env = *c.env ? "XDG_RUNTIME_DIR=" + Quote((dir / "run").string()) : "";
    const Outcome second = RunOn(dir, c.name, dir / c.ini, "+3\nZolvaUser: .total\n", env);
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

// A folder where the lock file goes (someone may plant one in a shared
// /tmp): the program runs, and says in one line that it has no lock file.
TEST(SecondCopy, ALockFileThatCannotBeHadIsSaid) {
  const fs::path dir = testing::TestScratchDir("app-second-copy");
  const fs::path ini = dir / "mp3.ini";
  fs::create_directory(dir / "run");
  const std::string env = "XDG_RUNTIME_DIR=" + Quote((dir / "run").string());
  // Where the program puts it; a run removes it at its end.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string old = saved != nullptr ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  const fs::path lock = InstanceLockFile(ini);
  if (saved != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  ASSERT_EQ(RunOn(dir, "probe", ini, "", env).exit_code, 0);
  EXPECT_TRUE(fs::is_empty(dir / "run"));
  fs::create_directory(lock);
  const Outcome run = RunOn(dir, "run", ini, "", env);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find(lock.string() + " is a folder"), std::string::npos) << run.err;
  // In one line (the other says there is no session bus in the test's world).
  std::istringstream lines(run.err);
  int about_lock = 0;
  for (std::string line; std::getline(lines, line);) about_lock += line.find("lock") != line.npos;
  EXPECT_EQ(about_lock, 1) << run.err;
}

}  // namespace
}  // namespace zolva
