// The platform's media player end to end: real MP3s through the platform
// decoder, written to a WAV file and measured.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_check.h"
#include "fixtures.h"
#include "playback/player_engine.h"
#include "playback/players.h"

namespace zolva {
namespace {

using namespace std::chrono_literals;
using test::GetFixtures;

// Holds the two results of one run: the length the player reports and the audio that landed in the
// WAV file. Tests check them apart, so a wrong reported length is told from a wrong decode.
struct Played {
  double duration = 0;
  test::Pcm pcm;
};

Played PlayThrough(const std::string& mp3, const std::string& name, std::int32_t volume = 0) {
  const std::string wav = GetFixtures().scratch + name + ".wav";
  Played out;
  {
    // This block ends the player's life before the WAV is read back; the output has to be finished
    // with the file first.
    auto player = MakeMediaPlayer({AudioChoice::Kind::kWav, wav});
    auto* engine = dynamic_cast<PlayerEngine*>(player.get());
    EXPECT_NE(engine, nullptr);
    if (!engine) return out;
    // Set before OpenFile, which starts playback by itself, so that the first samples already have
    // this volume.
    player->SetVolume(volume);
    EXPECT_TRUE(player->OpenFile(FromUtf8(mp3))) << mp3;
    EXPECT_TRUE(engine->WaitWhilePlaying(20s));
    out.duration = player->Duration();
  }
  out.pcm = test::ReadWav(wav);
  return out;
}

TEST(MediaPlayerTest, DecodesToTheSourceLengthAndTone) {
  const auto& f = GetFixtures();
  struct Case {
    const char* name;
    std::string path;
    double seconds, hz;
    PcmFormat format;
    double tolerance;
  };
  const Case cases[] = {
      {"cbr", f.tone440, 2.0, 440, {44100, 2}, f.length_tolerance},
      {"tags", f.tagged880, 1.5, 880, {44100, 2}, f.length_tolerance},
      {"mono_vbr", f.mono22050, 1.0, 1000, {22050, 1}, f.length_tolerance},
      // Without the header the codec's delay and padding stay in.
      {"no_header", f.no_header, 2.0, 440, {44100, 2}, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Played p = PlayThrough(c.path, c.name);
    EXPECT_EQ(p.pcm.format, c.format);
    EXPECT_NEAR(p.duration, c.seconds, c.tolerance);
    // A failed run leaves no usable rate, and the next line divides by it.
    ASSERT_GT(p.pcm.format.rate, 0);
    EXPECT_NEAR(double(p.pcm.frames()) / p.pcm.format.rate, c.seconds, c.tolerance);
    // Only the middle half is measured, away from the edges of the file: of 88200 frames, 22050 up
    // to 66150. The 0.5 % allowance is 2.2 Hz at 440 Hz.
    const std::size_t n = p.pcm.frames();
    EXPECT_NEAR(test::ToneFrequency(p.pcm, n / 4, n * 3 / 4), c.hz, c.hz * 0.005);
  }
}

TEST(MediaPlayerTest, VolumeScalesTheDecodedLevel) {
  const Played full = PlayThrough(GetFixtures().tone440, "full");
  // -1250 gives a gain of 10^(-1250/2000) = 10^-0.625, about 0.237. -10000 must give pure zeros,
  // yet as many frames as full volume.
  const Played low = PlayThrough(GetFixtures().tone440, "low", -1250);
  const Played off = PlayThrough(GetFixtures().tone440, "off", -10000);
  ASSERT_EQ(full.pcm.frames(), low.pcm.frames());
  const double ratio = test::Rms(low.pcm) / test::Rms(full.pcm);
  EXPECT_NEAR(ratio, std::pow(10, -0.625), 0.02 * std::pow(10, -0.625));
  EXPECT_EQ(off.pcm.frames(), full.pcm.frames());
  EXPECT_TRUE(test::AllZero(off.pcm));
}

TEST(MediaPlayerTest, FilesThatAreNotMp3FailAndLeaveThePlayerAsItWas) {
  const auto& f = GetFixtures();
  // Real time, so that it is still playing when paused.
  auto player = MakeMediaPlayer({AudioChoice::Kind::kNull, {}});
  auto* engine = dynamic_cast<PlayerEngine*>(player.get());
  ASSERT_NE(engine, nullptr);
  for (const std::string& bad : {f.missing, f.not_mp3, f.wav_as_mp3, f.scratch}) {
    EXPECT_FALSE(player->OpenFile(FromUtf8(bad))) << bad;
    EXPECT_EQ(player->Duration(), 0.0);
    EXPECT_EQ(engine->state(), PlayerEngine::State::kEmpty);
  }
  ASSERT_TRUE(player->OpenFile(FromUtf8(f.tone440)));
  // The pause also keeps the 2 s tone from running out during the loop, which would change the
  // state that the failed opens must leave alone.
  player->Pause();
  const double duration = player->Duration();
  for (const std::string& bad : {f.missing, f.not_mp3, f.wav_as_mp3}) {
    EXPECT_FALSE(player->OpenFile(FromUtf8(bad))) << bad;
    EXPECT_EQ(player->Duration(), duration);
    EXPECT_EQ(engine->state(), PlayerEngine::State::kPaused);
  }
}

}  // namespace
}  // namespace zolva
