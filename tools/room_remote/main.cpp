// A user at the program's room window, from outside, for the tests that run
// the exe under Wine: reads its title, types a line into it as the keyboard
// does (SendInput, so the keys go through the system's input queue to the
// window that has the focus), closes it as its "X" does, and presses the
// media keys, or posts the window message a key would have made.
//   room_remote title
//   room_remote transcript    (the transcript's text, a line each)
//   room_remote type UTF8_HEX
//   room_remote recall        (Up, then Enter: the last line again)
//   room_remote close
//   room_remote key|appcommand|hotkey play|next|previous|stop
//   room_remote burst play|next|previous|stop   (its WM_HOTKEY ten times at once)
//   room_remote hold play|next|previous|stop    (holds the key as another program's
//                                                hot key, says "held", until ended)
// Exit 0 when done, 1 when there is no room window, 2 on a wrong call.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kRoomClassName[] = L"ZolvaRoom";
constexpr wchar_t kMediaKeysClassName[] = L"ZolvaMediaKeys";
constexpr int kRoomTranscriptId = 201;
constexpr DWORD kWaitMs = 60000;

HWND WaitForWindow(HWND parent, const wchar_t* class_name) {
  for (DWORD waited = 0; waited < kWaitMs; waited += 50) {
    if (HWND found = FindWindowExW(parent, nullptr, class_name, nullptr)) {
      if (parent == HWND_MESSAGE || IsWindowVisible(found)) return found;
    }
    Sleep(50);
  }
  return nullptr;
}

std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring FromHexUtf8(const std::wstring& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(Utf8(hex.substr(i, 2)), nullptr, 16));
  }
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

INPUT Key(WORD vk, WORD scan, DWORD flags) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  return input;
}

void Press(std::vector<INPUT> inputs) {
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The room window in front with the keyboard, as a click on it makes it.
void Activate(HWND room) {
  SetForegroundWindow(room);
  for (int i = 0; i < 100 && GetForegroundWindow() != room; ++i) Sleep(20);
}

struct MediaKey {
  const wchar_t* name;
  WORD vk;
  int app_command;
};
constexpr MediaKey kKeys[] = {
    {L"play", VK_MEDIA_PLAY_PAUSE, APPCOMMAND_MEDIA_PLAY_PAUSE},
    {L"next", VK_MEDIA_NEXT_TRACK, APPCOMMAND_MEDIA_NEXTTRACK},
    {L"previous", VK_MEDIA_PREV_TRACK, APPCOMMAND_MEDIA_PREVIOUSTRACK},
    {L"stop", VK_MEDIA_STOP, APPCOMMAND_MEDIA_STOP},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring verb = argv[1];
  const std::wstring arg = argc > 2 ? argv[2] : L"";
  if (verb == L"hotkey" || verb == L"burst") {
    HWND keys = WaitForWindow(HWND_MESSAGE, kMediaKeysClassName);
    if (keys == nullptr) return 1;
    for (const MediaKey& key : kKeys) {
      if (arg == key.name) {
        // The id is the key's virtual-key code, as the program registers it.
        for (int i = 0; i < (verb == L"burst" ? 10 : 1); ++i) {
          PostMessageW(keys, WM_HOTKEY, key.vk, MAKELPARAM(0, key.vk));
        }
        return 0;
      }
    }
    return 2;
  }
  if (verb == L"hold") {
    for (const MediaKey& key : kKeys) {
      if (arg != key.name) continue;
      HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
      if (!RegisterHotKey(window, 1, 0, key.vk)) return 1;
      std::fputs("held\n", stdout);
      std::fflush(stdout);
      for (;;) Sleep(1000);
    }
    return 2;
  }
  HWND room = WaitForWindow(nullptr, kRoomClassName);
  if (room == nullptr) return 1;
  if (verb == L"title") {
    wchar_t title[512] = {};
    GetWindowTextW(room, title, 512);
    std::fputs((Utf8(title) + "\n").c_str(), stdout);
    return 0;
  }
  if (verb == L"transcript") {
    HWND transcript = GetDlgItem(room, kRoomTranscriptId);
    // The message itself: GetWindowTextW gives only the caption of another
    // process's window.
    const auto length = static_cast<int>(SendMessageW(transcript, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(SendMessageW(transcript, WM_GETTEXT,
                                                      static_cast<WPARAM>(length + 1),
                                                      reinterpret_cast<LPARAM>(text.data()))));
    for (wchar_t& c : text) {
      if (c == L'\r') c = L'\n';
    }
    std::fputs((Utf8(text) + "\n").c_str(), stdout);
    return 0;
  }
  if (verb == L"close") {
    PostMessageW(room, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  if (verb == L"type") {
    Activate(room);
    std::vector<INPUT> inputs;
    for (const wchar_t c : FromHexUtf8(arg)) {
      inputs.push_back(Key(0, c, KEYEVENTF_UNICODE));
      inputs.push_back(Key(0, c, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
    inputs.push_back(Key(VK_RETURN, 0, 0));
    inputs.push_back(Key(VK_RETURN, 0, KEYEVENTF_KEYUP));
    Press(inputs);
    return 0;
  }
  if (verb == L"recall") {
    Activate(room);
    Press({Key(VK_UP, 0, KEYEVENTF_EXTENDEDKEY),
           Key(VK_UP, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP), Key(VK_RETURN, 0, 0),
           Key(VK_RETURN, 0, KEYEVENTF_KEYUP)});
    return 0;
  }
  for (const MediaKey& key : kKeys) {
    if (arg != key.name) continue;
    if (verb == L"key") {
      Activate(room);
      Press({Key(key.vk, 0, KEYEVENTF_EXTENDEDKEY),
             Key(key.vk, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP)});
      return 0;
    }
    if (verb == L"appcommand") {
      PostMessageW(room, WM_APPCOMMAND, reinterpret_cast<WPARAM>(room),
                   MAKELPARAM(0, key.app_command | FAPPCOMMAND_KEY));
      return 0;
    }
  }
  return 2;
}
