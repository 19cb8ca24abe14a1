/*
 * Stands in for real windows by keeping a small state record for each one and a log of the window
 * calls made. Loading and unloading reset a record, and the other calls change its flags. The
 * simulated user actions run the application's handlers directly, and only if the window is in a
 * state that allows it and a handler is set.
 */
#include "app/headless/headless_toolkit.h"

namespace zolva {

void HeadlessToolkit::Record(std::string_view action, WindowId id) {
  calls_.push_back(std::string(action) + ":" + std::string(WindowName(id)));
}

void HeadlessToolkit::LoadWindow(WindowId id, const WindowLayout& layout) {
  Record("Load", id);
  WindowState& w = mutable_state(id);
  w = WindowState{};
  w.loaded = true;
  w.layout = layout;
  if (id == WindowId::kMain) {
    help_lines_.clear();
    file_entries_ = nullptr;
    file_selected_ = -1;
  }
}

void HeadlessToolkit::ShowWindow(WindowId id) {
  Record("Show", id);
  WindowState& w = mutable_state(id);
  // Showing a window that is not loaded is logged but leaves it invisible.
  if (w.loaded) w.visible = true;
}

void HeadlessToolkit::HideWindow(WindowId id) {
  Record("Hide", id);
  mutable_state(id).visible = false;
}

void HeadlessToolkit::UnloadWindow(WindowId id) {
  Record("Unload", id);
  mutable_state(id) = WindowState{};
  if (id == WindowId::kMain) file_entries_ = nullptr;
}

void HeadlessToolkit::KeepOnTop(WindowId id) {
  Record("KeepOnTop", id);
  mutable_state(id).topmost = true;
}

void HeadlessToolkit::DragWindow(WindowId id) { Record("Drag", id); }

void HeadlessToolkit::ShowFileList(const std::vector<Text>& entries, int selected_index) {
  // Only the address is kept, so the caller's list must stay alive until another list is shown or
  // the main window is loaded or unloaded.
  file_entries_ = &entries;
  file_selected_ = selected_index;
}

void HeadlessToolkit::ClickCloseButton() {
  if (state(WindowId::kMain).visible && events_.close_button_clicked) {
    events_.close_button_clicked();
  }
}

void HeadlessToolkit::PressMainPicture() {
  if (state(WindowId::kMain).visible && events_.main_picture_pressed) {
    events_.main_picture_pressed();
  }
}

void HeadlessToolkit::ClickFileEntry(int index) {
  if (state(WindowId::kMain).visible && events_.file_list_clicked) {
    events_.file_list_clicked(index);
  }
}

void HeadlessToolkit::RequestClose(WindowId id) {
  // Being loaded is enough here, so a hidden window can be asked to close too.
  if (state(id).loaded && events_.close_requested) events_.close_requested(id);
}

}  // namespace zolva
