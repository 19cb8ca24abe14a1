#include "chatroom/user32/user32_window_manager.h"

#include <windows.h>

#include <optional>
#include <string>

namespace zolva {
namespace {

HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle FromHwnd(HWND window) { return reinterpret_cast<WindowHandle>(window); }

// A client that hangs must not hang the program: every message to it gives up
// after this long, or at once when the system already deems it hung. A send
// that gives up is a failure like a window that is gone.
constexpr UINT kSendTimeoutMs = 1000;
constexpr int kCaptionBuffer = 4096;
constexpr std::size_t kFirstTextBuffer = 64 * 1024;
constexpr std::size_t kLastTextBuffer = 64 * 1024 * 1024;

// The message's result; nullopt when it failed or gave up.
std::optional<LRESULT> Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutA(window, message, wparam, lparam, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                          &result) == 0) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

}  // namespace

WindowHandle User32WindowManager::FindTopLevel(std::string_view class_name) {
  const std::string name(class_name);
  return FromHwnd(FindWindowA(name.c_str(), nullptr));
}

WindowHandle User32WindowManager::FindChild(WindowHandle parent, WindowHandle after,
                                            std::string_view class_name) {
  // A null parent would search the desktop's children: not what is asked.
  if (parent == kNoWindow) return kNoWindow;
  const std::string name(class_name);
  return FromHwnd(FindWindowExA(ToHwnd(parent), ToHwnd(after), name.c_str(), nullptr));
}

int User32WindowManager::CaptionLength(WindowHandle window) {
  if (window == kNoWindow) return 0;
  // GetWindowTextLengthA sends WM_GETTEXTLENGTH with no time limit, to another
  // process too; GetWindowTextA reads another process's caption without a
  // message, so a hung client cannot stop it.
  std::string buffer(kCaptionBuffer, '\0');
  const int copied = GetWindowTextA(ToHwnd(window), buffer.data(), kCaptionBuffer);
  return copied > 0 ? copied : 0;
}

std::string User32WindowManager::Caption(WindowHandle window, int buffer_size) {
  if (window == kNoWindow || buffer_size <= 1) return {};
  std::string buffer(static_cast<std::size_t>(buffer_size), '\0');
  const int copied = GetWindowTextA(ToHwnd(window), buffer.data(), buffer_size);
  buffer.resize(copied > 0 && copied < buffer_size ? static_cast<std::size_t>(copied) : 0);
  return buffer;
}

void User32WindowManager::SetText(WindowHandle window, std::string_view text) {
  if (window == kNoWindow) return;
  const std::string terminated(text);
  Send(ToHwnd(window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(terminated.c_str()));
}

void User32WindowManager::SendChar(WindowHandle window, int character) {
  if (window == kNoWindow) return;
  Send(ToHwnd(window), WM_CHAR, static_cast<WPARAM>(character), 0);
}

std::string User32WindowManager::GetText(WindowHandle window) {
  if (window == kNoWindow) return {};
  const HWND hwnd = ToHwnd(window);
  // No WM_GETTEXTLENGTH first: the system may answer it for a window of the
  // other character width with a get-text of its own that no time limit
  // covers. The buffer grows until the text fits; a read that fills it is
  // repeated larger, so no line is cut.
  for (std::size_t size = kFirstTextBuffer; size <= kLastTextBuffer; size *= 4) {
    std::string buffer(size, '\0');
    const std::optional<LRESULT> read =
        Send(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer.data()));
    if (!read || *read <= 0) return {};
    if (static_cast<std::size_t>(*read) < size - 1) {
      buffer.resize(static_cast<std::size_t>(*read));
      return buffer;
    }
  }
  return {};
}

}  // namespace zolva
