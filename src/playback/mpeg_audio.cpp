#include "playback/mpeg_audio.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

// The size of the ID3v2 tag (and its footer) whose 10-byte header is at
// `p`; 0 when there is none.
std::uint64_t Id3v2Size(const unsigned char* p) {
  if (std::memcmp(p, "ID3", 3) || p[3] == 0xFF) return 0;
  std::uint64_t size = 0;
  for (int i = 6; i < 10; ++i) size = (size << 7) | (p[i] & 0x7F);
  return 10 + size + ((p[5] & 0x10) ? 10 : 0);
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

std::optional<MpegAudioStart> FindMpegAudio(const MpegByteSource& read, std::uint64_t size) {
  MpegAudioStart start;
  start.end = size;
  unsigned char tag[10];
  if (size >= 128 && read(size - 128, std::span(tag, 3)) == 3 && !std::memcmp(tag, "TAG", 3)) {
    start.end -= 128;
  }
  const std::uint64_t end = start.end;

  // Tags in front are skipped by their headers: a picture in one can be
  // megabytes that need no reading.
  std::uint64_t begin = 0;
  while (begin + 10 <= end && read(begin, std::span(tag, 10)) == 10) {
    const std::uint64_t size = Id3v2Size(tag);
    if (size == 0) break;
    begin += size;
  }

  // The first frame may lie kMaxJunk bytes in; it and the header of the one
  // after it fit in this window.
  constexpr std::size_t kLargestFrame = 1441;
  std::vector<unsigned char> head(std::size_t(
      std::min<std::uint64_t>(end - std::min(begin, end), kMaxJunk + 2 * kLargestFrame)));
  head.resize(read(begin, head));
  const std::span<const unsigned char> audio(head);
  const std::uint64_t window_end = begin + head.size();

  // The first frame whose successor (or the end) confirms it.
  std::optional<MpegFrameHeader> first;
  std::size_t at = 0;
  for (; at + 4 <= audio.size() && at <= kMaxJunk; ++at) {
    first = ParseMpegFrameHeader(&audio[at]);
    if (!first) continue;
    const std::uint64_t next = begin + at + first->size;
    if (next == end) break;
    if (next + 4 <= window_end) {
      const auto second = ParseMpegFrameHeader(&audio[next - begin]);
      if (second && SameStream(*first, *second)) break;
    }
    first.reset();
  }
  if (!first) return std::nullopt;

  start.first = *first;
  start.begin = begin + at;
  if (ReadEncoderHeader(audio, at, *first, &start.header_frames, &start.delay, &start.padding)) {
    start.begin += first->size;  // it decodes to silence; never feed it
  }
  return start;
}

MpegPlayLength PlayLengthOf(const MpegAudioStart& start, std::int64_t frames) {
  const std::int64_t all = frames * start.first.samples;
  MpegPlayLength length{0, all};
  if (start.delay >= 0 && start.padding >= 0) {
    const std::int64_t stated = start.header_frames > 0 ? start.header_frames : frames;
    const std::int64_t exact = stated * start.first.samples - start.delay - start.padding;
    const std::int64_t skip = start.delay + kDecoderDelay;
    if (exact > 0 && skip < all) {
      length.skip = skip;
      length.samples = std::min(exact, all - skip);  // the decoder gives no more
    }
  }
  return length;
}

MpegFrameReader::MpegFrameReader(MpegByteSource read, const MpegAudioStart& start)
    : read_(std::move(read)), first_(start.first), at_(start.begin), end_(start.end) {}

bool MpegFrameReader::Hold(std::uint64_t offset, std::size_t count) {
  if (offset >= buffer_offset_ && offset + count <= buffer_offset_ + buffered_) return true;
  // Big enough that the walk over a long file costs few reads.
  constexpr std::size_t kBufferBytes = 64 * 1024;
  buffer_.resize(kBufferBytes);
  const std::size_t want = std::size_t(std::min<std::uint64_t>(kBufferBytes, end_ - offset));
  buffer_offset_ = offset;
  buffered_ = read_(offset, std::span(buffer_.data(), want));
  return count <= buffered_;
}

std::optional<std::span<const unsigned char>> MpegFrameReader::Next() {
  if (at_ + 4 > end_ || !Hold(at_, 4)) return std::nullopt;
  const auto h = ParseMpegFrameHeader(&buffer_[at_ - buffer_offset_]);
  if (!h || !SameStream(*h, first_) || at_ + h->size > end_ || !Hold(at_, h->size)) {
    end_ = at_;  // the stream ends here for good
    return std::nullopt;
  }
  last_ = at_;
  at_ += h->size;
  return std::span<const unsigned char>(&buffer_[last_ - buffer_offset_], h->size);
}

std::optional<MpegAudioLayout> ReadMpegAudioLayout(std::span<const unsigned char> f) {
  const MpegByteSource read = [f](std::uint64_t offset, std::span<unsigned char> into) {
    if (offset >= f.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(into.size(), f.size() - std::size_t(offset));
    std::copy_n(f.begin() + std::ptrdiff_t(offset), n, into.begin());
    return n;
  };
  const auto start = FindMpegAudio(read, f.size());
  if (!start) return std::nullopt;
  MpegAudioLayout layout;
  layout.first = start->first;
  MpegFrameReader frames(read, *start);
  while (const auto frame = frames.Next()) {
    layout.frames.emplace_back(std::size_t(frames.last_offset()), frame->size());
  }
  if (layout.frames.empty()) return std::nullopt;
  const MpegPlayLength length = PlayLengthOf(*start, std::int64_t(layout.frames.size()));
  layout.skip = length.skip;
  layout.samples = length.samples;
  return layout;
}

}  // namespace zolva
