#include "app/win32/win32_toolkit.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "app/bitmap.h"
#include "app/win32/win32_window.h"
#include "util/callback_guard.h"

namespace zolva {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// SC_MOVE combined with the caption hit-test code: a move as if the title
// bar had been pressed.
constexpr WPARAM kMoveByCaption = 0xF012;

std::size_t Index(WindowId id) { return static_cast<std::size_t>(id); }

const wchar_t* ClassName(WindowId id) {
  switch (id) {
    case WindowId::kIntro:
      return kIntroClassName;
    case WindowId::kMain:
      return kDefaultClassName;
    case WindowId::kOutro:
      return kOutroClassName;
  }
  return kIntroClassName;
}

RECT WorkArea() {
  RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// Where the window manager would put a new ordinary window. A popup window
// given CW_USEDEFAULT lands at 0,0, so an invisible overlapped probe window
// asks the system for its default (cascading) place instead.
POINT SystemDefaultPlace(const wchar_t* class_name, int width, int height) {
  POINT place = {0, 0};
  HWND probe = CreateWindowExW(WS_EX_TOOLWINDOW, class_name, L"", WS_OVERLAPPED, CW_USEDEFAULT,
                               CW_USEDEFAULT, width, height, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (probe != nullptr) {
    RECT r;
    GetWindowRect(probe, &r);
    place = {r.left, r.top};
    DestroyWindow(probe);
  }
  const RECT area = WorkArea();
  place.x = std::clamp<LONG>(place.x, area.left, std::max(area.left, area.right - width));
  place.y = std::clamp<LONG>(place.y, area.top, std::max(area.top, area.bottom - height));
  return place;
}

}  // namespace

// A top-level window with a picture; the main window also holds List1, File1,
// Command1 and List2.
class Win32Toolkit::PictureWindow final : public Window {
 public:
  PictureWindow(WindowId id, const WindowLayout& setup, const ToolkitEvents& events)
      : id_(id), events_(events), picture_(setup.picture) {
    if (std::optional<BitmapLayout> layout = ReadBitmapLayout(picture_)) {
      layout_ = *layout;
      std::memcpy(&info_.bmiHeader, picture_.data() + layout_->info_offset,
                  sizeof(BITMAPINFOHEADER));
      info_.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    }
    const DWORD style = WS_POPUP | WS_CLIPCHILDREN | (setup.frame == Frame::kNone ? 0 : WS_BORDER);
    const DWORD ex_style = WS_EX_TOOLWINDOW;
    RECT outer = {0, 0, setup.client_width, setup.client_height};
    AdjustWindowRectEx(&outer, style, FALSE, ex_style);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    const wchar_t* class_name = ClassName(id);
    RegisterClassOnce(class_name);
    POINT place;
    if (setup.placement == Placement::kCenterScreen) {
      place = {(GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2};
    } else {
      place = SystemDefaultPlace(class_name, width, height);
    }
    Create(class_name, style, ex_style, place.x, place.y, width, height);
    if (hwnd() != nullptr && id == WindowId::kMain) CreateControls();
  }

  HWND list1() const { return list1_; }
  HWND file1() const { return file1_; }

 private:
  void CreateControls() {
    constexpr DWORD kList = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT;
    list1_ = Child(L"LISTBOX", L"", kList, kList1Rect, kList1Id);
    file1_ = Child(L"LISTBOX", L"", kList | LBS_NOTIFY, kFile1Rect, kFile1Id);
    Child(L"BUTTON", L"X", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kCommand1Rect, kCommand1Id);
    // Search results: kept by the application; the box lies outside the
    // client area and is never in view.
    Child(L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | LBS_NOINTEGRALHEIGHT, kList2Rect, kList2Id);
  }

  HWND Child(const wchar_t* kind, const wchar_t* text, DWORD style, const ControlRect& place,
             int id) {
    HWND child = CreateWindowExW(
        0, kind, text, style, place.left, place.top, place.width, place.height, hwnd(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    return child;
  }

  void OnPaint(HDC dc) override {
    if (!layout_) return;
    SetDIBitsToDevice(dc, 0, 0, layout_->width, layout_->height, 0, 0, 0, layout_->height,
                      picture_.data() + layout_->pixel_offset, &info_, DIB_RGB_COLORS);
  }

  bool OnMouseDown() override {
    if (id_ != WindowId::kMain) return false;
    Raise(events_.main_picture_pressed);
    return true;
  }

  void OnCommand(int id, int code) override {
    if (id == kCommand1Id && code == BN_CLICKED) {
      Raise(events_.close_button_clicked);
    } else if (id == kFile1Id && code == LBN_SELCHANGE) {
      const int index = static_cast<int>(SendMessageW(file1_, LB_GETCURSEL, 0, 0));
      Raise(events_.file_list_clicked, index);
    }
  }

  HBRUSH OnCtlColorListBox(HDC dc, HWND list) override {
    if (list != list1_ && list != file1_) return nullptr;
    SetTextColor(dc, kWhite);
    SetBkColor(dc, kBlack);
    return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  }

  void OnClose() override { Raise(events_.close_requested, id_); }

  // Copies the handler first: it may replace the toolkit's events or unload
  // this window.
  template <typename F, typename... Args>
  static void Raise(const F& handler, Args... args) {
    if (F copy = handler) copy(args...);
  }

  WindowId id_;
  const ToolkitEvents& events_;
  std::span<const std::uint8_t> picture_;
  std::optional<BitmapLayout> layout_;
  BITMAPINFO info_ = {};
  HWND list1_ = nullptr;
  HWND file1_ = nullptr;
};

Win32Toolkit::Win32Toolkit() : wake_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

Win32Toolkit::~Win32Toolkit() = default;

Win32Toolkit::PictureWindow* Win32Toolkit::Find(WindowId id) const {
  PictureWindow* window = windows_[Index(id)].get();
  return window != nullptr && window->hwnd() != nullptr ? window : nullptr;
}

void* Win32Toolkit::WindowHandle(WindowId id) const {
  PictureWindow* window = Find(id);
  return window != nullptr ? window->hwnd() : nullptr;
}

void Win32Toolkit::LoadWindow(WindowId id, const WindowLayout& setup) {
  windows_[Index(id)].reset();
  if (id == WindowId::kMain) file_entries_.clear();
  windows_[Index(id)] = std::make_unique<PictureWindow>(id, setup, events_);
}

// Shown and hidden without activation: the keyboard stays in the chat room,
// where the user types the next command. (Hiding an active window also hands
// the activation over, which takes Wine seconds without a window manager.)
constexpr UINT kNoActivation = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;

void Win32Toolkit::ShowWindow(WindowId id) {
  if (PictureWindow* window = Find(id)) {
    SetWindowPos(window->hwnd(), nullptr, 0, 0, 0, 0, kNoActivation | SWP_SHOWWINDOW);
    UpdateWindow(window->hwnd());
  }
}

void Win32Toolkit::HideWindow(WindowId id) {
  if (PictureWindow* window = Find(id)) {
    SetWindowPos(window->hwnd(), nullptr, 0, 0, 0, 0, kNoActivation | SWP_HIDEWINDOW);
  }
}

void Win32Toolkit::UnloadWindow(WindowId id) { windows_[Index(id)].reset(); }

void Win32Toolkit::KeepOnTop(WindowId id) {
  if (PictureWindow* window = Find(id)) {
    SetWindowPos(window->hwnd(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void Win32Toolkit::DragWindow(WindowId id) {
  if (PictureWindow* window = Find(id)) {
    ReleaseCapture();
    // Returns when the button is released; the window has moved with the mouse.
    SendMessageW(window->hwnd(), WM_SYSCOMMAND, kMoveByCaption, 0);
  }
}

void Win32Toolkit::AddHelpLine(const Text& line) {
  if (PictureWindow* window = Find(WindowId::kMain)) {
    SendMessageW(window->list1(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(line)));
  }
}

void Win32Toolkit::ShowFileList(const std::vector<Text>& entries, int selected_index) {
  PictureWindow* window = Find(WindowId::kMain);
  if (window == nullptr) return;
  HWND list = window->file1();
  // The application shows the list again after every click; refilling it
  // would lose the scroll position, so only the selection moves then.
  if (entries != file_entries_) {
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    std::size_t chars = 0;
    for (const Text& entry : entries) chars += entry.size() + 1;
    SendMessageW(list, LB_INITSTORAGE, entries.size(), chars * sizeof(wchar_t));
    for (const Text& entry : entries) {
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(entry)));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    file_entries_ = entries;
  }
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected_index), 0);
}

bool Win32Toolkit::DispatchPending() {
  bool any = false;
  MSG msg;
  // A failed callback leaves the messages after it queued for the loop's
  // next pass, which throws first.
  while (!CallbackFailed() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    any = true;
    if (msg.message == WM_QUIT) continue;  // the program ends by the application alone
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return any;
}

void Win32Toolkit::WaitFor(double seconds) {
  DWORD ms = INFINITE;
  if (std::isfinite(seconds)) {
    // Rounded up, so a wait never ends before its deadline and spins.
    ms = static_cast<DWORD>(std::clamp(std::ceil(seconds * 1000.0), 0.0, 86'400'000.0));
  }
  HANDLE wake = wake_event_.get();
  MsgWaitForMultipleObjectsEx(1, &wake, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  DispatchPending();
}

void Win32Toolkit::Wake() { SetEvent(wake_event_.get()); }

}  // namespace zolva
