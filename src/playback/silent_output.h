#pragma once
// An output with no device: it hears nothing but keeps the pace of real time,
// so a player without sound still takes as long as the music.
#include <chrono>
#include <condition_variable>
#include <mutex>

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
  // Half a second a write: two wake-ups a second while playing, each of
  // which costs about what a tenth of a second's decoding does.
  double WriteSeconds() const override { return 0.5; }
  void Interrupt() override;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool interrupted_ = false;  // guarded by mu_
  PcmFormat format_;
  std::chrono::steady_clock::time_point due_{};  // when the last write "ends"
};

}  // namespace zolva
