#include "playback/mpeg_audio.h"

#include <algorithm>
#include <cstring>

namespace zolva {
namespace {

// A decoder's own delay: the output of a Layer III decoder lags its input by
// this many samples (the filter bank's overlap plus one).
constexpr std::int64_t kDecoderDelay = 529;

// How far into the file we look for the first frame past a tag (junk some
// taggers leave); more than that and it is no MP3.
constexpr std::size_t kMaxJunk = 64 * 1024;

constexpr int kBitrates[2][15] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},  // MPEG-1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},      // MPEG-2, 2.5
};
constexpr int kRates[3] = {44100, 48000, 32000};

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

bool SameStream(const MpegFrameHeader& a, const MpegFrameHeader& b) {
  return a.version == b.version && a.rate == b.rate && a.channels == b.channels;
}

// Skips an ID3v2 tag (and its footer) at `at`.
std::size_t SkipId3v2(std::span<const unsigned char> f, std::size_t at) {
  while (at + 10 <= f.size() && !std::memcmp(&f[at], "ID3", 3) && f[at + 3] != 0xFF) {
    std::size_t size = 0;
    for (int i = 6; i < 10; ++i) size = (size << 7) | (f[at + i] & 0x7F);
    at += 10 + size + ((f[at + 5] & 0x10) ? 10 : 0);
  }
  return at;
}

// Reads the Xing/Info header (and the LAME extension) in the first frame.
// Returns false when the frame carries none.
bool ReadEncoderHeader(std::span<const unsigned char> f, std::size_t at, const MpegFrameHeader& h,
                       std::int64_t* frames, std::int64_t* delay, std::int64_t* padding) {
  const std::size_t side =
      h.version == 10 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
  std::size_t x = at + 4 + side;
  if (x + 8 > at + h.size || x + 8 > f.size()) return false;
  if (std::memcmp(&f[x], "Xing", 4) && std::memcmp(&f[x], "Info", 4)) return false;
  const std::uint32_t flags = Be32(&f[x + 4]);
  x += 8;
  *frames = -1;
  if (flags & 1) {
    if (x + 4 > f.size()) return true;
    *frames = Be32(&f[x]);
    x += 4;
  }
  if (flags & 2) x += 4;
  if (flags & 4) x += 100;
  if (flags & 8) x += 4;
  // The LAME extension: 9 bytes of encoder name, then at byte 21 the delay
  // and padding, 12 bits each.
  if (x + 24 <= at + h.size && x + 24 <= f.size() &&
      (!std::memcmp(&f[x], "LAME", 4) || !std::memcmp(&f[x], "Lavc", 4) ||
       !std::memcmp(&f[x], "Lavf", 4))) {
    *delay = (f[x + 21] << 4) | (f[x + 22] >> 4);
    *padding = ((f[x + 22] & 0x0F) << 8) | f[x + 23];
  }
  return true;
}

}  // namespace

std::optional<MpegFrameHeader> ParseMpegFrameHeader(const unsigned char* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version_bits = (p[1] >> 3) & 3;
  if (version_bits == 1) return std::nullopt;       // reserved
  if (((p[1] >> 1) & 3) != 1) return std::nullopt;  // Layer III only
  const int bitrate_index = p[2] >> 4;
  const int rate_index = (p[2] >> 2) & 3;
  if (bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return std::nullopt;
  MpegFrameHeader h;
  h.version = version_bits == 3 ? 10 : version_bits == 2 ? 20 : 25;
  const bool mpeg1 = h.version == 10;
  h.bitrate = kBitrates[mpeg1 ? 0 : 1][bitrate_index] * 1000;
  h.rate = kRates[rate_index] / (mpeg1 ? 1 : h.version == 20 ? 2 : 4);
  h.channels = (p[3] >> 6) == 3 ? 1 : 2;
  h.samples = mpeg1 ? 1152 : 576;
  const int padding = (p[2] >> 1) & 1;
  h.size = std::size_t((mpeg1 ? 144 : 72) * h.bitrate / h.rate + padding);
  return h;
}

std::optional<MpegAudioLayout> ReadMpegAudioLayout(std::span<const unsigned char> f) {
  std::size_t end = f.size();
  if (end >= 128 && !std::memcmp(&f[end - 128], "TAG", 3)) end -= 128;
  const std::span<const unsigned char> audio = f.first(end);

  // The first frame whose successor (or the end) confirms it.
  const std::size_t begin = SkipId3v2(audio, 0);
  std::optional<MpegFrameHeader> first;
  std::size_t at = begin;
  for (; at + 4 <= end && at <= begin + kMaxJunk; ++at) {
    first = ParseMpegFrameHeader(&audio[at]);
    if (!first) continue;
    const std::size_t next = at + first->size;
    if (next == end) break;
    if (next + 4 <= end) {
      const auto second = ParseMpegFrameHeader(&audio[next]);
      if (second && SameStream(*first, *second)) break;
    }
    first.reset();
  }
  if (!first) return std::nullopt;

  MpegAudioLayout layout;
  layout.first = *first;
  std::int64_t header_frames = -1, delay = -1, padding = -1;
  const bool has_header = ReadEncoderHeader(audio, at, *first, &header_frames, &delay, &padding);
  if (has_header) at += first->size;  // it decodes to silence; never feed it

  while (at + 4 <= end) {
    const auto h = ParseMpegFrameHeader(&audio[at]);
    if (!h || !SameStream(*h, *first) || at + h->size > end) break;
    layout.frames.emplace_back(at, h->size);
    at += h->size;
  }
  if (layout.frames.empty()) return std::nullopt;

  const std::int64_t all = std::int64_t(layout.frames.size()) * first->samples;
  layout.samples = all;
  if (delay >= 0 && padding >= 0) {
    const std::int64_t frames =
        header_frames > 0 ? header_frames : std::int64_t(layout.frames.size());
    const std::int64_t exact = frames * first->samples - delay - padding;
    const std::int64_t skip = delay + kDecoderDelay;
    if (exact > 0 && skip < all) {
      layout.skip = skip;
      layout.samples = std::min(exact, all - skip);  // the decoder gives no more
    }
  }
  return layout;
}

}  // namespace zolva
