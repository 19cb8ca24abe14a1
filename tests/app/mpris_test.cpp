// The program as an MPRIS player, driven through a real session bus: each
// test starts a private dbus-daemon of its own and stops it, and talks to the
// running program with playerctl and dbus-send. A media key must do what the
// signed-on user's said command does: the trace of a keyed run (real clock)
// is compared with that of the same script saying the commands (virtual
// clock), the said lines themselves left out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/scratch_dir.h"
#include "common/wake_ups.h"
#include "program_run.h"

extern char** environ;

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::GetLibrary;
using testing::json;
using testing::Quote;
using testing::ReadAll;
using testing::RunProgram;
using testing::RunResult;
using Seconds = std::chrono::duration<double>;

constexpr char kPlayer[] = "zolva_mp3_divo";
constexpr char kDest[] = "org.mpris.MediaPlayer2.zolva_mp3_divo";
constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";

// A private session bus in `dir`, stopped with the object.
class SessionBus {
 public:
  explicit SessionBus(const fs::path& dir) {
    std::ofstream(dir / "bus.conf")
        << "<busconfig><type>session</type>"
        << "<listen>unix:path=" << (dir / "bus").string()
        << "</listen><auth>EXTERNAL</auth>"
        // The session bus's usual policy: anyone talks to anyone, owns any name.
        << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        << "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    const std::string command = Quote(ZOLVA_DBUS_DAEMON) +
                                " --config-file=" + Quote((dir / "bus.conf").string()) +
                                " --fork --print-address=1 --print-pid=1";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return;
    char line[512];
    if (std::fgets(line, sizeof line, out) != nullptr) {
      address_ = line;
      while (!address_.empty() && address_.back() == '\n') address_.pop_back();
    }
    if (std::fgets(line, sizeof line, out) != nullptr) pid_ = std::atoi(line);
    pclose(out);
  }
  ~SessionBus() { Stop(); }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool up() const { return pid_ > 0 && !address_.empty(); }
  const std::string& address() const { return address_; }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && kill(pid_, 0) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = 0;
  }

 private:
  std::string address_;
  pid_t pid_ = 0;
};

// The program running with its trace read as it comes. `bus`: the value of
// DBUS_SESSION_BUS_ADDRESS, or nullptr for none (nor a runtime folder).
class Running {
 public:
  Running(const std::vector<std::string>& args, const char* bus, const fs::path& err_file) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var = *e;
      if (var.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 || var.rfind("XDG_RUNTIME_DIR=", 0) == 0) {
        continue;
      }
      env.push_back(var);
    }
    if (bus != nullptr) env.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + bus);
    std::vector<std::string> argv = {ZOLVA_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp, envp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string err = err_file.string();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipe_fds[1], STDOUT_FILENO);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err_fd, STDERR_FILENO);
      const int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, STDIN_FILENO);
      execve(argp[0], argp.data(), envp.data());
      _exit(127);
    }
    close(pipe_fds[1]);
    out_ = pipe_fds[0];
  }
  ~Running() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  pid_t pid() const { return pid_; }
  const std::vector<json>& events() const { return events_; }

  // Reads the trace until `done` holds of it or `seconds` have passed.
  bool WaitFor(const std::function<bool(const std::vector<json>&)>& done, double seconds = 15) {
    const auto until = std::chrono::steady_clock::now() + Seconds(seconds);
    while (!done(events_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return done(events_);
    }
    return true;
  }
  bool WaitForCount(std::size_t count, double seconds = 15) {
    return WaitFor([count](const std::vector<json>& e) { return e.size() >= count; }, seconds);
  }
  // Reads what comes within `seconds`.
  void Settle(double seconds) {
    WaitFor([](const std::vector<json>&) { return false; }, seconds);
  }
  // Reads the trace to its end and waits for the exit; its code, or -1.
  int Finish(double seconds = 20) {
    WaitFor([](const std::vector<json>&) { return false; }, seconds);
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Signal(int sig) { kill(pid_, sig); }

 private:
  // False at the end of the trace or when nothing came in time.
  bool ReadSome(int timeout_ms) {
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    partial_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
      const std::string line = partial_.substr(0, end);
      partial_.erase(0, end + 1);
      if (!line.empty()) events_.push_back(json::parse(line, nullptr, false));
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string partial_;
  std::vector<json> events_;
};

struct Output {
  int exit_code = -1;
  std::string text;  // standard output and error
};

// A command line against the bus at `address`.
Output Tool(const std::string& address, const std::string& command) {
  // A tool that finds no answer is stopped rather than left waiting.
  FILE* out = popen(
      ("DBUS_SESSION_BUS_ADDRESS=" + Quote(address) + " timeout 10 " + command + " 2>&1").c_str(),
      "r");
  Output result;
  if (out == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
    result.text.append(buffer, n);
  }
  const int status = pclose(out);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  while (!result.text.empty() && result.text.back() == '\n') result.text.pop_back();
  return result;
}

std::string Playerctl(const std::string& address, const std::string& args) {
  return Tool(address, Quote(ZOLVA_PLAYERCTL) + " -p " + kPlayer + " " + args).text;
}

// dbus-send to the player; `call` is the member and its arguments.
Output DbusSend(const std::string& address, const std::string& call) {
  return Tool(address, Quote(ZOLVA_DBUS_SEND) + " --session --print-reply --dest=" + kDest +
                           " /org/mpris/MediaPlayer2 " + call);
}

std::string SetVolume(const std::string& level) {
  return "org.freedesktop.DBus.Properties.Set string:org.mpris.MediaPlayer2.Player "
         "string:Volume variant:double:" +
         level;
}

json WithoutTime(json event) {
  event.erase("t");
  return event;
}

bool IsRoomLine(const json& e, const std::string& text) {
  return e.value("event", "") == "room" && e.value("text", "") == text;
}

class Mpris : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TestScratchDir("mpris");
    fs::copy_file(GetLibrary().ini, dir_ / "mp3.ini");
  }

  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }

  std::vector<std::string> Args(const fs::path& script, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--script", script.string(), "--ini",
                                     (dir_ / "mp3.ini").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  fs::path dir_;
};

