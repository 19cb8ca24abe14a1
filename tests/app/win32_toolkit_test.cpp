// The native windows, created in this process and inspected through user32.
#include "app/win32/win32_toolkit.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/artwork.h"
#include "app/bitmap.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

// Gives null for a window that is not loaded, so callers check it before they use it.
HWND Handle(const Win32Toolkit& toolkit, WindowId id) {
  return static_cast<HWND>(toolkit.WindowHandle(id));
}

// Loaded and shown: what the user can see.
bool Shown(const Win32Toolkit& toolkit, WindowId id) {
  HWND hwnd = Handle(toolkit, id);
  return hwnd != nullptr && IsWindowVisible(hwnd);
}

const WindowLayout kIntroLayout{385, 193, Frame::kNone, Placement::kCenterScreen, IntroPicture()};
const WindowLayout kMainLayout{335, 190, Frame::kFixedSingle, Placement::kSystemDefault,
                               MainPicture()};
const WindowLayout kOutroLayout{385, 241, Frame::kFixedSingle, Placement::kCenterScreen,
                                OutroPicture()};

// The child's place in the parent's client coordinates; right and bottom are one past the last
// pixel, as in any RECT.
RECT ChildPlace(HWND parent, int id) {
  HWND child = GetDlgItem(parent, id);
  RECT r = {};
  GetWindowRect(child, &r);
  // GetWindowRect answers in screen coordinates. The null source window means the screen, and the
  // count of 2 maps the RECT as its two corner points.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The index must exist, so the tests check LB_GETCOUNT before they read lines. A wchar_t is 16
// bits on Windows, so the copy into UTF-16 goes unit by unit without loss.
std::u16string ListText(HWND list, int index) {
  const auto length = SendMessageW(list, LB_GETTEXTLEN, index, 0);
  // The length leaves out the terminating null that LB_GETTEXT also writes; that one lands on the
  // string's own terminator.
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  return std::u16string(text.begin(), text.end());
}

// Takes each window through its whole life in order: loaded hidden, made topmost while still
// hidden, shown, hidden, shown again and unloaded. Each step checks that it changed only its own
// part of the state.
TEST(Win32Toolkit, WindowsHaveNoTitleBarNoTaskbarButtonAndTheirClientSizes) {
  struct Case {
    WindowId id;
    const WindowLayout& setup;
    bool border;
  };
  Win32Toolkit toolkit;
  for (const Case& c :
       {Case{WindowId::kIntro, kIntroLayout, false}, Case{WindowId::kMain, kMainLayout, true},
        Case{WindowId::kOutro, kOutroLayout, true}}) {
    SCOPED_TRACE(static_cast<int>(c.id));
    toolkit.LoadWindow(c.id, c.setup);
    HWND hwnd = Handle(toolkit, c.id);
    ASSERT_NE(hwnd, nullptr);
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    const LONG ex_style = GetWindowLongW(hwnd, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_EQ(style & WS_DLGFRAME, 0);  // with WS_BORDER it would make a caption
    EXPECT_EQ(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ((style & WS_BORDER) != 0, c.border);
    // Windows gives a tool window no taskbar button, so this style stands for the button's
    // absence.
    EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_FALSE(ex_style & WS_EX_TOPMOST);

    RECT client;
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, c.setup.client_width);
    EXPECT_EQ(client.bottom, c.setup.client_height);
    RECT outer;
    GetWindowRect(hwnd, &outer);
    // The layout gives the client size and the border is added outside it, one pixel a side: the
    // main window's 335 becomes 337, while the borderless intro stays at 385.
    EXPECT_EQ(outer.right - outer.left, c.setup.client_width + (c.border ? 2 : 0));

    toolkit.KeepOnTop(c.id);
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(IsWindowVisible(hwnd));  // made topmost, not shown
    toolkit.ShowWindow(c.id);
    EXPECT_TRUE(Shown(toolkit, c.id));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    toolkit.HideWindow(c.id);
    EXPECT_FALSE(Shown(toolkit, c.id));
    toolkit.ShowWindow(c.id);
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);  // still topmost
    toolkit.UnloadWindow(c.id);
    // Unloading destroys the window at once, not merely hides it, and the toolkit forgets the
    // handle, so a stale one is not handed out.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(toolkit.WindowHandle(c.id), nullptr);
    EXPECT_FALSE(Shown(toolkit, c.id));
  }
}

// What the window paints, through WM_PRINTCLIENT into a memory bitmap that
// starts out in a colour no picture uses.
class PaintedPixels {
 public:
  // The bitmap is filled with the marker colour before the window is asked to paint, so a pixel
  // that still holds it was not drawn. SendMessageW returns only after the window has handled the
  // message.
  PaintedPixels(HWND hwnd, int width, int height) : width_(width) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc_ = CreateCompatibleDC(nullptr);
    // The pixel memory belongs to the bitmap: bits_ is valid until the bitmap is deleted and is
    // not freed by itself.
    bitmap_ =
        CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    for (int i = 0; i < width * height; ++i) bits_[i] = kUnpainted;
    SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
    // GDI may hold drawing calls back in a batch; they must be carried out before the pixels are
    // read straight from memory.
    GdiFlush();
  }
  // The old bitmap goes back first, because a bitmap still selected into a device context cannot
  // be deleted properly.
  ~PaintedPixels() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // 0xRRGGBB
  std::uint32_t At(int x, int y) const { return bits_[y * width_ + x] & 0xFFFFFF; }

  // Compared with what At returns, which drops the top byte, so whatever GDI leaves in that byte
  // does not matter.
  static constexpr std::uint32_t kUnpainted = 0xFF00FF;

 private:
  // Also the distance between rows in pixels: at 32 bits a pixel, rows need no padding.
  int width_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  std::uint32_t* bits_ = nullptr;
};

