/*
 * Drives ChatScanner against a simulated client on a virtual clock and compares the reported lines
 * with those said in the room. Lines enter through Say, Notice or ChatSend, and the scanner's
 * handler receives them while PauseFor runs the loop, so expectations on reports come after a
 * pause. ScanStart marks the border: what already stands in a room at that moment is not reported.
 * The tests pin order, duplicates and completeness through trims, room changes, mode switches,
 * failed reads and handlers that wait, stop or switch the scanner themselves.
 */
#include "chatroom/chat_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chatroom/chat_room.h"
#include "chatroom/forwarding_windows.h"
#include "chatroom/mode_scanners.h"
#include "chatroom/screen_name.h"
#include "chatroom/simulated/simulated_aol.h"
#include "util/utilities.h"

namespace zolva {
namespace {

// "NAME|TEXT" of a reported line, to compare whole sequences at once.
using Reports = std::vector<Text>;

// Gives each test one open room and a scanner that is not yet started, so a test can put old lines
// in the room first. Tests that vary the line limit or the line break build their own clock, loop
// and client for each case instead.
class ChatScannerTest : public ::testing::Test {
 protected:
  ChatScannerTest() : room_(aol_.OpenRoom(u"Lobby")) {}

  // The handler keeps a reference, so `into` must outlive the scanner that gets it. A notice has
  // an empty name and is therefore recorded with a leading "|".
  ChatScanner::LineHandler Record(Reports& into) {
    return [&into](const Text& name, const Text& text) { into.push_back(name + u"|" + text); };
  }
  // Lets `seconds` pass on the virtual clock with the loop running.
  void Run(double seconds) { PauseFor(seconds, clock_, loop_); }

