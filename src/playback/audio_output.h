#pragma once
// Where the player engine sends its PCM: a sound device, a WAV file or the
// silent clock.
//
// Threading: every call comes from the engine's playback thread, never two
// at once, but Interrupt, which comes from any thread. No call throws.
#include <cstddef>
#include <cstdint>

#include "playback/decoder.h"

namespace zolva {

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Prepares for `format`. Opening again with the same format keeps going;
  // another format replaces the old stream. False when it cannot.
  virtual bool Open(PcmFormat format) = 0;
  // Plays `frames` interleaved frames. A device blocks at the pace of real
  // time (with its own buffering); a file may return at once. False on an
  // error.
  virtual bool Write(const std::int16_t* samples, std::size_t frames) = 0;
  // Holds what is buffered; Resume carries on with it.
  virtual void Pause() = 0;
  // Carries on after Pause with what was held.
  virtual void Resume() = 0;
  // Drops what is buffered and not yet heard.
  virtual void Flush() = 0;
  // How much audio one Write should take: an output whose writes wait for
  // real time, and whose wait Interrupt cuts short, takes more, to wake the
  // playback thread less often.
  virtual double WriteSeconds() const { return 0.075; }
  // Any thread: the engine's state changed (a pause, a stop, a new file, the
  // volume); a Write waiting now returns soon, so the thread can act on it.
  virtual void Interrupt() {}
  // Ends the stream: a device drops what it holds and is let go, a file is
  // completed (its header written). Open may start another.
  virtual void Close() = 0;
};

}  // namespace zolva
