#include "app/win32/win32_room_window.h"

// windows.h comes with the window base, before richedit.h.
#include "app/win32/win32_window.h"
// After windows.h.
#include <richedit.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "app/room_entry.h"
#include "util/win32/unique_handle.h"

namespace zolva {
namespace {

constexpr int kMargin = 6;
constexpr int kEntryHeight = 26;
constexpr int kStartWidth = 600, kStartHeight = 420;
constexpr int kMinWidth = 320, kMinHeight = 200;
constexpr int kFontPixels = 15;
constexpr LONG kFontTwips = 200;  // 10 points, the transcript's text
constexpr wchar_t kFontFace[] = L"Segoe UI";
// As many lines as the client's own transcript keeps.
constexpr std::size_t kMaxLines = Transcript::kDefaultLineLimit;

COLORREF ToColorRef(Colour c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// The rich edit control of the newest library the system has: 4.1 draws
// emoji and any script through font fallback; 2.0 is everywhere else.
const wchar_t* RichEditClass() {
  static const wchar_t* const name = [] {
    if (LoadLibraryW(L"Msftedit.dll") != nullptr) return L"RICHEDIT50W";
    LoadLibraryW(L"riched20.dll");
    return L"RichEdit20W";
  }();
  return name;
}

Text WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int n = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  return Text(text.begin(), text.end());
}

std::optional<MediaKey> FromAppCommand(int command) {
  switch (command) {
    case APPCOMMAND_MEDIA_PLAY_PAUSE:
      return MediaKey::kPlayPause;
    case APPCOMMAND_MEDIA_NEXTTRACK:
      return MediaKey::kNext;
    case APPCOMMAND_MEDIA_PREVIOUSTRACK:
      return MediaKey::kPrevious;
    case APPCOMMAND_MEDIA_STOP:
      return MediaKey::kStop;
  }
  return std::nullopt;
}

}  // namespace

class Win32RoomWindow::Impl final : public Window {
 public:
  Impl(SimulatedAol& aol, WindowHandle room, EventLoop& loop, const Text& title)
      : aol_(aol), room_(room), loop_(loop) {
    const wchar_t* rich = RichEditClass();
    RegisterClassOnce(kRoomClassName);
    font_.Reset(CreateFontW(-kFontPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                            DEFAULT_PITCH | FF_SWISS, kFontFace));
    // Centred on the work area: clear of the main window, which takes the
    // system's default place near the top-left corner.
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int x = area.left + std::max(0L, (area.right - area.left - kStartWidth) / 2);
    const int y = area.top + std::max(0L, (area.bottom - area.top - kStartHeight) / 2);
    Create(kRoomClassName, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, WS_EX_APPWINDOW, x, y,
           kStartWidth, kStartHeight);
    if (hwnd() == nullptr) return;
    SetWindowTextW(hwnd(), Wide(title));
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    transcript_ = CreateWindowExW(
        WS_EX_CLIENTEDGE, rich, L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0, 0,
        0, hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRoomTranscriptId)), instance,
        nullptr);
    entry_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0,
                             hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRoomEntryId)),
                             instance, nullptr);
    if (transcript_ != nullptr) {
      SendMessageW(transcript_, EM_SETBKGNDCOLOR, 0, RGB(255, 255, 255));
      CHARFORMAT2W format = {};
      format.cbSize = sizeof(format);
      format.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR;
      format.yHeight = kFontTwips;
      format.crTextColor = ToColorRef(kDefaultTextColour);
      wcsncpy(format.szFaceName, kFontFace, LF_FACESIZE - 1);
      SendMessageW(transcript_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    }
    if (entry_ != nullptr) {
      SendMessageW(entry_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
      // The entry's own procedure under ours: Enter sends, Up and Down
      // walk the history.
      SetWindowLongPtrW(entry_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      entry_proc_ = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(entry_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EntryProc)));
    }
    Layout();
  }

  ~Impl() override {
    if (entry_ != nullptr && entry_proc_ != nullptr) {
      SetWindowLongPtrW(entry_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(entry_proc_));
      SetWindowLongPtrW(entry_, GWLP_USERDATA, 0);
    }
  }

  void Show() {
    if (hwnd() == nullptr) return;
    ::ShowWindow(hwnd(), SW_SHOWNORMAL);
    UpdateWindow(hwnd());
    SetForegroundWindow(hwnd());
    if (entry_ != nullptr) SetFocus(entry_);
  }

  void AddLine(const Text& speaker, const Text& text, const std::vector<Colour>& colours,
               const std::vector<bool>& linked) {
    if (transcript_ == nullptr) return;
    const bool follow = AtEnd();
    CHARRANGE kept = {};
    SendMessageW(transcript_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    SendMessageW(transcript_, EM_SETREADONLY, FALSE, 0);
    LONG length = 0;
    if (!line_lengths_.empty()) Append(u"\r", kDefaultTextColour, false, false);
    if (!speaker.empty()) {
      Append(speaker + u":", kDefaultTextColour, true, false);
      Append(u" ", kDefaultTextColour, false, false);
      length += static_cast<LONG>(speaker.size()) + 2;
    }
    // Runs of one colour and one link state, each appended at once.
    std::size_t begin = 0;
    while (begin < text.size()) {
      const Colour colour = begin < colours.size() ? colours[begin] : kDefaultTextColour;
      const bool link = begin < linked.size() && linked[begin];
      std::size_t end = begin + 1;
      while (end < text.size() &&
             (end < colours.size() ? colours[end] : kDefaultTextColour) == colour &&
             (end < linked.size() && linked[end]) == link) {
        ++end;
      }
      Append(text.substr(begin, end - begin), colour, false, link);
      begin = end;
    }
    length += static_cast<LONG>(text.size());
    line_lengths_.push_back(length);
    if (line_lengths_.size() > kMaxLines) {
      // The oldest line and the line break after it.
      const LONG gone = line_lengths_.front() + 1;
      line_lengths_.pop_front();
      CHARRANGE oldest = {0, gone};
      SendMessageW(transcript_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&oldest));
      SendMessageW(transcript_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
      kept.cpMin = std::max(0L, kept.cpMin - gone);
      kept.cpMax = std::max(0L, kept.cpMax - gone);
    }
    SendMessageW(transcript_, EM_SETREADONLY, TRUE, 0);
    SendMessageW(transcript_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    if (follow) SendMessageW(transcript_, WM_VSCROLL, SB_BOTTOM, 0);
  }

  std::function<void()> on_close;
  std::function<void(MediaKey)> on_media_key;

 private:
  // At the end, or with nothing to scroll: a new line is followed.
  bool AtEnd() const {
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(transcript_, SB_VERT, &info) || info.nMax <= 0) return true;
    return info.nPos + static_cast<int>(info.nPage) >= info.nMax;
  }

  void Append(const Text& chars, Colour colour, bool bold, bool link) {
    CHARRANGE end = {-1, -1};
    SendMessageW(transcript_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    CHARFORMAT2W format = {};
    format.cbSize = sizeof(format);
    format.dwMask = CFM_COLOR | CFM_BOLD | CFM_UNDERLINE;
    format.dwEffects = (bold ? CFE_BOLD : 0) | (link ? CFE_UNDERLINE : 0);
    format.crTextColor = ToColorRef(colour);
    SendMessageW(transcript_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    SendMessageW(transcript_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(chars)));
  }

  void Layout() {
    RECT client;
    GetClientRect(hwnd(), &client);
    const int width = std::max(0L, client.right - 2 * kMargin);
    const int entry_top =
        std::max(kMargin, static_cast<int>(client.bottom) - kMargin - kEntryHeight);
    if (transcript_ != nullptr) {
      MoveWindow(transcript_, kMargin, kMargin, width, std::max(0, entry_top - 2 * kMargin), TRUE);
    }
    if (entry_ != nullptr) MoveWindow(entry_, kMargin, entry_top, width, kEntryHeight, TRUE);
  }

  bool OnMessage(UINT msg, WPARAM, LPARAM lparam, LRESULT& result) override {
    switch (msg) {
      case WM_SIZE:
        Layout();
        return true;
      case WM_SETFOCUS:
        // Activated (a click on the title, Alt+Tab): the keyboard goes where
        // the user types.
        if (entry_ != nullptr) SetFocus(entry_);
        return true;
      case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        limits->ptMinTrackSize = {kMinWidth, kMinHeight};
        return true;
      }
      case WM_APPCOMMAND:
        if (const std::optional<MediaKey> key = FromAppCommand(GET_APPCOMMAND_LPARAM(lparam));
            key && on_media_key) {
          const auto handler = on_media_key;
          handler(*key);
          result = TRUE;
          return true;
        }
        return false;  // the volume keys and the rest: the system's
    }
    return false;
  }

  void OnClose() override {
    if (on_close) {
      const auto handler = on_close;  // it may destroy this window
      handler();
    } else {
      ::ShowWindow(hwnd(), SW_HIDE);
    }
  }

  static LRESULT CALLBACK EntryProc(HWND edit, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(edit, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(edit, msg, wparam, lparam);
    bool handled = false;
    GuardCallback([&] { handled = self->OnEntryMessage(msg, wparam); });
    if (handled) return 0;
    return CallWindowProcW(self->entry_proc_, edit, msg, wparam, lparam);
  }

  bool OnEntryMessage(UINT msg, WPARAM wparam) {
    if (msg == WM_CHAR && (wparam == L'\r' || wparam == L'\n')) return true;  // no beep
    if (msg != WM_KEYDOWN) return false;
    std::optional<Text> shown;
    switch (wparam) {
      case VK_RETURN:
        Send();
        return true;
      case VK_UP:
        shown = history_.Older(WindowText(entry_));
        break;
      case VK_DOWN:
        shown = history_.Newer();
        break;
      default:
        return false;
    }
    if (shown) {
      SetWindowTextW(entry_, Wide(*shown));
      const auto end = static_cast<WPARAM>(shown->size());
      SendMessageW(entry_, EM_SETSEL, end, static_cast<LPARAM>(end));
    }
    return true;
  }

  void Send() {
    const Text line = WindowText(entry_);
    SetWindowTextW(entry_, L"");
    history_.Add(line);
    if (!line.empty()) TypeInRoom(aol_, room_, loop_, line);
  }

  SimulatedAol& aol_;
  WindowHandle room_;
  EventLoop& loop_;
  UniqueGdiObject font_;
  HWND transcript_ = nullptr;
  HWND entry_ = nullptr;
  WNDPROC entry_proc_ = nullptr;
  EntryHistory history_;
  std::deque<LONG> line_lengths_;
};

Win32RoomWindow::Win32RoomWindow(SimulatedAol& aol, WindowHandle room, EventLoop& loop,
                                 const Text& title)
    : aol_(&aol), room_(room), impl_(std::make_unique<Impl>(aol, room, loop, title)) {
  if (const Transcript* transcript = aol.RoomTranscript(room)) {
    for (const Transcript::Line& line : transcript->lines()) {
      impl_->AddLine(line.speaker, line.text, line.colours, line.linked);
    }
  }
  impl_->Show();
}

Win32RoomWindow::~Win32RoomWindow() = default;

void Win32RoomWindow::AddLine(const Text& speaker, const Text& text,
                              const std::vector<Colour>& colours) {
  impl_->AddLine(speaker, text, colours, NewestLineLinks(*aol_, room_, speaker, text));
}

void Win32RoomWindow::SetCloseHandler(std::function<void()> handler) {
  impl_->on_close = std::move(handler);
}

void Win32RoomWindow::SetMediaKeyHandler(std::function<void(MediaKey)> handler) {
  impl_->on_media_key = std::move(handler);
}

void* Win32RoomWindow::NativeWindow() const { return impl_->hwnd(); }

}  // namespace zolva