// What reaches the program from the desktop in one step, and the line the
// user would say for it ("" when nothing is to happen).
struct KeyStep {
  enum Kind { kPlayerctl, kDbusSend } kind;
  std::string args;
  std::string said;
  std::string status;  // PlaybackStatus afterwards; "" unchecked
  std::string check;   // playerctl arguments whose answer is `expected` afterwards
  std::string expected;
  std::string error;  // the error dbus-send's call must fail with; "" for none
};

KeyStep Key(KeyStep::Kind kind, std::string args, std::string said, std::string status = "",
            std::string check = "", std::string expected = "", std::string error = "") {
  return KeyStep{kind,
                 std::move(args),
                 std::move(said),
                 std::move(status),
                 std::move(check),
                 std::move(expected),
                 std::move(error)};
}

// Runs `setup` (script lines) then the steps by key, and the same with the
// steps said, and compares the traces step by step.
void KeysAreSaidCommands(const fs::path& dir, const std::vector<std::string>& args_tail,
                         const std::string& setup, const std::vector<KeyStep>& steps,
                         const std::function<std::vector<std::string>(const fs::path&)>& args) {
  // The said run, on the virtual clock.
  std::string said_script = setup;
  for (const KeyStep& step : steps) {
    said_script += "+1\n";
    if (!step.said.empty()) said_script += "ZolvaUser: " + step.said + "\n";
  }
  std::ofstream(dir / "said.txt") << said_script;
  std::vector<std::string> said_args = args(dir / "said.txt");
  said_args.push_back("--virtual-clock");
  said_args.insert(said_args.end(), args_tail.begin(), args_tail.end());
  const RunResult said = RunProgram(dir, said_args);
  ASSERT_EQ(said.exit_code, 0) << said.err;
  // Its events cut at the said lines: before the first, and each step's own.
  const auto next_said = [&steps](std::size_t from) {
    while (from < steps.size() && steps[from].said.empty()) ++from;
    return from;
  };
  std::vector<json> prefix;
  std::vector<std::vector<json>> expected(steps.size());
  std::size_t step = next_said(0);
  std::size_t at = 0;
  for (; at < said.events.size(); ++at) {
    const json& e = said.events[at];
    if (step < steps.size() && IsRoomLine(e, steps[step].said)) break;
    if (e.value("how", "") == "script-done") break;
    prefix.push_back(WithoutTime(e));
  }
  for (++at; at < said.events.size(); ++at) {
    const json& e = said.events[at];
    if (const std::size_t next = next_said(step + 1);
        next < steps.size() && IsRoomLine(e, steps[next].said)) {
      step = next;
      continue;
    }
    if (e.value("how", "") == "script-done") break;
    expected[step].push_back(WithoutTime(e));
  }

  // The keyed run, on the real clock, with a bus.
  SessionBus bus(dir);
  ASSERT_TRUE(bus.up());
  std::ofstream(dir / "keyed.txt") << setup << "+120\n";
  std::vector<std::string> keyed_args = args(dir / "keyed.txt");
  keyed_args.insert(keyed_args.end(), args_tail.begin(), args_tail.end());
  Running keyed(keyed_args, bus.address().c_str(), dir / "keyed.err");
  ASSERT_TRUE(keyed.WaitForCount(prefix.size()))
      << keyed.events().size() << " of " << prefix.size();
  keyed.Settle(0.3);
  std::vector<json> seen;
  for (const json& e : keyed.events()) seen.push_back(WithoutTime(e));
  ASSERT_EQ(seen, prefix);

  bool ended = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const KeyStep& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": " + step.args);
    const std::size_t before = keyed.events().size();
    if (step.kind == KeyStep::kPlayerctl) {
      Playerctl(bus.address(), step.args);
    } else {
      const Output reply = DbusSend(bus.address(), step.args);
      if (!step.error.empty()) {
        EXPECT_NE(reply.exit_code, 0) << reply.text;
        EXPECT_NE(reply.text.find(step.error), std::string::npos) << reply.text;
      } else {
        // Also when the call ends the program: it answers first.
        EXPECT_EQ(reply.exit_code, 0) << reply.text;
      }
    }
    const bool ends = !expected[i].empty() && expected[i].back().value("event", "") == "end";
    if (ends) {
      EXPECT_EQ(keyed.Finish(), 0);
    } else {
      keyed.WaitForCount(before + expected[i].size(), 10);
      keyed.Settle(0.3);  // nothing more comes
    }
    std::vector<json> got;
    for (std::size_t k = before; k < keyed.events().size(); ++k) {
      got.push_back(WithoutTime(keyed.events()[k]));
    }
    EXPECT_EQ(got, expected[i]);
    if (ends) {
      ended = true;
      break;
    }
    if (!step.status.empty()) {
      EXPECT_EQ(Playerctl(bus.address(), "status"), step.status);
    }
    if (!step.check.empty()) {
      EXPECT_EQ(Playerctl(bus.address(), step.check), step.expected);
    }
  }
  if (!ended) {
    keyed.Signal(SIGTERM);
    keyed.Finish();
  }
  EXPECT_EQ(ReadAll(dir / "keyed.err"), "");
}