// The expected colour, in the same 0xRRGGBB form as PaintedPixels::At. The picture must decode, as
// the result is used unchecked.
std::uint32_t PicturePixel(std::span<const std::uint8_t> picture, int x, int y) {
  const RgbImage image = *DecodeBitmap(picture);
  // Three bytes a pixel, rows from the top without padding: in a picture 100 wide, the pixel at
  // 5,2 starts at byte (2 * 100 + 5) * 3 = 615.
  const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
  return (p[0] << 16) | (p[1] << 8) | p[2];
}

TEST(Win32Toolkit, PicturesArePaintedUnscaledFromTheTopLeft) {
  Win32Toolkit toolkit;
  for (const WindowLayout* setup : {&kIntroLayout, &kMainLayout, &kOutroLayout}) {
    const WindowId id = setup == &kIntroLayout  ? WindowId::kIntro
                        : setup == &kMainLayout ? WindowId::kMain
                                                : WindowId::kOutro;
    toolkit.LoadWindow(id, *setup);
    const PaintedPixels painted(Handle(toolkit, id), setup->client_width, setup->client_height);
    const RgbImage picture = *DecodeBitmap(setup->picture);
    // Each point must lie in both the picture and the client area; row 188 is close to the bottom
    // of the main window's 190. Points far from the corner are the ones that a scaled or shifted
    // picture would get wrong.
    for (auto [x, y] : {std::pair{0, 0}, {40, 150}, {picture.width - 2, 3}, {5, 188}}) {
      EXPECT_EQ(painted.At(x, y), PicturePixel(setup->picture, x, y)) << x << "," << y;
    }
    // The strip right of a picture narrower than the client area is left to
    // the window's background.
    if (picture.width < setup->client_width) {
      EXPECT_EQ(painted.At(picture.width, 10), PaintedPixels::kUnpainted);
    }
  }
}

TEST(Win32Toolkit, CentredWindowsSitInTheMiddleOfTheScreen) {
  Win32Toolkit toolkit;
  toolkit.LoadWindow(WindowId::kIntro, kIntroLayout);
  RECT r;
  GetWindowRect(Handle(toolkit, WindowId::kIntro), &r);
  // The tolerance covers odd sizes: 385 pixels on a screen 1920 wide leave 767.5 on each side, so
  // a left edge at 767 puts the middle at 959.5 instead of 960.
  EXPECT_NEAR((r.left + r.right) / 2.0, GetSystemMetrics(SM_CXSCREEN) / 2.0, 1.0);
  EXPECT_NEAR((r.top + r.bottom) / 2.0, GetSystemMetrics(SM_CYSCREEN) / 2.0, 1.0);
}

