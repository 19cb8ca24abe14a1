// The portable outputs and texts: silent fall back, WAV header, the audio
// option, CD track numbers and lengths.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio_check.h"
#include "common/scratch_dir.h"
#include "playback/audio_choice.h"
#include "playback/cd_text.h"
#include "playback/fallback_output.h"
#include "playback/wav_output.h"

namespace zolva {
namespace {

using Clock = std::chrono::steady_clock;

// A device that opens only when told and takes `writes` writes.
class FakeDevice final : public AudioOutput {
 public:
  FakeDevice(bool opens, int writes) : opens_(opens), writes_(writes) {}
  bool Open(PcmFormat) override { return opens_; }
  // The count falls with each call: with 1, the first write succeeds and the second fails; with 0,
  // the first one fails already.
  bool Write(const std::int16_t*, std::size_t) override { return writes_-- > 0; }
  void Pause() override {}
  void Resume() override {}
  void Flush() override {}
  void Close() override {}

 private:
  bool opens_;
  int writes_;
};

// Each chunk is 4410 stereo frames, 0.1 s at 44100 Hz, so the result can be compared with the
// chunk count. Any refused write fails the test.
double SecondsToWrite(AudioOutput& out, int chunks) {
  std::vector<std::int16_t> chunk(4410 * 2);
  const auto t0 = Clock::now();
  for (int i = 0; i < chunks; ++i) EXPECT_TRUE(out.Write(chunk.data(), 4410));
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

TEST(OutputsTest, WithoutADeviceTheFallbackPlaysSilentlyInRealTime) {
  struct Case {
    bool opens;
    int writes;
  };
  // The dying device takes one chunk at once and refuses the second. The silent clock then has
  // five chunks, 0.5 s, to pace; less its 0.1 s lead, at least 0.4 s must pass, which is still
  // above the limit below.
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {  // no device; a device that dies
    FallbackOutput out(std::make_unique<FakeDevice>(c.opens, c.writes));
    ASSERT_TRUE(out.Open({44100, 2}));
    EXPECT_EQ(out.silent(), !c.opens);
    // 0.6 s of audio; the silent clock runs at most 0.1 s ahead.
    EXPECT_GT(SecondsToWrite(out, 6), 0.35);
    EXPECT_TRUE(out.silent());
  }
}

TEST(OutputsTest, WavFileHeaderIsFixedUpAndAnotherFormatIsMadeIntoTheFilesOwn) {
  const std::string path = (testing::TestScratchDir("playback-outputs") / "out.wav").string();
  std::vector<std::int16_t> samples = {1, -1, 2, -2, 3, -3};
  {
    WavOutput wav(path);
    ASSERT_TRUE(wav.Open({8000, 2}));
    ASSERT_TRUE(wav.Write(samples.data(), 3));
    ASSERT_TRUE(wav.Open({8000, 2}));  // same format: goes on
    ASSERT_TRUE(wav.Write(samples.data(), 3));
  }
  test::Pcm pcm = test::ReadWav(path);
  EXPECT_EQ(pcm.format, (PcmFormat{8000, 2}));
  EXPECT_EQ(pcm.frames(), 6u);
  {
    // A song in another format goes on in the file's: mono repeated in both
    // channels, 22050 frames a second made 8000 by linear interpolation.
    WavOutput wav(path);
    ASSERT_TRUE(wav.Open({8000, 2}));
    ASSERT_TRUE(wav.Write(samples.data(), 3));
    ASSERT_TRUE(wav.Open({22050, 1}));
    ASSERT_TRUE(wav.Write(samples.data(), 6));
  }
  pcm = test::ReadWav(path);
  EXPECT_EQ(pcm.format, (PcmFormat{8000, 2}));
  // Frames 0 and 2.76 of the mono block: 1, and 2 + 0.76 * (-2 - 2).
  EXPECT_EQ(pcm.samples, (std::vector<std::int16_t>{1, -1, 2, -2, 3, -3, 1, 1, -1, -1}));
  EXPECT_FALSE(WavOutput("/no/such/dir/x.wav").Open({8000, 2}));
}

// The MP3 player's and the CD player's outputs on one file, as on one sound
// device: one after the other they follow each other, at once they mix.
TEST(OutputsTest, TwoOutputsOnOneWavFile) {
  const std::string path = (testing::TestScratchDir("playback-outputs") / "two.wav").string();
  const std::vector<std::int16_t> mp3 = {100, 100, 200, 200};  // 44100 stereo
  const std::vector<std::int16_t> cd = {7, 8, 9, 10};
  const std::vector<std::int16_t> loud = {30000, 30000};
  {
    auto file = std::make_shared<WavFile>(path);
    WavOutput media(file);
    WavOutput disc(file);
    ASSERT_TRUE(media.Open({44100, 2}));
    ASSERT_TRUE(media.Write(mp3.data(), 2));
    media.Pause();  // stopped
    ASSERT_TRUE(disc.Open({44100, 2}));
    ASSERT_TRUE(disc.Write(cd.data(), 2));    // after the MP3's audio
    ASSERT_TRUE(media.Write(mp3.data(), 2));  // played again: mixed with the CD's next
    ASSERT_TRUE(disc.Write(cd.data(), 2));
    ASSERT_TRUE(disc.Write(loud.data(), 1));
    ASSERT_TRUE(media.Write(loud.data(), 1));  // held at the top
    media.Close();
    ASSERT_TRUE(disc.Write(cd.data(), 1));  // the file stays open for the other
  }
  const test::Pcm pcm = test::ReadWav(path);
  EXPECT_EQ(pcm.format, (PcmFormat{44100, 2}));
  EXPECT_EQ(pcm.samples, (std::vector<std::int16_t>{100, 100, 200, 200,  // the MP3
                                                    7, 8, 9, 10,         // then the CD
                                                    107, 108, 209, 210,  // both at once
                                                    32767, 32767, 7, 8}));
}

TEST(OutputsTest, AudioOption) {
  EXPECT_EQ(AudioChoice::Parse("auto")->kind, AudioChoice::Kind::kAuto);
  EXPECT_EQ(AudioChoice::Parse("null")->kind, AudioChoice::Kind::kNull);
  const auto wav = AudioChoice::Parse("wav:out/a b.wav");
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->kind, AudioChoice::Kind::kWav);
  EXPECT_EQ(wav->wav_path, "out/a b.wav");
  // The match is exact: case counts, spaces are not trimmed, and "wav:" needs a path after it.
  for (const char* bad : {"", "wav:", "WAV:x", "alsa", "auto "}) {
    EXPECT_FALSE(AudioChoice::Parse(bad)) << bad;
  }
}

TEST(CdTextTest, TrackNumbersAsTyped) {
  struct Case {
    const char16_t* typed;
    int track;  // -1: not a track number
  };
  // Spaces around the digits and leading zeros are accepted. Signs, inner spaces, digits outside
  // ASCII and numbers too large for an int are not.
  static constexpr Case kCases[] = {
      {u"2", 2},   {u"12", 12},  {u" 3", 3},  {u"3 ", 3},      {u"007", 7},
      {u"", -1},   {u"  ", -1},  {u"x", -1},  {u"2x", -1},     {u"-1", -1},
      {u"+1", -1}, {u"1 2", -1}, {u"1.", -1}, {u"\uFF12", -1}, {u"99999999999", -1},
  };
  for (const Case& c : kCases) {
    const auto n = ParseTrackNumber(c.typed);
    EXPECT_EQ(n.value_or(-1), c.track) << ToUtf8(c.typed);
  }
}

TEST(CdTextTest, MinutesAndSeconds) {
  struct Case {
    long long seconds;
    const char16_t* text;
  };
  // Minutes never roll over into hours, so 3600 gives 60:00 and 6000 gives 100:00. 245 is 4 * 60 +
  // 5, hence 04:05, and negative lengths count as zero.
  static constexpr Case kCases[] = {{0, u"00:00"},     {6, u"00:06"},   {59, u"00:59"},
                                    {60, u"01:00"},    {245, u"04:05"}, {3600, u"60:00"},
                                    {6000, u"100:00"}, {-5, u"00:00"}};
  for (const Case& c : kCases) EXPECT_EQ(MinutesSeconds(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace zolva
