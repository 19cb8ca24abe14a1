#pragma once
// The window manager of real Windows: the 8-bit user32 calls. The header
// keeps <windows.h> out of its users.
#include "chatroom/window_manager.h"

namespace zolva {

class User32WindowManager final : public WindowManager {
 public:
  WindowHandle FindTopLevel(std::string_view class_name) override;
  WindowHandle FindChild(WindowHandle parent, WindowHandle after,
                         std::string_view class_name) override;
  int CaptionLength(WindowHandle window) override;
  std::string Caption(WindowHandle window, int buffer_size) override;
  void SetText(WindowHandle window, std::string_view text) override;
  void SendChar(WindowHandle window, int character) override;
  std::string GetText(WindowHandle window) override;
};

}  // namespace zolva