TEST_F(Mpris, Mp3KeysAreTheUsersCommands) {
  const fs::path long_dir = fs::path(ZOLVA_APP_TEST_DATA) / "long";  // one 20 s file
  using K = KeyStep;
  const std::vector<KeyStep> steps = {
      Key(K::kDbusSend, "org.mpris.MediaPlayer2.Raise", ".show"),
      // Nothing has played: a random file.
      Key(K::kPlayerctl, "play", ".ran", "Playing", "metadata title", "tone"),
      Key(K::kPlayerctl, "play", "", "Playing"),  // already playing
      Key(K::kPlayerctl, "pause", ".pause", "Paused"),
      Key(K::kPlayerctl, "play", ".unpause", "Playing"),
      Key(K::kPlayerctl, "play-pause", ".pause", "Paused"),
      Key(K::kPlayerctl, "play-pause", ".unpause", "Playing"),
      Key(K::kPlayerctl, "stop", ".stop", "Stopped"),
      // Stopped: the file last played, again.
      Key(K::kPlayerctl, "play", ".play tone", "Playing"),
      Key(K::kPlayerctl, "next", ".ran", "Playing"),
      Key(K::kPlayerctl, "previous", ""),  // not offered
      // Nor seeking, nor opening addresses.
      Key(K::kDbusSend, "org.mpris.MediaPlayer2.Player.Seek int64:5000000", ""),
      Key(K::kDbusSend,
          "org.mpris.MediaPlayer2.Player.SetPosition objpath:/org/mpris/MediaPlayer2/Track/2 "
          "int64:0",
          ""),
      Key(K::kDbusSend, "org.mpris.MediaPlayer2.Player.OpenUri string:file:///tmp/x.mp3", "", "",
          "", "", "org.freedesktop.DBus.Error.NotSupported"),
      Key(K::kPlayerctl, "volume 0.3", ".vol 30", "", "volume", "0.300000"),
      Key(K::kDbusSend, SetVolume("1.7"), ".vol 100", "", "volume", "1.000000"),
      Key(K::kDbusSend, SetVolume("-0.2"), ".vol 0", "", "volume", "0.000000"),
      Key(K::kDbusSend, SetVolume("0.285"), ".vol 29", "", "volume", "0.290000"),
      Key(K::kDbusSend, SetVolume("0.004"), ".vol 0"),
      Key(K::kDbusSend, SetVolume("nan"), "", "", "volume", "0.000000", kInvalidArgs),
      Key(K::kDbusSend, SetVolume("inf"), "", "", "", "", kInvalidArgs),
      Key(K::kDbusSend, SetVolume("-inf"), "", "", "", "", kInvalidArgs),
      Key(K::kPlayerctl, "stop", ".stop", "Stopped"),
      // The outro, then the end: the answer comes first.
      Key(K::kDbusSend, "org.mpris.MediaPlayer2.Quit", ".exit"),
  };
  KeysAreSaidCommands(dir_, {}, "+3\nZolvaUser: .dir " + long_dir.string() + "\nZolvaUser: .hide\n",
                      steps, [this](const fs::path& script) { return Args(script); });
}

