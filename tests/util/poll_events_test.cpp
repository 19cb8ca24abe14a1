// The headless loop's wait on descriptors: a watch runs once on the loop
// when its descriptor is ready, a wake-up ends the wait, an ended watch
// never runs, and what a watch throws comes out of the loop.
#include "util/posix/poll_events.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "util/clock.h"
#include "util/event_loop.h"
#include "util/posix/unique_fd.h"

namespace zolva {
namespace {

struct Pipe {
  Pipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(pipe(fds), 0);
    in = UniqueFd(fds[0]);
    out = UniqueFd(fds[1]);
  }
  void Put() { ASSERT_EQ(write(out.get(), "x", 1), 1); }
  UniqueFd in{-1};
  UniqueFd out{-1};
};

TEST(PollEvents, WatchesRunOnceOnTheLoopWhenReady) {
  PollEvents events;
  SteadyClock clock;
  EventLoop loop(clock, &events);
  Pipe a, b;
  std::vector<char> ran;
  events.WatchOnce(a.in.get(), DescriptorWatch::Wants::kRead, [&] { ran.push_back('a'); });
  const auto b_watch =
      events.WatchOnce(b.in.get(), DescriptorWatch::Wants::kRead, [&] { ran.push_back('b'); });
  EXPECT_FALSE(loop.RunPending());
  // Written from another thread while the loop waits with no end.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    a.Put();
  });
  loop.WaitUntil(EventLoop::kForever);
  writer.join();
  EXPECT_EQ(ran, std::vector<char>{'a'});
  // Once: still readable, it does not run again; an ended watch never does.
  events.Unwatch(b_watch);
  b.Put();
  EXPECT_FALSE(loop.RunPending());
  EXPECT_EQ(ran, std::vector<char>{'a'});
  // A writable descriptor is ready at once.
  events.WatchOnce(a.out.get(), DescriptorWatch::Wants::kWrite, [&] { ran.push_back('w'); });
  EXPECT_TRUE(loop.RunPending());
  EXPECT_EQ(ran, (std::vector<char>{'a', 'w'}));
}

TEST(PollEvents, PostWakesTheWaitAndAThrowComesOut) {
  PollEvents events;
  SteadyClock clock;
  EventLoop loop(clock, &events);
  bool posted = false;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop.Post([&] { posted = true; });
  });
  loop.WaitUntil(EventLoop::kForever);
  poster.join();
  loop.RunPending();
  EXPECT_TRUE(posted);

  Pipe p;
  p.Put();
  events.WatchOnce(p.in.get(), DescriptorWatch::Wants::kRead,
                   [] { throw std::runtime_error("from a watch"); });
  EXPECT_THROW(loop.RunPending(), std::runtime_error);
}

}  // namespace
}  // namespace zolva
