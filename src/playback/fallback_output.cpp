/*
 * Sends audio to the device until an Open or Write fails, then to the silent output for this
 * object's remaining life.
 */
#include "playback/fallback_output.h"

#include <cstdio>

namespace zolva {

void SilenceNotice::Tell() {
  if (!told_.exchange(true)) std::fputs("no audio device; playing silently\n", stderr);
}

void FallbackOutput::GoSilent() {
  if (!silent_) {
    if (device_) device_->Close();
    silent_ = true;
  }
  notice_->Tell();
}

bool FallbackOutput::Open(PcmFormat format) {
  format_ = format;
  if (!silent_ && (!device_ || !device_->Open(format))) GoSilent();
  return Current().Open(format);
}

bool FallbackOutput::Write(const std::int16_t* samples, std::size_t frames) {
  if (Current().Write(samples, frames)) return true;
  if (silent_) return false;
  GoSilent();
  // The silent output is still unopened here, so it takes the saved format before the refused
  // frames.
  return silence_.Open(format_) && silence_.Write(samples, frames);
}

void FallbackOutput::Close() {
  if (device_) device_->Close();
  silence_.Close();
}

}  // namespace zolva
