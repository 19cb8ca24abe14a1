#pragma once
// The windows on Windows: native top-level windows without a title bar or a
// taskbar button, their pictures painted with GDI, and the main window's
// list boxes and "X" button as standard controls. The toolkit is also the
// EventLoop's native event queue (the thread's window messages).
#include <array>
#include <memory>
#include <vector>

#include "app/toolkit.h"
#include "util/win32/unique_handle.h"

namespace zolva {

// Window class names and control ids, for tests that inspect the windows
// through user32.
inline constexpr wchar_t kIntroClassName[] = L"ZolvaIntro";
inline constexpr wchar_t kDefaultClassName[] = L"ZolvaDefault";
inline constexpr wchar_t kOutroClassName[] = L"ZolvaOutro";
inline constexpr int kList1Id = 101;
inline constexpr int kFile1Id = 102;
inline constexpr int kCommand1Id = 103;
inline constexpr int kList2Id = 104;

class Win32Toolkit final : public Toolkit, public NativeEvents {
 public:
  Win32Toolkit();
  ~Win32Toolkit() override;
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;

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

  // The window's HWND, nullptr when it is not loaded.
  void* WindowHandle(WindowId id) const;

  class PictureWindow;

 private:
  PictureWindow* Find(WindowId id) const;

  ToolkitEvents events_;
  std::array<std::unique_ptr<PictureWindow>, 3> windows_;
  UniqueWinHandle wake_event_;
  std::vector<Text> file_entries_;
};

}  // namespace zolva
