#pragma once
// The source of PCM for the player engine: a decoded file (or a CD track)
// read as interleaved signed 16-bit frames.
//
// Threading: a Decoder is used by one thread at a time; the engine serialises
// every call under its own lock. No call throws.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "util/text.h"

namespace zolva {

struct PcmFormat {
  int rate = 0;      // frames per second
  int channels = 0;  // 1 or 2
  friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Fixed for the life of the decoder.
  virtual PcmFormat Format() const = 0;
  // Length of the whole stream in seconds.
  virtual double Length() const = 0;
  // Fills `out` with up to `max_frames` frames (max_frames * channels
  // samples). Returns the frames written, 0 at the end, negative on an error.
  virtual long Read(std::int16_t* out, std::size_t max_frames) = 0;
  // Back to the first frame. False when the stream cannot seek.
  virtual bool Rewind() = 0;
};

// Opens `path` as a decoder; nullptr when it is missing, unreadable or not a
// stream this decoder understands.
using DecoderFactory = std::function<std::unique_ptr<Decoder>(const Text& path)>;

}  // namespace zolva