TEST_F(Mpris, CdKeysAreTheUsersCommands) {
  const fs::path cue = fs::path(ZOLVA_APP_TEST_DATA) / "disc3" / "disc.cue";  // three 10 s tracks
  using K = KeyStep;
  const std::string track = "metadata --format '{{mpris:trackid}} {{title}} {{mpris:length}}'";
  const std::vector<KeyStep> steps = {
      Key(K::kPlayerctl, "play", ".play", "Playing", track,
          "'/org/mpris/MediaPlayer2/Track/1' Track 1 10000000"),
      Key(K::kPlayerctl, "next", ".next", "Playing", "metadata title", "Track 2"),
      Key(K::kPlayerctl, "next", ".next", "Playing", "metadata title", "Track 3"),
      Key(K::kPlayerctl, "previous", ".prev", "Playing", "metadata title", "Track 2"),
      Key(K::kPlayerctl, "pause", "", "Playing"),  // a CD does not pause
      // The play/pause key stops it, and plays it again.
      Key(K::kPlayerctl, "play-pause", ".stop", "Stopped"),
      Key(K::kPlayerctl, "play-pause", ".play", "Playing"),
      Key(K::kPlayerctl, "stop", ".stop", "Stopped"),
      Key(K::kDbusSend, SetVolume("0.3"), "", "", "volume", "1.000000",
          "org.freedesktop.DBus.Error.PropertyReadOnly"),
      // At once: the answer comes first all the same.
      Key(K::kDbusSend, "org.mpris.MediaPlayer2.Quit", ".exit"),
  };
  KeysAreSaidCommands(dir_, {"--cd-device", cue.string()}, "+3\nZolvaUser: .cd\n", steps,
                      [this](const fs::path& script) { return Args(script); });
}

// Calls sent to the player as fast as the bus takes them, no answer awaited:
// a key held down, or a stray program. True when all went out.
bool Flood(const std::string& address, int count, const std::function<std::string(int)>& member,
           const std::function<int(sd_bus_message*, int)>& append = nullptr) {
  sd_bus* bus = nullptr;
  bool sent = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
              sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0;
  for (int i = 0; sent && i < count; ++i) {
    const std::string name = member(i);
    const std::size_t dot = name.rfind('.');
    sd_bus_message* m = nullptr;
    sent = sd_bus_message_new_method_call(bus, &m, kDest, "/org/mpris/MediaPlayer2",
                                          name.substr(0, dot).c_str(),
                                          name.substr(dot + 1).c_str()) >= 0 &&
           (!append || append(m, i) >= 0) && sd_bus_message_set_expect_reply(m, 0) >= 0 &&
           sd_bus_send(bus, m, nullptr) >= 0;
    sd_bus_message_unref(m);
  }
  if (sent) sent = sd_bus_flush(bus) >= 0;
  sd_bus_flush_close_unref(bus);
  return sent;
}

std::size_t CountRoomLines(const std::vector<json>& events, const std::string& prefix) {
  return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const json& e) {
    return e.value("event", "") == "room" && e.value("text", "").rfind(prefix, 0) == 0;
  }));
}

std::size_t CountMedia(const std::vector<json>& events, const std::string& call) {
  return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const json& e) {
    return e.value("event", "") == "media" && e.value("call", "") == call;
  }));
}

