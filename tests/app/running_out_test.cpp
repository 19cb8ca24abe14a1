// Running out of descriptors or memory, and a music folder that cannot be
// read: said on standard error in one line, never the runtime's abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/program_run.h"
#include "common/scratch_dir.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::GetLibrary;
using testing::ReadAll;
using testing::RunProgram;

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// `program` on the script ".total after the intro", with `resource` limited
// to `limit` and no descriptors but the standard three (the test's own
// inherited ones would count against the limit).
Outcome RunLimited(const fs::path& dir, const std::string& program, int resource, rlim_t limit) {
  std::ofstream(dir / "script.txt") << "+3\nZolvaUser: .total\n";
  const std::string script = (dir / "script.txt").string();
  const std::string ini = GetLibrary().ini.string();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(126);
    }
    close_range(3, ~0U, 0);
    const rlimit bound{limit, limit};
    if (setrlimit(resource, &bound) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), "--script", script.c_str(), "--virtual-clock", "--ini",
          ini.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir / "out"), ReadAll(dir / "err")};
}

// The sanitizers of the test build need descriptors and address space of
// their own (their checks fail first, or the shadow memory cannot be mapped),
// so this runs the release build's program, when it has been built.
TEST(RunningOut, DescriptorsAndMemoryEndWithOneLine) {
  const fs::path release = fs::path(ZOLVA_SOURCE_DIR) / "build/linux-release/app/zolva-mp3-divo";
  if (!fs::exists(release)) GTEST_SKIP() << "no release build: cmake --preset linux-release";
  const fs::path dir = testing::TestScratchDir("app-running-out");
  static constexpr struct {
    const char* what;
    int resource;
    rlim_t limit;
    int exit_code;
    const char* said;  // in the one line on standard error
  } kCases[] = {
      {"4 descriptors", RLIMIT_NOFILE, 4, 1, "out of file descriptors"},
      {"5 descriptors", RLIMIT_NOFILE, 5, 1, "out of file descriptors"},
      // Enough to start, not to read the settings: the room hears the total
      // of no folder, the user learns why.
      {"6 descriptors", RLIMIT_NOFILE, 6, 0, "cannot read the settings file"},
      {"40 MB of address space", RLIMIT_AS, 40000 * 1024, 1, "out of memory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome r = RunLimited(dir, release.string(), c.resource, c.limit);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
}

// A folder that cannot be read even by root: a link that leads to itself.
TEST(RunningOut, AnUnreadableMusicFolderIsSaid) {
  const fs::path dir = testing::TestScratchDir("app-running-out");
  fs::create_directory_symlink(dir / "loop", dir / "loop");
  std::ofstream(dir / "script.txt") << "+3\nZolvaUser: .dir " << (dir / "loop").string() << "\n";
  const auto r = RunProgram(dir, {"--script", (dir / "script.txt").string(), "--virtual-clock",
                                  "--ini", (dir / "mp3.ini").string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("cannot read the music folder " + (dir / "loop").string() + ": "),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace zolva
