/*
 * Checks that script text parses into waits and spoken lines, or into an error that begins with
 * the offending line's number, and that a runner plays such steps through an event loop. The
 * runner test uses a virtual clock, so its times are exact.
 */
#include "app/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

TEST(ParseScript, LinesWaitsBlanksAndComments) {
  // A carriage return before the newline is dropped, and just one space after the colon is eaten,
  // so "Ann:  two spaces" keeps its second.
  const ScriptParse parsed = ParseScript(
      "# setup\n\n+3\r\nBob: .play a: b\nAnn:  two spaces\n+0.25\n   \nBob: \nEve: •\n");
  ASSERT_EQ(parsed.error, "");
  const std::vector<ScriptStep> expected = {
      ScriptWait{3},    ScriptSay{u"Bob", u".play a: b"}, ScriptSay{u"Ann", u" two spaces"},
      ScriptWait{0.25}, ScriptSay{u"Bob", u""},           ScriptSay{u"Eve", u"•"},
  };
  EXPECT_EQ(parsed.steps, expected);
}

TEST(ParseScript, BadLinesNameTheirNumber) {
  struct Case {
    const char* script;
    const char* error_start;
  } cases[] = {
      {"+3\nno colon\n", "line 2:"}, {"Bob:no space\n", "line 1:"},
      {": nobody\n", "line 1:"},     {"+\n", "line 1:"},
      {"+1s\n", "line 1:"},          {"+-2\n", "line 1:"},
      {"+1e308\n", "line 1:"},       {"+9999999\nBob: x\n+2\n", "line 3:"},
  };
  for (const Case& c : cases) {
    const ScriptParse parsed = ParseScript(c.script);
    // Searching backwards from position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(parsed.error.rfind(c.error_start, 0), 0u) << c.script << " -> " << parsed.error;
  }
}

TEST(ScriptRunner, SaysLinesAtTheirTimesThenWaitsForIdle) {
  VirtualClock clock;
  EventLoop loop(clock);
  std::vector<std::pair<double, Text>> said;
  ScriptRunner runner(ParseScript("+1\nBob: one\nBob: two\n+2\nAnn: three\n+1\n").steps, loop,
                      [&](const Text& name, const Text& text) {
                        said.emplace_back(clock.Now(), name + u":" + text);
                      });
  bool idle = false;
  double done_at = -1;
  runner.Start([&] { return idle; }, [&] { done_at = clock.Now(); });
  // The steps end at 1 + 2 + 1 = 4, so the runner must wait two more seconds for idle.
  loop.AddTimer(
      6, [&] { idle = true; }, EventLoop::Fires::kOnce);
  // The bound of 20 ends the loop if the done callback never comes.
  while (done_at < 0 && clock.Now() < 20) {
    if (!loop.RunPending()) loop.WaitUntil(EventLoop::kForever);
  }
  const std::vector<std::pair<double, Text>> expected = {
      {1, u"Bob:one"}, {1, u"Bob:two"}, {3, u"Ann:three"}};
  EXPECT_EQ(said, expected);
  EXPECT_TRUE(runner.all_said());
  EXPECT_GE(done_at, 6);
  EXPECT_LT(done_at, 6 + 2 * ScriptRunner::kCheckInterval);
}

}  // namespace
}  // namespace zolva
