#pragma once
// The keyboard's media keys as the program's hot keys (RegisterHotKey on a
// message-only window of its own): Play/Pause, Next, Previous and Stop reach
// it whichever program has the keyboard. A key that another program holds
// already is said once in the reports and left to it; the room window still
// takes that key as WM_APPCOMMAND while it has the keyboard. The volume keys
// stay the system's. On the loop thread.
#include <functional>
#include <iosfwd>
#include <memory>

#include "app/win32/media_key.h"

namespace zolva {

// The message-only window's class, for tests that post it a hot key.
inline constexpr wchar_t kMediaKeysClassName[] = L"ZolvaMediaKeys";

class Win32MediaKeys final {
 public:
  // `on_key` runs inside the window procedure's guard (WM_HOTKEY): hand the
  // key's command to the loop there, never run it in place.
  Win32MediaKeys(std::function<void(MediaKey)> on_key, std::ostream& reports);
  ~Win32MediaKeys();
  Win32MediaKeys(const Win32MediaKeys&) = delete;
  Win32MediaKeys& operator=(const Win32MediaKeys&) = delete;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zolva
