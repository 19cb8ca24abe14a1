#pragma once
// The media player the MP3 commands drive.
#include <cstdint>

#include "util/text.h"

namespace zolva {

// Threading: every call on the loop thread; the playing goes on in a thread
// of the player's own. No call throws: a file that cannot be played is
// OpenFile's false.
class MediaPlayer {
 public:
  static constexpr std::int32_t kMinVolume = -10000;  // silence
  static constexpr std::int32_t kMaxVolume = 0;

  virtual ~MediaPlayer() = default;

  // Loads the file and starts playing it. False when it cannot be opened or
  // is not MP3; the player is then left as it was. Returns at once.
  virtual bool OpenFile(const Text& path) = 0;
  // Resumes after Pause, restarts after Stop.
  virtual void Play() = 0;
  // Holds the playing where it is; Play carries on from there.
  virtual void Pause() = 0;
  // Stops and rewinds.
  virtual void Stop() = 0;
  // True silences the output and keeps the volume to come back to.
  virtual void SetMute(bool mute) = 0;
  // Hundredths of a decibel, kMinVolume (silence) to kMaxVolume; values
  // outside are clamped.
  virtual void SetVolume(std::int32_t volume) = 0;
  // Length of the open media in seconds; 0 when none is open.
  virtual double Duration() = 0;
};

}  // namespace zolva
