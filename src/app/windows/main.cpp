// The program on Windows: the composition root. Native windows, the real chat
// client's windows through user32, the system's MP3 codec with waveOut, MCI
// for the CD, and mp3.ini beside the executable. No options.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/artwork.h"
#include "app/date_win32/win32_short_date.h"
#include "app/diagnose_win32/diagnose_win32.h"
#include "app/program.h"
#include "app/win32/win32_toolkit.h"
#include "chatroom/user32/user32_window_manager.h"
#include "playback/audio_choice.h"
#include "playback/players.h"
#include "settings/ini/ini_profile_store.h"
#include "settings/instance_lock.h"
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

int Run() {
  const std::filesystem::path ini_path = ProgramDirectory() / "mp3.ini";
  // Before anything shows or is typed into the room.
  const InstanceLock instance(ini_path);
  if (!instance.held()) {
    const std::wstring text =
        L"Zolva MP3 D-Ivo is already running with the settings file " + ini_path.wstring() + L".";
    std::fputws((text + L"\n").c_str(), stderr);
    MessageBoxW(nullptr, text.c_str(), L"Zolva MP3 D-Ivo", MB_OK | MB_ICONINFORMATION);
    return kAlreadyRunningExitCode;
  }
  // The players first, so that they are closed last, whatever road ends it.
  const AudioChoice audio;  // the sound device; silent when none opens
  const Players players = MakePlayers(audio, "");
  IniProfileStore store;
  Win32ShortDate date;

  SteadyClock clock;
  Win32Toolkit toolkit;
  EventLoop loop(clock, toolkit.native_events());
  User32WindowManager windows;

  Program program(
      PlatformParts{toolkit, loop, windows, *players.media, *players.cd, store, ini_path, date,
                    Artwork{IntroPicture(), MainPicture(), OutroPicture()}},
      nullptr);
  program.Run();
  return 0;
}

}  // namespace
}  // namespace zolva

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  if (std::string(command_line).find("--diagnose") != std::string::npos) {
    return zolva::DiagnoseOnWindows(zolva::ProgramDirectory());
  }
  return zolva::Run();
}