// Keys in bursts are merged: the last of a burst wins, the room hears a
// handful of true lines, and the volume that stays is the last one set,
// announced once.
TEST_F(Mpris, KeyBurstsAreMerged) {
  SessionBus bus(dir_);
  ASSERT_TRUE(bus.up());
  const fs::path long_dir = fs::path(ZOLVA_APP_TEST_DATA) / "long";  // one 20 s file
  const fs::path script =
      Write("script.txt", "+3\nZolvaUser: .dir " + long_dir.string() + "\n+120\n");
  Running program(Args(script), bus.address().c_str(), dir_ / "err");
  const std::string& a = bus.address();
  const std::string dir_said = ".dir " + long_dir.string();
  ASSERT_TRUE(program.WaitFor([&](const auto& e) { return CountRoomLines(e, dir_said) > 0; }));
  program.Settle(0.5);
  const std::string playing = "• Zolva MP3 D-Ivo - Playing [tone.mp3]";

  // 2,000 Next: a handful of announcements, each of a file opened.
  std::size_t before = program.events().size();
  ASSERT_TRUE(Flood(a, 2000, [](int) { return "org.mpris.MediaPlayer2.Player.Next"; }));
  ASSERT_TRUE(program.WaitFor([&](const auto& e) {
    return CountRoomLines(std::vector<json>(e.begin() + before, e.end()), playing) > 0;
  }));
  program.Settle(1.5);  // the burst's last key comes after it
  std::vector<json> burst(program.events().begin() + before, program.events().end());
  const std::size_t said = CountRoomLines(burst, playing);
  EXPECT_GE(said, 1u);
  EXPECT_LE(said, 5u);
  EXPECT_EQ(said, CountMedia(burst, "OpenFile"));
  EXPECT_EQ(Playerctl(a, "status"), "Playing");

  const auto volumes = [&](std::size_t from) {
    std::vector<std::string> lines;
    for (std::size_t i = from; i < program.events().size(); ++i) {
      const json& e = program.events()[i];
      if (e.value("event", "") == "room" &&
          e.value("text", "").rfind("• Zolva MP3 D-Ivo - Mp3 Volume at ", 0) == 0) {
        lines.push_back(e.value("text", ""));
      }
    }
    return lines;
  };
  const auto settled = [&](std::size_t from, std::size_t count) {
    EXPECT_TRUE(program.WaitFor([&](const auto&) { return volumes(from).size() >= count; }));
    program.Settle(1.0);  // nothing more comes
    return volumes(from);
  };
  const std::vector<std::string> one_at = {"• Zolva MP3 D-Ivo - Mp3 Volume at 50 •"};

  before = program.events().size();
  Playerctl(a, "volume 0.5");
  EXPECT_EQ(settled(before, 1), one_at);
  // Steps up from the level just set, each on the one before.
  before = program.events().size();
  for (int i = 0; i < 3; ++i) Playerctl(a, "volume 0.05+");
  EXPECT_EQ(settled(before, 1), std::vector<std::string>{"• Zolva MP3 D-Ivo - Mp3 Volume at 65 •"});
  EXPECT_EQ(Playerctl(a, "volume"), "0.650000");
  // Two levels close together: the later one stays.
  before = program.events().size();
  Playerctl(a, "volume 0.3");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Playerctl(a, "volume 0.9");
  EXPECT_EQ(settled(before, 1), std::vector<std::string>{"• Zolva MP3 D-Ivo - Mp3 Volume at 90 •"});
  EXPECT_EQ(Playerctl(a, "volume"), "0.900000");
  // A flood of levels: the last one, once.
  before = program.events().size();
  ASSERT_TRUE(Flood(
      a, 2000, [](int) { return "org.freedesktop.DBus.Properties.Set"; },
      [](sd_bus_message* m, int i) {
        return sd_bus_message_append(m, "ssv", "org.mpris.MediaPlayer2.Player", "Volume", "d",
                                     i == 1999 ? 0.42 : (i % 100) / 100.0);
      }));
  EXPECT_EQ(settled(before, 1), std::vector<std::string>{"• Zolva MP3 D-Ivo - Mp3 Volume at 42 •"});
  EXPECT_EQ(Playerctl(a, "volume"), "0.420000");

  program.Signal(SIGTERM);
  program.Finish();
  EXPECT_EQ(ReadAll(dir_ / "err"), "");
}

