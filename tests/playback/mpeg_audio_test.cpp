// The MP3 layout reader: frame headers, tags, and lengths that agree with a
// gapless decoder's.
#include "playback/mpeg_audio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "audio_check.h"
#include "fixtures.h"
#include "playback/mpg123/mpg123_decoder.h"

namespace zolva {
namespace {

// Reads the whole file. A path that cannot be opened gives an empty vector, because the stream's
// iterator is at its end from the start; the test of files without a layout relies on this.
std::vector<unsigned char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MpegAudioTest, FrameHeaders) {
  struct Case {
    unsigned char bytes[4];
    int version, bitrate, rate, channels;
    std::size_t size;
  };
  // The size is the whole frame in bytes, rounded down: 144 * 128000 / 44100 = 417, and padding
  // adds one. The lower versions use 72 in place of 144, so 72 * 48000 / 24000 = 144. The version
  // is ten times the MPEG number.
  static constexpr Case kCases[] = {
      {{0xFF, 0xFB, 0x90, 0x44}, 10, 128000, 44100, 2, 417},
      {{0xFF, 0xFB, 0x92, 0xC4}, 10, 128000, 44100, 1, 418},  // padded, mono
      {{0xFF, 0xF3, 0x64, 0xC4}, 20, 48000, 24000, 1, 144},
      {{0xFF, 0xE3, 0x18, 0xC4}, 25, 8000, 8000, 1, 72},
  };
  for (const Case& c : kCases) {
    const auto h = ParseMpegFrameHeader(c.bytes);
    ASSERT_TRUE(h) << c.size;
    EXPECT_EQ(h->version, c.version);
    EXPECT_EQ(h->bitrate, c.bitrate);
    EXPECT_EQ(h->rate, c.rate);
    EXPECT_EQ(h->channels, c.channels);
    EXPECT_EQ(h->size, c.size);
  }
  static constexpr unsigned char kNot[][4] = {
      {0xFF, 0xFD, 0x90, 0x44},  // Layer I
      {0xFF, 0xFB, 0xF0, 0x44},  // bad bitrate
      {0xFF, 0xFB, 0x9C, 0x44},  // bad rate
      {0xFF, 0xEB, 0x90, 0x44},  // reserved version
      {0x49, 0x44, 0x33, 0x04},
  };
  for (const auto& b : kNot) EXPECT_FALSE(ParseMpegFrameHeader(b));
}

TEST(MpegAudioTest, LengthsAgreeWithTheGaplessDecoder) {
  const auto& f = test::GetFixtures();
  for (const std::string& path : {f.tone440, f.tagged880, f.mono22050}) {
    const auto layout = ReadMpegAudioLayout(Bytes(path));
    ASSERT_TRUE(layout) << path;
    auto decoder = OpenMpg123Decoder(FromUtf8(path));
    ASSERT_TRUE(decoder);
    // The layout is worked out without decoding, so the decoder's real output is an independent
    // check, and it must match to the sample.
    EXPECT_EQ(layout->samples, std::int64_t(test::DecodeAll(*decoder).frames())) << path;
    EXPECT_EQ(layout->first.rate, decoder->Format().rate);
  }
  const auto raw = ReadMpegAudioLayout(Bytes(f.no_header));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->skip, 0);
  // With no header there is nothing to trim, so every frame counts in full: ten frames would be
  // 11520 samples.
  EXPECT_EQ(raw->samples, std::int64_t(raw->frames.size()) * 1152);
}

TEST(MpegAudioTest, FramesRunOnAcrossTheReadersBlocks) {
  // Five headerless streams back to back: 160 KB, more than one block of
  // the frame reader, with frames that straddle its block ends.
  const auto one = Bytes(test::GetFixtures().no_header);
  std::vector<unsigned char> five;
  for (int i = 0; i < 5; ++i) five.insert(five.end(), one.begin(), one.end());
  const auto single = ReadMpegAudioLayout(one);
  const auto layout = ReadMpegAudioLayout(five);
  ASSERT_TRUE(single && layout);
  ASSERT_EQ(layout->frames.size(), 5 * single->frames.size());
  // Each frame must start exactly where the one before ended, and the last must end with the data.
  // A frame lost or misread at a block end would leave a gap here.
  std::size_t at = layout->frames.front().first;
  for (const auto& [offset, size] : layout->frames) {
    ASSERT_EQ(offset, at);
    at += size;
  }
  EXPECT_EQ(at, five.size());
  EXPECT_EQ(layout->samples, 5 * single->samples);
}

TEST(MpegAudioTest, OtherFilesHaveNoLayout) {
  const auto& f = test::GetFixtures();
  for (const std::string& path : {f.not_mp3, f.wav_as_mp3, f.missing}) {
    EXPECT_FALSE(ReadMpegAudioLayout(Bytes(path))) << path;
  }
  EXPECT_FALSE(ReadMpegAudioLayout({}));
  // A tag and nothing after it.
  std::vector<unsigned char> tag_only = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  // The ID3 header is 10 bytes and announces 20 more, so the first tag ends at 30. The 128 bytes
  // after it become a closing TAG block, which leaves no room for a frame.
  tag_only.resize(30 + 128);
  std::copy_n("TAG", 3, tag_only.end() - 128);
  EXPECT_FALSE(ReadMpegAudioLayout(tag_only));
}

}  // namespace
}  // namespace zolva
