// The link's own rules, on a listener of the test's own on 127.0.0.1.
#include "chatroom/irc/irc_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "chatroom/irc/irc_hostile_server.h"
#include "chatroom/irc/irc_servers.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

// One thread a link, started once, by the thread that made it.
TEST(IrcLink, StartsOnceOnTheThreadThatMadeIt) {
  testing::Listener listener;
  SteadyClock clock;
  EventLoop loop(clock);
  IrcSettings settings;
  settings.address = *ParseIrcUrl("irc://127.0.0.1:" + std::to_string(listener.port()) + "/room");
  settings.nick = "ZUser";
  IrcLink link(settings, loop, {});
  std::thread other([&] { EXPECT_THROW(link.Start(), std::logic_error); });
  other.join();
  link.Start();
  EXPECT_THROW(link.Start(), std::logic_error);
}

// A JOIN before the welcome is no sign-on: the deadline still ends the try.
TEST(IrcLink, JoinBeforeTheWelcomeKeepsTheSignOnDeadline) {
  testing::HostileServer server([](const std::string& line) -> std::string {
    if (line.rfind("CAP LS", 0) == 0) return ":srv CAP * LS :\r\n";
    if (line.rfind("USER ", 0) == 0) return ":ZUser!u@h JOIN #room\r\n";
    return "";
  });
  SteadyClock clock;
  EventLoop loop(clock);
  IrcSettings settings;
  settings.address = *ParseIrcUrl("irc://127.0.0.1:" + std::to_string(server.port()) + "/room");
  settings.nick = "ZUser";
  settings.sign_on_timeout = 1;
  IrcLink link(settings, loop, {});
  link.Start();
  EXPECT_TRUE(testing::WaitUntil([&] { return link.state().fault != IrcFault::kNone; }, 5));
  const IrcLink::State state = link.state();
  EXPECT_EQ(state.fault, IrcFault::kTimeout) << state.fault_reason;
  EXPECT_EQ(state.fault_reason, "no sign-on within 1 s");
  EXPECT_LT(state.furthest, IrcLink::Phase::kJoining);
}

