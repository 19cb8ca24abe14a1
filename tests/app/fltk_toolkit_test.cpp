// The FLTK windows on a real X display (the test runs under xvfb-run).
#include "app/fltk/fltk_toolkit.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "app/artwork.h"
#include "app/bitmap.h"
#include "app/fltk/fltk_chat_window.h"
#include "chatroom/simulated/simulated_aol.h"
#include "fltk_pixels.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

const WindowLayout kIntroLayout{385, 193, Frame::kNone, Placement::kCenterScreen, IntroPicture()};
const WindowLayout kMainLayout{335, 190, Frame::kFixedSingle, Placement::kSystemDefault,
                               MainPicture()};
const WindowLayout kOutroLayout{385, 241, Frame::kFixedSingle, Placement::kCenterScreen,
                                OutroPicture()};

// Lets the X server map and FLTK draw what was shown.
void Settle() {
  // Draws what is pending, then turns the loop 20 times at up to 0.01 s each: about 0.2 s when
  // nothing happens, less when events cut the waits short.
  Fl::flush();
  for (int i = 0; i < 20; ++i) Fl::wait(0.01);
}

// Loaded and shown: what the user can see.
bool Shown(const FltkToolkit& toolkit, WindowId id) {
  // NativeWindow gives null for a window that is not loaded. visible() is FLTK's own flag, so a
  // window covered by another still counts as shown.
  const Fl_Window* window = toolkit.NativeWindow(id);
  return window != nullptr && window->visible() != 0;
}

std::array<int, 3> PixelOf(Fl_Window* window, int x, int y) { return ReadPixel(window, x, y); }

