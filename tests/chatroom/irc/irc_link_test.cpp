// The link's own rules, on a listener of the test's own on 127.0.0.1.
#include "chatroom/irc/irc_link.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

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

}  // namespace
}  // namespace zolva