// The ping deadline: silence sends a PING, an answer keeps the link, no
// answer ends the try, and lines read keep the PING away however long they
// come.
TEST(IrcLink, PingsAfterSilenceOnlyAndEndsTheTryWithoutAnAnswer) {
  enum class Server { kAnswers, kSilent, kChatty };
  for (const Server kind : {Server::kAnswers, Server::kSilent, Server::kChatty}) {
    SCOPED_TRACE(static_cast<int>(kind));
    std::atomic<int> pings = 0;
    std::atomic<bool> chatted = false;
    testing::HostileServer server(
        [&](const std::string& line) -> std::string {
          if (line.rfind("PING ", 0) == 0) {
            ++pings;
            if (kind != Server::kAnswers) return "";
          }
          return testing::HostileServer::SignOn(line);
        },
        [&](const testing::HostileServer::Send& send) {
          if (kind != Server::kChatty) return;
          const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
          while (std::chrono::steady_clock::now() < end) {
            if (!send(":amy!u@h PRIVMSG #room :still here\r\n")) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          chatted = true;
        });
    SteadyClock clock;
    EventLoop loop(clock);
    IrcSettings settings;
    settings.address = *ParseIrcUrl("irc://127.0.0.1:" + std::to_string(server.port()) + "/room");
    settings.nick = "ZUser";
    settings.ping_after = kind == Server::kChatty ? 0.5 : 0.3;
    settings.ping_timeout = kind == Server::kSilent ? 0.3 : 5;
    IrcLink link(settings, loop, {});
    link.Start();
    switch (kind) {
      case Server::kAnswers:
        EXPECT_TRUE(testing::WaitUntil([&] { return pings >= 3; }, 20)) << pings;
        EXPECT_EQ(link.state().fault, IrcFault::kNone) << link.state().fault_reason;
        break;
      case Server::kSilent: {
        EXPECT_TRUE(testing::WaitUntil([&] { return link.state().fault != IrcFault::kNone; }, 20));
        const IrcLink::State state = link.state();
        EXPECT_EQ(state.fault, IrcFault::kTimeout) << state.fault_reason;
        EXPECT_EQ(state.fault_reason, "ping timeout: the server stopped answering");
        EXPECT_GE(pings, 1);
        break;
      }
      case Server::kChatty:
        ASSERT_TRUE(testing::WaitUntil([&] { return chatted.load(); }, 20));
        EXPECT_EQ(pings, 0);
        EXPECT_TRUE(testing::WaitUntil([&] { return pings >= 1; }, 20));
        EXPECT_EQ(link.state().fault, IrcFault::kNone) << link.state().fault_reason;
        break;
    }
  }
}

// A server that grants echo-message but holds every echo back until 70
// lines have come, and answers PINGs first: however far the echoes lag, a
// later piece of a cut line that begins with "." is never a line of its
// own, and a line it refused (404) is not taken for a later one with its
// text.
TEST(IrcLink, LaterPiecesAreNeverLinesHoweverLateTheirEchoes) {
  std::mutex mutex;
  std::vector<std::string> held;
  int received = 0;
  bool refused = false;
  testing::HostileServer server([&](const std::string& line) {
    if (line.rfind("CAP LS", 0) == 0) return std::string(":srv CAP * LS :echo-message\r\n");
    if (line.rfind("CAP REQ", 0) == 0) return std::string(":srv CAP ZUser ACK :echo-message\r\n");
    // The welcome once the capabilities are settled, as a server does.
    if (line.rfind("USER ", 0) == 0) return std::string();
    if (line == "CAP END") return std::string(":srv 001 ZUser :welcome\r\n");
    if (line.rfind("PRIVMSG #room :", 0) != 0) return testing::HostileServer::SignOn(line);
    std::lock_guard<std::mutex> lock(mutex);
    if (!refused && line.substr(15) == ".total") {
      refused = true;
      return std::string(":srv 404 ZUser #room :Cannot send to channel\r\n");
    }
    held.push_back(":ZUser!u@h " + line + "\r\n");
    if (++received < 70) return std::string();
    std::string echoes;
    for (const std::string& echo : held) echoes += echo;
    held.clear();
    return echoes;
  });
  SteadyClock clock;
  EventLoop loop(clock);
  IrcSettings settings;
  settings.address = *ParseIrcUrl("irc://127.0.0.1:" + std::to_string(server.port()) + "/room");
  settings.nick = "ZUser";
  settings.burst = 1000;  // the echoes, not the pace, hold the lines
  int own = 0;
  std::vector<std::string> commands;
  IrcLink::Handlers handlers;
  handlers.channel_line = [&](const IrcChannelLine& line) {
    if (line.kind != IrcChannelLine::Kind::kOwn) return;
    ++own;
    if (!line.continued && !line.text.empty() && line.text[0] == u'.') {
      commands.push_back(ToUtf8(line.text));
    }
  };
  IrcLink link(settings, loop, handlers);
  link.Start();
  ASSERT_TRUE(testing::WaitUntil(
      [&] {
        loop.RunPending();
        return link.state().phase == IrcLink::Phase::kJoined;
      },
      10));
  // ":ZUser!u@h PRIVMSG #room :" leaves 484 bytes a piece.
  link.Say(u".total");
  for (int i = 0; i < 45; ++i) link.Say(Text(484, u'x') + u".total");
  EXPECT_TRUE(testing::WaitUntil(
      [&] {
        loop.RunPending();
        return own == 90;
      },
      30))
      << own << " own lines";
  EXPECT_TRUE(commands.empty()) << commands.size() << " pieces taken for lines";
}

}  // namespace
}  // namespace zolva
