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

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "chatroom/simulated/transcript.h"
#include "util/text.h"

namespace zolva {
namespace {

constexpr ULONG_PTR kSayData = 1;
constexpr UINT_PTR kSayFileTimer = 1;

class StandIn {
 public:
  Text screen_name = u"ZolvaUser";
  std::string room_name = "Lobby";
  std::size_t line_limit = Transcript::kDefaultLineLimit;
  std::filesystem::path log_path;
  std::filesystem::path say_path;
  std::filesystem::path hang_path;

  bool Create(HINSTANCE instance);
  LRESULT FrameMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT RichTextMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void SayLine(const Text& line);
  void Shown(const Transcript::Line& line);
  void ReadSayFile();
  void Layout();
  void PaintTranscript(HWND window);

  HWND frame_ = nullptr;
  HWND mdi_ = nullptr;
  HWND room_ = nullptr;
  std::vector<HWND> markers_;
  HWND transcript_window_ = nullptr;
  HWND entry_ = nullptr;
  Transcript transcript_;
  std::streamoff say_offset_ = 0;
};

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
  transcript_window_ = Child(instance, "RICHCNTL", "", room);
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
          for (;;) Sleep(INFINITE);
        }
        ReadSayFile();
      }
      return 0;
    case WM_SIZE:
      Layout();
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
    switch (message) {
      case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(transcript_.WindowTextLength());
      case WM_GETTEXT: {
        const std::string text = transcript_.WindowText();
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
      default:
        break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
  } else if (window == entry_ && message == WM_CHAR && wparam == 13) {
    // Read wide: the 8-bit call would give a typed lookalike ("Ｚ") as its
    // best fit ("Z"); the transcript's own conversion makes it '?'.
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return 0;
    std::wstring typed(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, typed.data(), length + 1);
    typed.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    SetWindowTextA(window, "");
    Shown(transcript_.Say(screen_name, Text(typed.begin(), typed.end())));
    return 0;
  }
  if (g_edit_procedure != nullptr) {
    return CallWindowProcA(g_edit_procedure, window, message, wparam, lparam);
  }
  return DefWindowProcA(window, message, wparam, lparam);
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

// The newest lines at the bottom, as many as fit, each wrapped at spaces to
// the width of the view; the speaker's name in bold black, then every
// character in its colour, links underlined.
void StandIn::PaintTranscript(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT area{};
  GetClientRect(window, &area);
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FrameRect(dc, &area, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  const auto font = [](int weight, bool underline) {
    return CreateFontW(-15, 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Arial");
  };
  const HFONT fonts[] = {font(FW_NORMAL, false), font(FW_BOLD, false), font(FW_NORMAL, true)};
  enum Style { kPlain, kBold, kLink };
  HGDIOBJ old_font = SelectObject(dc, fonts[kPlain]);
  SetBkMode(dc, TRANSPARENT);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int row_height = metrics.tmHeight + 2;
  const int left = 6, right = area.right - 6;

  struct Cell {
    wchar_t ch;
    Colour colour;
    Style style;
    int width;
  };
  const auto cells_of = [&](const Transcript::Line& line) {
    std::vector<Cell> cells;
    const auto add = [&](char16_t ch, Colour colour, Style style) {
      const wchar_t c = ch == u'\t' ? L' ' : static_cast<wchar_t>(ch);
      SelectObject(dc, fonts[style]);
      SIZE size{};
      GetTextExtentPoint32W(dc, &c, 1, &size);
      cells.push_back({c, colour, style, size.cx});
    };
    if (!line.notice) {
      for (char16_t ch : line.speaker + u": ") add(ch, 0, kBold);
    }
    for (std::size_t i = 0; i < line.text.size(); ++i) {
      const bool link = i < line.linked.size() && line.linked[i];
      add(line.text[i], i < line.colours.size() ? line.colours[i] : kDefaultTextColour,
          link ? kLink : kPlain);
    }
    return cells;
  };
  // Rows as [begin, end) of the cells: broken after the last space that
  // fits, or within a word wider than the view.
  const auto rows_of = [&](const std::vector<Cell>& cells) {
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    std::size_t begin = 0;
    do {
      int width = 0;
      std::size_t end = begin, last_break = begin;
      while (end < cells.size() && (end == begin || left + width + cells[end].width <= right)) {
        width += cells[end].width;
        if (cells[end].ch == L' ') last_break = end + 1;
        ++end;
      }
      if (end < cells.size() && last_break > begin) end = last_break;
      rows.emplace_back(begin, end);
      begin = end;
    } while (begin < cells.size());
    return rows;
  };

  int bottom = area.bottom - 4;
  for (auto line = transcript_.lines().rbegin(); line != transcript_.lines().rend() && bottom > 0;
       ++line) {
    const std::vector<Cell> cells = cells_of(*line);
    const auto rows = rows_of(cells);
    int y = bottom - static_cast<int>(rows.size()) * row_height;
    bottom = y;
    for (const auto& [begin, end] : rows) {
      int x = left;
      for (std::size_t i = begin; i < end; ++i) {
        const Cell& cell = cells[i];
        SelectObject(dc, fonts[cell.style]);
        SetTextColor(
            dc, RGB((cell.colour >> 16) & 0xFF, (cell.colour >> 8) & 0xFF, cell.colour & 0xFF));
        TextOutW(dc, x, y, &cell.ch, 1);
        x += cell.width;
      }
      y += row_height;
    }
  }
  SelectObject(dc, old_font);
  for (HFONT f : fonts) DeleteObject(f);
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
  if (transcript_window_ != nullptr) InvalidateRect(transcript_window_, nullptr, TRUE);
  const std::string out = ToUtf8(line.speaker) + "\t" + ToUtf8(line.text) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  if (!log_path.empty()) {
    std::ofstream log(log_path, std::ios::binary | std::ios::app);
    log << out;
  }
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
  g_stand_in = nullptr;
  return 0;
}

}  // namespace
}  // namespace zolva

int main() { return zolva::Run(); }
