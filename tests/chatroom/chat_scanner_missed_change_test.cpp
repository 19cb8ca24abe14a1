// The scanner takes a trim the watch tells of on trust, without reading; a
// watch that missed the lines added before it must not hide them for long.
// A line said between the start's first read and the watch's start is told
// by no change, and must not wait for the fallback read.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "chatroom/chat_scanner.h"
#include "chatroom/forwarding_window_manager.h"
#include "chatroom/simulated/simulated_aol.h"
#include "util/utilities.h"

namespace zolva {
namespace {

// Passes the client's change notifications on, except those whose number
// (from 1) is in `dropped`.
class DeafWatch final : public ForwardingWindowManager {
 public:
  using ForwardingWindowManager::ForwardingWindowManager;
  std::set<int> dropped;
  int told = 0;
  WatchId WatchText(WindowHandle window, std::function<void()> on_change) override {
    return inner().WatchText(window, [this, on_change = std::move(on_change)] {
      if (dropped.count(++told) == 0) on_change();
    });
  }
};

TEST(ChatScannerMissedChange, ReportsLinesWhoseAddTheWatchMissedBehindAToldTrim) {
  VirtualClock clock;
  EventLoop loop(clock);
  SimulatedAol aol(u"Meg");
  aol.SetLineLimit(4);
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  for (const char16_t* line : {u"p", u"q", u"rrrr", u"s"}) aol.Say(room, u"Amy", line);
  DeafWatch windows(aol);
  std::vector<Text> reports;
  ChatScanner scanner(windows, loop,
                      [&](const Text&, const Text& text) { reports.push_back(text); });
  scanner.ScanStart();
  // Told: t added, p trimmed, u added. Missed: the trim of q, v and w added
  // with the trims of r. Told: the trim of s. "rrrr" and "s" are as long as
  // "v" and "wwww", so the text now looks like the last read with only "q"
  // trimmed.
  windows.dropped = {4, 5, 6, 7};
  for (const char16_t* line : {u"t", u"u", u"v", u"wwww"}) aol.Say(room, u"Amy", line);
  ASSERT_EQ(windows.told, 8);
  PauseFor(0.01, clock, loop);
  EXPECT_EQ(reports, (std::vector<Text>{u"t", u"u"}));
  PauseFor(ChatScanner::kWatchedInterval + 0.1, clock, loop);
  EXPECT_EQ(reports, (std::vector<Text>{u"t", u"u", u"v", u"wwww"}));
}

// Says a line in the room just before the watch begins.
class LateWatch final : public ForwardingWindowManager {
 public:
  LateWatch(SimulatedAol& aol, WindowHandle room)
      : ForwardingWindowManager(aol), aol_(aol), room_(room) {}
  WatchId WatchText(WindowHandle window, std::function<void()> on_change) override {
    aol_.Say(room_, u"Amy", u".first");
    return inner().WatchText(window, std::move(on_change));
  }

 private:
  SimulatedAol& aol_;
  WindowHandle room_;
};

TEST(ChatScannerMissedChange, ReportsALineSaidBeforeTheWatchBeganAtOnce) {
  VirtualClock clock;
  EventLoop loop(clock);
  SimulatedAol aol(u"Meg");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  aol.Say(room, u"Amy", u"before the start");
  LateWatch windows(aol, room);
  std::vector<Text> reports;
  ChatScanner scanner(windows, loop,
                      [&](const Text&, const Text& text) { reports.push_back(text); });
  scanner.ScanStart();
  PauseFor(0.01, clock, loop);
  EXPECT_EQ(reports, (std::vector<Text>{u".first"}));
}

}  // namespace
}  // namespace zolva
