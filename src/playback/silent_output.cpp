#include "playback/silent_output.h"

#include <thread>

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
  std::this_thread::sleep_until(due_ - kAhead);
  return true;
}

void SilentOutput::Resume() { due_ = {}; }

void SilentOutput::Flush() { due_ = {}; }

}  // namespace zolva
