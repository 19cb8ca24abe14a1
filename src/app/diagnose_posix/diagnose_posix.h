#pragma once
// "--diagnose" on Linux: the report on the simulated chat client as the
// program would start it, the real settings file, music folder, sound device
// and CD, printed to standard output.
#include <filesystem>
#include <iosfwd>
#include <string>

#include "playback/audio_choice.h"
#include "util/text.h"

namespace zolva {

struct PosixDiagnoseSetup {
  std::filesystem::path ini_path;
  Text screen_name;
  Text room_name;
  std::string cd_device;  // "" for the default drive
  AudioChoice audio;
  bool chat_client = true;  // false: the room is an IRC channel (DiagnoseParts)
};

// Prints the report; returns the exit code: 0 when commands could be served.
int DiagnoseOnPosix(const PosixDiagnoseSetup& setup, std::ostream& out);

}  // namespace zolva
