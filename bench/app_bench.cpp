// The start-up figure: from the intro's timer to the main window shown (the
// load sequence with its announcements, the help list and the listing), on a
// virtual clock so the 0.2 s wait of the sequence costs nothing. Wired by the
// program's own Program.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/headless/headless_toolkit.h"
#include "app/program.h"
#include "chatroom/simulated/simulated_aol.h"
#include "quiet_players.h"
#include "settings/ini/ini_profile_store.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

using bench::FixedDate;
using bench::QuietCd;
using bench::QuietMedia;

namespace fs = std::filesystem;

// A folder of `count` MP3 names and an mp3.ini pointing there, made once.
fs::path Library(int count) {
  const fs::path base = fs::temp_directory_path() / ("zolva-app-bench-" + std::to_string(count));
  const fs::path ini = base / "mp3.ini";
  if (!fs::exists(ini)) {
    fs::create_directories(base / "music");
    for (int i = 0; i < count; ++i) {
      std::ofstream(base / "music" / ("Track " + std::to_string(i) + ".mp3"));
    }
    std::ofstream(ini) << "[mp3dir]\nDIR=" << (base / "music").string() << "\n";
  }
  return ini;
}

void BM_StartUp(benchmark::State& state) {
  const fs::path ini = Library(static_cast<int>(state.range(0)));
  constexpr std::uint8_t kNoPicture[1] = {0};
  for (auto _ : state) {
    VirtualClock clock;
    HeadlessToolkit toolkit;
    EventLoop loop(clock);
    SimulatedAol aol(u"Bob");
    aol.OpenRoom(u"Lobby");
    QuietMedia media;
    QuietCd cd;
    IniProfileStore store;
    FixedDate date;
    Program program(PlatformParts{toolkit, loop, aol, media, cd, store, ini, date,
                                  Artwork{kNoPicture, kNoPicture, kNoPicture}},
                    nullptr);
    program.application().Start();
    while (!toolkit.state(WindowId::kMain).visible) {
      if (!loop.RunPending()) loop.WaitUntil(EventLoop::kForever);
    }
    benchmark::DoNotOptimize(toolkit.help_lines().size());
  }
}
BENCHMARK(BM_StartUp)->Arg(20)->Arg(32767)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zolva

BENCHMARK_MAIN();
