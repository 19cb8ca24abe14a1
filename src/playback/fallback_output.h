#pragma once
// A device output that falls back to a silent one when the device will not
// open or stops taking audio, so playback keeps its timing without sound.
// The first fall back in the process says so once on stderr.
#include <memory>

#include "playback/audio_output.h"
#include "playback/silent_output.h"

namespace zolva {

class FallbackOutput final : public AudioOutput {
 public:
  explicit FallbackOutput(std::unique_ptr<AudioOutput> device) : device_(std::move(device)) {}

  bool Open(PcmFormat format) override;
  bool Write(const std::int16_t* samples, std::size_t frames) override;
  void Pause() override { Current().Pause(); }
  void Resume() override { Current().Resume(); }
  void Flush() override { Current().Flush(); }
  void Close() override;

  bool silent() const { return silent_; }

 private:
  AudioOutput& Current() { return silent_ ? static_cast<AudioOutput&>(silence_) : *device_; }
  void GoSilent();

  std::unique_ptr<AudioOutput> device_;
  SilentOutput silence_;
  bool silent_ = false;
  PcmFormat format_;
};

}  // namespace zolva
