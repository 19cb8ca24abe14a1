#pragma once
// An output with no device: it hears nothing but keeps the pace of real time,
// so a player without sound still takes as long as the music.
#include <chrono>

#include "playback/audio_output.h"

namespace zolva {

class SilentOutput final : public AudioOutput {
 public:
  bool Open(PcmFormat format) override;
  bool Write(const std::int16_t* samples, std::size_t frames) override;
  void Pause() override {}
  void Resume() override;
  void Flush() override;
  void Close() override {}

 private:
  PcmFormat format_;
  std::chrono::steady_clock::time_point due_{};  // when the last write "ends"
};

}  // namespace zolva