// A background playerctl that prints a line at every change it is told of.
class Follower {
 public:
  // `what`: playerctl's command and its arguments.
  Follower(const std::string& address, const std::string& what, const fs::path& out) : out_(out) {
    const std::string command = "DBUS_SESSION_BUS_ADDRESS=" + Quote(address) + " exec " +
                                Quote(ZOLVA_PLAYERCTL) + " -p " + kPlayer + " --follow " + what +
                                " > " + Quote(out.string()) + " 2>&1";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Follower() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::string Lines() const { return ReadAll(out_); }

 private:
  fs::path out_;
  pid_t pid_ = -1;
};

bool SaysInRoom(const std::vector<json>& events, const std::string& text) {
  for (const json& e : events) {
    if (IsRoomLine(e, text)) return true;
  }
  return false;
}

TEST_F(Mpris, PropertiesFollowTheRoom) {
  SessionBus bus(dir_);
  ASSERT_TRUE(bus.up());
  const fs::path long_dir = fs::path(ZOLVA_APP_TEST_DATA) / "long";
  const fs::path script = Write("script.txt",
                                // Each gap leaves the checks of the step before it time.
                                "+3\nZolvaUser: .play alpha\n+3\nZolvaUser: .vol 40\n+2\n"
                                "ZolvaUser: .dir " +
                                    long_dir.string() +
                                    "\nZolvaUser: .play tone\n+3\nZolvaUser: .pause\n"
                                    "+2.5\nZolvaUser: .mute\n+3\nZolvaUser: .cd\n+1.5\n");
  Running program(Args(script), bus.address().c_str(), dir_ / "err");
  const std::string& a = bus.address();

  ASSERT_TRUE(program.WaitFor(
      [](const auto& e) { return SaysInRoom(e, "• Zolva MP3 D-Ivo playing -[Alpha Song]"); }));
  EXPECT_EQ(Tool(a, Quote(ZOLVA_PLAYERCTL) + " -l").text, kPlayer);
  const std::string music = (fs::path(ZOLVA_APP_TEST_DATA) / "music").string();
  EXPECT_EQ(Playerctl(a,
                      "metadata --format "
                      "'{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|"
                      "{{xesam:url}}'"),
            "'/org/mpris/MediaPlayer2/Track/1'|A Title|An Artist|An Album|file://" + music +
                "/Alpha%20Song.mp3");
  // The decoder's length of a 0.3 s tone.
  const std::string length = Playerctl(a, "metadata mpris:length");
  EXPECT_NEAR(std::atof(length.c_str()), 300000, 30000) << length;
  EXPECT_EQ(Playerctl(a, "volume"), "1.000000");
  const auto get = [&a](const std::string& interface, const std::string& property) {
    return DbusSend(a, "org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2" +
                           interface + " string:" + property)
        .text;
  };
  Follower volumes(a, "volume", dir_ / "volumes.txt");
  Follower statuses(a, "metadata --format '{{status}} {{title}}'", dir_ / "statuses.txt");

  ASSERT_TRUE(program.WaitFor(
      [](const auto& e) { return SaysInRoom(e, "• Zolva MP3 D-Ivo - Mp3 Volume at 40 •"); }));
  EXPECT_EQ(Playerctl(a, "volume"), "0.400000");

  ASSERT_TRUE(program.WaitFor(
      [](const auto& e) { return SaysInRoom(e, "• Zolva MP3 D-Ivo playing -[tone]"); }));
  EXPECT_EQ(Playerctl(a, "status"), "Playing");
  // No tag: the file's name; no artist or album.
  EXPECT_EQ(Playerctl(a, "metadata --format '{{mpris:trackid}}|{{title}}|{{artist}}|{{album}}'"),
            "'/org/mpris/MediaPlayer2/Track/2'|tone||");
  const double early = std::atof(Playerctl(a, "position").c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double later = std::atof(Playerctl(a, "position").c_str());
  EXPECT_GT(later, early);
  EXPECT_LT(later, 5.0);

  ASSERT_TRUE(program.WaitFor(
      [](const auto& e) { return SaysInRoom(e, "• Zolva MP3 D-Ivo - MP3 Player paused"); }));
  EXPECT_EQ(Playerctl(a, "status"), "Paused");
  const std::string held = Playerctl(a, "position");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Playerctl(a, "position"), held);

  ASSERT_TRUE(
      program.WaitFor([](const auto& e) { return SaysInRoom(e, "• Zolva MP3 D-Ivo Now Mute •"); }));
  EXPECT_EQ(Playerctl(a, "volume"), "0.000000");
  // What never changes, and MP3 mode's abilities.
  for (const auto& [interface, property, value] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"", "Identity", "string \"Zolva MP3 D-Ivo\""},
           {"", "DesktopEntry", "string \"zolva-mp3-divo\""},
           {"", "CanQuit", "boolean true"},
           {"", "CanRaise", "boolean true"},
           {"", "HasTrackList", "boolean false"},
           {".Player", "CanControl", "boolean true"},
           {".Player", "CanPlay", "boolean true"},
           {".Player", "CanPause", "boolean true"},
           {".Player", "CanGoNext", "boolean true"},
           {".Player", "CanGoPrevious", "boolean false"},
           {".Player", "CanSeek", "boolean false"},
           {".Player", "Rate", "double 1"},
       }) {
    const std::string answer = get(interface, property);
    EXPECT_NE(answer.find(value), std::string::npos) << property << ": " << answer;
  }

  ASSERT_TRUE(program.WaitFor(
      [](const auto& e) { return SaysInRoom(e, "• Zolva MP3 D-Ivo · CD player enabled •"); }));
  // The bus is served on the loop: the switch has happened by the answer.
  EXPECT_NE(get(".Player", "CanPause").find("boolean false"), std::string::npos);
  EXPECT_NE(get(".Player", "CanGoPrevious").find("boolean true"), std::string::npos);
  EXPECT_EQ(Playerctl(a, "status"), "Stopped");

  EXPECT_EQ(program.Finish(), 0);
  EXPECT_EQ(ReadAll(dir_ / "err"), "");
  // Each change reached the desktop as it happened, told by the signal.
  const std::string levels = volumes.Lines();
  const std::size_t at40 = levels.find("0.400000\n");
  EXPECT_NE(at40, std::string::npos) << levels;
  EXPECT_LT(at40, levels.find("0.000000\n")) << levels;
  const std::string states = statuses.Lines();
  const std::size_t playing = states.find("Playing tone\n");
  EXPECT_NE(playing, std::string::npos) << states;
  EXPECT_LT(playing, states.find("Paused tone\n")) << states;
}

