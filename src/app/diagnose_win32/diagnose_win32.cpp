#include "app/diagnose_win32/diagnose_win32.h"

#include <windows.h>
// mmsystem.h needs windows.h first.
#include <mmsystem.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/diagnose.h"
#include "chatroom/chat_room.h"
#include "chatroom/user32/user32_window_manager.h"
#include "library/file_list.h"
#include "playback/players.h"
#include "settings/ini/ini_profile_store.h"
#include "util/text.h"
#include "util/win32/unique_handle.h"

namespace zolva {
namespace {

std::string AudioOutputName() {
  if (waveOutGetNumDevs() == 0) return "silent (no sound device)";
  WAVEOUTCAPSW caps{};
  // WAVE_MAPPER stands for the system's default output; if its name can't be read, a general
  // wording takes its place.
  if (waveOutGetDevCapsW(WAVE_MAPPER, &caps, sizeof caps) != MMSYSERR_NOERROR) {
    return "the default sound device";
  }
  return ToUtf8(Text(reinterpret_cast<const char16_t*>(caps.szPname)));
}

// wchar_t is 16 bits on Windows, so each UTF-16 unit of the Text is copied across unchanged.
std::wstring Wide(const std::string& utf8) {
  const Text text = FromUtf8(utf8);
  return std::wstring(text.begin(), text.end());
}

// Standard output when it leads somewhere (a pipe or a file), else the
// console of the parent; false when there is neither.
bool WriteToConsole(const std::string& report, DWORD handle = STD_OUTPUT_HANDLE) {
  HANDLE out = GetStdHandle(handle);
  DWORD written = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
    // A pipe or file gets the UTF-8 bytes as they are; the console further down gets UTF-16
    // through WriteConsoleW.
    return WriteFile(out, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  }
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  const UniqueWinHandle console(
      CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!console) return false;
  // The parent's shell may already have printed its prompt, so the text starts on a fresh line.
  const std::wstring text = L"\r\n" + Wide(report);
  return WriteConsoleW(console.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                       nullptr);
}

Diagnosis DiagnoseWindows(const std::filesystem::path& program_directory, bool chat_client) {
  User32WindowManager windows;
  ChatRoomDriver chat(windows);
  IniProfileStore store;
  FileList file1(u"*.mp3");
  AudioChoice silent;
  silent.kind = AudioChoice::Kind::kNull;
  const Players players = MakePlayers(silent, "");
  return Diagnose(DiagnoseParts{windows, chat, store, program_directory / "mp3.ini", file1,
                                *players.cd, AudioOutputName(), "the default CD drive",
                                chat_client});
}

}  // namespace

std::string DiagnoseSettingsOnWindows(const std::filesystem::path& program_directory) {
  return DiagnoseWindows(program_directory, /*chat_client=*/false).report;
}

int DiagnoseOnWindows(const std::filesystem::path& program_directory) {
  const Diagnosis diagnosis = DiagnoseWindows(program_directory, /*chat_client=*/true);
  // CRLF: Notepad before Windows 10 shows LF-only lines as one.
  std::string file_text;
  for (const char c : diagnosis.report) {
    if (c == '\n') file_text += '\r';
    file_text += c;
  }
  std::ofstream(program_directory / "zolva-diagnose.txt", std::ios::binary) << file_text;
  if (!WriteToConsole(diagnosis.report)) {
    MessageBoxW(nullptr, Wide(diagnosis.report).c_str(), L"Zolva MP3 D-Ivo",
                MB_OK | (diagnosis.ready ? MB_ICONINFORMATION : MB_ICONWARNING));
  }
  return diagnosis.ready ? 0 : 1;
}

void ShowText(const std::string& text, bool error) {
  if (WriteToConsole(text, error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE)) return;
  MessageBoxW(nullptr, Wide(text).c_str(), L"Zolva MP3 D-Ivo",
              MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace zolva
