// The start-up figure: from the intro's timer to the main window shown (the
// load sequence with its announcements, the help list and the listing), on a
// virtual clock so the 0.2 s wait of the sequence costs nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/headless/headless_toolkit.h"
#include "chatroom/chat_room.h"
#include "chatroom/chat_scanner.h"
#include "chatroom/simulated/simulated_aol.h"
#include "library/file_list.h"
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
    ChatRoomDriver driver(aol);
    Application* app = nullptr;
    ChatScanner chat1(aol, loop, [&](const Text& n, const Text& t) { app->OnChat1Line(n, t); });
    ChatScanner chat2(aol, loop, [&](const Text& n, const Text& t) { app->OnChat2Line(n, t); });
    QuietMedia media;
    QuietCd cd;
    IniProfileStore store;
    FileList file1(u"*.mp3");
    FixedDate date;
    Application application(
        ApplicationParts{toolkit, loop, driver, chat1, chat2, media, cd, file1, store, ini, date,
                         Artwork{kNoPicture, kNoPicture, kNoPicture}},
        nullptr);
    app = &application;
    application.Start();
    while (!toolkit.IsVisible(WindowId::kMain)) {
      if (!loop.RunPending()) loop.WaitUntil(EventLoop::kForever);
    }
    benchmark::DoNotOptimize(toolkit.help_lines().size());
  }
}
BENCHMARK(BM_StartUp)->Arg(20)->Arg(32767)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zolva

BENCHMARK_MAIN();
