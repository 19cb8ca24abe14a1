// The program on the IRC servers people run beside InspIRCd: ngIRCd,
// ircd-hybrid and ircd-irc2, one of each shared by this program's tests.
#include "chatroom/irc/irc_servers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chatroom/irc/irc_hostile_server.h"
#include "chatroom/irc/irc_more_servers.h"
#include "common/scratch_dir.h"

namespace zolva::testing {
namespace {

// One server of each kind for the whole program, started when a test first
// asks for it and stopped when the program ends.
NgIrcd& SharedNgIrcd() {
  static NgIrcd server(FreshScratchDir("irc-servers/ngircd"));
  return server;
}
IrcdHybrid& SharedHybrid() {
  static IrcdHybrid server(FreshScratchDir("irc-servers/hybrid"));
  return server;
}
IrcdIrc2& SharedIrc2() {
  static IrcdIrc2 server(FreshScratchDir("irc-servers/irc2"));
  return server;
}

// The program signs on, joins #room and answers .total there, seen by
// another client in the channel.
void SignOnAndAnswer(int port, const std::string& nick, const std::string& watcher_nick) {
  const fs::path dir = TestScratchDir("irc-servers");
  IrcClient watcher(port, watcher_nick);
  watcher.Join("#room");
  Program program(dir, Url(port), nick);
  ASSERT_TRUE(program.WaitJoined(30)) << program.Err();
  ASSERT_TRUE(watcher.WaitFor("loaded by: " + nick, 30)) << program.Out();
  program.Type(".total");
  EXPECT_TRUE(watcher.WaitFor(kTotalReply, 30)) << program.Out();
}

TEST(IrcServers, SignsOnAndAnswersOnNgIrcd) {
  ZOLVA_SKIP_UNLESS_UP(SharedNgIrcd());
  SignOnAndAnswer(SharedNgIrcd().port(), "ZolvaNg", "watchNg");
}

TEST(IrcServers, SignsOnAndAnswersOnHybrid) {
  ZOLVA_SKIP_UNLESS_UP(SharedHybrid());
  SignOnAndAnswer(SharedHybrid().port(), "ZolvaHy", "watchHy");
}

TEST(IrcServers, SignsOnAndAnswersOnIrc2) {
  ZOLVA_SKIP_UNLESS_UP(SharedIrc2());
  SignOnAndAnswer(SharedIrc2().port(), "ZolvaIr", "watchIr");
}

std::string UrlOf(int port, const std::string& channel) {
  return "irc://127.0.0.1:" + std::to_string(port) + "/" + channel;
}

// Waits until the program's reports hold `words` `times` times.
bool Reported(Program& program, const std::string& words, std::size_t times = 1,
              double seconds = 30) {
  return WaitUntil([&] { return Occurrences(program.Err(), words) >= times; }, seconds);
}

// A nick past ngIRCd's limit (9 here), refused as too long, is cut to it.
TEST(IrcServers, ANickTooLongIsCutToTheServersLimit) {
  ZOLVA_SKIP_UNLESS_UP(SharedNgIrcd());
  const int port = SharedNgIrcd().port();
  const fs::path dir = TestScratchDir("irc-servers");
  IrcClient watcher(port, "watchLong");
  watcher.Join("#long");
  Program program(dir, UrlOf(port, "long"), "ZolvaMusicLover");
  ASSERT_TRUE(Reported(program, "joined #long as ZolvaMusi")) << program.Err();
  EXPECT_NE(program.Err().find("signed on to 127.0.0.1 as ZolvaMusi"), std::string::npos)
      << program.Err();
  // The room says which nick counts; the channel hears the program as it.
  EXPECT_NE(program.Out().find("IRC: signed on to 127.0.0.1 as ZolvaMusi"), std::string::npos)
      << program.Out();
  EXPECT_TRUE(watcher.WaitFor(":ZolvaMusi!", 30)) << program.Out();
}

// A nick at the server's limit, taken: the next ones vary within the limit,
// whether the server refuses a longer one (ngIRCd) or cuts it back to the
// taken one (hybrid, irc2), and the room says which nick counts.
TEST(IrcServers, ATakenNickAtTheLimitIsVariedWithinIt) {
  struct Case {
    const char* server;
    std::function<int()> port;  // 0: not up here
    std::string nick, squatter2, signed_on;
  };
  const Case kCases[] = {
      {"ngIRCd", [] { return SharedNgIrcd().failure().empty() ? SharedNgIrcd().port() : 0; },
       "ZolvaTake", "ZolvaTak_", "ZolvaTa_1"},
      {"ircd-hybrid", [] { return SharedHybrid().failure().empty() ? SharedHybrid().port() : 0; },
       "ZolvaTake", "ZolvaTak_", "ZolvaTa_1"},
      {"ircd-irc2", [] { return SharedIrc2().failure().empty() ? SharedIrc2().port() : 0; },
       "ZolvaTakesItAll", "ZolvaTakesItAl_", "ZolvaTakesItA_1"},
  };
  int ran = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.server);
    const int port = c.port();
    if (port == 0) continue;
    ++ran;
    const fs::path dir = TestScratchDir("irc-servers", c.server);
    IrcClient squatter(port, c.nick);
    IrcClient squatter2(port, c.squatter2);
    IrcClient watcher(port, "watchTake");
    watcher.Join("#take");
    Program program(dir, UrlOf(port, "take"), c.nick);
    ASSERT_TRUE(Reported(program, "joined #take as " + c.signed_on, 1, 60)) << program.Err();
    EXPECT_NE(program.Err().find("signed on to 127.0.0.1 as " + c.signed_on), std::string::npos)
        << program.Err();
    EXPECT_NE(program.Out().find("IRC: signed on to 127.0.0.1 as " + c.signed_on),
              std::string::npos)
        << program.Out();
    EXPECT_TRUE(watcher.WaitFor(":" + c.signed_on + "!", 30)) << program.Out();
  }
  if (ran == 0) GTEST_SKIP() << "none of ngIRCd, ircd-hybrid and ircd-irc2 started here";
}

