/*
 * Steps timers on a virtual clock, so seconds of schedule pass without real waiting. A pass calls
 * RunPending, and only when that reports nothing done does WaitUntil move the clock towards the
 * next timer or the given limit.
 */
#include "util/event_loop.h"

#include <gtest/gtest.h>

namespace zolva {
namespace {

TEST(EventLoop, RepeatingTimerFiresOnItsIntervalUntilRemoved) {
  VirtualClock clock;
  EventLoop loop(clock);
  std::vector<double> at;
  EventLoop::TimerId id = 0;
  id = loop.AddTimer(0.1, [&] {
    at.push_back(clock.Now());
    // Removed from inside its own handler; the passes left over would record a fourth time if it
    // lived on.
    if (at.size() == 3) loop.RemoveTimer(id);
  });
  for (int i = 0; i < 10; ++i) {
    if (!loop.RunPending()) loop.WaitUntil(1.0);
  }
  ASSERT_EQ(at.size(), 3u);
  EXPECT_NEAR(at[2], 0.3, 1e-9);
  EXPECT_EQ(loop.NextTimerDue(), EventLoop::kForever);  // gone, wakes nothing
}

TEST(EventLoop, ADormantTimerNeitherRunsNorWakesAndKeepsItsSchedule) {
  VirtualClock clock;
  EventLoop loop(clock);
  std::vector<double> at;
  const EventLoop::TimerId poll = loop.AddTimer(0.05, [&] { at.push_back(clock.Now()); });
  loop.SetTimerDormant(poll, true);
  EXPECT_EQ(loop.NextTimerDue(), EventLoop::kForever);
  loop.AddTimer(
      1.02, [&] { loop.SetTimerDormant(poll, false); }, EventLoop::Fires::kOnce);
  // Asleep, it lets the virtual clock jump straight to the waking timer.
  int passes = 0;
  // The cap turns a timer that never wakes into a failed check instead of a hang.
  while (at.size() < 2 && passes++ < 100) {
    if (!loop.RunPending()) loop.WaitUntil(EventLoop::kForever);
  }
  ASSERT_EQ(at.size(), 2u);
  // The sleep spans 20 intervals of 0.05, so waking for each would exceed this.
  EXPECT_LT(passes, 10);
  // Woken, it fires on its old schedule: 1.05, 1.10.
  EXPECT_NEAR(at[0], 1.05, 1e-9);
  // Counted from the wake at 1.02, the times would be 1.07 and 1.12.
  EXPECT_NEAR(at[1], 1.10, 1e-9);
}

TEST(EventLoop, AThrowFromAHandlerEndsRun) {
  struct Ended {};
  VirtualClock clock;
  EventLoop loop(clock);
  loop.AddTimer(
      2.5, [] { throw Ended{}; }, EventLoop::Fires::kOnce);
  EXPECT_THROW(loop.Run(), Ended);
  EXPECT_DOUBLE_EQ(clock.Now(), 2.5);
}

}  // namespace
}  // namespace zolva
