// The scanner takes a trim the watch tells of on trust, without reading; a
// watch that missed the lines added before it must not hide them for long.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "chatroom/chat_scanner.h"
#include "chatroom/forwarding_window_manager.h"
#include "chatroom/simulated/simulated_aol.h"
#include "util/utilities.h"

namespace zolva {
namespace {

// Passes the client's change notifications on, except the next `deaf` ones.
class DeafWatch final : public ForwardingWindowManager {
 public:
  using ForwardingWindowManager::ForwardingWindowManager;
  int deaf = 0;
  WatchId WatchText(WindowHandle window, std::function<void()> on_change) override {
    return inner().WatchText(window, [this, on_change = std::move(on_change)] {
      if (deaf > 0) {
        --deaf;
      } else {
        on_change();
      }
    });
  }
};

TEST(ChatScannerMissedChange, ReportsLinesWhoseAddTheWatchMissedBehindAToldTrim) {
  VirtualClock clock;
  EventLoop loop(clock);
  SimulatedAol aol(u"Meg");
  aol.SetLineLimit(4);
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  // The line lengths make the text shrink by exactly the first line: the
  // told trim looks like one that takes "A" and nothing else.
  for (const char16_t* line : {u"aaaaaaaaaa", u"bbbbbbbbb", u"c", u"d"}) {
    aol.Say(room, u"Amy", line);
  }
  DeafWatch windows(aol);
  std::vector<Text> reports;
  ChatScanner scanner(windows, loop,
                      [&](const Text&, const Text& text) { reports.push_back(text); });
  scanner.ScanStart();
  // Two lines said; the watch misses both adds and the first trim.
  windows.deaf = 3;
  aol.Say(room, u"Amy", u"e");
  aol.Say(room, u"Amy", u"f");
  ASSERT_EQ(windows.deaf, 0);
  EXPECT_TRUE(reports.empty());
  PauseFor(ChatScanner::kWatchedInterval + 0.1, clock, loop);
  EXPECT_EQ(reports, (std::vector<Text>{u"e", u"f"}));
}

}  // namespace
}  // namespace zolva
