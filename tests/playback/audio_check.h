#pragma once
// Reading back what a player wrote, and measuring it.
#include <cstdint>
#include <string>
#include <vector>

#include "playback/decoder.h"

namespace zolva::test {

struct Pcm {
  PcmFormat format;
  std::vector<std::int16_t> samples;  // interleaved
  std::size_t frames() const {
    return format.channels ? samples.size() / std::size_t(format.channels) : 0;
  }
};

// A 16-bit PCM WAV file; an empty Pcm when it is not one.
Pcm ReadWav(const std::string& path);
// Everything a decoder gives, to its end.
Pcm DecodeAll(Decoder& decoder);

// Root mean square of channel 0 over frames [from, to), full scale = 1.
double Rms(const Pcm& pcm, std::size_t from = 0, std::size_t to = SIZE_MAX);
// Frequency of a pure tone on channel 0 by counting upward zero crossings.
double ToneFrequency(const Pcm& pcm, std::size_t from = 0, std::size_t to = SIZE_MAX);
bool AllZero(const Pcm& pcm);

}  // namespace zolva::test
