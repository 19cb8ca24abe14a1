// The program on Windows: the composition root. Native windows, the real chat
// client's windows through user32, the system's MP3 codec with waveOut, MCI
// for the CD, and mp3.ini beside the executable. Its options are in
// app/command_line.h; with --irc URL the room is an IRC channel behind the
// in-memory client instead of the real client's windows.
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/artwork.h"
#include "app/command_line.h"
#include "app/date_win32/win32_short_date.h"
#include "app/desktop_player.h"
#include "app/diagnose_win32/diagnose_win32.h"
#include "app/irc_diagnose.h"
#include "app/irc_options.h"
#include "app/player_watch.h"
#include "app/program.h"
#include "app/win32/win32_media_keys.h"
#include "app/win32/win32_room_window.h"
#include "app/win32/win32_toolkit.h"
#include "chatroom/chat_room.h"
#include "chatroom/irc/irc_room.h"
#include "chatroom/screen_name.h"
#include "chatroom/simulated/simulated_aol.h"
#include "chatroom/user32/user32_window_manager.h"
#include "playback/audio_choice.h"
#include "playback/player_engine.h"
#include "playback/players.h"
#include "settings/ini/ini_profile_store.h"
#include "settings/instance_lock.h"
#include "util/clock.h"
#include "util/event_loop.h"
#include "util/result.h"
#include "util/text.h"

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

