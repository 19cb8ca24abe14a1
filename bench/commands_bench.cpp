// The command engine's two figures: from a chat line to the announcement
// typed into the (simulated) chat room, and a search over the largest listing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "chatroom/chat_room.h"
#include "chatroom/simulated/simulated_aol.h"
#include "commands/command_engine.h"
#include "library/file_list.h"
#include "quiet_players.h"
#include "settings/ini/ini_profile_store.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

using bench::FixedDate;
using bench::QuietCd;
using bench::QuietMedia;

// Stands in for both chat scanners the engine is given. It reports no lines, so the only lines the
// engine sees are those a benchmark hands it.
class QuietScanner final : public Scanner {
 public:
  void ScanStart() override {}
  void ScanStop() override {}
  bool IsScanning() const override { return false; }
};

class QuietWindows final : public WindowOps {
 public:
  void HideMain() override {}
  void ShowMain() override {}
  void UnloadMain() override {}
  // The benchmarks never end the program.
  [[noreturn]] void EndAtOnce() override { std::abort(); }
};

// A directory of `count` empty MP3 files, one of them named "needle.mp3".
std::filesystem::path MakeLibrary(int count) {
  // The count is part of the name, so the libraries of 20 and of 32,767 files never mix.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zolva_commands_bench_" + std::to_string(count));
  std::filesystem::create_directories(dir);
  // One fewer than `count`, since needle.mp3 makes up the number: for 20, Track 0 to Track 18 and
  // the needle.
  for (int i = 0; i < count - 1; ++i) {
    const std::filesystem::path file = dir / ("Track " + std::to_string(i) + " of the set.mp3");
    // Files left by an earlier run are kept, which spares creating thousands of them again.
    if (!std::filesystem::exists(file)) std::ofstream(file).flush();
  }
  std::ofstream(dir / "needle.mp3").flush();
  return dir;
}

// Everything one engine needs, wired together. Member order matters: `driver` is built on `aol`
// and `loop` on `clock`, so each must come after what it uses. `engine` is last and so destroyed
// first, while the objects handed to it still exist.
struct Setup {
  explicit Setup(int files)
      : aol(u"ZedIvo"), driver(aol), loop(clock), library(MakeLibrary(files)) {
    aol.OpenRoom(u"Lobby");
    file1.SetPath(library.u16string());
    engine = std::make_unique<CommandEngine>(
        CommandContext{driver, chat1, chat2, media, cd, file1, store,
                       std::filesystem::temp_directory_path() / "zolva_commands_bench.ini", clock,
                       loop, window, date});
  }

  SimulatedAol aol;
  ChatRoomDriver driver;
  VirtualClock clock;
  EventLoop loop;
  std::filesystem::path library;
  FileList file1{u"*.mp3"};
  QuietScanner chat1, chat2;
  QuietMedia media;
  QuietCd cd;
  QuietWindows window;
  FixedDate date;
  IniProfileStore store;
  std::unique_ptr<CommandEngine> engine;
};

// Hands the line straight to the engine's handler, with no scanner or polling in the time. The
// speaker is the same name the simulated client was given in Setup.
void BM_TotalLineToAnnouncement(benchmark::State& state) {
  Setup setup(20);
  const Text me = u"ZedIvo";
  const Text line = u".total";
  for (auto _ : state) setup.engine->Chat1_ChatLine(me, line);
}
BENCHMARK(BM_TotalLineToAnnouncement)->Unit(benchmark::kMicrosecond);

void BM_PlayItOverTheLargestListing(benchmark::State& state) {
  Setup setup(32767);
  // A short listing would give a flattering time. Skipping with an error before the loop keeps its
  // body from running.
  if (setup.file1.ListCount() != 32767) state.SkipWithError("listing not full");
  // No Track name contains this word, so needle.mp3 is the one file it fits.
  const Text search = u"needle";
  for (auto _ : state) setup.engine->PlayIt(search);
}
BENCHMARK(BM_PlayItOverTheLargestListing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zolva

BENCHMARK_MAIN();
