#pragma once
// The layout of an MP3 file, read from its bytes: where the audio frames
// are (past an ID3v2 tag in front, before an ID3v1 tag behind), their format,
// and the exact length when a Xing/Info header with encoder delay and
// padding says it. For decoders fed frame by frame, which read the file as
// they play rather than all of it up front.
#include <cstddef>
#include <cstdint>
#include <functional>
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

// Reads up to `into.size()` bytes of the file at `offset` into `into` and
// returns how many: fewer at the end of the file, 0 past it or on an error.
using MpegByteSource =
    std::function<std::size_t(std::uint64_t offset, std::span<unsigned char> into)>;

// What the head of a file says: enough to start decoding, read without
// walking the frames.
struct MpegAudioStart {
  MpegFrameHeader first;    // format of the stream (of its first audio frame)
  std::uint64_t begin = 0;  // first audio frame, past a Xing/Info frame
  std::uint64_t end = 0;    // end of the audio, before an ID3v1 tag
  // From the encoder header, -1 where it says nothing.
  std::int64_t header_frames = -1;
  std::int64_t delay = -1;
  std::int64_t padding = -1;
};

// nullopt when the head of the file (`size` bytes long) holds no Layer III
// frame confirmed by the one after it (or by the end).
std::optional<MpegAudioStart> FindMpegAudio(const MpegByteSource& read, std::uint64_t size);

// Samples per channel to drop at the start and to play after them, for a
// stream of `frames` audio frames.
struct MpegPlayLength {
  std::int64_t skip = 0;
  std::int64_t samples = 0;
};
MpegPlayLength PlayLengthOf(const MpegAudioStart& start, std::int64_t frames);

// The audio frames of a stream in order, read through a buffer of its own.
// The stream ends where the file does or where a frame does not continue it.
class MpegFrameReader {
 public:
  MpegFrameReader(MpegByteSource read, const MpegAudioStart& start);
  // The next frame, header included, valid until the next call; nullopt at
  // the end.
  std::optional<std::span<const unsigned char>> Next();
  // Offset of the frame Next returned last.
  std::uint64_t last_offset() const { return last_; }

 private:
  bool Hold(std::uint64_t offset, std::size_t count);

  MpegByteSource read_;
  MpegFrameHeader first_;
  std::uint64_t at_, end_, last_ = 0;
  std::vector<unsigned char> buffer_;
  std::uint64_t buffer_offset_ = 0;
  std::size_t buffered_ = 0;
};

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
