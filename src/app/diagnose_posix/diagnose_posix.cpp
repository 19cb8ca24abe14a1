#include "app/diagnose_posix/diagnose_posix.h"

#include <memory>
#include <ostream>

#include "app/diagnose.h"
#include "chatroom/chat_room.h"
#include "chatroom/simulated/simulated_aol.h"
#include "library/file_list.h"
#include "playback/out123/out123_output.h"
#include "playback/players.h"
#include "settings/ini/ini_profile_store.h"

namespace zolva {
namespace {

// The null and WAV choices are named without opening anything; only the automatic one tries a
// device.
std::string AudioOutputName(const AudioChoice& audio) {
  switch (audio.kind) {
    case AudioChoice::Kind::kNull:
      return "silent";
    case AudioChoice::Kind::kWav:
      return "WAV file " + audio.wav_path;
    case AudioChoice::Kind::kAuto:
      break;
  }
  // The device the players would open, tried once and closed again.
  std::unique_ptr<AudioOutput> device = MakeOut123Output();
  if (!device->Open(PcmFormat{44100, 2})) return "silent (no sound device opens)";
  device->Close();
  return "the default sound device (libout123)";
}

}  // namespace

int DiagnoseOnPosix(const PosixDiagnoseSetup& setup, std::ostream& out) {
  SimulatedAol aol(setup.screen_name);
  aol.OpenRoom(setup.room_name);
  ChatRoomDriver chat(aol);
  IniProfileStore store;
  FileList file1(u"*.mp3");
  AudioChoice silent;
  silent.kind = AudioChoice::Kind::kNull;
  const Players players = MakePlayers(silent, setup.cd_device);
  const Diagnosis diagnosis = Diagnose(DiagnoseParts{
      aol, chat, store, setup.ini_path, file1, *players.cd, AudioOutputName(setup.audio),
      setup.cd_device.empty() ? "the default drive" : setup.cd_device, setup.chat_client,
      "built in (the program's own simulated client: nothing to start)"});
  out << diagnosis.report;
  out.flush();
  return diagnosis.ready ? 0 : 1;
}

}  // namespace zolva
