// The CD player's WAV output, paced on the program's clock as the MP3
// player's is: a stop after N seconds of a disc leaves N seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// An MP3 and then the CD in one run: one file holds both, under a header
// that says how much. The MP3 (24 kHz stereo, what the encoder made of it)
// comes first, as the reference decoder reads it give or take the last bit;
// the file keeps that format, and the disc's 2 s of 330 Hz follow, made
// 24 kHz: 1 s of it, as long as it played.
TEST(CdWavPace, AnMp3ThenTheCdFollowEachOtherInOneFile) {
  const fs::path dir = testing::TestScratchDir("app-cd-wav-pace");
  const std::string reference = ReadAll(GetLibrary().reference_wav);
  const std::optional<std::string> mp3 = WavData(GetLibrary().reference_wav);
  ASSERT_TRUE(mp3 && !mp3->empty());
  std::ofstream(dir / "script.txt") << "+3\nZolvaUser: .play beta\n+1\nZolvaUser: .cd\n"
                                       "ZolvaUser: .play\n+1\nZolvaUser: .stop\n+1\n";
  const fs::path wav = dir / "both.wav";
  const auto r = RunProgram(dir, {"--script", (dir / "script.txt").string(), "--virtual-clock",
                                  "--ini", GetLibrary().ini.string(), "--cd-device",
                                  GetLibrary().cue.string(), "--audio", "wav:" + wav.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::optional<std::string> data = WavData(wav);
  ASSERT_TRUE(data) << "not a whole WAV file";
  // The format (channels, rate, bytes a second, ...) is the MP3's.
  EXPECT_EQ(ReadAll(wav).substr(20, 16), reference.substr(20, 16));
  constexpr double kRate = 24000;
  ASSERT_GT(data->size(), mp3->size());
  const auto sample = [&](std::size_t i) {
    return static_cast<std::int16_t>(static_cast<unsigned char>((*data)[2 * i]) |
                                     (static_cast<unsigned char>((*data)[2 * i + 1]) << 8));
  };
  const auto reference_sample = [&](std::size_t i) {
    return static_cast<std::int16_t>(static_cast<unsigned char>((*mp3)[2 * i]) |
                                     (static_cast<unsigned char>((*mp3)[2 * i + 1]) << 8));
  };
  int worst = 0;
  for (std::size_t i = 0; i < mp3->size() / 2; ++i) {
    worst = std::max(worst, std::abs(sample(i) - reference_sample(i)));
  }
  EXPECT_LE(worst, 1) << "the MP3's audio is not at the start";
  // The disc after it: its length, and its tone by the left channel's
  // crossings of zero.
  const std::size_t first = mp3->size() / 4, frames = data->size() / 4 - first;
  EXPECT_NEAR(frames / kRate, 1.0, kBlock);
  int crossings = 0;
  for (std::size_t f = first + 1; f < first + frames; ++f) {
    crossings += (sample(2 * f - 2) < 0) != (sample(2 * f) < 0);
  }
  EXPECT_NEAR(crossings / 2.0 / (frames / kRate), 330, 5);
}

}  // namespace
}  // namespace zolva
