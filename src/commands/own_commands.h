#pragma once
// The signed-on user's own commands as another road than the room brings
// them (the desktop's media keys): what a key may ask of the commands, and
// nothing more.
#include "util/text.h"

namespace zolva {

// All calls on the loop thread. A command may wait (letting further events
// run inside it) and may end the program (ProgramEnded is thrown through).
class OwnCommands {
 public:
  enum class Mode { kNone, kMp3, kCd };

  virtual ~OwnCommands() = default;
  // The mode the user's own commands are served in now; kNone when no mode
  // scans, nobody is signed on or the main window is not loaded.
  virtual Mode OwnMode() const = 0;
  // Serves `line` as the user's line said now would be.
  virtual void ServeOwnLine(const Text& line) = 0;
  // What ".play" of one file's exact name does in MP3 mode, for a file
  // wherever it lies.
  virtual void PlayOwnFile(const Text& path) = 0;
  // What ".vol <percent>" does in MP3 mode once its wait is over: the caller
  // has waited already, and may have merged several levels into this one.
  virtual void SetOwnVolume(const Text& percent) = 0;
};

}  // namespace zolva
