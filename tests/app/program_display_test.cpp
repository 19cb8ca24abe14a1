// The Linux program with its windows on an X display (the test runs under
// xvfb-run), driven from outside as a user would drive it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/scratch_dir.h"
#include "x11_remote.h"

namespace zolva {
namespace {

using Seconds = std::chrono::duration<double>;

struct Child {
  pid_t pid = -1;
  int input = -1;   // its standard input, when asked for
  int output = -1;  // its standard output, when asked for
};

// Starts the program, with pipes to its standard input and output when
// `piped`.
Child Start(const std::vector<std::string>& args, bool piped) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (piped && (pipe(in) != 0 || pipe(out) != 0)) return {};
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    if (piped) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[1]);
      close(out[0]);
    } else {
      std::freopen("/dev/null", "w", stdout);
    }
    // Another build of the program (a release build, say) may be timed instead.
    const char* other = std::getenv("ZOLVA_PROGRAM_UNDER_TEST");
    const char* program = other != nullptr ? other : ZOLVA_PROGRAM;
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  if (piped) {
    close(in[0]);
    close(out[1]);
    child.input = in[1];
    child.output = out[0];
  }
  return child;
}

// Reads the child's output until `text` has appeared; false at its end.
bool WaitForOutput(int output, const std::string& text) {
  std::string seen;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(output, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.find(text) != std::string::npos) return true;
  }
}

// Seconds until the process has ended, at most `limit`; it is killed then.
double SecondsUntilEnd(pid_t pid, double limit) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return Seconds(std::chrono::steady_clock::now() - start).count();
    }
    if (Seconds(std::chrono::steady_clock::now() - start).count() > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return limit;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The whole program ends at once: gone within this (generous) bound.
constexpr double kAtOnce = 0.5;

TEST(ProgramOnDisplay, CloseButtonEndsTheProcessAtOnce) {
  X11Remote x;
  if (!x.connected()) GTEST_SKIP() << "no X display";
  const auto dir = testing::TestScratchDir("program_display");
  const Child child = Start({"--ini", (dir / "mp3.ini").string()}, false);
  ASSERT_GT(child.pid, 0);
  const unsigned long main_window = x.WaitForWindow(337, 192, 20.0);  // client area and frame
  ASSERT_NE(main_window, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  x.Click(main_window, 327, 6);  // "X"
  const double seconds = SecondsUntilEnd(child.pid, 10.0);
  std::printf("process gone %.0f ms after the click on \"X\"\n", seconds * 1000);
  EXPECT_LT(seconds, kAtOnce);
}

TEST(ProgramOnDisplay, ExitInCdModeEndsTheProcessAtOnce) {
  const auto dir = testing::TestScratchDir("program_display");
  const Child child = Start({"--headless", "--ini", (dir / "mp3.ini").string()}, true);
  ASSERT_GT(child.pid, 0);
  const auto say = [&child](const std::string& line) {
    ASSERT_EQ(write(child.input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };
  ASSERT_TRUE(WaitForOutput(child.output, "Get it Here"));  // the load sequence's advert
  say(".cd\n");
  ASSERT_TRUE(WaitForOutput(child.output, "CD player enabled"));
  say(".exit\n");
  // Timed from its last announcement on.
  ASSERT_TRUE(WaitForOutput(child.output, "unloaded by: "));
  const double seconds = SecondsUntilEnd(child.pid, 10.0);
  close(child.input);
  close(child.output);
  std::printf("process gone %.0f ms after the last announcement of \".exit\" in CD mode\n",
              seconds * 1000);
  EXPECT_LT(seconds, kAtOnce);
}

}  // namespace
}  // namespace zolva
