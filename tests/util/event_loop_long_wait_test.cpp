// A long wait on a virtual clock (a script's "+86400") is a few passes of the
// loop, however many moments a sleeping timer's schedule holds meanwhile.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

TEST(EventLoopLongWait, ADormantTimerSleptThroughMillionsOfMomentsKeepsItsSchedule) {
  // Woken by a timer (the pass of the loop) and by hand (SetTimerDormant
  // right after the clock moved on).
  for (const bool by_hand : {false, true}) {
    SCOPED_TRACE(by_hand ? "by hand" : "by a timer");
    VirtualClock clock;
    EventLoop loop(clock);
    std::vector<double> at;
    const EventLoop::TimerId poll = loop.AddTimer(0.05, [&] { at.push_back(clock.Now()); });
    loop.SetTimerDormant(poll, true);
    constexpr double kWake = 1e7 + 0.02;  // 2e8 moments of its schedule
    if (by_hand) {
      clock.AdvanceTo(kWake);
      loop.SetTimerDormant(poll, false);
    } else {
      loop.AddTimer(
          kWake, [&] { loop.SetTimerDormant(poll, false); }, EventLoop::Fires::kOnce);
    }
    int passes = 0;
    while (at.size() < 2 && passes++ < 100) {
      if (!loop.RunPending()) loop.WaitUntil(EventLoop::kForever);
    }
    ASSERT_EQ(at.size(), 2u);
    EXPECT_LT(passes, 10);
    // On its old schedule, at the next moments after the wake.
    EXPECT_GT(at[0], kWake);
    EXPECT_LE(at[0], kWake + 0.05);
    EXPECT_NEAR(std::remainder(at[0], 0.05), 0, 1e-3);  // sums of 0.05 drift a little
    EXPECT_NEAR(at[1] - at[0], 0.05, 1e-3);
  }
}

}  // namespace
}  // namespace zolva
