// zolva-practice-room: a stand-in for the chat client with real Win32 windows,
// for trying the program without the client and for the Windows tests of the
// chat room link and of the whole program. It builds the client's window tree
// in its own process and shows it: the room's transcript, each character in
// the colour its markup gives and links underlined, and below it the entry
// box, where the person types as the signed-on user and presses Enter.
//
//   "AOL Frame25" > "MDIClient" > "AOL Child" windows: a chat room on top (its
//   children in order "RICHCNTL" transcript, "RICHCNTL" entry box,
//   "_AOL_Listbox", "_AOL_Icon", "_AOL_Static") and the welcome window
//   "Welcome, NAME!" below it.
//
// and behaves like the simulated client, whose transcript it reuses: WM_SETTEXT
// to the entry box stores the text, WM_CHAR 13 posts it (markup interpreted)
// as a line of the signed-on user and clears the entry, and WM_GETTEXT of the
// transcript gives "NAME:\tTEXT" lines joined by "\r\n" (8-bit, the system code
// page). Every change of the transcript raises EVENT_OBJECT_VALUECHANGE for
// it, so a WinEvent hook learns of new lines as they come.
//
// Options:
//   --screen-name NAME  the signed-on user (default "ZolvaUser")
//   --room NAME         the caption of the chat room (default "Lobby")
//   --line-limit N      lines the transcript keeps (default 500)
//   --log FILE          also append every line that appears in the room to FILE
//   --say-file FILE     watch FILE: every complete line appended to it is said
//                       in the room (read every 50 ms from where it was left)
//   --hang-file FILE    with --say-file: once FILE exists, stop pumping messages
//                       for good, as a hung client does (a test of the program's
//                       timeouts; the process then only ends when killed)
//
// Every line that appears in the room is written, flushed, to stdout (and to
// the --log file) as "NAME\tTEXT\n" in UTF-8, with the markup interpreted; a
// notice of the client has an empty NAME. Lines to say, in the --say-file (UTF-8)
// or by WM_COPYDATA to the frame window (dwData 1, 8-bit code page, no
// terminating zero needed), are "NAME\tTEXT"; a line without a tab is a notice.
// It stays up until it is killed or its frame gets WM_CLOSE.
#include <windows.h>

// After windows.h.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chatroom/simulated/transcript.h"
#include "util/text.h"

namespace zolva {
namespace {

constexpr ULONG_PTR kSayData = 1;
constexpr UINT_PTR kSayFileTimer = 1;
constexpr UINT kSyncView = WM_APP + 1;

// The transcript as the view shows it: each line's characters with their
// width and style, and the rows it wraps into at the view's width. Kept per
// line as lines come, so a new line costs the layout and paint of that line
// alone.
enum Style { kPlain, kBold, kLink };
struct Cell {
  wchar_t ch;
  Colour colour;
  Style style;
  int width;
};
struct LineView {
  std::vector<Cell> cells;
  std::vector<std::pair<std::size_t, std::size_t>> rows;  // [begin, end) of the cells
};

class StandIn {
 public:
  ~StandIn();
  Text screen_name = u"ZolvaUser";
  std::string room_name = "Lobby";
  std::size_t line_limit = Transcript::kDefaultLineLimit;
  std::filesystem::path log_path;
  std::filesystem::path say_path;
  std::filesystem::path hang_path;

  bool Create(HINSTANCE instance);
  LRESULT FrameMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT RichTextMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Writes the lines shown since the last call to stdout and the log.
  void WriteOut();

 private:
  void SayLine(const Text& line);
  void Shown(const Transcript::Line& line);
  void ReadSayFile();
  void Layout();
  void PaintTranscript(HWND window);
  LRESULT TranscriptMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LineView ViewOf(const Transcript::Line& line);
  void WrapRows(LineView& view) const;
  int CharWidth(HDC dc, wchar_t ch, Style style);
  // Rows that fit in the view, at least one.
  int PageRows() const;
  // Where the rows are drawn: inside the frame, above a small margin.
  RECT RowArea() const;
  void ScrollTo(int end_row);
  // Lays out the lines said since the last call and drops those trimmed.
  void SyncView();
  void UpdateScrollBar();