// A key that comes while a command waits (here a numbered listing) runs
// then, as a line said at that moment would.
TEST_F(Mpris, KeyDuringAListingRunsAtThatMoment) {
  const fs::path said_script =
      Write("said.txt", "+3\nZolvaUser: .play a\n+1.5\nZolvaUser: .pause\n+3\n");
  std::vector<std::string> said_args = Args(said_script);
  said_args.push_back("--virtual-clock");
  const RunResult said = RunProgram(dir_, said_args);
  ASSERT_EQ(said.exit_code, 0);
  std::vector<json> expected;
  for (const json& e : said.events) {
    if (!IsRoomLine(e, ".pause")) expected.push_back(WithoutTime(e));
  }

  SessionBus bus(dir_);
  ASSERT_TRUE(bus.up());
  const fs::path keyed_script = Write("keyed.txt", "+3\nZolvaUser: .play a\n+4.5\n");
  Running keyed(Args(keyed_script), bus.address().c_str(), dir_ / "err");
  // The second of three entries: the listing waits a second before the third.
  ASSERT_TRUE(keyed.WaitFor([](const auto& e) {
    for (const json& event : e) {
      if (event.value("text", "").rfind("•  [1) ", 0) == 0) return true;
    }
    return false;
  }));
  EXPECT_EQ(DbusSend(bus.address(), "org.mpris.MediaPlayer2.Player.Pause").exit_code, 0);
  EXPECT_EQ(keyed.Finish(), 0);
  std::vector<json> got;
  for (const json& e : keyed.events()) got.push_back(WithoutTime(e));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(ReadAll(dir_ / "err"), "");
}

TEST_F(Mpris, SecondCopyTakesAnInstanceName) {
  SessionBus bus(dir_);
  ASSERT_TRUE(bus.up());
  const fs::path script = Write("script.txt", "+60\n");
  fs::create_directories(dir_ / "two");
  fs::copy_file(dir_ / "mp3.ini", dir_ / "two" / "mp3.ini");
  // Sorted: the order playerctl lists them in is the bus's.
  const auto players = [&bus] {
    std::istringstream lines(Tool(bus.address(), Quote(ZOLVA_PLAYERCTL) + " -l").text);
    std::vector<std::string> names;
    for (std::string name; std::getline(lines, name);) names.push_back(name);
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : "\n") + name;
    return list;
  };
  const auto wait_for = [&](const std::string& list) {
    for (int i = 0; i < 100 && players() != list; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return players();
  };
  Running first(Args(script), bus.address().c_str(), dir_ / "first.err");
  EXPECT_EQ(wait_for(kPlayer), kPlayer);
  Running second({"--script", script.string(), "--ini", (dir_ / "two" / "mp3.ini").string()},
                 bus.address().c_str(), dir_ / "second.err");
  const std::string both =
      std::string(kPlayer) + "\n" + kPlayer + ".instance" + std::to_string(second.pid());
  EXPECT_EQ(wait_for(both), both);
  first.Signal(SIGTERM);
  second.Signal(SIGTERM);
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(second.Finish(), 0);
  EXPECT_EQ(ReadAll(dir_ / "first.err"), "");
  EXPECT_EQ(ReadAll(dir_ / "second.err"), "");
}

TEST_F(Mpris, WithoutABusAllIsAsBefore) {
  const fs::path script = Write("script.txt", "+3\nZolvaUser: .total\nZolvaUser: .play beta\n");
  std::vector<std::string> said_args = Args(script);
  said_args.push_back("--virtual-clock");
  const RunResult reference = RunProgram(dir_, said_args);
  ASSERT_EQ(reference.exit_code, 0);
  std::vector<json> expected;
  for (const json& e : reference.events) expected.push_back(WithoutTime(e));

  const std::string nowhere = "unix:path=" + (dir_ / "no-bus-here").string();
  for (const char* address : {static_cast<const char*>(nullptr), nowhere.c_str()}) {
    SCOPED_TRACE(address == nullptr ? "no address" : address);
    Running program(Args(script), address, dir_ / "err");
    EXPECT_EQ(program.Finish(), 0);
    std::vector<json> got;
    for (const json& e : program.events()) got.push_back(WithoutTime(e));
    EXPECT_EQ(got, expected);
    const std::string err = ReadAll(dir_ / "err");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("zolva-mp3-divo: no session bus (", 0), 0u) << err;
    EXPECT_EQ(err.find("medium"), std::string::npos) << "reads like a CD's fault: " << err;
    if (address == nullptr) {
      EXPECT_NE(err.find("DBUS_SESSION_BUS_ADDRESS is not set"), std::string::npos) << err;
    }
  }
}

