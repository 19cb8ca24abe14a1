#pragma once
// A window manager that forwards to another one, with hooks to make windows
// vanish or reads fail at the worst moment, and a record of the bytes set.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "chatroom/forwarding_window_manager.h"

namespace zolva {

class ForwardingWindows final : public ForwardingWindowManager {
 public:
  explicit ForwardingWindows(WindowManager& inner) : ForwardingWindowManager(inner) {}

  std::function<void()> before_set_text;
  std::function<void()> before_get_text;
  int failing_reads = 0;  // this many GetText calls return nothing
  std::vector<std::string> texts_set;
  bool can_watch = true;  // false: no change notification, polling only
  // When set, every read of a window's text gives this instead.
  const std::string* text_of_transcript = nullptr;

  void SetText(WindowHandle window, std::string_view text) override {
    if (before_set_text) before_set_text();
    texts_set.emplace_back(text);
    inner().SetText(window, text);
  }
  std::string GetText(WindowHandle window) override {
    if (before_get_text) before_get_text();
    if (failing_reads > 0) {
      --failing_reads;
      return {};
    }
    if (text_of_transcript != nullptr) return *text_of_transcript;
    return inner().GetText(window);
  }
  int CaptionLength(WindowHandle window) override {
    if (text_of_transcript != nullptr) return static_cast<int>(text_of_transcript->size());
    return inner().CaptionLength(window);
  }
  WatchId WatchText(WindowHandle window, std::function<void()> on_change) override {
    return can_watch ? inner().WatchText(window, std::move(on_change)) : 0;
  }
};

}  // namespace zolva
