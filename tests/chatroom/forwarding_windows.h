#pragma once
// A window manager that forwards to another one, with hooks to make windows
// vanish or reads fail at the worst moment, and a record of the bytes set.
#include <functional>
#include <string>
#include <vector>

#include "chatroom/window_manager.h"

namespace zolva {

class ForwardingWindows final : public WindowManager {
 public:
  explicit ForwardingWindows(WindowManager& inner) : inner_(inner) {}

  std::function<void()> before_set_text;
  std::function<void()> before_get_text;
  int failing_reads = 0;  // this many GetText calls return nothing
  std::vector<std::string> texts_set;

  WindowHandle FindTopLevel(std::string_view class_name) override {
    return inner_.FindTopLevel(class_name);
  }
  WindowHandle FindChild(WindowHandle parent, WindowHandle after,
                         std::string_view class_name) override {
    return inner_.FindChild(parent, after, class_name);
  }
  int CaptionLength(WindowHandle window) override { return inner_.CaptionLength(window); }
  std::string Caption(WindowHandle window, int buffer_size) override {
    return inner_.Caption(window, buffer_size);
  }
  void SetText(WindowHandle window, std::string_view text) override {
    if (before_set_text) before_set_text();
    texts_set.emplace_back(text);
    inner_.SetText(window, text);
  }
  void SendChar(WindowHandle window, int character) override { inner_.SendChar(window, character); }
  std::string GetText(WindowHandle window) override {
    if (before_get_text) before_get_text();
    if (failing_reads > 0) {
      --failing_reads;
      return {};
    }
    return inner_.GetText(window);
  }

 private:
  WindowManager& inner_;
};

}  // namespace zolva