std::array<int, 3> PicturePixel(std::span<const std::uint8_t> picture, int x, int y) {
  const RgbImage image = *DecodeBitmap(picture);
  const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// A press (and what follows it) as X would deliver it, at a place in the window.
void MouseEvent(Fl_Window* window, int event, int x, int y) {
  Fl::e_x = x;
  Fl::e_y = y;
  // The root position is set along with the local one because the drag steps in the tests move
  // only e_x_root and e_y_root and expect the window to follow.
  Fl::e_x_root = window->x() + x;
  Fl::e_y_root = window->y() + y;
  // FLTK works out which button an event is for from the key symbol, so it must name the left
  // button before handle() is called.
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  window->handle(event);
}

// Gives each test a toolkit of its own, made only once a display is known to be named. When SetUp
// skips, the test body does not run, so toolkit() is not called on the empty pointer.
class FltkToolkitTest : public testing::Test {
 protected:
  void SetUp() override {
    // FLTK ends the process when it cannot open a display.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    owned_ = std::make_unique<FltkToolkit>();
  }
  std::unique_ptr<FltkToolkit> owned_;
  FltkToolkit& toolkit() { return *owned_; }
};

// Takes each window through load, keep on top, show, hide and unload, and looks at its visibility
// after each stage and at its pixels while it is shown.
TEST_F(FltkToolkitTest, WindowsHaveTheirSizesAndPicturesFromTheTopLeft) {
  struct Case {
    WindowId id;
    const WindowLayout& setup;
    int frame;
  };
  for (const Case& c :
       {Case{WindowId::kIntro, kIntroLayout, 0}, Case{WindowId::kMain, kMainLayout, 1},
        Case{WindowId::kOutro, kOutroLayout, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.id));
    toolkit().LoadWindow(c.id, c.setup);
    Fl_Window* window = toolkit().NativeWindow(c.id);
    ASSERT_NE(window, nullptr);
    // For the outro, 385 + 2 * 1 = 387 wide and 241 + 2 * 1 = 243 high; for the intro, without a
    // frame, the client size itself.
    EXPECT_EQ(window->w(), c.setup.client_width + 2 * c.frame);
    EXPECT_EQ(window->h(), c.setup.client_height + 2 * c.frame);
    EXPECT_EQ(window->border(), 0);  // no window-manager title bar
    EXPECT_FALSE(Shown(toolkit(), c.id));
    toolkit().KeepOnTop(c.id);
    EXPECT_FALSE(Shown(toolkit(), c.id));
    toolkit().ShowWindow(c.id);
    Settle();
    EXPECT_TRUE(Shown(toolkit(), c.id));

    const RgbImage picture = *DecodeBitmap(c.setup.picture);
    // The picture's corners at the client area's corner and one pixel in
    // from its far edge; beyond it (intro, outro) the window's own colour.
    EXPECT_EQ(PixelOf(window, c.frame, c.frame), PicturePixel(c.setup.picture, 0, 0));
    // A second point well inside the picture, to catch one that is shifted or scaled. In the main
    // window x = 41 is left of the lists, which start at 97, so no control covers it.
    EXPECT_EQ(PixelOf(window, c.frame + 40, c.frame + 150), PicturePixel(c.setup.picture, 40, 150));
    if (c.id != WindowId::kMain) {
      const int right = c.frame + picture.width;  // the one-pixel strip
      EXPECT_NE(PixelOf(window, right, c.frame + 10),
                PicturePixel(c.setup.picture, right - c.frame - 1, 10));
      unsigned char r, g, b;
      Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
      EXPECT_EQ(PixelOf(window, right, c.frame + 10), (std::array<int, 3>{r, g, b}));
    }
    if (c.frame == 1) {
      EXPECT_EQ(PixelOf(window, 0, 0), (std::array<int, 3>{0, 0, 0}));
    }

    toolkit().HideWindow(c.id);
    EXPECT_FALSE(Shown(toolkit(), c.id));
    toolkit().UnloadWindow(c.id);
    EXPECT_EQ(toolkit().NativeWindow(c.id), nullptr);
    EXPECT_FALSE(Shown(toolkit(), c.id));
  }
}

// Looks before the window is shown, so the place must be set on loading. Halves round down: on a
// screen 1280 wide, (1280 - 387) / 2 = 446.
TEST_F(FltkToolkitTest, CentredWindowsSitInTheMiddleOfTheScreen) {
  toolkit().LoadWindow(WindowId::kOutro, kOutroLayout);
  Fl_Window* window = toolkit().NativeWindow(WindowId::kOutro);
  EXPECT_EQ(window->x(), (Fl::w() - window->w()) / 2);
  EXPECT_EQ(window->y(), (Fl::h() - window->h()) / 2);
}

TEST_F(FltkToolkitTest, MainWindowControlsLieAtTheirPlacesWhiteOnBlack) {
  toolkit().LoadWindow(WindowId::kMain, kMainLayout);
  Fl_Window* window = toolkit().NativeWindow(WindowId::kMain);
  // The tests reach the controls by this order: 0 is the help list, 1 the file list, 2 the "X"
  // button. The casts to Fl_Browser below rely on it, so it is asserted before them.
  ASSERT_EQ(window->children(), 3);
  struct Case {
    int child, x, y, w, h;
  };
  // Client places, one pixel further in for the frame.
  for (const Case& c :
       {Case{0, 97, 41, 233, 54}, Case{1, 97, 113, 233, 54}, Case{2, 321, 1, 16, 16}}) {
    SCOPED_TRACE(c.child);
    Fl_Widget* w = window->child(c.child);
    EXPECT_EQ(w->x(), c.x);
    EXPECT_EQ(w->y(), c.y);
    EXPECT_EQ(w->w(), c.w);
    EXPECT_EQ(w->h(), c.h);
  }
  EXPECT_STREQ(window->child(2)->label(), "X");
  for (int i : {0, 1}) {
    auto* list = static_cast<Fl_Browser*>(window->child(i));
    EXPECT_EQ(list->color(), FL_BLACK);
    EXPECT_EQ(list->textcolor(), FL_WHITE);
  }

  toolkit().AddHelpLine(u"               Mp3 Player Options       ");
  toolkit().AddHelpLine(u".sup x  -  says sup to x");
  auto* list1 = static_cast<Fl_Browser*>(window->child(0));
  ASSERT_EQ(list1->size(), 2);
  EXPECT_STREQ(list1->text(1), "               Mp3 Player Options       ");

  auto* file1 = static_cast<Fl_Browser*>(window->child(1));
  toolkit().ShowFileList({u"zebra.mp3", u"@b Ærø.mp3", u"alpha.mp3"}, 1);
  ASSERT_EQ(file1->size(), 3);
  EXPECT_STREQ(file1->text(1), "zebra.mp3");   // the listing's order
  EXPECT_STREQ(file1->text(2), "@b Ærø.mp3");  // UTF-8, '@' as it is
  EXPECT_EQ(file1->value(), 2);
  toolkit().ShowFileList({u"zebra.mp3", u"@b Ærø.mp3", u"alpha.mp3"}, -1);
  EXPECT_EQ(file1->value(), 0);

  // What the lists really show: mostly black, with white letters (smoothed
  // at their edges).
  toolkit().ShowWindow(WindowId::kMain);
  Settle();
  const std::vector<unsigned char> rgb = ReadWindow(window);
  for (Fl_Browser* list : {list1, file1}) {
    SCOPED_TRACE(list == list1 ? "List1" : "File1");
    int black = 0, white = 0, all = 0;
    // Inside the border, left of the scroll bar.
    for (int y = list->y() + 1; y < list->y() + list->h() - 1; ++y) {
      for (int x = list->x() + 1; x < list->x() + list->w() - 1 - Fl::scrollbar_size(); ++x) {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * window->w() + x) * 3];
        black += p[0] == 0 && p[1] == 0 && p[2] == 0;
        white += p[0] >= 224 && p[1] >= 224 && p[2] >= 224;
        ++all;
      }
    }
    EXPECT_GT(black, all * 3 / 4);
    EXPECT_GT(white, 20);
  }
  toolkit().ShowFileList({}, -1);
  EXPECT_EQ(file1->size(), 0);
}

