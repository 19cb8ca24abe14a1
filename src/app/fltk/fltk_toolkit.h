#pragma once
// The windows on Linux with a display: FLTK windows without window-manager
// decoration, kept above other windows and out of the taskbar through the
// window manager's hints, and above other windows without a window manager
// too, by raising them again when another window comes over them. The toolkit is also the
// EventLoop's native event queue (FLTK's event handling).
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/toolkit.h"
#include "util/descriptor_watch.h"

class Fl_Window;

namespace zolva {

// The class of every window of the program (FLTK sets WM_CLASS to this and
// its capitalised form, "Zolva-mp3-divo", which the desktop entry names as
// its StartupWMClass), and the title of the picture windows.
inline constexpr char kFltkWindowClass[] = "zolva-mp3-divo";
inline constexpr char kProgramTitle[] = "Zolva MP3 D-Ivo";

class FltkToolkit final : public Toolkit, public NativeEvents, public DescriptorWatch {
 public:
  FltkToolkit();
  ~FltkToolkit() override;
  FltkToolkit(const FltkToolkit&) = delete;
  FltkToolkit& operator=(const FltkToolkit&) = delete;

  NativeEvents* native_events() override { return this; }
  void SetEvents(ToolkitEvents events) override { events_ = std::move(events); }
  void LoadWindow(WindowId id, const WindowLayout& setup) override;
  void ShowWindow(WindowId id) override;
  void HideWindow(WindowId id) override;
  void UnloadWindow(WindowId id) override;
  void KeepOnTop(WindowId id) override;
  void DragWindow(WindowId id) override;
  void AddHelpLine(const Text& line) override;
  void ShowFileList(const std::vector<Text>& entries, int selected_index) override;

  bool DispatchPending() override;
  void WaitFor(double seconds) override;
  void Wake() override;

  // Descriptors waited on by FLTK's own wait (Fl::add_fd).
  WatchId WatchOnce(int fd, Wants wants, std::function<void()> ready) override;
  void Unwatch(WatchId id) override;

  // The FLTK window, nullptr when it is not loaded. For tests: its children
  // are List1, File1 and the "X" button, in this order.
  Fl_Window* NativeWindow(WindowId id) const;

  class PictureWindow;

 private:
  PictureWindow* Find(WindowId id) const;
  void WatchStacking();
  static int OnSystemEvent(void* event, void* data);
  void KeepTopmostAbove();

  ToolkitEvents events_;
  std::array<std::unique_ptr<PictureWindow>, 3> windows_;
  std::vector<Text> file_entries_;
  bool watching_stack_ = false;
  struct FdWatch {
    FltkToolkit* owner;
    WatchId id;
    int fd;
    std::function<void()> ready;
  };
  static void OnFd(int fd, void* data);
  std::map<WatchId, std::unique_ptr<FdWatch>> fd_watches_;
  WatchId next_watch_ = 1;
};

}  // namespace zolva