// After a KICK the program says who and why, stays out until /join, and a
// refused JOIN is said with its reason: banned and invite-only stop the
// tries until /join, a full channel is tried again after growing waits.
TEST(IrcServers, AKickKeepsItOutUntilJoinAndRefusalsAreSaid) {
  ZOLVA_SKIP_UNLESS_UP(SharedNgIrcd());
  const int port = SharedNgIrcd().port();
  const fs::path dir = TestScratchDir("irc-servers");
  IrcClient op(port, "opKick");  // the first in the channel: its operator
  op.Join("#kicks");
  Program program(dir, UrlOf(port, "kicks"), "ZolvaK");
  ASSERT_TRUE(Reported(program, "joined #kicks")) << program.Err();
  ASSERT_TRUE(op.WaitFor("loaded by: ZolvaK", 30)) << program.Out();

  op.Send("KICK #kicks ZolvaK :too loud");
  ASSERT_TRUE(Reported(program, "kicked from #kicks by opKick: too loud")) << program.Err();
  EXPECT_NE(program.Err().find("/join"), std::string::npos) << program.Err();
  EXPECT_FALSE(op.WaitFor(" JOIN ", 4)) << program.Err();
  EXPECT_NE(program.Out().find("kicked from #kicks by opKick: too loud"), std::string::npos)
      << program.Out();
  program.Type("/join");
  ASSERT_TRUE(op.WaitFor(" JOIN ", 20)) << program.Err();
  ASSERT_TRUE(Reported(program, "joined #kicks", 2)) << program.Err();

  // Banned, then invite-only: said once each, and not tried again.
  op.Send("MODE #kicks +b ZolvaK!*@*");
  op.Send("KICK #kicks ZolvaK :out");
  ASSERT_TRUE(Reported(program, "kicked from #kicks by opKick: out")) << program.Err();
  program.Type("/join");
  ASSERT_TRUE(Reported(program, "cannot join #kicks")) << program.Err();
  op.Send("MODE #kicks -b+i ZolvaK!*@*");
  op.Pump(1);
  program.Type("/join");
  ASSERT_TRUE(Reported(program, "cannot join #kicks", 2)) << program.Err();
  op.Pump(4);
  EXPECT_EQ(Occurrences(program.Err(), "cannot join #kicks"), 2u) << program.Err();
  EXPECT_EQ(Occurrences(program.Err(), "not trying again"), 2u) << program.Err();

  // Full: tried again after 1 s, then 2 s; in once there is room.
  op.Send("MODE #kicks -i+l 1");
  op.Pump(1);
  program.Type("/join");
  ASSERT_TRUE(Reported(program, "trying again in 2 s")) << program.Err();
  EXPECT_NE(program.Err().find("trying again in 1 s"), std::string::npos) << program.Err();
  op.Send("MODE #kicks -l");
  EXPECT_TRUE(Reported(program, "joined #kicks", 3)) << program.Err();
}