TEST(Win32Toolkit, MainWindowControlsLieAtTheirPlaces) {
  Win32Toolkit toolkit;
  toolkit.LoadWindow(WindowId::kMain, kMainLayout);
  HWND main = Handle(toolkit, WindowId::kMain);
  struct Case {
    int id;
    const wchar_t* kind;
    RECT place;
  };
  // Places are left, top, right and bottom in the client area. The exact bottoms count: a list box
  // may shrink to a whole number of lines unless it is created with LBS_NOINTEGRALHEIGHT.
  for (const Case& c : {Case{kList1Id, L"ListBox", {96, 40, 329, 94}},
                        Case{kFile1Id, L"ListBox", {96, 112, 329, 166}},
                        Case{kCommand1Id, L"Button", {320, 0, 336, 16}},
                        Case{kList2Id, L"ListBox", {360, 80, 369, 97}}}) {
    SCOPED_TRACE(c.id);
    HWND child = GetDlgItem(main, c.id);
    ASSERT_NE(child, nullptr);
    wchar_t kind[32] = {};
    GetClassNameW(child, kind, 32);
    // Compared without regard to case, as Windows does with window class names.
    EXPECT_EQ(lstrcmpiW(kind, c.kind), 0);
    const RECT r = ChildPlace(main, c.id);
    EXPECT_EQ(r.left, c.place.left);
    EXPECT_EQ(r.top, c.place.top);
    EXPECT_EQ(r.right, c.place.right);
    EXPECT_EQ(r.bottom, c.place.bottom);
  }
  // The ready-made LBS_STANDARD style includes LBS_SORT. Sorting would move lines away from the
  // indexes the application uses for them.
  EXPECT_EQ(GetWindowLongW(GetDlgItem(main, kList1Id), GWL_STYLE) & LBS_SORT, 0);
  EXPECT_EQ(GetWindowLongW(GetDlgItem(main, kFile1Id), GWL_STYLE) & LBS_SORT, 0);
  wchar_t caption[8] = {};
  // The size counts the terminating null, so up to 7 characters fit and a caption longer than the
  // X would show.
  GetWindowTextW(GetDlgItem(main, kCommand1Id), caption, 8);
  EXPECT_EQ(std::wstring(caption), L"X");
  // List2 lies right of the client area: never in view.
  RECT client;
  GetClientRect(main, &client);
  EXPECT_GE(ChildPlace(main, kList2Id).left, client.right);
}

