// The Linux program with its windows on an X display (the test runs under
// xvfb-run), driven from outside as a user would drive it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// What xprop says of one property of a window ("WM_CLASS(STRING) = ...").
std::string Xprop(unsigned long window, const std::string& property) {
  const std::string command = "xprop -id " + std::to_string(window) + " " + property;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  return out;
}

// The desktop entry's StartupWMClass value.
std::string StartupWmClass() {
  std::ifstream entry(ZOLVA_DESKTOP_ENTRY);
  for (std::string line; std::getline(entry, line);) {
    if (line.rfind("StartupWMClass=", 0) == 0) return line.substr(15);
  }
  return {};
}

// A port on 127.0.0.1 where nothing listens.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// A taskbar can name the windows and tie them to the desktop entry: the
// class the entry names, and titles; on IRC the room window is the channel's.
TEST(ProgramOnDisplay, WindowsCarryTheDesktopEntrysClassAndTitles) {
  X11Remote x;
  if (!x.connected()) GTEST_SKIP() << "no X display";
  const std::string wm_class = StartupWmClass();
  ASSERT_FALSE(wm_class.empty()) << ZOLVA_DESKTOP_ENTRY;
  const auto dir = testing::TestScratchDir("program_display");
  const struct {
    std::vector<std::string> args;
    std::string room_title;
  } kCases[] = {
      {{}, "Chat room: Lobby (ZolvaUser)"},
      {{"--irc", "irc://127.0.0.1:" + std::to_string(ClosedPort()) + "/music", "--screen-name",
        "Zed"},
       "#music on 127.0.0.1"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args{"--ini", (dir / "mp3.ini").string(), "--audio", "null"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Child child = Start(args, false);
    ASSERT_GT(child.pid, 0);
    const unsigned long room = x.WaitForWindow(560, 400, 20.0);
    const unsigned long main_window = x.WaitForWindow(337, 192, 20.0);
    ASSERT_NE(room, 0u);
    ASSERT_NE(main_window, 0u);
    for (const unsigned long window : {room, main_window}) {
      const std::string shown = Xprop(window, "WM_CLASS");
      EXPECT_NE(shown.find("\"" + wm_class + "\""), std::string::npos) << shown;
    }
    const std::string main_title = Xprop(main_window, "WM_NAME");
    EXPECT_NE(main_title.find("\"Zolva MP3 D-Ivo\""), std::string::npos) << main_title;
    const std::string room_title = Xprop(room, "_NET_WM_NAME");
    EXPECT_NE(room_title.find(c.room_title), std::string::npos) << room_title;
    kill(child.pid, SIGTERM);
    EXPECT_LT(SecondsUntilEnd(child.pid, 10.0), 10.0);
  }
}

}  // namespace
}  // namespace zolva
