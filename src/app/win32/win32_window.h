#pragma once
// The base of the program's own Win32 windows, and what they share. Included
// only by the win32/ backends; windows.h first.
#include <windows.h>

#include <utility>

#include "util/callback_guard.h"
#include "util/text.h"

namespace zolva {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Text is UTF-16 like the wide Win32 calls");

inline const wchar_t* Wide(const Text& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// One window: keeps `this` from WM_NCCREATE and turns messages into named
// handlers, run through the callback guard: nothing they throw crosses the
// system's callback.
class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window() {
    if (hwnd_ != nullptr) {
      // Detached first: messages sent during destruction must not reach a
      // half-destroyed object.
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
  }

  HWND hwnd() const { return hwnd_; }

 protected:
  Window() = default;

  void Create(const wchar_t* class_name, DWORD style, DWORD ex_style, int x, int y, int width,
              int height) {
    CreateWindowExW(ex_style, class_name, L"", style, x, y, width, height, nullptr, nullptr,
                    GetModuleHandleW(nullptr), this);
  }

  // The message handlers, on the window's (the loop's) thread inside
  // WndProc's guard: what they throw is kept for the loop. The defaults do
  // what the system would.
  // Draws the client area into `dc` (WM_PAINT, WM_PRINTCLIENT).
  virtual void OnPaint(HDC) {}
  // A mouse button went down in the client area; true when handled.
  virtual bool OnMouseDown() { return false; }
  // A child control's notification (WM_COMMAND).
  virtual void OnCommand(int /*id*/, int /*code*/) {}
  // The brush a child list box is drawn with; nullptr for the system's.
  virtual HBRUSH OnCtlColorListBox(HDC, HWND) { return nullptr; }
  // Asked to close (WM_CLOSE): the window stays unless the owner ends it.
  virtual void OnClose() {}
  // Any other message, before the system's default; true when handled, with
  // the message's result in `result`.
  virtual bool OnMessage(UINT /*msg*/, WPARAM, LPARAM, LRESULT& /*result*/) { return false; }

 public:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      if (auto* self = static_cast<Window*>(create->lpCreateParams)) {
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      }
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
    // A handler may end with the window's owner deleting this object, so
    // `self` is not touched after it returns.
    LRESULT result = 0;
    GuardCallback([&] { result = self->HandleMessage(msg, wparam, lparam); });
    return result;
  }

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        OnPaint(dc);
        EndPaint(hwnd_, &ps);
        return 0;
      }
      case WM_PRINTCLIENT:  // a copy of the window's look (PrintWindow, AnimateWindow)
        OnPaint(reinterpret_cast<HDC>(wparam));
        return 0;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        if (OnMouseDown()) return 0;
        break;
      case WM_COMMAND:
        OnCommand(LOWORD(wparam), HIWORD(wparam));
        return 0;
      case WM_CTLCOLORLISTBOX:
        if (HBRUSH brush =
                OnCtlColorListBox(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam))) {
          return reinterpret_cast<LRESULT>(brush);
        }
        break;
      case WM_CLOSE:
        // Only the owner decides when a window goes.
        OnClose();
        return 0;
      case WM_NCDESTROY: {
        HWND gone = std::exchange(hwnd_, nullptr);
        SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
        return DefWindowProcW(gone, msg, wparam, lparam);
      }
    }
    if (LRESULT result = 0; OnMessage(msg, wparam, lparam, result)) return result;
    return DefWindowProcW(hwnd_, msg, wparam, lparam);
  }

  HWND hwnd_ = nullptr;
};

inline void RegisterClassOnce(const wchar_t* name) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Window::WndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The window's default colour shows where the picture does not reach.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);  // fails harmlessly when already registered
}

}  // namespace zolva
