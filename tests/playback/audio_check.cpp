/*
 * Turns audio into interleaved 16-bit samples, either from a WAV file or straight from a decoder,
 * and measures the result. Both sources fill the same Pcm, so the level, frequency and silence
 * checks work on either. The level and frequency checks look at channel 0 only and take a
 * half-open range of frames, cut to what was recorded.
 */
#include "audio_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zolva::test {
namespace {

std::uint32_t Le32(const unsigned char* p) {
  // The top byte is widened to unsigned first, because a value of 128 or more shifted by 24 would
  // not fit an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

Pcm ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  Pcm pcm;
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(&b[8], "WAVE", 4)) {
    return pcm;
  }
  std::size_t at = 12;
  PcmFormat format;
  while (at + 8 <= b.size()) {
    const std::uint32_t size = Le32(&b[at + 4]);
    const unsigned char* body = &b[at + 8];
    if (!std::memcmp(&b[at], "fmt ", 4) && size >= 16 && Le16(body + 14) == 16) {
      format = {int(Le32(body + 4)), int(Le16(body + 2))};
    } else if (!std::memcmp(&b[at], "data", 4) && format.channels) {
      const std::size_t n = std::min<std::size_t>(size, b.size() - at - 8) / 2;
      pcm.format = format;
      pcm.samples.resize(n);
      for (std::size_t i = 0; i < n; ++i) pcm.samples[i] = std::int16_t(Le16(body + 2 * i));
      return pcm;
    }
    at += 8 + size + (size & 1);
  }
  return pcm;
}

Pcm DecodeAll(Decoder& decoder) {
  Pcm pcm;
  pcm.format = decoder.Format();
  std::vector<std::int16_t> chunk(4096 * std::size_t(pcm.format.channels));
  for (;;) {
    // Read counts frames, not samples, so the buffer size and the inserted range are both
    // multiplied by the channel count.
    const long n = decoder.Read(chunk.data(), 4096);
    if (n <= 0) break;
    pcm.samples.insert(pcm.samples.end(), chunk.begin(), chunk.begin() + n * pcm.format.channels);
  }
  return pcm;
}

double Rms(const Pcm& pcm, std::size_t from, std::size_t to) {
  to = std::min(to, pcm.frames());
  if (from >= to) return 0;
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double v = pcm.samples[i * pcm.format.channels] / 32768.0;
    sum += v * v;
  }
  return std::sqrt(sum / double(to - from));
}

double ToneFrequency(const Pcm& pcm, std::size_t from, std::size_t to) {
  to = std::min(to, pcm.frames());
  std::size_t first = 0, last = 0, crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    // Zero counts as the upper side, so pure silence yields no crossings.
    if (pcm.samples[(i - 1) * pcm.format.channels] < 0 &&
        pcm.samples[i * pcm.format.channels] >= 0) {
      if (crossings++ == 0) first = i;
      last = i;
    }
  }
  if (crossings < 2) return 0;
  // The first crossing only starts the count: 441 crossings spread over 44100 frames at 44100 Hz
  // are 440 periods, giving 440 Hz.
  return double(crossings - 1) * pcm.format.rate / double(last - first);
}

bool AllZero(const Pcm& pcm) {
  return std::all_of(pcm.samples.begin(), pcm.samples.end(), [](std::int16_t s) { return !s; });
}

}  // namespace zolva::test