// A start without a chat room: the program waits for one, and its
// announcements go nowhere until then. Said once, in a box of its own
// thread, so that the program's windows and its wait go on meanwhile.
void SayNoChatRoom() {
  std::thread([] {
    MessageBoxW(nullptr,
                L"Zolva MP3 D-Ivo found no chat room, and waits for one: sign on to the chat "
                L"client and open a room, or start the practice room "
                L"(zolva-practice-room.exe).\n\nzolva-mp3-divo.exe --diagnose says what it "
                L"finds.",
                L"Zolva MP3 D-Ivo", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
  }).detach();
}

int Run(std::optional<IrcSettings> irc = std::nullopt) {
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
  if (!instance.warning().empty())
    std::fprintf(stderr, "zolva-mp3-divo: %s\n", instance.warning().c_str());
  // The players first, so that they are closed last, whatever road ends it.
  const AudioChoice audio;  // the sound device; silent when none opens
  const Players players = MakePlayers(audio, "");
  IniProfileStore store;
  Win32ShortDate date;

  SteadyClock clock;
  // What the players do, for the media keys, from under the program.
  PlayerWatch watch(*players.media, *players.cd, dynamic_cast<PlayerEngine*>(players.media.get()),
                    nullptr, clock);
  Win32Toolkit toolkit;
  EventLoop loop(clock, toolkit.native_events());
  // A double-clicked exe has no console, and its standard error goes
  // nowhere: the IRC reports go to zolva-irc.log beside it (never freed: the
  // runtime may write to std::cerr until the process ends).
  if (irc && GetConsoleWindow() == nullptr &&
      GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_UNKNOWN) {
    auto* log = new std::ofstream(ProgramDirectory() / "zolva-irc.log", std::ios::app);
    if (*log) std::cerr.rdbuf(log->rdbuf());
  }
  std::optional<User32WindowManager> user32;
  std::optional<SimulatedAol> aol;
  // The room's own window: the channel straight from a server has nowhere
  // else to show or to type. It outlives the link, whose end still says
  // lines in the room.
  std::unique_ptr<Win32RoomWindow> room_window;
  std::optional<IrcRoom> irc_room;  // before `aol` ends
  WindowManager* windows = nullptr;
  WindowHandle room{};
  if (irc) {
    // The room shows the user under the nick while it is a screen name.
    const Text nick = FromUtf8(irc->nick);
    aol.emplace(IsScreenName(nick) ? nick : Text(u"ZolvaUser"));
    room = aol->OpenRoom(u"Lobby");
    room_window = std::make_unique<Win32RoomWindow>(*aol, room, loop, IrcRoomTitle(irc->address));
    aol->SetLineListener([&room_window](WindowHandle, const Text& speaker, const Text& text,
                                        const std::vector<Colour>& colours) {
      room_window->AddLine(speaker, text, colours);
    });
    irc_room.emplace(*aol, room, std::move(*irc), loop, std::cerr);
    windows = &*aol;
  } else {
    windows = &user32.emplace();
    if (ChatRoomDriver(*user32).FindChatRoom() == kNoWindow) SayNoChatRoom();
  }

  Program program(PlatformParts{toolkit, loop, *windows, watch.media(), watch.cd(), store, ini_path,
                                date, Artwork{IntroPicture(), MainPicture(), OutroPicture()},
                                // The channel's room changes only by what the link and the
                                // program say in it; the chat client's windows need the
                                // fallback read.
                                /*room_watch_tells_all=*/irc_room.has_value()},
                  nullptr);
  if (irc_room) {
    // Said to the user alone: in the room's window and the reports, never
    // in the channel.
    program.application().SetUserNotice([&aol, room](const Text& text) {
      std::cerr << "zolva-mp3-divo: " << ToUtf8(text) << std::endl;
      aol->SayShown(room, Text(), {text, {}, {}});
    });
    // "/quit", and closing the room's window, end it as the "X" button
    // does; the link's end sends the QUIT.
    irc_room->SetQuitHandler([&program] { program.application().EndAtOnce(); });
    room_window->SetCloseHandler([&program] { program.application().EndAtOnce(); });
  }
  // A media key runs the command the user would have said, bursts merged;
  // pressing only schedules it, so a window procedure may press.
  DesktopPlayer desktop(watch, program.application(), loop);
  const auto on_key = [&desktop](MediaKey key) {
    switch (key) {
      case MediaKey::kPlayPause:
        return desktop.PlayPause();
      case MediaKey::kNext:
        return desktop.Next();
      case MediaKey::kPrevious:
        return desktop.Previous();
      case MediaKey::kStop:
        return desktop.Stop();
    }
  };
  const Win32MediaKeys media_keys(on_key, std::cerr);
  if (room_window) room_window->SetMediaKeyHandler(on_key);
  program.Run();
  return 0;
}

// The IRC road: a setting that cannot work is refused with exit code 2
// before anything is typed into any room.
int ServeIrc(const CommandLine& options) {
  Result<IrcSettings> settings = IrcSettingsFrom(options.irc, options.screen_name);
  if (!settings) {
    ShowText("zolva-mp3-divo: " + settings.reason() + " (see --help)\n", true);
    return 2;
  }
  if (options.diagnose) {
    std::ostringstream report;
    report << DiagnoseSettingsOnWindows(ProgramDirectory());
    const bool ready = DiagnoseIrc(*settings, report);
    ShowText(report.str(), false);
    return ready ? 0 : 1;
  }
  return Run(std::move(*settings));
}

// The arguments as on Linux, as far as Windows has them: a mistyped one is
// refused before anything shows or is typed into the room.
int Main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) {
    ShowText("zolva-mp3-divo: cannot read the command line\n", true);
    return 2;
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    args.push_back(ToUtf8(Text(arg.begin(), arg.end())));
  }
  LocalFree(argv);
  const Result<CommandLine> options = ParseArguments(args, Platforms::kWindows);
  if (!options) {
    ShowText("zolva-mp3-divo: " + options.reason() + " (see --help)\n", true);
    return 2;
  }
  if (options->help) {
    ShowText(HelpText(Platforms::kWindows), false);
    return 0;
  }
  if (options->version) {
    ShowText(std::string(kVersionText) + "\n", false);
    return 0;
  }
  if (options->irc.given()) return ServeIrc(*options);
  if (options->diagnose) return DiagnoseOnWindows(ProgramDirectory());
  return Run();
}

}  // namespace
}  // namespace zolva

// A failure the program cannot go on from is said in one line, not left to
// the runtime's abort.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    return zolva::Main();
  } catch (const std::bad_alloc&) {
    zolva::ShowText("zolva-mp3-divo: out of memory\n", true);
  } catch (const std::system_error& e) {
    zolva::ShowText("zolva-mp3-divo: " + std::string(e.what()) + "\n", true);
  }
  return 1;
}