// A nick refused for a character it holds: said in one line a try, not
// tried again with ever more characters appended.
TEST(IrcServers, ANickRefusedForACharacterIsSaidInOneLine) {
  const fs::path dir = TestScratchDir("irc-servers");
  HostileServer server([](const std::string& line) -> std::string {
    if (line.rfind("NICK ", 0) == 0) {
      return ":srv 432 * " + line.substr(5) + " :Erroneous Nickname\r\n";
    }
    return HostileServer::SignOn(line);
  });
  Program program(dir, Url(server.port()), "Zolva^Ng");
  ASSERT_TRUE(Reported(program, "reconnecting in", 1, 20)) << program.Err();
  const std::vector<std::string> reports = IrcReports(program.Err());
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(Count(reports, "Zolva^Ng"), 1u) << program.Err();
  EXPECT_NE(reports.front().find("Erroneous Nickname"), std::string::npos) << reports.front();
  EXPECT_NE(reports.front().find("--screen-name"), std::string::npos) << reports.front();
  EXPECT_EQ(program.Err().find("Zolva^Ng_"), std::string::npos) << program.Err();
}

// The server's time of a moment, as a server-time tag gives it.
std::string ServerTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return text;
}

// A bouncer whose clock is 120 s ahead of ours, which tags its lines but
// not our JOIN, replays a .total from 30 s before by its clock, with no
// batch: playback by the server's clock, so it runs nothing. A line it
// relays live afterwards runs.
TEST(IrcServers, PlaybackIsJudgedByTheServersClock) {
  const fs::path dir = TestScratchDir("irc-servers");
  const auto ahead = [](int seconds) {
    return ServerTime(std::chrono::system_clock::now() + std::chrono::seconds(seconds));
  };
  std::atomic<int> answers = 0;
  std::atomic<bool> live_sent = false;
  HostileServer server(
      [&](const std::string& line) -> std::string {
        if (line.rfind("CAP LS", 0) == 0) return ":srv CAP * LS :server-time\r\n";
        if (line.rfind("CAP REQ", 0) == 0) return ":srv CAP * ACK :server-time\r\n";
        if (line.rfind("USER ", 0) == 0) return "@time=" + ahead(120) + " :srv 001 ZUser :hi\r\n";
        if (line.rfind("JOIN ", 0) == 0) {
          return ":ZUser!u@h JOIN #room\r\n@time=" + ahead(90) +
                 " :ZUser!u@h PRIVMSG #room :.total\r\n";
        }
        if (line.rfind("PRIVMSG #room :", 0) == 0 &&
            Plain(line).find(kTotalReply) != std::string::npos) {
          ++answers;
        }
        return HostileServer::SignOn(line);
      },
      [&](const HostileServer::Send& send) {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        live_sent = send("@time=" + ahead(120) + " :ZUser!u@h PRIVMSG #room :.total\r\n");
      });
  Program program(dir, Url(server.port()), "ZUser");
  ASSERT_TRUE(WaitUntil([&] { return live_sent && answers > 0; }, 30))
      << program.Out() << program.Err();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(answers, 1) << program.Out();
  EXPECT_NE(program.Out().find("[earlier] <ZUser> .total"), std::string::npos) << program.Out();
}

}  // namespace
}  // namespace zolva::testing