  // The order of these members matters: the loop is built on the clock, the room is opened in the
  // client, and the scanner takes the client, the loop and the reports. Destruction runs in
  // reverse, so the scanner goes while all it refers to still exists.
  VirtualClock clock_;
  EventLoop loop_{clock_};
  SimulatedAol aol_{u"Meg"};
  WindowHandle room_;
  Reports reports_;
  ChatScanner scanner_{aol_, loop_, Record(reports_)};
};

TEST_F(ChatScannerTest, ReportsNewLinesOnceInOrderWithinAPollInterval) {
  aol_.Say(room_, u"Amy", u"said before the start");
  scanner_.ScanStart();
  scanner_.ScanStart();  // harmless
  aol_.Say(room_, u"Amy", u"hi");
  aol_.Say(room_, u"Bob", u" .play x");  // the leading space is the speaker's
  aol_.Notice(room_, u"*** Cy has entered the room.");
  aol_.Notice(room_, u"Note: no tab after the colon");
  // Sent through the client itself, so it appears under the client's own name, Meg. The scanner
  // reports such lines too, which the last expected entry shows.
  ChatRoomDriver(aol_).ChatSend(u"\u2022 Zolva \u00b7");
  Run(0.1);
  EXPECT_EQ(reports_, (Reports{u"Amy|hi", u"Bob| .play x", u"|*** Cy has entered the room.",
                               u"|Note: no tab after the colon", u"Meg|\u2022 Zolva \u00b7"}));
  // With nothing new said, a further second of running must not report the old lines again.
  Run(1.0);
  EXPECT_EQ(reports_.size(), 5u);
}

TEST_F(ChatScannerTest, ReportsTheSameLineSaidAgain) {
  scanner_.ScanStart();
  aol_.Say(room_, u"Amy", u".skip");
  aol_.Say(room_, u"Amy", u".skip");
  Run(0.1);
  // The first two equal lines arrive in one batch and this one after they were reported, so
  // neither equality within a batch nor equality with the last reported line may count as a
  // repeat.
  aol_.Say(room_, u"Amy", u".skip");
  Run(0.1);
  EXPECT_EQ(reports_, (Reports{u"Amy|.skip", u"Amy|.skip", u"Amy|.skip"}));
}

// Each case starts from a known transcript and lets new lines push old ones out before the loop
// runs. In the first, with a limit of 3, X A B becomes A B B and then B B B: two reports are due,
// although three lines of the final text read "B".
TEST_F(ChatScannerTest, FollowsATranscriptThatIsTrimmedBetweenPolls) {
  struct Case {
    const char* name;
    std::vector<Text> before;  // said before the start, all by Amy
    std::size_t limit;
    std::vector<Text> said;
    Reports expected;
  };
  const Case cases[] = {
      {"two identical lines while one old line goes",
       {u"X", u"A", u"B"},
       3,
       {u"B", u"B"},
       {u"Amy|B", u"Amy|B"}},
      {"a line equal to an older one", {u"X", u"A", u"B"}, 3, {u"A"}, {u"Amy|A"}},
      {"every old line gone",
       {u"X", u"A", u"B"},
       3,
       {u"C", u"D", u"E"},
       {u"Amy|C", u"Amy|D", u"Amy|E"}},
      {"no trim", {u"X", u"A", u"B"}, 5, {u"B"}, {u"Amy|B"}},
      // Text alone cannot tell this from no change; the read at the change,
      // before the trim, can.
      {"all lines identical", {u"A", u"A", u"A"}, 3, {u"A", u"A"}, {u"Amy|A", u"Amy|A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock clock;
    EventLoop loop(clock);
    SimulatedAol aol(u"Meg");
    const WindowHandle room = aol.OpenRoom(u"Lobby");
    // Set before the old lines are said, so that with a limit of 3 the room is already full at the
    // start and each new line costs an old one. With a limit of 5 the fourth line still fits.
    aol.SetLineLimit(c.limit);
    for (const Text& text : c.before) aol.Say(room, u"Amy", text);
    Reports reports;
    ChatScanner scanner(aol, loop, Record(reports));
    scanner.ScanStart();
    for (const Text& text : c.said) aol.Say(room, u"Amy", text);
    PauseFor(0.1, clock, loop);
    EXPECT_EQ(reports, c.expected);
  }
}

TEST_F(ChatScannerTest, SplitsTheTranscriptAtAnyLineBreak) {
  for (const std::string line_break : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(line_break));
    VirtualClock clock;
    EventLoop loop(clock);
    SimulatedAol aol(u"Meg");
    // Set before the first line, so the whole transcript uses one kind of break. Two lines are
    // then read together and a third later, which checks the split both within a batch and behind
    // text already read.
    aol.SetLineBreak(line_break);
    const WindowHandle room = aol.OpenRoom(u"Lobby");
    aol.Say(room, u"Amy", u"old");
    Reports reports;
    ChatScanner scanner(aol, loop, Record(reports));
    scanner.ScanStart();
    aol.Say(room, u"Amy", u"one");
    aol.Say(room, u"Bob", u"two");
    PauseFor(0.1, clock, loop);
    aol.Say(room, u"Amy", u"three");
    PauseFor(0.1, clock, loop);
    EXPECT_EQ(reports, (Reports{u"Amy|one", u"Bob|two", u"Amy|three"}));
  }
}

TEST_F(ChatScannerTest, WakesTheLoopRarelyWhileTheWatchHolds) {
  scanner_.ScanStart();
  aol_.Say(room_, u"Amy", u"a");
  Run(0.1);
  EXPECT_EQ(reports_, (Reports{u"Amy|a"}));
  // Nothing wakes the loop before the fallback poll.
  EXPECT_GT(loop_.NextTimerDue() - clock_.Now(), 0.5);
  // Stopping must also take the fallback timer away; the loop is left with nothing due at all.
  scanner_.ScanStop();
  EXPECT_EQ(loop_.NextTimerDue(), EventLoop::kForever);
}

// A client that tells every change: idle, nothing wakes the loop, and lines
// are still answered at once, through a mode switch too.
TEST_F(ChatScannerTest, SetsNoTimerIdleWhereTheClientTellsEveryChange) {
  Reports mp3, cd;
  ModeScanners scanners(aol_, loop_, Record(mp3), Record(cd));
  // Without this the fallback poll would keep a timer set, and the kForever expectations below
  // would fail.
  scanners.TrustWatch();
  scanners.chat1().ScanStart();
  EXPECT_EQ(loop_.NextTimerDue(), EventLoop::kForever);
  aol_.Say(room_, u"Amy", u"a");
  Run(0.01);
  EXPECT_EQ(mp3, (Reports{u"Amy|a"}));
  EXPECT_EQ(loop_.NextTimerDue(), EventLoop::kForever);
  // The second instance takes over behind "a": its list holds just "b", so the switch neither
  // repeats a served line nor needs a timer to find the next one.
  SwitchScanning(scanners.chat1(), scanners.chat2());
  aol_.Say(room_, u"Amy", u"b");
  Run(0.01);
  EXPECT_EQ(cd, (Reports{u"Amy|b"}));
  EXPECT_EQ(loop_.NextTimerDue(), EventLoop::kForever);
}

// The client hands each line over with its trim; a change it tells no line
// of (a new line limit trims at once) must not shift what follows, and a
// full room of equal lines keeps every one apart.
TEST_F(ChatScannerTest, TakesToldLinesThroughTrimsAndAChangeToldOfNoLine) {
  aol_.SetLineLimit(3);
  for (int i = 0; i < 3; ++i) aol_.Say(room_, u"Amy", u"same");
  scanner_.ScanStart();
  // The full room reads the same after each of these lines, so comparing texts could find no
  // difference. The 1,000 reports can come only from counting the changes told.
  for (int i = 0; i < 1000; ++i) aol_.Say(room_, u"Amy", u"same");
  Run(0.01);
  EXPECT_EQ(reports_.size(), 1000u);
  reports_.clear();
  // Cuts the transcript from three lines to one with nothing said. Each of the next two lines then
  // replaces the single line left, and both must still be reported.
  aol_.SetLineLimit(1);
  aol_.Say(room_, u"Bob", u"after");
  aol_.Say(room_, u"Amy", u"same");
  Run(0.01);
  EXPECT_EQ(reports_, (Reports{u"Bob|after", u"Amy|same"}));
}

// Lines said in a room below since the start are reported once it comes on top, but not those from
// before the start. Each Run lasts slightly longer than the fallback interval, so a poll falls
// within it.
TEST_F(ChatScannerTest, FollowsTheRoomOnTop) {
  // The watch holds: a room on top is found by the rare fallback poll.
  constexpr double kFallback = ChatScanner::kWatchedInterval + 0.05;
  const WindowHandle below = aol_.OpenRoom(u"Music");
  aol_.BringToTop(room_);
  aol_.Say(below, u"Amy", u"old in Music");
  scanner_.ScanStart();
  aol_.Say(room_, u"Amy", u"a");
  aol_.Say(below, u"Amy", u"said in Music meanwhile");
  Run(kFallback);
  aol_.CloseRoom(room_);  // Music is on top now
  Run(kFallback);
  const WindowHandle fresh = aol_.OpenRoom(u"New");
  aol_.Notice(fresh, u"*** You are in New.");
  aol_.Say(fresh, u"Bob", u"b");
  Run(kFallback);
  aol_.BringToTop(below);
  aol_.Say(below, u"Amy", u"c");
  Run(kFallback);
  // This room was read before and nothing was said in it since, so coming back to it must add no
  // report.
  aol_.BringToTop(fresh);
  Run(kFallback);
  EXPECT_EQ(reports_, (Reports{u"Amy|a", u"Amy|said in Music meanwhile", u"|*** You are in New.",
                               u"Bob|b", u"Amy|c"}));
}

TEST_F(ChatScannerTest, AHandlerThatWaitsSeesLaterLinesInOrderOnce) {
  // A pointer, filled in once the scanner exists, lets the handler stop the very scanner that is
  // calling it.
  ChatScanner* scanner = nullptr;
  Reports seen;
  ChatScanner waiting(aol_, loop_, [&](const Text& name, const Text& text) {
    seen.push_back(name + u"|" + text);
    if (text == u"wait") {
      loop_.AddTimer(
          0.3, [&] { aol_.Say(room_, u"Amy", u"during"); }, EventLoop::Fires::kOnce);
      // Runs the loop inside the handler, so lines are delivered nested: "queued" at once and
      // "during" after 0.3 s, both before "waited" is noted. "after" is said once this handler has
      // returned.
      PauseFor(1.0, clock_, loop_);
      seen.push_back(u"waited");
    }
    if (text == u"stop") scanner->ScanStop();
  });
  scanner = &waiting;
  waiting.ScanStart();
  aol_.Say(room_, u"Amy", u"wait");
  aol_.Say(room_, u"Amy", u"queued");
  Run(0.1);
  aol_.Say(room_, u"Amy", u"after");
  Run(0.1);
  EXPECT_EQ(seen, (Reports{u"Amy|wait", u"Amy|queued", u"Amy|during", u"waited", u"Amy|after"}));

  // A handler that stops the scanner ends the delivery of what was queued.
  seen.clear();
  aol_.Say(room_, u"Amy", u"stop");
  aol_.Say(room_, u"Amy", u"dropped");
  Run(0.1);
  EXPECT_EQ(seen, (Reports{u"Amy|stop"}));
  EXPECT_FALSE(waiting.IsScanning());
  waiting.ScanStop();  // harmless
  // A restart takes the transcript as it stands for already seen, so "dropped" is not reported now
  // either.
  waiting.ScanStart();
  aol_.Say(room_, u"Amy", u"restarted");
  Run(0.1);
  EXPECT_EQ(seen, (Reports{u"Amy|stop", u"Amy|restarted"}));
}

// The switch happens inside the first instance's handler, while ".after" is still undelivered.
// Unlike a stop followed by a start, which drops such lines, SwitchScanning passes them on. The
// announcement was sent after ".after" was said, so it follows it in the second list.
TEST_F(ChatScannerTest, ModeSwitchHandsTheRoomToTheOtherInstance) {
  Reports second_reports;
  ChatRoomDriver driver(aol_);
  ModeScanners* pair = nullptr;
  ModeScanners scanners(
      aol_, loop_,
      [&](const Text&, const Text& text) {
        reports_.push_back(text);
        if (text == u".cd") {
          driver.ChatSend(u"\u2022 CD mode");
          SwitchScanning(pair->chat1(), pair->chat2());
        }
      },
      Record(second_reports));
  pair = &scanners;
  scanners.chat1().ScanStart();
  EXPECT_FALSE(scanners.chat2().IsScanning());
  aol_.Say(room_, u"Meg", u".cd");
  aol_.Say(room_, u"Meg", u".after");
  Run(0.1);
  aol_.Say(room_, u"Meg", u".play 1");
  Run(0.1);
  // The line said right behind ".cd" and the switch's own announcement are
  // served by the new instance, not lost between the two.
  EXPECT_EQ(reports_, (Reports{u".cd"}));
  EXPECT_EQ(second_reports, (Reports{u"Meg|.after", u"Meg|\u2022 CD mode", u"Meg|.play 1"}));
}

TEST_F(ChatScannerTest, SurvivesBadTranscripts) {
  scanner_.ScanStart();
  const Text long_text(1 << 20, u'x');
  // The length is given because the constructor would otherwise stop at the first NUL and keep
  // just "a". All four characters, the last NUL included, must come through.
  const Text with_nuls(u"a\0b\0", 4);
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<char>(b));
  const Text high_text = FromCodePage(high);
  aol_.Say(room_, u"Amy", long_text);
  aol_.Say(room_, u"Amy", with_nuls);
  aol_.Say(room_, u"Amy", high_text);
  aol_.Say(room_, u"Amy", u"half\rline");  // the server passes no line break on
  aol_.Say(room_, u"Amy", u"");
  Run(0.1);
  aol_.Say(room_, u"Amy", long_text);
  Run(0.2);
  // The limit counts the text without the name: of 1,048,576 characters the first
  // kMaxSaidLineLength are reported. The same long line said again is cut and reported again.
  const Text cut = u"Amy|" + long_text.substr(0, kMaxSaidLineLength);
  EXPECT_EQ(reports_, (Reports{cut, u"Amy|" + with_nuls, u"Amy|" + high_text, u"Amy|half line",
                               u"Amy|", cut}));
}

TEST(ChatScanner, KeepsEveryLineWhileReadsFail) {
  VirtualClock clock;
  EventLoop loop(clock);
  SimulatedAol aol(u"Meg");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  // Stands between the scanner and the client, so the faults set here hit what the scanner asks
  // for, while the test still speaks to the client directly.
  ForwardingWindows windows(aol);
  Reports reports;
  ChatScanner scanner(windows, loop, [&](const Text& name, const Text& text) {
    reports.push_back(name + u"|" + text);
  });
  aol.Say(room, u"Amy", u"old");
  scanner.ScanStart();
  aol.Say(room, u"Amy", u"1");
  windows.failing_reads = 3;
  PauseFor(0.1, clock, loop);
  aol.Say(room, u"Amy", u"2");
  PauseFor(0.2, clock, loop);
  // The room closes between the lookup and the read.
  windows.before_get_text = [&] { aol.CloseRoom(room); };
  PauseFor(0.1, clock, loop);
  // The room's closing during the last pause must add no report, and the lines said while reads
  // failed appear once each, in order.
  EXPECT_EQ(reports, (Reports{u"Amy|1", u"Amy|2"}));
}

TEST(ChatScanner, LosesNoLineToTheTrimInABurstOrAmongIdenticalLines) {
  struct Case {
    const char* name;
    int lines;
    double apart;  // seconds between two lines
    bool identical;
  };
  static constexpr Case kCases[] = {
      {"10,000 lines in one instant", 10000, 0, false},
      {"1,000 identical lines 1 ms apart", 1000, 0.001, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    VirtualClock clock;
    EventLoop loop(clock);
    SimulatedAol aol(u"Meg");
    const WindowHandle room = aol.OpenRoom(u"Lobby");
    // Fills the room to its limit, so each line said after the start trims one. In the identical
    // case the text therefore stays the same throughout.
    for (std::size_t i = 0; i < Transcript::kDefaultLineLimit; ++i) aol.Say(room, u"Amy", u"x");
    std::vector<Text> reports;
    ChatScanner scanner(aol, loop, [&](const Text&, const Text& text) { reports.push_back(text); });
    scanner.ScanStart();
    std::vector<Text> said;
    for (int i = 0; i < c.lines; ++i) {
      said.push_back(c.identical ? Text(u"x") : DecimalText(i));
      if (c.apart > 0) {
        // The text is captured by value because `said` goes on growing and may move its elements
        // before the timer fires. The first line comes after one interval and the last at 1,000 x
        // 0.001 = 1 s, within the pause of 1.2 s.
        loop.AddTimer(
            c.apart * (i + 1), [&aol, room, text = said.back()] { aol.Say(room, u"Amy", text); },
            EventLoop::Fires::kOnce);
      } else {
        aol.Say(room, u"Amy", said.back());
      }
    }
    PauseFor(c.apart * c.lines + 0.2, clock, loop);
    EXPECT_EQ(reports, said);
  }
}

// Each handler waits 0.5 s while a new line comes every 0.1 s, so without a bound handlers would
// pile up inside one another. The test wants the bound reached but not passed, and the lines begun
// in the order they were said.
TEST(ChatScanner, NestsHandlersThatWaitBoundedlyAndServesEveryLineInOrder) {
  VirtualClock clock;
  EventLoop loop(clock);
  SimulatedAol aol(u"Meg");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  std::vector<Text> started;
  int depth = 0;
  int deepest = 0;
  int finished = 0;
  ChatScanner scanner(aol, loop, [&](const Text&, const Text& text) {
    started.push_back(text);
    // Depth goes up before the wait and down after it, so it counts the handlers now on the stack.
    deepest = std::max(deepest, ++depth);
    PauseFor(0.5, clock, loop);
    --depth;
    ++finished;
  });
  scanner.ScanStart();
  constexpr int kLines = 2000;
  std::vector<Text> said;
  for (int i = 0; i < kLines; ++i) {
    said.push_back(DecimalText(i));
    loop.AddTimer(
        0.1 * (i + 1), [&aol, room, text = said.back()] { aol.Say(room, u"Amy", text); },
        EventLoop::Fires::kOnce);
  }
  // 200 s for saying the lines, 1,000 s for handling them one after another and 1 s to spare:
  // enough even if no two waits overlapped.
  PauseFor(0.1 * kLines + 0.5 * kLines + 1, clock, loop);
  EXPECT_EQ(started, said);
  EXPECT_EQ(finished, kLines);
  EXPECT_EQ(deepest, ChatScanner::kMaxNesting);
}

// Lines whose name part is no screen name are the client's notices, however
// they read; a window manager that cannot watch is polled as before.
TEST(ChatScanner, OnlyAScreenNameBeforeTheSeparatorMakesASpeaker) {
  // A colon and a tab separate name and text. Where the part before is no screen name, the whole
  // line is reported with an empty name, so "*** Meg" cannot pass for Meg. The last case splits at
  // the first separator and leaves the second in the text.
  static constexpr struct {
    const char* transcript_line;
    const char16_t* report;
  } kCases[] = {
      {"Amy:\thi", u"Amy|hi"},
      {"Zolva User:\t.total", u"Zolva User|.total"},
      {"Al:\t.total", u"|Al:\t.total"},
      {"*** Meg:\t.total", u"|*** Meg:\t.total"},
      {"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN:\tx",
       u"|NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN:\tx"},
      {"Meg x:\t:\t.exit", u"Meg x|:\t.exit"},
  };
  for (const bool watch : {true, false}) {
    VirtualClock clock;
    EventLoop loop(clock);
    SimulatedAol aol(u"Meg");
    aol.OpenRoom(u"Lobby");
    // The transcript as a hostile client could write it: its lines verbatim.
    ForwardingWindows windows(aol);
    windows.can_watch = watch;
    std::string text;
    // The string is empty when scanning starts, so each line appended later counts as new.
    windows.text_of_transcript = &text;
    Reports reports;
    ChatScanner scanner(windows, loop, [&](const Text& name, const Text& said) {
      reports.push_back(name + u"|" + said);
    });
    scanner.ScanStart();
    Reports expected;
    for (const auto& c : kCases) {
      // The break goes between lines, not after the last, so the transcript ends without one.
      text += (text.empty() ? "" : "\r\n") + std::string(c.transcript_line);
      expected.push_back(c.report);
    }
    // Written behind the watch's back: found by the fallback poll.
    PauseFor(ChatScanner::kWatchedInterval + 0.05, clock, loop);
    EXPECT_EQ(reports, expected) << "watch " << watch;
  }
}

}  // namespace
}  // namespace zolva
