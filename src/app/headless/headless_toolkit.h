#pragma once
// A toolkit without a display: windows are state only. Used without a display,
// with --headless and in the scripted mode; tests read its state and raise the
// user's events (clicks, presses) through it.
#include <array>
#include <string>
#include <vector>

#include "app/toolkit.h"

namespace zolva {

class HeadlessToolkit final : public Toolkit {
 public:
  struct WindowState {
    bool loaded = false;
    bool visible = false;
    bool topmost = false;
    WindowLayout layout;
  };

  NativeEvents* native_events() override { return nullptr; }
  void SetEvents(ToolkitEvents events) override { events_ = std::move(events); }
  void LoadWindow(WindowId id, const WindowLayout& layout) override;
  void ShowWindow(WindowId id) override;
  void HideWindow(WindowId id) override;
  void UnloadWindow(WindowId id) override;
  void KeepOnTop(WindowId id) override;
  void DragWindow(WindowId id) override;
  void AddHelpLine(const Text& line) override { help_lines_.push_back(line); }
  void ShowFileList(const std::vector<Text>& entries, int selected_index) override;

  const WindowState& state(WindowId id) const { return windows_[Index(id)]; }
  const std::vector<Text>& help_lines() const { return help_lines_; }
  const std::vector<Text>& file_entries() const {
    return file_entries_ != nullptr ? *file_entries_ : kNoEntries;
  }
  int file_selected() const { return file_selected_; }
  // Every call in order, as "Action:window" (e.g. "Load:frmIntro").
  const std::vector<std::string>& calls() const { return calls_; }

  // The user's events.
  void ClickCloseButton();
  void PressMainPicture();
  void ClickFileEntry(int index);
  // The window manager asks the window to close.
  void RequestClose(WindowId id);

 private:
  static std::size_t Index(WindowId id) { return static_cast<std::size_t>(id); }
  WindowState& mutable_state(WindowId id) { return windows_[Index(id)]; }
  void Record(std::string_view action, WindowId id);

  ToolkitEvents events_;
  std::array<WindowState, 3> windows_;
  std::vector<Text> help_lines_;
  static inline const std::vector<Text> kNoEntries;
  // The application's own list (no copy: a listing may hold 32,767 names).
  const std::vector<Text>* file_entries_ = nullptr;
  int file_selected_ = -1;
  std::vector<std::string> calls_;
};

}  // namespace zolva
