#pragma once
// The program's own chat room on Windows (with --irc): a top-level window
// with the room's transcript, every character in the colour its markup gave
// it, and an entry line where the user types as the signed-on user. Wide
// calls throughout, so any script and emoji show and go out as typed.
// Everything on the loop thread.
#include <functional>
#include <memory>
#include <vector>

#include "app/win32/media_key.h"
#include "chatroom/simulated/simulated_aol.h"
#include "util/event_loop.h"
#include "util/text.h"

namespace zolva {

// The window's class and its children's ids, for tests that find it
// through user32.
inline constexpr wchar_t kRoomClassName[] = L"ZolvaRoom";
inline constexpr int kRoomTranscriptId = 201;
inline constexpr int kRoomEntryId = 202;

class Win32RoomWindow final {
 public:
  // Shows the room's transcript so far, with `title`; later lines come
  // through AddLine. The window shows at once and takes the keyboard.
  Win32RoomWindow(SimulatedAol& aol, WindowHandle room, EventLoop& loop, const Text& title);
  ~Win32RoomWindow();
  Win32RoomWindow(const Win32RoomWindow&) = delete;
  Win32RoomWindow& operator=(const Win32RoomWindow&) = delete;

  // A line that appeared in the room (the client's line listener); an empty
  // speaker marks a notice of the client. Links are underlined.
  void AddLine(const Text& speaker, const Text& text, const std::vector<Colour>& colours);

  // The user closes the window (its "X", Alt+F4). Runs inside the window
  // procedure's guard, so it may end the program; without a handler the
  // window hides.
  void SetCloseHandler(std::function<void()> handler);
  // A media key pressed while the window has the keyboard (WM_APPCOMMAND),
  // in the guard too. Without a handler the system has the key.
  void SetMediaKeyHandler(std::function<void(MediaKey)> handler);

  // The HWND.
  void* NativeWindow() const;

  class Impl;

 private:
  SimulatedAol* aol_ = nullptr;
  WindowHandle room_{};
  std::unique_ptr<Impl> impl_;
};

}  // namespace zolva
