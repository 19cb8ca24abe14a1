// What a native callback throws reaches the loop, and only there.
#include "util/callback_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

// A native queue whose events are guarded callbacks, as a toolkit's are.
class FakeNative final : public NativeEvents {
 public:
  std::vector<std::function<void()>> queued;
  bool DispatchPending() override {
    bool any = false;
    while (!CallbackFailed() && !queued.empty()) {
      const std::function<void()> event = queued.front();
      queued.erase(queued.begin());
      GuardCallback(event);
      any = true;
    }
    return any;
  }
  void WaitFor(double) override { DispatchPending(); }
  void Wake() override {}
};

TEST(CallbackGuard, KeepsTheFirstFailureForTheLoopWhichThrowsItOnce) {
  VirtualClock clock;
  FakeNative native;
  EventLoop loop(clock, &native);
  std::vector<std::string> ran;
  native.queued = {[&] {
                     ran.push_back("first");
                     throw std::runtime_error("first");
                   },
                   [&] { ran.push_back("second"); }};
  loop.Post([&] { ran.push_back("posted"); });
  try {
    loop.RunPending();
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "first");
  }
  // Nothing ran after the failed callback: not the next native event, not
  // the posted task.
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  EXPECT_FALSE(CallbackFailed());
  EXPECT_TRUE(loop.RunPending());
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "posted"}));

  // Two failures before the loop looks: the first is the one thrown.
  GuardCallback([] { throw std::runtime_error("cause"); });
  GuardCallback([] { throw std::logic_error("consequence"); });
  EXPECT_THROW(ThrowCallbackFailure(), std::runtime_error);
  EXPECT_NO_THROW(ThrowCallbackFailure());
}

TEST(CallbackGuard, AFailureInsideAWaitUnwindsTheWait) {
  struct Ended {};
  SteadyClock clock;
  FakeNative native;
  EventLoop loop(clock, &native);
  native.queued = {[] { throw Ended{}; }};
  EXPECT_THROW(loop.WaitUntil(clock.Now() + 10), Ended);
  EXPECT_FALSE(CallbackFailed());
}

}  // namespace
}  // namespace zolva
