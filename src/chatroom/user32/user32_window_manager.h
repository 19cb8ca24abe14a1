#pragma once
// The window manager of real Windows: the 8-bit user32 calls. The header
// keeps <windows.h> out of its users.
#include <map>
#include <memory>
#include <set>

#include "chatroom/window_manager.h"

namespace zolva {

class User32WindowManager final : public WindowManager {
 public:
  User32WindowManager();
  ~User32WindowManager() override;  // ends every watch
  User32WindowManager(const User32WindowManager&) = delete;
  User32WindowManager& operator=(const User32WindowManager&) = delete;

  WindowHandle FindTopLevel(std::string_view class_name) override;
  WindowHandle FindChild(WindowHandle parent, WindowHandle after,
                         std::string_view class_name) override;
  WindowHandle TopChild(WindowHandle parent) override;
  int CaptionLength(WindowHandle window) override;
  std::string Caption(WindowHandle window, int buffer_size) override;
  void SetText(WindowHandle window, std::string_view text) override;
  void SendChar(WindowHandle window, int character) override;
  std::string GetText(WindowHandle window) override;

  // An out-of-context WinEvent hook on the window's process for the
  // name- and value-change events the client raises as its text changes.
  // The events come to this thread as it takes its messages: the system
  // queues them in order and the client does not wait, so by the time
  // `on_change` runs the client may have added and trimmed more. `on_change` never
  // runs inside an earlier call of its own: an event meanwhile runs it once
  // more after that call. What it throws goes through the callback guard
  // (util/callback_guard.h): the event loop throws it once the message
  // dispatch that told of the change has returned. 0 when the window is gone
  // or the hook is refused.
  WatchId WatchText(WindowHandle window, std::function<void()> on_change) override;
  void Unwatch(WatchId id) override;

 private:
  struct Watch;  // owns the hook
  friend struct WatchHooks;

  void Notify(WatchId id);

  std::map<WatchId, std::unique_ptr<Watch>> watches_;
  WatchId next_watch_ = 1;
  bool notifying_ = false;  // a watch's callback is running
  std::set<WatchId> due_;   // notified, callback not yet run
};

}  // namespace zolva
