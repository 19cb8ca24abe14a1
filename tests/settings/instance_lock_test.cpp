// One running copy per settings file, whatever name leads to it: the lock is
// on the file itself (and on its path, for a file not made yet), and it
// follows the file when a write replaces it. Two locks in one process meet
// as two processes do.
#include "settings/instance_lock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "common/scratch_dir.h"
#include "settings/file_replace.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "settings/posix/instance_lock_file.h"
#endif

namespace zolva {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& content) {
  const auto written = UpdateFileContent(
      file, [&](const std::optional<std::string>&) { return Result<std::string>::Ok(content); });
  ASSERT_TRUE(written) << written.reason();
}

TEST(InstanceLock, EveryNameOfTheFileMeetsTheRunningCopy) {
  struct Case {
    const char* name;
    // Run while the first copy holds dir/mp3.ini; gives the second copy's name.
    std::function<fs::path(const fs::path& dir)> second;
    bool held;             // whether the second copy gets the lock
    bool missing = false;  // no dir/mp3.ini when the first copy starts
  };
  const Case cases[] = {
      {"same name", [](const fs::path& dir) { return dir / "mp3.ini"; }, false},
      {"another spelling", [](const fs::path& dir) { return dir / "sub" / ".." / "mp3.ini"; },
       false},
      {"hard link",
       [](const fs::path& dir) {
         fs::create_hard_link(dir / "mp3.ini", dir / "link.ini");
         return dir / "link.ini";
       },
       false},
      {"hard link made after a write replaced the file",
       [](const fs::path& dir) {
         Write(dir / "mp3.ini", "[mp3dir]\nDIR=new\n");
         fs::create_hard_link(dir / "mp3.ini", dir / "link.ini");
         return dir / "link.ini";
       },
       false},
      {"hard link, written in place",
       [](const fs::path& dir) {
         fs::create_hard_link(dir / "mp3.ini", dir / "link.ini");
         Write(dir / "link.ini", "[mp3dir]\nDIR=new\n");
         return dir / "mp3.ini";
       },
       false},
      {"hard link to the file the first write made",
       [](const fs::path& dir) {
         Write(dir / "mp3.ini", "[mp3dir]\nDIR=new\n");
         fs::create_hard_link(dir / "mp3.ini", dir / "link.ini");
         return dir / "link.ini";
       },
       false, true},
      {"another file",
       [](const fs::path& dir) {
         std::ofstream(dir / "other.ini") << "x";
         return dir / "other.ini";
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = testing::TestScratchDir("settings-instance", c.name);
    fs::create_directories(dir / "sub");
    if (!c.missing) std::ofstream(dir / "mp3.ini") << "[mp3dir]\nDIR=old\n";
    const InstanceLock first(dir / "mp3.ini");
    ASSERT_TRUE(first.held());
    EXPECT_EQ(first.warning(), "");
    const fs::path second_name = c.second(dir);
    {
      const InstanceLock second(second_name);
      EXPECT_EQ(second.held(), c.held);
    }
  }
}

#ifndef _WIN32

// Scoped XDG_RUNTIME_DIR.
struct RuntimeDir {
  explicit RuntimeDir(const fs::path& dir) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved = old;
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~RuntimeDir() {
    if (saved) {
      ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }
  std::optional<std::string> saved;
};

TEST(InstanceLock, AnotherRuntimeFolderMeetsTheRunningCopy) {
  const fs::path dir = testing::TestScratchDir("settings-instance");
  fs::create_directories(dir / "run1");
  fs::create_directories(dir / "run2");
  std::ofstream(dir / "mp3.ini") << "x";
  std::optional<InstanceLock> first;
  {
    const RuntimeDir run(dir / "run1");
    first.emplace(dir / "mp3.ini");
  }
  ASSERT_TRUE(first->held());
  const RuntimeDir run(dir / "run2");
  EXPECT_FALSE(InstanceLock(dir / "mp3.ini").held());
  first.reset();
  EXPECT_TRUE(InstanceLock(dir / "mp3.ini").held());
}

// A lock file lasts only as long as its lock: none piles up where there is
// no runtime folder of the user's (/tmp), and the next copy still meets a
// running one.
TEST(InstanceLock, LockFileGoesWithTheLock) {
  const fs::path dir = testing::TestScratchDir("settings-instance");
  const RuntimeDir run(dir);
  const fs::path lock = InstanceLockFile(dir / "mp3.ini");
  for (int copy = 0; copy < 3; ++copy) {
    {
      const InstanceLock first(dir / "mp3.ini");
      ASSERT_TRUE(first.held());
      EXPECT_TRUE(fs::exists(lock));
      EXPECT_FALSE(InstanceLock(dir / "mp3.ini").held()) << "a second copy is kept out";
      EXPECT_TRUE(fs::exists(lock)) << "the second copy leaves the first one's lock";
    }
    EXPECT_FALSE(fs::exists(lock));
  }
}

// Something at the lock file's name that is no lock of ours: the program
// runs, and says so; the settings file itself still keeps a second copy out.
TEST(InstanceLock, AStrangeLockFileIsSaid) {
  struct Case {
    const char* name;
    std::function<bool(const fs::path& lock)> plant;  // false: cannot here
  };
  const Case cases[] = {
      {"symbolic link",
       [](const fs::path& lock) {
         fs::create_symlink("elsewhere", lock);
         return true;
       }},
      {"FIFO", [](const fs::path& lock) { return ::mkfifo(lock.c_str(), 0600) == 0; }},
      {"folder", [](const fs::path& lock) { return fs::create_directory(lock); }},
      {"another user's file",
       [](const fs::path& lock) {
         if (::geteuid() != 0) return false;
         std::ofstream(lock) << "";
         return ::chown(lock.c_str(), 65534, 65534) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = testing::TestScratchDir("settings-instance", c.name);
    const RuntimeDir run(dir);
    const fs::path lock = InstanceLockFile(dir / "mp3.ini");
    ASSERT_EQ(lock.parent_path(), dir);
    if (!c.plant(lock)) {
      std::printf("%s: cannot be set up here; not run\n", c.name);
      continue;
    }
    {
      // No settings file yet: no lock at all.
      const InstanceLock alone(dir / "mp3.ini");
      EXPECT_TRUE(alone.held());
      EXPECT_NE(alone.warning().find(lock.string()), std::string::npos) << alone.warning();
      EXPECT_NE(alone.warning().find("without a single-instance lock"), std::string::npos)
          << alone.warning();
    }
    std::ofstream(dir / "mp3.ini") << "x";
    const InstanceLock first(dir / "mp3.ini");
    EXPECT_TRUE(first.held());
    EXPECT_NE(first.warning().find("settings file itself"), std::string::npos) << first.warning();
    EXPECT_FALSE(InstanceLock(dir / "mp3.ini").held());
  }
}

#endif

}  // namespace
}  // namespace zolva
