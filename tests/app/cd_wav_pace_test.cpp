// The CD player's WAV output, paced on the program's clock as the MP3
// player's is: a stop after N seconds of a disc leaves N seconds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/program_run.h"
#include "common/scratch_dir.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::GetLibrary;
using testing::ReadAll;
using testing::RunProgram;
using testing::WavData;

constexpr double kBytesPerSecond = 44100 * 4;  // CD audio: 16-bit stereo
constexpr double kBlock = 0.05;                // well over one read of sectors

// The build's disc image holds 2 s of a tone: a stop after 1 s leaves 1 s,
// the same bytes every run.
TEST(CdWavPace, OnTheVirtualClockAStopLeavesWhatWasPlayedTheSameEveryRun) {
  const fs::path dir = testing::TestScratchDir("app-cd-wav-pace");
  const std::string script = "+3\nZolvaUser: .cd\nZolvaUser: .play\n+1\nZolvaUser: .stop\n+1\n";
  std::ofstream(dir / "script.txt") << script;
  std::optional<std::string> first;
  for (int run = 0; run < 2; ++run) {
    const fs::path wav = dir / ("run" + std::to_string(run) + ".wav");
    const auto r = RunProgram(dir, {"--script", (dir / "script.txt").string(), "--virtual-clock",
                                    "--ini", GetLibrary().ini.string(), "--cd-device",
                                    GetLibrary().cue.string(), "--audio", "wav:" + wav.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::optional<std::string> data = WavData(wav);
    ASSERT_TRUE(data) << run;
    EXPECT_NEAR(data->size() / kBytesPerSecond, 1.0, kBlock) << run;
    if (!first) {
      first = data;
    } else {
      EXPECT_TRUE(*data == *first) << "run " << run << " wrote other bytes";
    }
  }
}

}  // namespace
}  // namespace zolva
