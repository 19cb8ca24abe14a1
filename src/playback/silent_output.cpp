#include "playback/silent_output.h"

#include <mutex>

namespace zolva {
namespace {

// As much as a device would hold ahead of what is heard.
constexpr auto kAhead = std::chrono::milliseconds(100);

}  // namespace

bool SilentOutput::Open(PcmFormat format) {
  if (format.rate <= 0 || format.channels <= 0) return false;
  format_ = format;
  Flush();
  return true;
}

bool SilentOutput::Write(const std::int16_t* /*samples*/, std::size_t frames) {
  if (format_.rate <= 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (due_ < now) due_ = now;  // after a pause or a slow caller: start afresh
  due_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(frames) / format_.rate));
  // Cut short by Interrupt: the engine looks at its state and writes on.
  // A write that returns early lets the next one start sooner, which waits
  // the longer for it: the pace holds.
  std::unique_lock lock(mu_);
  cv_.wait_until(lock, due_ - kAhead, [this] { return interrupted_; });
  interrupted_ = false;
  return true;
}

void SilentOutput::Interrupt() {
  {
    std::lock_guard lock(mu_);
    interrupted_ = true;
  }
  cv_.notify_all();
}

void SilentOutput::Resume() { due_ = {}; }

void SilentOutput::Flush() { due_ = {}; }

}  // namespace zolva
