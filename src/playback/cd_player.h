#pragma once
// The audio CD player the CD-mode commands drive. Every operation reports
// whether it worked; a failure carries a short reason for the user.
#include "util/result.h"
#include "util/text.h"

namespace zolva {

// Reads give the result as text ("3", "04:05"), calls an empty text; a
// failure says what failed, e.g. u"no disc".
using CdReply = Result<Text, Text>;

// Threading: every call on the loop thread. No call throws: a failure is the
// reply. Each call returns once the drive has taken it; playing goes on after.
class CdPlayer {
 public:
  virtual ~CdPlayer() = default;

  // Plays from the current track (the first when none). Returns at once.
  virtual CdReply CdPlay() = 0;
  // Length of the disc, "mm:ss".
  virtual CdReply CdLength() = 0;
  // Length of `track` (as CdCurrentTrack gives it), "mm:ss".
  virtual CdReply CdTrackLength(const Text& track) = 0;
  // Stops playing; CdPlay then starts again in the track it stopped in.
  virtual CdReply CdStop() = 0;
  // The next or previous track: played when the disc plays, else only
  // selected. Fails past the first or last track.
  virtual CdReply CdNext() = 0;
  virtual CdReply CdPrevious() = 0;
  // The current track number in decimal digits.
  virtual CdReply CdCurrentTrack() = 0;
  // Plays the track typed by the user; anything but a track of the disc fails.
  virtual CdReply CdPlayTrack(const Text& track) = 0;
  // Closes or opens the drive's tray; playing stops. Fails for a disc image,
  // which has none.
  virtual CdReply CdCloseDoor() = 0;
  virtual CdReply CdOpenDoor() = 0;
};

}  // namespace zolva
