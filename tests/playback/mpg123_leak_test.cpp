// Opening a thousand files in a row leaves no thread, descriptor or memory
// behind (memory: LeakSanitizer at exit in the sanitizer build).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures.h"
#include "playback/player_engine.h"
#include "playback/players.h"

namespace zolva {
namespace {

std::size_t Entries(const char* dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(Mpg123LeakTest, AThousandOpenFileCallsLeaveNothingBehind) {
  const auto& f = test::GetFixtures();
  auto player = MakeMediaPlayer({AudioChoice::Kind::kNull, {}});
  ASSERT_TRUE(player->OpenFile(FromUtf8(f.tone440)));
  const std::size_t threads = Entries("/proc/self/task");
  const std::size_t fds = Entries("/proc/self/fd");
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(player->OpenFile(FromUtf8(i % 2 ? f.tone440 : f.tagged880)));
    if (i % 100 == 0) {
      EXPECT_FALSE(player->OpenFile(FromUtf8(f.not_mp3)));
    }
  }
  EXPECT_EQ(Entries("/proc/self/task"), threads);
  EXPECT_EQ(Entries("/proc/self/fd"), fds);
  player->Stop();
}

// Here there is no sound device: the player keeps time silently. Run in a
// child process, since probing the sound modules leaves the sound library's
// global configuration allocated (a one-off inside libout123's modules, seen
// with valgrind in a plain C program too) and the leak check would fail.
TEST(Mpg123LeakTest, TheDefaultDeviceOrSilenceKeepsRealTime) {
  const std::string mp3 = test::GetFixtures().tone440;
  EXPECT_EXIT(
      {
        auto player = MakeMediaPlayer({AudioChoice::Kind::kAuto, {}});
        auto* engine = dynamic_cast<PlayerEngine*>(player.get());
        bool ok = engine && player->OpenFile(FromUtf8(mp3)) &&
                  !engine->WaitWhilePlaying(std::chrono::milliseconds(500));  // a 2 s file
        const std::uint64_t written = engine ? engine->frames_written() : 0;
        ok = ok && written > 44100 / 4 && written < 44100;
        if (engine) player->Stop();
        ok = ok && engine->state() == PlayerEngine::State::kStopped;
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zolva
