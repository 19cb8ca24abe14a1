/*
 * Holds a reference to one window manager and answers each override below by the same call on it.
 * A subclass overrides the calls it cares about and reaches the wrapped manager through inner();
 * the rest pass through unchanged.
 */
#pragma once
// A window manager that passes every call to another one: the base of
// observers that need to see or change only one or two calls.
#include <utility>

#include "chatroom/window_manager.h"

namespace zolva {

class ForwardingWindowManager : public WindowManager {
 public:
  // Only a reference is kept, so the wrapped manager must outlive this object.
  explicit ForwardingWindowManager(WindowManager& inner) : inner_(inner) {}

  WindowHandle FindTopLevel(std::string_view class_name) override {
    return inner_.FindTopLevel(class_name);
  }
  WindowHandle FindChild(WindowHandle parent, WindowHandle after,
                         std::string_view class_name) override {
    return inner_.FindChild(parent, after, class_name);
  }
  WindowHandle TopChild(WindowHandle parent) override { return inner_.TopChild(parent); }
  int CaptionLength(WindowHandle window) override { return inner_.CaptionLength(window); }
  std::string Caption(WindowHandle window, int buffer_size) override {
    return inner_.Caption(window, buffer_size);
  }
  void SetText(WindowHandle window, std::string_view text) override {
    inner_.SetText(window, text);
  }
  void SendChar(WindowHandle window, int character) override { inner_.SendChar(window, character); }
  std::string GetText(WindowHandle window) override { return inner_.GetText(window); }
  // The id returned is the wrapped manager's own, and Unwatch hands it back there. A subclass that
  // gives out ids of its own here must override Unwatch too.
  WatchId WatchText(WindowHandle window, std::function<void()> on_change) override {
    return inner_.WatchText(window, std::move(on_change));
  }
  void Unwatch(WatchId id) override { inner_.Unwatch(id); }
  RoomTextForm TextForm() override { return inner_.TextForm(); }

 protected:
  WindowManager& inner() { return inner_; }

 private:
  WindowManager& inner_;
};

}  // namespace zolva
