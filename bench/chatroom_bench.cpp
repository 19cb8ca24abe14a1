// The chat room link's costs: a scanner read of a long transcript with one
// new line by polling alone (must stay linear in the transcript), an idle
// poll of a full room of long lines (must not grow with the room), a change
// in a full room of long lines against one in an empty room, the reply
// latency from a line said to the reply typed, with the change notification
// and by polling alone, and one ChatSend of an announcement's worth of faded
// markup through the simulated client.
#include <benchmark/benchmark.h>

#include <utility>

#include "chatroom/chat_room.h"
#include "chatroom/chat_scanner.h"
#include "chatroom/forwarding_window_manager.h"
#include "chatroom/screen_name.h"
#include "chatroom/simulated/simulated_aol.h"
#include "styling/fade.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

// The simulated client as a window manager that cannot tell of changes.
class PollingOnly final : public ForwardingWindowManager {
 public:
  using ForwardingWindowManager::ForwardingWindowManager;
  WatchId WatchText(WindowHandle, std::function<void()>) override { return 0; }
};

void BM_ScannerPollOneNewLine(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  VirtualClock clock;
  EventLoop loop(clock);
  SimulatedAol aol(u"Meg");
  aol.SetLineLimit(lines);
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  for (std::size_t i = 0; i < lines; ++i) {
    aol.Say(room, u"Speaker" + DecimalText(static_cast<std::int64_t>(i % 7)),
            u"an ordinary chat line, number " + DecimalText(static_cast<std::int64_t>(i)));
  }
  PollingOnly windows(aol);
  std::size_t reported = 0;
  ChatScanner scanner(windows, loop, [&](const Text&, const Text&) { ++reported; });
  scanner.ScanStart();
  std::int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    aol.Say(room, u"Bob", u"a new line " + DecimalText(n++));
    state.ResumeTiming();
    scanner.Poll();
  }
  if (reported != static_cast<std::size_t>(n)) state.SkipWithError("lines lost or doubled");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ScannerPollOneNewLine)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// A poll that finds nothing new, in a room of N lines of the longest length
// the server passes on: with the change watch it costs the same for any N.
void BM_ScannerIdlePollFullRoomOfLongLines(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  VirtualClock clock;
  EventLoop loop(clock);
  SimulatedAol aol(u"Meg");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  for (std::size_t i = 0; i < lines; ++i) {
    aol.Say(room, u"Amy", Text(kMaxSaidLineLength, static_cast<char16_t>(u'a' + i % 26)));
  }
  ChatScanner scanner(aol, loop, [](const Text&, const Text&) {});
  scanner.ScanStart();
  for (auto _ : state) scanner.Poll();
  state.SetLabel(std::to_string(aol.GetText(aol.FindChild(room, kNoWindow, "RICHCNTL")).size()) +
                 " bytes");
}
BENCHMARK(BM_ScannerIdlePollFullRoomOfLongLines)
    ->Arg(0)
    ->Arg(1)
    ->Arg(Transcript::kDefaultLineLimit)
    ->Unit(benchmark::kMicrosecond);

