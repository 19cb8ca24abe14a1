#pragma once
// The layout of an MP3 file, read from its bytes: where the audio frames
// are (past an ID3v2 tag in front, before an ID3v1 tag behind), their format,
// and the exact length when a Xing/Info header with encoder delay and
// padding says it. For decoders fed frame by frame.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zolva {

struct MpegFrameHeader {
  int version = 0;  // 10 (MPEG-1), 20 (MPEG-2), 25 (MPEG-2.5)
  int bitrate = 0;  // bits per second
  int rate = 0;     // samples per second
  int channels = 0;
  std::size_t size = 0;  // bytes, header included
  int samples = 0;       // per channel
};

// A Layer III frame header at `p` (4 bytes); nullopt for anything else.
std::optional<MpegFrameHeader> ParseMpegFrameHeader(const unsigned char* p);

struct MpegAudioLayout {
  MpegFrameHeader first;  // format of the stream (of its first audio frame)
  // Byte offset and size of every audio frame, the Xing/Info frame excluded.
  std::vector<std::pair<std::size_t, std::size_t>> frames;
  // Samples per channel the decoder should drop at the start, and the number
  // to play after them. Without an encoder header: 0 and all of them.
  std::int64_t skip = 0;
  std::int64_t samples = 0;
};

// nullopt when the bytes hold no run of consistent Layer III frames.
std::optional<MpegAudioLayout> ReadMpegAudioLayout(std::span<const unsigned char> file);

}  // namespace zolva
