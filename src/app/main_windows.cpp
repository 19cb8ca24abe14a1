// The program on Windows: the composition root. Native windows, the real chat
// client's windows through user32, the system's MP3 codec with waveOut, MCI
// for the CD, and mp3.ini beside the executable. No options.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/artwork.h"
#include "app/date_win32/win32_short_date.h"
#include "app/diagnose_win32/diagnose_win32.h"
#include "app/win32/win32_toolkit.h"
#include "chatroom/chat_room.h"
#include "chatroom/chat_scanner.h"
#include "chatroom/user32/user32_window_manager.h"
#include "library/file_list.h"
#include "playback/audio_choice.h"
#include "playback/players.h"
#include "settings/ini/ini_profile_store.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

std::filesystem::path ProgramDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::filesystem::current_path();
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

// Ends the process where it stands: no windows torn down one by one, no
// player threads joined; the system reclaims everything.
[[noreturn]] void ExitNow() { std::_Exit(0); }

int Run() {
  SteadyClock clock;
  Win32Toolkit toolkit;
  EventLoop loop(clock, toolkit.native_events());

  User32WindowManager windows;
  ChatRoomDriver driver(windows);
  Application* app = nullptr;
  ChatScanner chat1(windows, loop,
                    [&](const Text& name, const Text& text) { app->OnChat1Line(name, text); });
  ChatScanner chat2(windows, loop,
                    [&](const Text& name, const Text& text) { app->OnChat2Line(name, text); });
  chat1.SetPartner(&chat2);
  chat2.SetPartner(&chat1);

  const AudioChoice audio;  // the sound device; silent when none opens
  std::unique_ptr<MediaPlayer> media = MakeMediaPlayer(audio);
  std::unique_ptr<CdPlayer> cd = MakeCdPlayer("", audio);
  IniProfileStore store;
  FileList file1(u"*.mp3");
  Win32ShortDate date;

  Application application(ApplicationParts{toolkit, loop, driver, chat1, chat2, *media, *cd, file1,
                                           store, ProgramDirectory() / "mp3.ini", date,
                                           Artwork{IntroPicture(), MainPicture(), OutroPicture()}},
                          [](EndHow) { ExitNow(); });
  app = &application;
  application.Start();
  try {
    loop.Run();
  } catch (const ProgramEnded&) {
  }
  ExitNow();
}

}  // namespace
}  // namespace zolva

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  if (std::string(command_line).find("--diagnose") != std::string::npos) {
    return zolva::DiagnoseOnWindows(zolva::ProgramDirectory());
  }
  return zolva::Run();
}
