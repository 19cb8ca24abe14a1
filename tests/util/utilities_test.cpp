/*
 * Checks the text helpers on small tables and large inputs, the random helper by its range, and
 * PauseFor on both clocks. PauseFor takes the clock and the loop together: it keeps dispatching
 * the loop's timers and posts until the clock reaches its end, so handlers can run, and even pause
 * again, inside a wait.
 */
#include "util/utilities.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "util/event_loop.h"

namespace zolva {
namespace {

TEST(ReplaceText, TableOfCases) {
  struct Case {
    Text text, search, replacement, expected;
  };
  // Matches are taken left to right without overlap, and the result is not searched again: "aaa"
  // with "aa" to "b" gives "ba", and "aabb" without its "ab" keeps the "ab" that the removal joins
  // up. An empty search changes nothing.
  const Case cases[] = {
      {u"song.mp3", u".mp3", u"", u"song"},
      {u"a.mp3.mp3", u".mp3", u"", u"a"},
      {u"Song.MP3", u".mp3", u"", u"Song.MP3"},
      {u"aaa", u"aa", u"b", u"ba"},
      {u"a", u"a", u"aa", u"aa"},
      {u"aabb", u"ab", u"", u"ab"},
      {u"", u".mp3", u"", u""},
      {u"C:\\Music\\a.mp3", u"C:\\Music", u"", u"\\a.mp3"},
      {u"abc", u"", u"x", u"abc"},
  };
  for (const auto& c : cases) {
    // A copy, because ReplaceText changes its argument as well as returning the result.
    Text text = c.text;
    const Text result = ReplaceText(text, c.search, c.replacement);
    EXPECT_EQ(result, c.expected) << ToUtf8(c.text);
    EXPECT_EQ(text, c.expected) << "in/out argument of " << ToUtf8(c.text);
  }
}

TEST(ReplaceText, HugeTextIsLinear) {
  Text big;
  for (int i = 0; i < 100000; ++i) big += u"a.mp3";
  EXPECT_EQ(ReplaceText(big, u".mp3", u""), Text(100000, u'a'));
}

TEST(StripSpaces, RemovesOnlyU0020) {
  EXPECT_EQ(StripSpaces(u" a b  c "), u"abc");
  EXPECT_EQ(StripSpaces(u"abc"), u"abc");
  EXPECT_EQ(StripSpaces(u"   "), u"");
  EXPECT_EQ(StripSpaces(u"a\tb\u00A0c"), u"a\tb\u00A0c");
  EXPECT_EQ(StripSpaces(Text(100000, u' ')), u"");
}

TEST(RandomUpTo, StaysWithinOneToN) {
  EXPECT_EQ(RandomUpTo(1), 1);
  EXPECT_EQ(RandomUpTo(0), 1);
  std::set<int> seen;
  // With even draws, the chance that 2000 of them miss a given value is 0.8 to the power 2000,
  // practically none.
  for (int i = 0; i < 2000; ++i) {
    const int r = RandomUpTo(5);
    ASSERT_GE(r, 1);
    ASSERT_LE(r, 5);
    seen.insert(r);
  }
  EXPECT_EQ(seen.size(), 5u) << "every value from 1 to 5 should come up";
  const int big = RandomUpTo(32767);
  EXPECT_GE(big, 1);
  EXPECT_LE(big, 32767);
}

TEST(PauseFor, ZeroOrLessReturnsWithoutDispatching) {
  VirtualClock clock;
  EventLoop loop(clock);
  int ran = 0;
  // Stays queued: a count of 0 shows that neither call entered the loop.
  loop.Post([&] { ++ran; });
  PauseFor(0, clock, loop);
  PauseFor(-1, clock, loop);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(clock.Now(), 0.0);
}

TEST(PauseFor, VirtualWaitLastsItsLengthAndRunsEventsInside) {
  VirtualClock clock;
  EventLoop loop(clock);
  std::vector<double> fired;
  loop.AddTimer(
      0.3, [&] { fired.push_back(clock.Now()); }, EventLoop::Fires::kOnce);
  PauseFor(1.0, clock, loop);
  // The timer at 0.3 runs inside the wait without cutting it short.
  EXPECT_DOUBLE_EQ(clock.Now(), 1.0);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_DOUBLE_EQ(fired[0], 0.3);
}

TEST(PauseFor, NestedWaitEndsBeforeTheOuterResumes) {
  VirtualClock clock;
  EventLoop loop(clock);
  std::vector<std::string> order;
  loop.AddTimer(
      0.1,
      [&] {
        order.push_back("inner start");
        PauseFor(2.0, clock, loop);
        order.push_back("inner end");
      },
      EventLoop::Fires::kOnce);
  PauseFor(0.5, clock, loop);
  order.push_back("outer end");
  EXPECT_EQ(order, (std::vector<std::string>{"inner start", "inner end", "outer end"}));
  // The inner wait runs from 0.1 to 2.1, past the outer end at 0.5, so the outer one returns at
  // once instead of waiting out its remaining 0.4.
  EXPECT_DOUBLE_EQ(clock.Now(), 2.1);
}

TEST(PauseFor, RealWaitTakesItsTimeAndSeesPostsFromOtherThreads) {
  SteadyClock clock;
  EventLoop loop(clock);
  bool handled = false;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Only the post crosses threads; the handler sets the plain bool on the thread that is
    // pausing.
    loop.Post([&] { handled = true; });
  });
  const double start = clock.Now();
  PauseFor(0.2, clock, loop);
  poster.join();
  EXPECT_GE(clock.Now() - start, 0.2);
  EXPECT_TRUE(handled);
}

}  // namespace
}  // namespace zolva
