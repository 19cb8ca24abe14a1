#pragma once
// A device output that falls back to a silent one when the device will not
// open or stops taking audio, so playback keeps its timing without sound.
// The first fall back among the outputs that share a SilenceNotice says so
// once on stderr.
#include <atomic>
#include <memory>

#include "playback/audio_output.h"
#include "playback/silent_output.h"

namespace zolva {

class SilenceNotice {
 public:
  // The first call writes the notice; later ones, from any thread, do not.
  void Tell();

 private:
  std::atomic<bool> told_{false};
};

class FallbackOutput final : public AudioOutput {
 public:
  FallbackOutput(std::unique_ptr<AudioOutput> device,
                 std::shared_ptr<SilenceNotice> notice = std::make_shared<SilenceNotice>())
      : device_(std::move(device)), notice_(std::move(notice)) {}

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
  std::shared_ptr<SilenceNotice> notice_;
  SilentOutput silence_;
  bool silent_ = false;
  PcmFormat format_;
};

}  // namespace zolva