// The pixels of a widget's area in a window read with ReadWindow.
std::vector<unsigned char> AreaOf(const std::vector<unsigned char>& rgb, const Fl_Window* window,
                                  const Fl_Widget* widget) {
  // Takes in the widget's border and scrollbar too, which ExpectWhiteOnBlack leaves out. Two areas
  // of the same widget have the same length, so they can be compared byte by byte.
  std::vector<unsigned char> area;
  for (int y = widget->y(); y < widget->y() + widget->h(); ++y) {
    const auto* row = &rgb[(static_cast<std::size_t>(y) * window->w() + widget->x()) * 3];
    area.insert(area.end(), row, row + static_cast<std::ptrdiff_t>(widget->w()) * 3);
  }
  return area;
}

// What the list shows inside its border, left of its scrollbar: every pixel
// white on black (grey where letters are smoothed) except in the selected
// row, which is in the selection colour; mostly black, some white.
void ExpectWhiteOnBlack(const std::vector<unsigned char>& rgb, const Fl_Window* window,
                        Fl_Browser* list) {
  int black = 0, white = 0, foreign = 0, all = 0;
  for (int y = list->y() + 1; y < list->y() + list->h() - 1; ++y) {
    for (int x = list->x() + 1; x < list->x() + list->w() - 1 - Fl::scrollbar_size(); ++x) {
      const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * window->w() + x) * 3];
      const bool grey = p[0] == p[1] && p[1] == p[2];
      black += grey && p[0] == 0;
      white += grey && p[0] >= 224;
      // The selection is blue, smoothed letters on it blue-grey; the picture is not.
      const bool selection = p[0] == p[1] && p[2] > p[0];
      // A pixel neither grey nor blue-tinted means the picture shows through. (0, 0, 128) passes
      // as selection, (128, 64, 0) counts as foreign, and a single such pixel fails the test.
      foreign += !grey && !selection;
      ++all;
    }
  }
  // Half and not three quarters black, because a selected row takes its pixels out of the count.
  EXPECT_GT(black, all / 2);
  EXPECT_GT(white, 20);
  EXPECT_EQ(foreign, 0);
}