  HWND frame_ = nullptr;
  HWND mdi_ = nullptr;
  HWND room_ = nullptr;
  std::vector<HWND> markers_;
  HWND transcript_window_ = nullptr;
  HWND entry_ = nullptr;
  Transcript transcript_;
  std::streamoff say_offset_ = 0;
  std::ofstream log_;

  HFONT fonts_[3] = {};
  int row_height_ = 16;
  std::unordered_map<std::uint32_t, int> char_widths_;  // by style and character
  int view_width_ = 0;                                  // the rows' right edge
  std::deque<LineView> views_;                          // one per transcript line
  int total_rows_ = 0;
  // Rows above the view's bottom edge: total_rows_ while the view follows
  // the newest line; less once it is scrolled back.
  int end_row_ = 0;
  int wheel_delta_ = 0;         // wheel turns not yet worth a row
  std::size_t lines_said_ = 0;  // ever added to the transcript
  std::size_t lines_laid_ = 0;  // of those, laid out in views_
  bool view_due_ = false;       // a kSyncView is posted
  std::string unwritten_;       // lines shown, not yet written out
};

StandIn::~StandIn() {
  for (HFONT font : fonts_) {
    if (font != nullptr) DeleteObject(font);
  }
}

StandIn* g_stand_in = nullptr;
// The entry box is a real edit control under the client's class name: the
// class "RICHCNTL" borrows the edit control's procedure, which the entry box
// passes its messages on to.
WNDPROC g_edit_procedure = nullptr;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    if (g_stand_in != nullptr) return g_stand_in->FrameMessage(window, message, wparam, lparam);
  } catch (const std::exception&) {
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK RichTextProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    if (g_stand_in != nullptr) {
      return g_stand_in->RichTextMessage(window, message, wparam, lparam);
    }
  } catch (const std::exception&) {
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

bool Register(HINSTANCE instance, const char* class_name, WNDPROC procedure) {
  WNDCLASSEXA window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name;
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  return RegisterClassExA(&window_class) != 0;
}

HWND Child(HINSTANCE instance, const char* class_name, const char* caption, HWND parent,
           DWORD style = WS_CHILD | WS_VISIBLE) {
  HWND child = CreateWindowExA(0, class_name, caption, style, 0, 0, 100, 100, parent, nullptr,
                               instance, nullptr);
  // Siblings in creation order, the first on top, whatever the system's habit.
  SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return child;
}

bool StandIn::Create(HINSTANCE instance) {
  transcript_.SetLineLimit(line_limit);
  WNDCLASSEXA edit = {};
  edit.cbSize = sizeof(edit);
  if (!GetClassInfoExA(nullptr, "EDIT", &edit)) return false;
  g_edit_procedure = edit.lpfnWndProc;
  edit.lpfnWndProc = RichTextProc;
  edit.hInstance = instance;
  edit.lpszClassName = "RICHCNTL";
  edit.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  if (!Register(instance, "AOL Frame25", FrameProc) ||
      !Register(instance, "AOL Child", DefWindowProcA) || RegisterClassExA(&edit) == 0 ||
      !Register(instance, "_AOL_Listbox", DefWindowProcA) ||
      !Register(instance, "_AOL_Icon", DefWindowProcA) ||
      !Register(instance, "_AOL_Static", DefWindowProcA)) {
    return false;
  }
  const std::string title =
      "Practice room: " + room_name + " (signed on as " + ToCodePage(screen_name) + ")";
  // Shown whole in the title bar; the program sees the 8-bit captions below.
  const Text wide_title =
      u"Practice room: " + FromCodePage(room_name) + u" (signed on as " + screen_name + u")";
  // Centred: clear of the program's main window, which goes to the
  // system's default place near the top-left corner.
  const int width = 560, height = 400;
  frame_ = CreateWindowExA(0, "AOL Frame25", title.c_str(), WS_OVERLAPPEDWINDOW,
                           (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                           (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                           nullptr, instance, nullptr);
  if (frame_ == nullptr) return false;
  SetWindowTextW(frame_, reinterpret_cast<const wchar_t*>(wide_title.c_str()));
  CLIENTCREATESTRUCT client = {};
  client.idFirstChild = 0xFF00;
  HWND mdi = CreateWindowExA(0, "MDIClient", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                             800, 600, frame_, nullptr, instance, &client);
  if (mdi == nullptr) return false;
  mdi_ = mdi;
  const std::string welcome = "Welcome, " + ToCodePage(screen_name) + "!";
  Child(instance, "AOL Child", welcome.c_str(), mdi);
  HWND room =
      CreateWindowExA(0, "AOL Child", room_name.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                      0, 400, 300, mdi, nullptr, instance, nullptr);
  SetWindowPos(room, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  room_ = room;
  const auto font = [](int weight, bool underline) {
    return CreateFontW(-15, 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Arial");
  };
  fonts_[kPlain] = font(FW_NORMAL, false);
  fonts_[kBold] = font(FW_BOLD, false);
  fonts_[kLink] = font(FW_NORMAL, true);
  if (!log_path.empty()) log_.open(log_path, std::ios::binary | std::ios::app);
  transcript_window_ = Child(instance, "RICHCNTL", "", room, WS_CHILD | WS_VISIBLE | WS_VSCROLL);
  if (HDC dc = GetDC(transcript_window_)) {
    HGDIOBJ old_font = SelectObject(dc, fonts_[kPlain]);
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(dc, &metrics)) row_height_ = metrics.tmHeight + 2;
    SelectObject(dc, old_font);
    ReleaseDC(transcript_window_, dc);
  }
  // As a rich-text control does: every change of the text raises a value
  // change, for a watcher out of context (once a line is added, before the
  // trim, and again after it).
  transcript_.SetChangeHook([window = transcript_window_] {
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
  });
  entry_ =
      Child(instance, "RICHCNTL", "", room, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL);
  for (const char* marker : {"_AOL_Listbox", "_AOL_Icon", "_AOL_Static"}) {
    markers_.push_back(Child(instance, marker, "", room));
  }
  if (!say_path.empty()) SetTimer(frame_, kSayFileTimer, 50, nullptr);
  Layout();
  ShowWindow(frame_, SW_SHOWNORMAL);
  SetFocus(entry_);
  return true;
}

LRESULT StandIn::FrameMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (data == nullptr || data->dwData != kSayData) return FALSE;
      const std::string bytes(static_cast<const char*>(data->lpData), data->cbData);
      SayLine(FromCodePage(std::string_view(bytes.c_str())));
      return TRUE;
    }
    case WM_TIMER:
      if (wparam == kSayFileTimer) {
        if (!hang_path.empty() && std::ifstream(hang_path)) {
          WriteOut();
          for (;;) Sleep(INFINITE);
        }
        ReadSayFile();
      }
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel goes to the focus, the entry box, and up to here: it
      // scrolls the transcript.
      if (transcript_window_ != nullptr) {
        return SendMessageA(transcript_window_, message, wparam, lparam);
      }
      return 0;
    case WM_SETFOCUS:
      if (entry_ != nullptr) SetFocus(entry_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

LRESULT StandIn::RichTextMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window == transcript_window_) {
    return TranscriptMessage(window, message, wparam, lparam);
  } else if (window == entry_ && message == WM_CHAR && wparam == 13) {
    // Read wide: the 8-bit call would give a typed lookalike ("Ｚ") as its
    // best fit ("Z"); the transcript's own conversion makes it '?'.
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return 0;
    std::wstring typed(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, typed.data(), length + 1);
    typed.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    // Said first: the entry box is cleared while a watcher reads.
    Shown(transcript_.Say(screen_name, Text(typed.begin(), typed.end())));
    SetWindowTextA(window, "");
    return 0;
  }
  if (g_edit_procedure != nullptr) {
    return CallWindowProcA(g_edit_procedure, window, message, wparam, lparam);
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT StandIn::TranscriptMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT || message == WM_SIZE || message == WM_VSCROLL ||
      message == WM_MOUSEWHEEL || message == kSyncView) {
    SyncView();
  }
  switch (message) {
    case kSyncView:
      WriteOut();
      return 0;
    case SBM_GETSCROLLINFO:
      // As a scrollbar control answers: another process (a test) cannot ask
      // for a window's own bar directly.
      if (lparam == 0) return FALSE;
      return GetScrollInfo(window, SB_VERT, reinterpret_cast<SCROLLINFO*>(lparam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(transcript_.WindowTextLength());
    case WM_GETTEXT: {
      const std::string& text = transcript_.WindowText();
      const std::size_t size = static_cast<std::size_t>(wparam);
      char* buffer = reinterpret_cast<char*>(lparam);
      if (buffer == nullptr || size == 0) return 0;
      const std::size_t copied = text.size() < size - 1 ? text.size() : size - 1;
      text.copy(buffer, copied);
      buffer[copied] = '\0';
      return static_cast<LRESULT>(copied);
    }
    case WM_SETTEXT:
      return TRUE;  // read-only: what it shows comes from the room
    case WM_ERASEBKGND:
      return 1;  // painted whole
    case WM_PAINT:
      PaintTranscript(window);
      return 0;
    case WM_SIZE: {
      RECT area{};
      GetClientRect(window, &area);
      const int width = area.right - 6;
      if (width != view_width_) {
        view_width_ = width;
        const bool following = end_row_ == total_rows_;
        total_rows_ = 0;
        for (LineView& view : views_) {
          WrapRows(view);
          total_rows_ += static_cast<int>(view.rows.size());
        }
        end_row_ = following ? total_rows_ : end_row_;
      }
      ScrollTo(end_row_);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    }
    case WM_VSCROLL: {
      const int page = PageRows();
      int end = end_row_;
      switch (LOWORD(wparam)) {
        case SB_LINEUP:
          end -= 1;
          break;
        case SB_LINEDOWN:
          end += 1;
          break;
        case SB_PAGEUP:
          end -= page;
          break;
        case SB_PAGEDOWN:
          end += page;
          break;
        case SB_TOP:
          end = 0;
          break;
        case SB_BOTTOM:
          end = total_rows_;
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          SCROLLINFO info{};
          info.cbSize = sizeof info;
          info.fMask = SIF_TRACKPOS;
          GetScrollInfo(window, SB_VERT, &info);
          end = info.nTrackPos + page;
          break;
        }
        default:
          return 0;
      }
      ScrollTo(end);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      UINT lines_per_notch = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines_per_notch, 0);
      if (lines_per_notch == WHEEL_PAGESCROLL) lines_per_notch = static_cast<UINT>(PageRows());
      wheel_delta_ += GET_WHEEL_DELTA_WPARAM(wparam);
      const int notches = wheel_delta_ / WHEEL_DELTA;
      wheel_delta_ -= notches * WHEEL_DELTA;
      // Turned away from the user: back in time.
      ScrollTo(end_row_ - notches * static_cast<int>(lines_per_notch));
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

void StandIn::SyncView() {
  view_due_ = false;
  const std::deque<Transcript::Line>& lines = transcript_.lines();
  const std::size_t fresh = std::min(lines_said_ - lines_laid_, lines.size());
  lines_laid_ = lines_said_;
  // The new lines' rows, less those of the lines the room trimmed.
  int trimmed = 0;
  while (!views_.empty() && views_.size() + fresh > lines.size()) {
    trimmed += static_cast<int>(views_.front().rows.size());
    views_.pop_front();
  }
  int added = 0;
  for (std::size_t i = lines.size() - fresh; i < lines.size(); ++i) {
    views_.push_back(ViewOf(lines[i]));
    added += static_cast<int>(views_.back().rows.size());
  }
  if (added == 0 && trimmed == 0) return;
  const bool following = end_row_ == total_rows_;
  total_rows_ += added - trimmed;
  if (following) {
    // What is shown moves up by the new rows: only they are painted.
    end_row_ = total_rows_;
    const RECT rows = RowArea();
    ScrollWindowEx(transcript_window_, 0, -added * row_height_, &rows, &rows, nullptr, nullptr,
                   SW_INVALIDATE);
    UpdateScrollBar();
  } else {
    // Scrolled back: the same rows stay in view unless the trim took them.
    end_row_ -= trimmed;
    ScrollTo(end_row_);
  }
}

int StandIn::PageRows() const {
  const RECT rows = RowArea();
  return std::max(1, static_cast<int>(rows.bottom - rows.top) / row_height_);
}

RECT StandIn::RowArea() const {
  RECT area{};
  if (transcript_window_ != nullptr) GetClientRect(transcript_window_, &area);
  // Inside the one-pixel frame, the bottom row 4 pixels above the edge.
  return RECT{1, 1, std::max(1L, area.right - 1), std::max(1L, area.bottom - 4)};
}

// The view ends at `end_row` (kept within the transcript: never scrolled past
// its first page or its newest row).
void StandIn::ScrollTo(int end_row) {
  const int lowest = std::min(PageRows(), total_rows_);
  end_row = std::clamp(end_row, lowest, total_rows_);
  if (end_row != end_row_ && transcript_window_ != nullptr) {
    end_row_ = end_row;
    InvalidateRect(transcript_window_, nullptr, FALSE);
  }
  UpdateScrollBar();
}

void StandIn::UpdateScrollBar() {
  if (transcript_window_ == nullptr) return;
  // Always shown (greyed while all fits): a bar that came and went would
  // change the width the lines wrap at.
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = std::max(0, total_rows_ - 1);
  info.nPage = static_cast<UINT>(PageRows());
  info.nPos = std::max(0, end_row_ - PageRows());
  SetScrollInfo(transcript_window_, SB_VERT, &info, FALSE);
}

// The room fills the frame: the transcript above, the entry box below; the
// marker windows the program looks for take no room.
void StandIn::Layout() {
  if (frame_ == nullptr || room_ == nullptr) return;
  RECT client{};
  GetClientRect(frame_, &client);
  const int width = client.right, height = client.bottom;
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(mdi_, nullptr, 0, 0, width, height, flags);
  SetWindowPos(room_, nullptr, 0, 0, width, height, flags);
  const int entry_height = 26, margin = 6;
  SetWindowPos(transcript_window_, nullptr, margin, margin, width - 2 * margin,
               height - entry_height - 3 * margin, flags);
  SetWindowPos(entry_, nullptr, margin, height - entry_height - margin, width - 2 * margin,
               entry_height, flags);
  for (HWND marker : markers_) SetWindowPos(marker, nullptr, 0, 0, 0, 0, flags);
  InvalidateRect(transcript_window_, nullptr, TRUE);
}

int StandIn::CharWidth(HDC dc, wchar_t ch, Style style) {
  const std::uint32_t key = (static_cast<std::uint32_t>(style) << 16) | ch;
  const auto known = char_widths_.find(key);
  if (known != char_widths_.end()) return known->second;
  HGDIOBJ old_font = SelectObject(dc, fonts_[style]);
  SIZE size{};
  GetTextExtentPoint32W(dc, &ch, 1, &size);
  SelectObject(dc, old_font);
  char_widths_.emplace(key, size.cx);
  return size.cx;
}

// The speaker's name in bold, then every character in its colour, links
// underlined; wrapped to the view.
LineView StandIn::ViewOf(const Transcript::Line& line) {
  LineView view;
  HDC dc = GetDC(transcript_window_);
  const auto add = [&](char16_t ch, Colour colour, Style style) {
    const wchar_t c = ch == u'\t' ? L' ' : static_cast<wchar_t>(ch);
    view.cells.push_back({c, colour, style, CharWidth(dc, c, style)});
  };
  if (!line.notice) {
    for (char16_t ch : line.speaker + u": ") add(ch, 0, kBold);
  }
  for (std::size_t i = 0; i < line.text.size(); ++i) {
    const bool link = i < line.linked.size() && line.linked[i];
    add(line.text[i], i < line.colours.size() ? line.colours[i] : kDefaultTextColour,
        link ? kLink : kPlain);
  }
  ReleaseDC(transcript_window_, dc);
  WrapRows(view);
  return view;
}

// Rows broken after the last space that fits, or within a word wider than
// the view.
void StandIn::WrapRows(LineView& view) const {
  constexpr int kLeft = 6;
  view.rows.clear();
  const std::vector<Cell>& cells = view.cells;
  std::size_t begin = 0;
  do {
    int width = 0;
    std::size_t end = begin, last_break = begin;
    while (end < cells.size() &&
           (end == begin || kLeft + width + cells[end].width <= view_width_)) {
      width += cells[end].width;
      if (cells[end].ch == L' ') last_break = end + 1;
      ++end;
    }
    if (end < cells.size() && last_break > begin) end = last_break;
    view.rows.emplace_back(begin, end);
    begin = end;
  } while (begin < cells.size());
}

// The rows that end at end_row_, the last at the bottom; only those the
// paint asks for are drawn.
void StandIn::PaintTranscript(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT area{};
  GetClientRect(window, &area);
  FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FrameRect(dc, &area, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  const RECT rows_area = RowArea();
  HRGN clip = CreateRectRgnIndirect(&rows_area);
  SelectClipRgn(dc, clip);
  HGDIOBJ old_font = SelectObject(dc, fonts_[kPlain]);
  SetBkMode(dc, TRANSPARENT);
  constexpr int kLeft = 6;
  // Lines from the newest back, skipping those below the view.
  int row_end = total_rows_;
  for (auto line = views_.rbegin(); line != views_.rend(); ++line) {
    const int rows = static_cast<int>(line->rows.size());
    const int first_row = row_end - rows;
    row_end = first_row;
    if (first_row >= end_row_) continue;
    const int top = rows_area.bottom - (end_row_ - first_row) * row_height_;
    if (top + rows * row_height_ <= paint.rcPaint.top) break;
    for (int r = 0; r < rows; ++r) {
      const int y = top + r * row_height_;
      if (first_row + r >= end_row_) break;
      if (y + row_height_ <= paint.rcPaint.top || y >= paint.rcPaint.bottom) continue;
      int x = kLeft;
      const auto [begin, end] = line->rows[static_cast<std::size_t>(r)];
      for (std::size_t i = begin; i < end; ++i) {
        const Cell& cell = line->cells[i];
        SelectObject(dc, fonts_[cell.style]);
        SetTextColor(
            dc, RGB((cell.colour >> 16) & 0xFF, (cell.colour >> 8) & 0xFF, cell.colour & 0xFF));
        TextOutW(dc, x, y, &cell.ch, 1);
        x += cell.width;
      }
    }
  }
  SelectObject(dc, old_font);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  EndPaint(window, &paint);
}

void StandIn::SayLine(const Text& line) {
  const std::size_t tab = line.find(u'\t');
  if (tab == Text::npos) {
    Shown(transcript_.Notice(line));
  } else {
    Shown(transcript_.Say(line.substr(0, tab), line.substr(tab + 1)));
  }
}

void StandIn::Shown(const Transcript::Line& line) {
  ++lines_said_;
  // Laid out and written out once the messages already sent are answered:
  // a watcher reads the new text first.
  if (transcript_window_ != nullptr && !view_due_) {
    view_due_ = PostMessageA(transcript_window_, kSyncView, 0, 0) != 0;
  }
  unwritten_ += ToUtf8(line.speaker) + "\t" + ToUtf8(line.text) + "\n";
  if (transcript_window_ == nullptr) WriteOut();
}

void StandIn::WriteOut() {
  if (unwritten_.empty()) return;
  std::fwrite(unwritten_.data(), 1, unwritten_.size(), stdout);
  std::fflush(stdout);
  if (log_.is_open()) {
    log_.write(unwritten_.data(), static_cast<std::streamsize>(unwritten_.size())).flush();
  }
  unwritten_.clear();
}

void StandIn::ReadSayFile() {
  std::ifstream file(say_path, std::ios::binary);
  if (!file) return;
  file.seekg(say_offset_);
  std::string line;
  while (std::getline(file, line)) {
    if (file.eof()) break;  // an unfinished last line waits for its end
    say_offset_ += static_cast<std::streamoff>(line.size()) + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) SayLine(FromUtf8(line));
  }
}

constexpr char kUsage[] =
    "usage: zolva-practice-room [--screen-name NAME] [--room NAME] [--line-limit N]\n"
    "                           [--log FILE] [--say-file FILE] [--hang-file FILE]\n";

// The options come from the wide command line: the 8-bit argv the runtime
// builds maps a lookalike name to its best fit.
int Run() {
  StandIn stand_in;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) {
    std::fprintf(stderr, "zolva-practice-room: cannot read its command line\n");
    return 2;
  }
  struct Freed {
    LPWSTR* argv;
    ~Freed() { LocalFree(argv); }
  } freed{argv};
  for (int i = 1; i < argc; i += 2) {
    const std::wstring_view option = argv[i];
    if (option == L"--help" || option == L"-h") {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    const bool known = option == L"--screen-name" || option == L"--room" ||
                       option == L"--line-limit" || option == L"--log" || option == L"--say-file" ||
                       option == L"--hang-file";
    const std::string shown = ToUtf8(Text(option.begin(), option.end()));
    if (!known) {
      std::fprintf(stderr, "zolva-practice-room: unknown option %s\n%s", shown.c_str(), kUsage);
      return 2;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "zolva-practice-room: %s needs a value\n", shown.c_str());
      return 2;
    }
    const std::wstring_view value_view = argv[i + 1];
    const Text value(value_view.begin(), value_view.end());
    if (option == L"--screen-name") {
      stand_in.screen_name = value;
    } else if (option == L"--room") {
      stand_in.room_name = ToCodePage(value);
    } else if (option == L"--line-limit") {
      wchar_t* end = nullptr;
      const unsigned long limit = std::wcstoul(argv[i + 1], &end, 10);
      if (value.empty() || *end != L'\0' || limit == 0) {
        std::fprintf(stderr, "zolva-practice-room: --line-limit needs a whole number above 0\n");
        return 2;
      }
      stand_in.line_limit = limit;
    } else if (option == L"--log") {
      stand_in.log_path = std::filesystem::path(std::wstring(value_view));
    } else if (option == L"--say-file") {
      stand_in.say_path = std::filesystem::path(std::wstring(value_view));
    } else {
      stand_in.hang_path = std::filesystem::path(std::wstring(value_view));
    }
  }
  g_stand_in = &stand_in;
  if (!stand_in.Create(GetModuleHandleA(nullptr))) {
    std::fprintf(stderr, "zolva-practice-room: cannot create its windows\n");
    return 1;
  }
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  stand_in.WriteOut();
  g_stand_in = nullptr;
  return 0;
}

}  // namespace
}  // namespace zolva

int main() { return zolva::Run(); }
