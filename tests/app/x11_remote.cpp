/*
 * Finds another program's window on the X display by its size and sends it made-up mouse clicks.
 * The constructor opens the connection, the destructor closes it, and WaitForWindow gives the id
 * that Click takes. Both need an open connection, so connected() must be true before either is
 * called.
 */
#include "x11_remote.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace zolva {
namespace {

Display* Of(void* display) { return static_cast<Display*>(display); }

// The program's windows come and go while the tree is walked (the intro closes,
// say): an error about a window that is gone must not end the test.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

X11Remote::X11Remote() : display_(XOpenDisplay(nullptr)) {
  // Xlib keeps one error handler for the whole process, and its default one ends the program.
  if (display_ != nullptr) XSetErrorHandler(IgnoreError);
}

X11Remote::~X11Remote() {
  if (display_ != nullptr) XCloseDisplay(Of(display_));
}

unsigned long X11Remote::WaitForWindow(int width, int height, double seconds) {
  Display* display = Of(display_);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The look comes before the time check, so even `seconds` of 0 gets one look.
  do {
    ::Window root_return = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
            a.width == width && a.height == height) {
          found = children[i];
        }
      }
      if (children != nullptr) XFree(children);
    }
    if (found != 0) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return 0;
}

void X11Remote::Click(unsigned long window, int x, int y) {
  Display* display = Of(display_);
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent event = {};
    event.xbutton.type = type;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    // X gives the button state from just before the event: none for the press, Button1 held for
    // the release.
    event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    XSendEvent(display, window, True, ButtonPressMask | ButtonReleaseMask, &event);
  }
  // XSendEvent may only queue the event; without the flush the click could stay in this process.
  XFlush(display);
}

}  // namespace zolva
