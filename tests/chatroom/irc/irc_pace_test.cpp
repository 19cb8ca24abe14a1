// The program's lines at the pace of the servers people run, and its
// goodbye there: ircd-hybrid reads about a line a second after a burst,
// ircd-irc2 charges each command about 2 s. One server of each for the whole
// program.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chatroom/irc/irc_more_servers.h"
#include "chatroom/irc/irc_servers.h"
#include "common/scratch_dir.h"

namespace zolva::testing {
namespace {

IrcdHybrid& SharedHybrid() {
  static IrcdHybrid server(FreshScratchDir("irc-pace/hybrid"));
  return server;
}
IrcdIrc2& SharedIrc2() {
  static IrcdIrc2 server(FreshScratchDir("irc-pace/irc2"));
  return server;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The watcher's lines from `nick` that hold `needle`.
std::size_t From(IrcClient& watcher, const std::string& nick, const std::string& needle) {
  std::size_t n = 0;
  for (const std::string& line : watcher.Lines(needle)) n += line.rfind(":" + nick + "!", 0) == 0;
  return n;
}

// However the program ends, what it had queued reaches the channel at the
// server's pace, and then its QUIT: the server is not left to drop what it
// had not read yet. Each program has three answers (and its own three lines)
// queued, more than a burst, when it is told to end.
void EveryEndLeavesAfterItsLastLines(int port, const std::string& tag) {
  const fs::path dir = TestScratchDir("irc-pace", tag);
  IrcClient watcher(port, "w" + tag);
  const struct {
    std::string nick;
    std::function<void(Program&)> end;
    std::string last;  // what the channel sees last before the QUIT
    std::string quit;
  } ends[] = {
      {"Exit" + tag, [](Program& p) { p.Type(".exit"); }, "Unloaded by: exit" + LowerAscii(tag),
       "Zolva MP3 D-Ivo ended"},
      {"Quit" + tag, [](Program& p) { p.Type("/quit gone for now"); }, kTotalReply, "gone for now"},
      {"Int" + tag, [](Program& p) { p.child().Signal(SIGINT); }, kTotalReply,
       "Zolva MP3 D-Ivo ended"},
      {"Eof" + tag, [](Program& p) { p.child().CloseInput(); }, kTotalReply,
       "Zolva MP3 D-Ivo ended"},
  };
  // A channel each: a server may throttle a channel's lines from all its
  // members together.
  std::vector<std::unique_ptr<Program>> programs;
  for (const auto& e : ends) {
    const fs::path here = dir / e.nick;
    fs::create_directories(here);
    watcher.Join("#" + e.nick);
    programs.push_back(std::make_unique<Program>(
        here, "irc://127.0.0.1:" + std::to_string(port) + "/" + e.nick, e.nick));
  }
  for (std::size_t i = 0; i < programs.size(); ++i) {
    ASSERT_TRUE(programs[i]->WaitStarted(30, ends[i].nick)) << programs[i]->Out();
  }
  // Past the sign-on's burst: what follows goes at the server's pace.
  for (std::size_t i = 0; i < programs.size(); ++i) {
    ASSERT_TRUE(WaitUntil([&] { return From(watcher, ends[i].nick, "loaded by") > 0; }, 30));
  }
  for (auto& program : programs) {
    for (int k = 0; k < 3; ++k) program->Type(".total");
  }
  for (std::size_t i = 0; i < programs.size(); ++i) {
    ASSERT_TRUE(WaitUntil([&] { return From(watcher, ends[i].nick, kTotalReply) > 0; }, 30))
        << programs[i]->Out();
    ends[i].end(*programs[i]);
  }
  for (std::size_t i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(ends[i].nick);
    EXPECT_EQ(programs[i]->child().Wait(30), 0) << programs[i]->Err();
    const std::string& nick = ends[i].nick;
    // Some servers put "Quit: " before the reason.
    const auto quit = [&] {
      for (const std::string& line : watcher.Lines(" QUIT :")) {
        if (line.rfind(":" + nick + "!", 0) == 0 && line.find(ends[i].quit) != std::string::npos) {
          return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(WaitUntil(quit, 5))
        << "no QUIT: " << ::testing::PrintToString(watcher.Lines(" QUIT"));
    EXPECT_EQ(From(watcher, nick, kTotalReply), 3u) << programs[i]->Out();
    EXPECT_GE(From(watcher, nick, ends[i].last), 1u) << programs[i]->Out();
  }
}

TEST(IrcPace, EveryEndLeavesAfterItsLastLinesOnHybrid) {
  ZOLVA_SKIP_UNLESS_UP(SharedHybrid());
  EveryEndLeavesAfterItsLastLines(SharedHybrid().port(), "Hy");
}

TEST(IrcPace, EveryEndLeavesAfterItsLastLinesOnIrc2) {
  ZOLVA_SKIP_UNLESS_UP(SharedIrc2());
  EveryEndLeavesAfterItsLastLines(SharedIrc2().port(), "Ir");
}

}  // namespace
}  // namespace zolva::testing
