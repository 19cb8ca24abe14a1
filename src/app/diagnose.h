#pragma once
// "--diagnose": looks at everything the program needs to answer commands and
// says what it found, one "name: value" line per item, without opening any
// window or typing into the room.
#include <filesystem>
#include <string>

#include "chatroom/chat_room.h"
#include "chatroom/window_manager.h"
#include "library/file_list.h"
#include "playback/cd_player.h"
#include "settings/profile_store.h"

namespace zolva {

struct DiagnoseParts {
  WindowManager& windows;
  ChatRoomDriver& chat;
  ProfileStore& store;
  std::filesystem::path ini_path;
  FileList& file1;
  CdPlayer& cd;
  std::string audio_output;  // the sound device's name, or "silent"
  std::string cd_source;     // the drive or image the CD player uses
  // The chat client's windows are looked at and needed; not when the room
  // is an IRC channel, which its own report covers.
  bool chat_client = true;
  // What "chat client:" says of a client that is there: "found", or what it
  // is where the program brings its own.
  std::string client_found = "found";
};

struct Diagnosis {
  std::string report;  // UTF-8 lines, each ending in "\n"
  // Commands could be served now: client, screen name, room, entry box and
  // transcript were all found (or not needed).
  bool ready = false;
};

Diagnosis Diagnose(const DiagnoseParts& parts);

}  // namespace zolva
