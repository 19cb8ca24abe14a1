#pragma once
// The windowing toolkit the application shell needs. Backends: win32/
// (native Windows), fltk/ (Linux with a display), headless/ (no display and
// the scripted mode: windows are state only).
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "util/event_loop.h"
#include "util/text.h"

namespace zolva {

enum class WindowId { kIntro, kMain, kOutro };

// The window's name as the program calls it ("frmIntro", ...).
constexpr std::string_view WindowName(WindowId window) {
  switch (window) {
    case WindowId::kIntro:
      return "frmIntro";
    case WindowId::kMain:
      return "frmDefault";
    case WindowId::kOutro:
      return "frmOutro";
  }
  return "";
}

enum class Frame { kNone, kFixedSingle };
enum class Placement { kCenterScreen, kSystemDefault };

struct WindowLayout {
  int client_width = 0;  // pixels at 96 dpi
  int client_height = 0;
  Frame frame = Frame::kNone;
  Placement placement = Placement::kSystemDefault;
  // A 24-bit uncompressed Windows bitmap file image, drawn unscaled from the
  // client area's top-left corner.
  std::span<const std::uint8_t> picture;
};

// A control's place in the main window, in client pixels at 96 dpi.
struct ControlRect {
  int left, top, width, height;
};
inline constexpr ControlRect kList1Rect{96, 40, 233, 54};
inline constexpr ControlRect kFile1Rect{96, 112, 233, 54};
inline constexpr ControlRect kCommand1Rect{320, 0, 16, 16};
// Outside the client area: List2 exists but is never seen.
inline constexpr ControlRect kList2Rect{360, 80, 9, 17};

// Events a toolkit raises on the loop thread, from inside its native
// callbacks: it runs them through GuardCallback (util/callback_guard.h), so a
// handler may throw (the program's end does) and the loop throws it after.
struct ToolkitEvents {
  std::function<void()> close_button_clicked;        // Command1 "X"
  std::function<void()> main_picture_pressed;        // a press on frmDefault's picture
  std::function<void(int index)> file_list_clicked;  // File1 entry selected by the user
  // The window manager asks a window to close (e.g. Alt+F4). The main window
  // then unloads as by ".exit"; the splash windows ignore it.
  std::function<void(WindowId id)> close_requested;
};

// Threading: every call on the loop thread. No call throws: what an event's
// handler throws reaches the loop (ToolkitEvents), not the caller.
class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // The toolkit's native event queue for the EventLoop; nullptr when none.
  virtual NativeEvents* native_events() = 0;
  // The handlers of the events it raises from now on, in place of the last.
  virtual void SetEvents(ToolkitEvents events) = 0;

  // Creates (loads) the window, not yet visible. No title bar, no caption,
  // no taskbar button.
  virtual void LoadWindow(WindowId id, const WindowLayout& layout) = 0;
  // Makes the loaded window visible, or hidden again; it stays loaded.
  virtual void ShowWindow(WindowId id) = 0;
  virtual void HideWindow(WindowId id) = 0;
  // Destroys the window; it can be loaded again.
  virtual void UnloadWindow(WindowId id) = 0;
  // Puts the window into the topmost band without moving, resizing or showing it.
  virtual void KeepOnTop(WindowId id) = 0;
  // Starts a move of the window that follows the mouse until the button is released.
  virtual void DragWindow(WindowId id) = 0;

  // Main window controls: List1 (help lines), File1 (the MP3 listing), both
  // white on black; Command1, the "X" button; List2 lies outside the client
  // area and is never drawn.
  virtual void AddHelpLine(const Text& line) = 0;
  // `entries` stays alive and unchanged until the next ShowFileList or the
  // main window's unload, so a toolkit may keep a reference instead of a copy.
  virtual void ShowFileList(const std::vector<Text>& entries, int selected_index) = 0;
};

}  // namespace zolva
