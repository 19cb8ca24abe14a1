#pragma once
// The window-manager needs of the chat room driver, with 8-bit text in the
// system code page at this boundary. Backends: user32/ (real windows) and
// simulated/ (the in-memory chat client).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "chatroom/screen_name.h"

namespace zolva {

using WindowHandle = std::uintptr_t;
inline constexpr WindowHandle kNoWindow = 0;

// Threading: every call on the loop thread. No call throws: a window that is
// gone gives what no window gives.
class WindowManager {
 public:
  virtual ~WindowManager() = default;
  // First top-level window of the class, any caption; kNoWindow when none.
  virtual WindowHandle FindTopLevel(std::string_view class_name) = 0;
  // First direct child of `parent` with the class after `after` (kNoWindow:
  // from the first child); kNoWindow when none or when `parent` is gone.
  virtual WindowHandle FindChild(WindowHandle parent, WindowHandle after,
                                 std::string_view class_name) = 0;
  // The first direct child of `parent` in stacking order, any class;
  // kNoWindow when none or when `parent` is gone.
  virtual WindowHandle TopChild(WindowHandle parent) = 0;
  // Caption length in bytes; 0 for none or a window that is gone.
  virtual int CaptionLength(WindowHandle window) = 0;
  // The caption read into a buffer of `buffer_size` bytes (terminating zero
  // included), so at most buffer_size - 1 bytes.
  virtual std::string Caption(WindowHandle window, int buffer_size) = 0;
  // Set-text message; ignored for a window that is gone.
  virtual void SetText(WindowHandle window, std::string_view text) = 0;
  // Character message (13: carriage return); ignored for a window that is gone.
  virtual void SendChar(WindowHandle window, int character) = 0;
  // Get-text message: the window's whole text; empty for a window that is gone.
  virtual std::string GetText(WindowHandle window) = 0;

  // How this backend's windows hold text and name speakers.
  virtual RoomTextForm TextForm() { return RoomTextForm::kScreenNames; }

  using WatchId = std::uint64_t;
  // Asks to be told of every change of the window's text as it happens, on
  // the caller's thread: `on_change` runs after a line is added and before
  // the client trims old lines away, and again after the trim. It must only
  // read. 0 when the backend cannot tell; the caller then polls.
  virtual WatchId WatchText(WindowHandle /*window*/, std::function<void()> /*on_change*/) {
    return 0;
  }
  // What WatchLines tells of a line added to a window's text, once the
  // client's trim after it is done. The bytes are valid only during the call.
  struct LineAdded {
    std::string_view line;        // the line's bytes
    std::string_view line_break;  // put before it (empty: the window's first line)
    std::size_t trimmed_bytes;    // taken from the front of the text after it
    std::size_t length;           // the text's length now
  };
  // Asks to be told of every line added to the window's text with the line
  // itself, once per line, on the caller's thread, so the watcher need not
  // read the text; a change of the text that is not a line added at its end
  // is told by nothing but the length of the next notice. `on_line` must
  // only read. 0 when the backend cannot tell (the caller then uses
  // WatchText). A wrapper that changes what WatchText tells does not pass
  // this on: the default answers 0.
  virtual WatchId WatchLines(WindowHandle /*window*/,
                             std::function<void(const LineAdded&)> /*on_line*/) {
    return 0;
  }
  // Ends a watch of either kind; nothing for 0 or an unknown id.
  virtual void Unwatch(WatchId /*id*/) {}
};

}  // namespace zolva