TEST_F(Mpris, BusGoingAwayIsSaidOnce) {
  SessionBus bus(dir_);
  ASSERT_TRUE(bus.up());
  const fs::path script =
      Write("script.txt", "+3\nZolvaUser: .total\n+2\nZolvaUser: .total\n+0.5\n");
  Running program(Args(script), bus.address().c_str(), dir_ / "err");
  const std::string total = "• Zolva MP3 D-Ivo • total mp3s [3]";
  ASSERT_TRUE(program.WaitFor([&total](const auto& e) { return SaysInRoom(e, total); }));
  EXPECT_EQ(Tool(bus.address(), Quote(ZOLVA_PLAYERCTL) + " -l").text, kPlayer);
  bus.Stop();
  EXPECT_EQ(program.Finish(), 0);
  EXPECT_EQ(std::count_if(program.events().begin(), program.events().end(),
                          [&total](const json& e) { return IsRoomLine(e, total); }),
            2);
  const std::string err = ReadAll(dir_ / "err");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.rfind("zolva-mp3-divo: the session bus went away (", 0), 0u) << err;
}

using testing::ContextSwitches;

// Idle, the program sleeps, on a bus or not: nothing polls.
TEST_F(Mpris, IdleProgramSleeps) {
  SessionBus bus(dir_);
  ASSERT_TRUE(bus.up());
  // A file that plays to its end, then nothing. Two copies side by side,
  // each with its own settings.
  const fs::path script = Write("script.txt", "+3\nZolvaUser: .play alpha\n+60\n");
  fs::create_directories(dir_ / "two");
  fs::copy_file(dir_ / "mp3.ini", dir_ / "two" / "mp3.ini");
  Running without(Args(script), nullptr, dir_ / "without.err");
  Running with({"--script", script.string(), "--ini", (dir_ / "two" / "mp3.ini").string()},
               bus.address().c_str(), dir_ / "with.err");
  for (Running* program : {&without, &with}) {
    ASSERT_TRUE(program->WaitFor(
        [](const auto& e) { return SaysInRoom(e, "• Zolva MP3 D-Ivo playing -[Alpha Song]"); }));
  }
  without.Settle(1.0);  // the 0.3 s file ends
  EXPECT_EQ(Playerctl(bus.address(), "status"), "Stopped");
  const long without_before = ContextSwitches(without.pid());
  const long with_before = ContextSwitches(with.pid());
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_LE(ContextSwitches(without.pid()) - without_before, 1) << "without a bus";
  EXPECT_LE(ContextSwitches(with.pid()) - with_before, 1) << "on a bus";
}

// The panel shows the ID3v2 tag where the file has one, each field the
// ID3v1 tag's otherwise; a field neither has is left out. A file's end
// reaches the desktop as it comes, told by the player: the status goes to
// Stopped before the next file plays.
TEST_F(Mpris, PanelShowsTheNewerTagAndTheEnd) {
  SessionBus bus(dir_);
  ASSERT_TRUE(bus.up());
  const fs::path tagged = fs::path(ZOLVA_APP_TEST_DATA) / "tagged";  // two 5 s files
  const fs::path script = Write("script.txt", "+3\nZolvaUser: .dir " + tagged.string() +
                                                  "\nZolvaUser: .play newer\n+7\n"
                                                  "ZolvaUser: .play both\n+60\n");
  Running program(Args(script), bus.address().c_str(), dir_ / "err");
  Follower statuses(bus.address(), "status", dir_ / "statuses.txt");
  const std::string& a = bus.address();
  const std::string fields = "metadata --format '{{title}}|{{artist}}|{{album}}'";
  ASSERT_TRUE(program.WaitFor(
      [](const auto& e) { return SaysInRoom(e, "• Zolva MP3 D-Ivo playing -[newer]"); }));
  EXPECT_EQ(Playerctl(a, fields), "Newer Title|Newer Artist|");
  EXPECT_EQ(Playerctl(a, "metadata").find("xesam:album"), std::string::npos);
  ASSERT_TRUE(program.WaitFor(
      [](const auto& e) { return SaysInRoom(e, "• Zolva MP3 D-Ivo playing -[both]"); }));
  EXPECT_EQ(Playerctl(a, fields), "Both Title|Old Artist|Old Album");
  program.Settle(0.5);
  EXPECT_NE(statuses.Lines().find("Playing\nStopped\nPlaying\n"), std::string::npos)
      << statuses.Lines();
  EXPECT_EQ(ReadAll(dir_ / "err"), "");
}

}  // namespace
}  // namespace zolva