// Checks that partial redraws leave nothing stale: after each change the lists as they stand are
// compared with the same lists after a redraw of the whole window.
TEST_F(FltkToolkitTest, ListsDrawWholeAfterEveryChange) {
  ToolkitEvents events;
  events.main_picture_pressed = [&] { toolkit().DragWindow(WindowId::kMain); };
  toolkit().SetEvents(events);
  toolkit().LoadWindow(WindowId::kMain, kMainLayout);
  Fl_Window* window = toolkit().NativeWindow(WindowId::kMain);
  // Twelve rows in a list 54 pixels high would have less than 5 pixels each, so both lists
  // overflow and can be scrolled.
  for (int i = 0; i < 12; ++i) toolkit().AddHelpLine(u".help line " + Text(1, u'a' + i));
  const auto names = [](char16_t first, int n) {
    std::vector<Text> entries;
    for (int i = 0; i < n; ++i) entries.push_back(Text(1, first) + u" track " + Text(1, u'a' + i));
    return entries;
  };
  const std::vector<Text> music = names(u'M', 12);
  const std::vector<Text> other = names(u'O', 15);
  toolkit().ShowFileList(music, -1);
  toolkit().ShowWindow(WindowId::kMain);
  Settle();
  auto* list1 = static_cast<Fl_Browser*>(window->child(0));
  auto* file1 = static_cast<Fl_Browser*>(window->child(1));

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // The steps build on one another: the wheel steps leave the lists scrolled for the selection,
  // the hiding and the drag after them, so their order matters.
  const Step steps[] = {
      {".ran selects an entry", [&] { toolkit().ShowFileList(music, 9); }},
      {".play selects another", [&] { toolkit().ShowFileList(music, 1); }},
      {".dir lists another folder", [&] { toolkit().ShowFileList(other, -1); }},
      {"wheel on File1",
       [&] {
         // The amount to scroll is in e_dy, and the position picks the list: y = 130 is in File1
         // (113 to 166), y = 60 in List1 (41 to 94).
         Fl::e_dx = 0;
         Fl::e_dy = 2;
         MouseEvent(window, FL_MOUSEWHEEL, 150, 130);
       }},
      {"wheel on List1",
       [&] {
         Fl::e_dx = 0;
         Fl::e_dy = 3;
         MouseEvent(window, FL_MOUSEWHEEL, 150, 60);
       }},
      {"a selection while scrolled", [&] { toolkit().ShowFileList(other, 4); }},
      {"hidden and shown",
       [&] {
         toolkit().HideWindow(WindowId::kMain);
         Settle();
         toolkit().ShowWindow(WindowId::kMain);
       }},
      {"dragged",
       [&] {
         // (20, 180) is left of both lists and below them, so the press lands on the picture; its
         // handler calls DragWindow, and the FL_DRAG after the 25-pixel move carries the window
         // along.
         MouseEvent(window, FL_PUSH, 20, 180);
         Fl::e_x_root += 25;
         window->handle(FL_DRAG);
         window->handle(FL_RELEASE);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    Settle();
    // Must be read before the redraw() below, which would repaint what a partial redraw had
    // missed.
    const std::vector<unsigned char> shown = ReadWindow(window);
    for (Fl_Browser* list : {list1, file1}) {
      SCOPED_TRACE(list == list1 ? "List1" : "File1");
      ExpectWhiteOnBlack(shown, window, list);
    }
    // Scrollbars, borders and rows exactly as a redraw of everything draws them.
    window->redraw();
    Settle();
    const std::vector<unsigned char> whole = ReadWindow(window);
    EXPECT_TRUE(AreaOf(shown, window, list1) == AreaOf(whole, window, list1));
    EXPECT_TRUE(AreaOf(shown, window, file1) == AreaOf(whole, window, file1));
  }
}

TEST_F(FltkToolkitTest, TopmostWindowsStayAboveOrdinaryWindows) {
  // The second run of this test has a window manager start beside it.
  if (std::getenv("ZOLVA_EXPECT_WINDOW_MANAGER") != nullptr) {
    for (int i = 0; i < 100 && !WindowManagerRuns(); ++i) Fl::wait(0.05);
    ASSERT_TRUE(WindowManagerRuns());
  }
  Fl_Double_Window room(20, 20, 600, 400, "room");
  Fl_Double_Window other(40, 40, 300, 200, "other");
  room.end();
  other.end();
  room.show();
  Settle();
  const std::pair<WindowId, const WindowLayout*> ours[] = {{WindowId::kIntro, &kIntroLayout},
                                                           {WindowId::kMain, &kMainLayout},
                                                           {WindowId::kOutro, &kOutroLayout}};
  for (const auto& [id, layout] : ours) {
    toolkit().LoadWindow(id, *layout);
    toolkit().KeepOnTop(id);
    toolkit().ShowWindow(id);
  }
  Settle();

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // Run in order on the same windows, so each step starts from the stacking the one before it
  // left. The first does nothing and checks the windows as just shown.
  const Step steps[] = {
      {"as shown", [] {}},
      {"another window shown later", [&] { other.show(); }},
      {"the room clicked", [&] { Raise(&room); }},
      {"both raised",
       [&] {
         Raise(&other);
         Raise(&room);
       }},
      {"main window shown again under the raised room",
       [&] {
         toolkit().HideWindow(WindowId::kMain);
         Settle();
         // The room is raised once while the main window is hidden and once more after it is
         // shown, so neither the showing nor a later click may leave the room on top.
         Raise(&room);
         Settle();
         toolkit().ShowWindow(WindowId::kMain);
         Raise(&room);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    Settle();
    for (const auto& [id, layout] : ours) {
      SCOPED_TRACE(WindowName(id));
      const int place = StackPlace(toolkit().NativeWindow(id));
      // Places count from the bottom, so greater is higher. A window of ours that is not found
      // gives -1, which is never greater than another place, and so fails too.
      EXPECT_GT(place, StackPlace(&room));
      if (other.shown()) {
        EXPECT_GT(place, StackPlace(&other));
      }
    }
  }
}

TEST_F(FltkToolkitTest, PressOnThePictureDragsTheWindowAndControlsKeepTheirClicks) {
  // -2 can be neither an entry nor the -1 that stands for no selection, so a callback that did not
  // come is told from one that did.
  int presses = 0, closes = 0, clicked = -2;
  std::vector<WindowId> close_requests;
  ToolkitEvents events;
  events.main_picture_pressed = [&] {
    ++presses;
    toolkit().DragWindow(WindowId::kMain);
  };
  events.close_button_clicked = [&] { ++closes; };
  events.file_list_clicked = [&](int index) { clicked = index; };
  events.close_requested = [&](WindowId id) { close_requests.push_back(id); };
  toolkit().SetEvents(events);
  toolkit().LoadWindow(WindowId::kMain, kMainLayout);
  Fl_Window* window = toolkit().NativeWindow(WindowId::kMain);
  toolkit().ShowFileList({u"a.mp3", u"b.mp3", u"c.mp3"}, -1);
  toolkit().ShowWindow(WindowId::kMain);
  Settle();

  // A press on List1 is the list's own.
  MouseEvent(window, FL_PUSH, 150, 60);
  MouseEvent(window, FL_RELEASE, 150, 60);
  EXPECT_EQ(presses, 0);

  const int x0 = window->x(), y0 = window->y();
  MouseEvent(window, FL_PUSH, 20, 180);
  EXPECT_EQ(presses, 1);
  // Only the root position moves: inside the window the pointer stays where it took hold. The
  // window must move by the same 30 and 20 pixels.
  Fl::e_x_root += 30;
  Fl::e_y_root += 20;
  window->handle(FL_DRAG);
  window->handle(FL_RELEASE);
  EXPECT_EQ(window->x(), x0 + 30);
  EXPECT_EQ(window->y(), y0 + 20);
  Fl::e_x_root += 50;
  window->handle(FL_DRAG);  // released: no longer follows
  EXPECT_EQ(window->x(), x0 + 30);

  MouseEvent(window, FL_PUSH, 327, 6);  // "X"
  MouseEvent(window, FL_RELEASE, 327, 6);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(presses, 1);

  auto* file1 = static_cast<Fl_Browser*>(window->child(1));
  file1->value(3);
  file1->do_callback();
  EXPECT_EQ(clicked, 2);

  window->do_callback();  // the window manager's close
  EXPECT_EQ(close_requests, std::vector<WindowId>{WindowId::kMain});
  EXPECT_TRUE(Shown(toolkit(), WindowId::kMain));

  // Hidden and shown again: at its last place.
  toolkit().HideWindow(WindowId::kMain);
  toolkit().ShowWindow(WindowId::kMain);
  Settle();
  EXPECT_EQ(window->x(), x0 + 30);
  EXPECT_EQ(window->y(), y0 + 20);
}

// Unloads the window while one of its own callbacks is still running, once from the window's
// callback and once from the button's. After the call only the toolkit is asked, as the window
// pointer no longer counts.
TEST_F(FltkToolkitTest, WindowUnloadedFromItsOwnCallbackGoesSafely) {
  ToolkitEvents events;
  events.close_requested = [&](WindowId id) { toolkit().UnloadWindow(id); };
  events.close_button_clicked = [&] { toolkit().UnloadWindow(WindowId::kMain); };
  toolkit().SetEvents(events);
  for (int road = 0; road < 2; ++road) {
    toolkit().LoadWindow(WindowId::kMain, kMainLayout);
    toolkit().ShowWindow(WindowId::kMain);
    Settle();
    Fl_Window* window = toolkit().NativeWindow(WindowId::kMain);
    if (road == 0) {
      window->do_callback();
    } else {
      MouseEvent(window, FL_PUSH, 327, 6);  // "X"
      MouseEvent(window, FL_RELEASE, 327, 6);
    }
    EXPECT_EQ(toolkit().NativeWindow(WindowId::kMain), nullptr);
    EXPECT_FALSE(Shown(toolkit(), WindowId::kMain));
    Settle();
  }
}

TEST_F(FltkToolkitTest, HandlerExceptionComesOutOfTheLoopNotFltk) {
  ToolkitEvents events;
  events.close_button_clicked = [] { throw std::runtime_error("boom"); };
  toolkit().SetEvents(events);
  toolkit().LoadWindow(WindowId::kMain, kMainLayout);
  toolkit().ShowWindow(WindowId::kMain);
  Settle();
  SteadyClock clock;
  EventLoop loop(clock, &toolkit());
  // The exception must not come out here, through FLTK's own frames. It is kept and thrown again
  // by RunPending, once: the second call finds nothing left to throw.
  toolkit().NativeWindow(WindowId::kMain)->child(2)->do_callback();
  EXPECT_THROW(loop.RunPending(), std::runtime_error);
  EXPECT_NO_THROW(loop.RunPending());
}

TEST_F(FltkToolkitTest, WakeEndsAWait) {
  SteadyClock clock;
  EventLoop loop(clock, &toolkit());
  bool ran = false;
  std::thread([&loop, &ran] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The thread only posts. The task runs inside RunPending on the test's thread, so ran needs no
    // lock.
    loop.Post([&ran] { ran = true; });
  }).detach();
  const double start = clock.Now();
  while (!ran && clock.Now() - start < 5.0) {
    // Waits only when there was nothing to run. Without a wake from Post this would last until 10
    // s, far past the 2 s allowed below; the 5 s limit is checked only between waits.
    if (!loop.RunPending()) loop.WaitUntil(start + 10.0);
  }
  EXPECT_TRUE(ran);
  EXPECT_LT(clock.Now() - start, 2.0);
}

TEST_F(FltkToolkitTest, ChatWindowShowsColouredLinesAndSendsWhatThePersonTypes) {
  SimulatedAol aol(u"Typist");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  // Said before the window exists and before the listener is set, so the listener does not carry
  // it; it still counts in the transcript.
  aol.Say(room, u"Earlier", u"before the window");
  SteadyClock clock;
  EventLoop loop(clock, &toolkit());
  FltkChatWindow chat(aol, room, loop);
  aol.SetLineListener(
      [&](WindowHandle, const Text& speaker, const Text& text, const std::vector<Colour>& colours) {
        chat.AddLine(speaker, text, colours);
      });
  // A run of full blocks in one colour: its pixels are exactly that colour.
  aol.Say(room, u"Other", u"<font color=\"#12AB34\">\u2588\u2588\u2588\u2588</font>");
  // Thin letters, linked and not: only the link has a line under it.
  aol.Say(room, u"Other",
          u"<a href=x><font color=\"#C01020\">iiii iiii</font></a> "
          u"<font color=\"#20C010\">iiii iiii</font>");
  chat.Type(u"hello room");
  for (int i = 0; i < 5; ++i) loop.RunPending();
  const Transcript& transcript = *aol.RoomTranscript(room);
  // The line before the window, two from Other and the typed one. Asserted, since back() needs a
  // line to return.
  ASSERT_EQ(transcript.lines().size(), 4u);
  EXPECT_EQ(transcript.lines().back().speaker, u"Typist");
  EXPECT_EQ(transcript.lines().back().text, u"hello room");

  Fl_Window* window = chat.NativeWindow();
  Settle();
  const std::vector<unsigned char> rgb = ReadWindow(window);
  int exact = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    if (rgb[i] == 0x12 && rgb[i + 1] == 0xAB && rgb[i + 2] == 0x34) ++exact;
  }
  EXPECT_GT(exact, 20);
  // The longest row of pixels of exactly one colour.
  const auto longest_run = [&](int r, int g, int b) {
    int longest = 0;
    for (int y = 0; y < window->h(); ++y) {
      int run = 0;
      for (int x = 0; x < window->w(); ++x) {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * window->w() + x) * 3];
        run = (p[0] == r && p[1] == g && p[2] == b) ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    }
    return longest;
  };
  // The underline gives one unbroken run below the nine characters of the link. Unlinked letters
  // give only the widths of their thin strokes, which stay under 10.
  EXPECT_GT(longest_run(0xC0, 0x10, 0x20), 25);
  EXPECT_LT(longest_run(0x20, 0xC0, 0x10), 10);
}

// Closing the room window ends the program: the end leaves FLTK's callback
// through the guard and comes out of the loop, once.
TEST_F(FltkToolkitTest, ChatWindowCloseEndsThroughTheLoopNotFltk) {
  struct Ended {};
  SimulatedAol aol(u"Typist");
  const WindowHandle room = aol.OpenRoom(u"Lobby");
  SteadyClock clock;
  EventLoop loop(clock, &toolkit());
  FltkChatWindow chat(aol, room, loop);
  Settle();
  chat.NativeWindow()->do_callback();  // no handler: the window just hides
  EXPECT_FALSE(chat.NativeWindow()->visible());
  int closes = 0;
  chat.SetCloseHandler([&closes] {
    ++closes;
    throw Ended{};
  });
  // Calls the callback again although the window is hidden. The handler has run by the time it
  // returns, but its Ended waits for RunPending.
  EXPECT_NO_THROW(chat.NativeWindow()->do_callback());
  EXPECT_EQ(closes, 1);
  EXPECT_THROW(loop.RunPending(), Ended);
  EXPECT_NO_THROW(loop.RunPending());
}

}  // namespace
}  // namespace zolva