// One line said in a room of N long lines kept to N (so every line said
// trims one), as the program meets it: the watch's reads at the add and at
// the trim, and the delivery from the loop. Arg 1 stands for an empty room;
// the full room (100) should cost at most about twice as much.
void BM_ScannerChangeInRoomOfLongLines(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  VirtualClock clock;
  EventLoop loop(clock);
  SimulatedAol aol(u"Meg");
  aol.SetLineLimit(lines);
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  auto long_line = [](std::int64_t i) {
    return DecimalText(i) + Text(kMaxSaidLineLength - 8, static_cast<char16_t>(u'a' + i % 26));
  };
  for (std::size_t i = 0; i < lines; ++i) aol.Say(room, u"Amy", long_line(i));
  std::size_t reported = 0;
  ChatScanner scanner(aol, loop, [&](const Text&, const Text&) { ++reported; });
  scanner.ScanStart();
  std::int64_t n = 0;
  for (auto _ : state) {
    aol.Say(room, u"Bob", long_line(n++));
    loop.RunPending();
  }
  if (reported != static_cast<std::size_t>(n)) state.SkipWithError("lines lost or doubled");
  state.SetLabel(std::to_string(aol.GetText(aol.FindChild(room, kNoWindow, "RICHCNTL")).size()) +
                 " bytes");
}
BENCHMARK(BM_ScannerChangeInRoomOfLongLines)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// A stranger's channel line as the IRC room shows it (a notice of the room,
// "<nick> text") in a room that keeps its default 500 lines, through the
// scanner to its delivery: the room's own share of a channel line, which
// bench/channel_line_cost.py measures whole.
void BM_StrangerLineInFullRoom(benchmark::State& state) {
  VirtualClock clock;
  EventLoop loop(clock);
  SimulatedAol aol(u"Meg");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  auto line = [](std::int64_t i) {
    return u"<Stranger> an ordinary chat line, number " + DecimalText(i);
  };
  std::int64_t n = 0;
  for (std::size_t i = 0; i < Transcript::kDefaultLineLimit; ++i) aol.Notice(room, line(n++));
  std::int64_t reported = 0;
  ChatScanner scanner(aol, loop, [&](const Text&, const Text&) { ++reported; });
  scanner.ScanStart();
  const std::int64_t first = n;
  for (auto _ : state) {
    aol.Notice(room, line(n++));
    loop.RunPending();
  }
  if (reported != n - first) state.SkipWithError("lines lost or doubled");
}
BENCHMARK(BM_StrangerLineInFullRoom)->Unit(benchmark::kMicrosecond);

// From a line said in a full room to the faded reply typed into the entry box,
// on the real clock with the loop blocking between events, as the program runs.
// Arg 1: with the change watch; 0: polling alone (every 50 ms).
void BM_ReplyLatencySaidToTyped(benchmark::State& state) {
  const bool watch = state.range(0) == 1;
  SteadyClock clock;
  EventLoop loop(clock);
  SimulatedAol aol(u"Meg");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  for (std::size_t i = 0; i < Transcript::kDefaultLineLimit; ++i) {
    aol.Say(room, u"Amy", u"an ordinary chat line, number " + DecimalText(i));
  }
  PollingOnly polling(aol);
  ForwardingWindowManager watching(aol);
  WindowManager& windows = watch ? static_cast<WindowManager&>(watching) : polling;
  ChatRoomDriver driver(windows);
  std::int64_t replies = 0;
  ChatScanner scanner(windows, loop, [&](const Text& speaker, const Text& text) {
    if (speaker == u"Meg" && text == u".total") {
      FadeSend(u"\u2022 Zolva MP3 D-Ivo \u2022 total mp3s [3]", driver);
      ++replies;
    }
  });
  scanner.ScanStart();
  std::int64_t said = 0;
  for (auto _ : state) {
    aol.Say(room, u"Meg", u".total");
    ++said;
    while (replies < said) {
      if (!loop.RunPending()) loop.WaitUntil(EventLoop::kForever);
    }
  }
  state.SetLabel(watch ? "change watch" : "polling alone");
}
BENCHMARK(BM_ReplyLatencySaidToTyped)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChatSendFadedAnnouncement(benchmark::State& state) {
  SimulatedAol aol(u"Meg");
  aol.OpenRoom(u"Lobby");
  aol.AddDocument(u"Mail", {"RICHCNTL"});
  ChatRoomDriver driver(aol);
  Text markup;
  for (int i = 0; i < 40; ++i) markup += u"<Font Color=#0000FF>\u2022";
  for (auto _ : state) driver.ChatSend(markup);
  state.SetLabel(std::to_string(markup.size()) + " characters");
}
BENCHMARK(BM_ChatSendFadedAnnouncement)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zolva

BENCHMARK_MAIN();
