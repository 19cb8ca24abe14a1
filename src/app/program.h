#pragma once
// The one start-up path of the program. A platform's main builds its parts
// (toolkit, event loop, the chat client's windows, players, settings store,
// date) and hands them to a Program, which wires the chat room, the mode
// switch's scanner pair, the listing and the application over them, runs
// until the program ends and leaves the parts to be closed by their owner.
// Tests and benchmarks of the whole application build a Program too.
#include <filesystem>
#include <functional>

#include "app/application.h"
#include "chatroom/chat_room.h"
#include "chatroom/mode_scanners.h"
#include "chatroom/window_manager.h"
#include "library/file_list.h"

namespace zolva {

struct PlatformParts {
  Toolkit& toolkit;
  EventLoop& loop;
  WindowManager& windows;  // the chat client's
  MediaPlayer& media;
  CdPlayer& cd;
  ProfileStore& store;
  std::filesystem::path ini_path;
  DateSource& date;
  Artwork artwork;
  // Every change of the room is told, so the scanner needs no fallback read
  // (ChatScanner::TrustWatch): true for the simulated client.
  bool room_watch_tells_all = false;
};

class Program {
 public:
  // `on_end` runs once, on the loop thread, when the program ends by any
  // road; nothing is torn down yet.
  Program(PlatformParts parts, std::function<void(EndHow)> on_end);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Application& application() { return application_; }
  const ModeScanners& scanners() const { return scanners_; }
  const FileList& file1() const { return file1_; }
  FileList& file1() { return file1_; }

  // Reads the room now with the scanner that serves it, delivering what is
  // new. True when that delivered or handled nothing: the room is read up.
  bool RoomReadUp();

  // Starts the application and runs the loop until the program ends.
  EndHow Run();

 private:
  EventLoop& loop_;
  FileList file1_;
  ChatRoomDriver driver_;
  ModeScanners scanners_;
  Application application_;
};

}  // namespace zolva
