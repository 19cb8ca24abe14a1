// The link's own rules, on a listener of the test's own on 127.0.0.1.
#include "chatroom/irc/irc_link.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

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

}  // namespace
}  // namespace zolva
