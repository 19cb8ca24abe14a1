// The chat room link's costs: one scanner read of a long transcript with one
// new line (must stay linear in the transcript), and one ChatSend of an
// announcement's worth of faded markup through the simulated client.
#include <benchmark/benchmark.h>

#include "chatroom/chat_room.h"
#include "chatroom/chat_scanner.h"
#include "chatroom/simulated/simulated_aol.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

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
  std::size_t reported = 0;
  ChatScanner scanner(aol, loop, [&](const Text&, const Text&) { ++reported; });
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