// Checks the lists in three ways: the text and selection they hold, the colours the main window
// gives when asked, and the pixels they paint.
TEST(Win32Toolkit, ListsAreWhiteOnBlackAndKeepTheirLinesInOrder) {
  Win32Toolkit toolkit;
  toolkit.LoadWindow(WindowId::kMain, kMainLayout);
  HWND main = Handle(toolkit, WindowId::kMain);
  HWND list1 = GetDlgItem(main, kList1Id);
  HWND file1 = GetDlgItem(main, kFile1Id);
  toolkit.AddHelpLine(u"               Mp3 Player Options       ");
  toolkit.AddHelpLine(u".dir  -  sets directory");
  toolkit.AddHelpLine(u".ad  -  advertises the prog");
  ASSERT_EQ(SendMessageW(list1, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(ListText(list1, 0), u"               Mp3 Player Options       ");
  EXPECT_EQ(ListText(list1, 2), u".ad  -  advertises the prog");

  // The second argument is the index of the entry to select, counted from 0.
  toolkit.ShowFileList({u"zebra.mp3", u"Ærø – ünïcode.mp3", u"alpha.mp3"}, 1);
  ASSERT_EQ(SendMessageW(file1, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(ListText(file1, 0), u"zebra.mp3");  // the listing's order, not sorted
  EXPECT_EQ(ListText(file1, 1), u"Ærø – ünïcode.mp3");
  EXPECT_EQ(SendMessageW(file1, LB_GETCURSEL, 0, 0), 1);
  // The same names with -1: the earlier selection of entry 1 must not survive the refill.
  toolkit.ShowFileList({u"zebra.mp3", u"Ærø – ünïcode.mp3", u"alpha.mp3"}, -1);
  EXPECT_EQ(SendMessageW(file1, LB_GETCURSEL, 0, 0), LB_ERR);
  // A new list replaces the old one: one entry is left, not four.
  toolkit.ShowFileList({u"one.mp3"}, 0);
  ASSERT_EQ(SendMessageW(file1, LB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(ListText(file1, 0), u"one.mp3");

  for (HWND list : {list1, file1}) {
    HDC dc = GetDC(list);
    // An odd colour set beforehand, so that the white found below must come from the handler.
    SetTextColor(dc, RGB(1, 2, 3));
    // A list box asks its parent for its colours with this message; the test asks in its place.
    // The parent sets the text colours on the device context and returns the brush for the
    // background.
    const auto brush = SendMessageW(main, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                    reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetBkColor(dc), RGB(0, 0, 0));
    ReleaseDC(list, dc);
  }

  // What the lists really paint (no selection, which has its own colours):
  // mostly black, with pure white letters.
  toolkit.ShowFileList({u"zebra.mp3", u"alpha.mp3"}, -1);
  for (HWND list : {list1, file1}) {
    SCOPED_TRACE(list == list1 ? "List1" : "File1");
    RECT client;
    GetClientRect(list, &client);
    const PaintedPixels painted(list, client.right, client.bottom);
    int black = 0, white = 0;
    for (int y = 0; y < client.bottom; ++y) {
      for (int x = 0; x < client.right; ++x) {
        // Each comparison adds 0 or 1. Pixels left in the marker colour, and grey edges of
        // smoothed letters, count as neither.
        black += painted.At(x, y) == 0x000000;
        white += painted.At(x, y) == 0xFFFFFF;
      }
    }
    // In a client area of 200 by 50, more than 7,500 of the 10,000 pixels must be black.
    EXPECT_GT(black, client.right * client.bottom * 3 / 4);
    EXPECT_GT(white, 20);
  }
}

TEST(Win32Toolkit, UserActionsRaiseTheirEvents) {
  Win32Toolkit toolkit;
  // Neither an index nor the -1 for no selection, so any call of the handler changes it.
  int closes = 0, presses = 0, clicked = -2;
  std::vector<WindowId> close_requests;
  toolkit.SetEvents({.close_button_clicked = [&] { ++closes; },
                     .main_picture_pressed = [&] { ++presses; },
                     .file_list_clicked = [&](int index) { clicked = index; },
                     .close_requested = [&](WindowId id) { close_requests.push_back(id); }});
  toolkit.LoadWindow(WindowId::kIntro, kIntroLayout);
  toolkit.LoadWindow(WindowId::kMain, kMainLayout);
  HWND main = Handle(toolkit, WindowId::kMain);
  toolkit.ShowWindow(WindowId::kMain);
  toolkit.ShowFileList({u"a.mp3", u"b.mp3", u"c.mp3"}, -1);

  // BM_CLICK makes the button notify its parent within this call, so the count can be checked
  // straight away.
  SendMessageW(GetDlgItem(main, kCommand1Id), BM_CLICK, 0, 0);
  EXPECT_EQ(closes, 1);

  // A press on the picture, with any button; a press on the intro is nothing.
  SendMessageW(main, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 180));
  SendMessageW(main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 180));
  SendMessageW(Handle(toolkit, WindowId::kIntro), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(presses, 2);

  // The user picks an entry: the list box tells its parent the selection changed.
  HWND file1 = GetDlgItem(main, kFile1Id);
  // LB_SETCURSEL sends no notification, so the test sends LBN_SELCHANGE itself. That message
  // carries no index: the 2 expected below has to be read from the list.
  SendMessageW(file1, LB_SETCURSEL, 2, 0);
  SendMessageW(main, WM_COMMAND, MAKEWPARAM(kFile1Id, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(file1));
  EXPECT_EQ(clicked, 2);
  // Setting the selection from the program raises nothing.
  clicked = -2;
  toolkit.ShowFileList({u"a.mp3", u"b.mp3", u"c.mp3"}, 0);
  // Delivers whatever is still queued, so an event that was posted rather than sent would show as
  // well.
  toolkit.DispatchPending();
  EXPECT_EQ(clicked, -2);

  // Alt+F4 and the like: the window stays until the application unloads it.
  SendMessageW(main, WM_CLOSE, 0, 0);
  // One request, for the right window. The default handling of WM_CLOSE would have destroyed the
  // window, so the toolkit must answer the message itself.
  EXPECT_EQ(close_requests, std::vector<WindowId>{WindowId::kMain});
  EXPECT_TRUE(IsWindow(main));
}

// Each handler destroys the main window while that window is still handling the message, so
// nothing after the handler's return may depend on the window or its state.
TEST(Win32Toolkit, WindowUnloadedFromItsOwnHandlerGoesSafely) {
  Win32Toolkit toolkit;
  ToolkitEvents events;
  events.close_requested = [&](WindowId id) { toolkit.UnloadWindow(id); };
  events.close_button_clicked = [&] { toolkit.UnloadWindow(WindowId::kMain); };
  toolkit.SetEvents(events);
  // Road 0 closes the window itself; road 1 clicks its button, which is destroyed with its parent
  // in the middle of the click. The second load also shows that an unloaded window can be loaded
  // again.
  for (int road = 0; road < 2; ++road) {
    toolkit.LoadWindow(WindowId::kMain, kMainLayout);
    HWND main = Handle(toolkit, WindowId::kMain);
    if (road == 0) {
      SendMessageW(main, WM_CLOSE, 0, 0);
    } else {
      SendMessageW(GetDlgItem(main, kCommand1Id), BM_CLICK, 0, 0);
    }
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(toolkit.WindowHandle(WindowId::kMain), nullptr);
    // Runs what may still be queued for the destroyed window.
    toolkit.DispatchPending();
  }
}

// An exception must not unwind through user32's call of a window procedure. It has to be held
// there and thrown again once the dispatch is back in the program's own code.
TEST(Win32Toolkit, ExceptionFromAHandlerComesOutOfTheLoopNotTheWindowProcedure) {
  Win32Toolkit toolkit;
  SteadyClock clock;
  // Declared after the clock and the toolkit it is given, so it is destroyed before them.
  EventLoop loop(clock, &toolkit);
  ToolkitEvents events;
  int clicks = 0;
  events.close_button_clicked = [&clicks] {
    ++clicks;
    throw std::runtime_error("boom");
  };
  toolkit.SetEvents(events);
  toolkit.LoadWindow(WindowId::kMain, kMainLayout);
  // Two clicks queued: the second waits for the pass after the throw.
  for (int i = 0; i < 2; ++i) {
    // Posted, not sent: a sent message would run the handler here, outside the loop. The null
    // control handle means that the button is known by its id alone.
    PostMessageW(Handle(toolkit, WindowId::kMain), WM_COMMAND, MAKEWPARAM(kCommand1Id, BN_CLICKED),
                 0);
  }
  EXPECT_THROW(loop.RunPending(), std::runtime_error);
  EXPECT_EQ(clicks, 1);
  EXPECT_THROW(loop.RunPending(), std::runtime_error);
  EXPECT_EQ(clicks, 2);
  // Two passes used up both clicks; a third finds neither a message nor an exception left over.
  EXPECT_FALSE(loop.RunPending());  // each thrown once
}

// A thread's start routine: WINAPI, which a lambda cannot be on i686.
DWORD WINAPI WakeSoon(void* toolkit) {
  // Leaves the main thread time to enter its wait first.
  Sleep(50);
  static_cast<Win32Toolkit*>(toolkit)->Wake();
  return 0;
}

TEST(Win32Toolkit, WakeEndsAWaitFromAnotherThread) {
  Win32Toolkit toolkit;
  // Empties the queue, so that an earlier message cannot end the wait in place of Wake.
  toolkit.DispatchPending();
  const DWORD start = GetTickCount();
  HANDLE thread = CreateThread(nullptr, 0, WakeSoon, &toolkit, 0, nullptr);
  toolkit.WaitFor(10.0);
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 0x20,
  // or 32 ms.
  const DWORD waited = GetTickCount() - start;
  // The thread uses the toolkit through a bare pointer, so it must end before the toolkit does.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  // Far above the 50 ms before the wake and far below the 10 s limit, so a slow machine still
  // passes and a missed wake does not.
  EXPECT_LT(waited, 5000u);

  // A posted window message also ends the wait, and is dispatched by it.
  toolkit.LoadWindow(WindowId::kMain, kMainLayout);
  int closes = 0;
  ToolkitEvents events;
  events.close_button_clicked = [&] { ++closes; };
  toolkit.SetEvents(events);
  PostMessageW(Handle(toolkit, WindowId::kMain), WM_COMMAND, MAKEWPARAM(kCommand1Id, BN_CLICKED),
               0);
  toolkit.WaitFor(10.0);
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace zolva
