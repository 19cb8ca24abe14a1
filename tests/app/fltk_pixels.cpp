/*
 * Reads drawn pixels back through FLTK and asks Xlib for the stacking order on the same X
 * connection, fl_display. Pixels come from the window made current just before, so it must have
 * been shown first; the stacking functions likewise need its X id. WindowManagerRuns opens the
 * connection itself and needs no window.
 */
#include "fltk_pixels.h"

#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>

namespace zolva {

std::array<int, 3> ReadPixel(Fl_Window* window, int x, int y) {
  window->make_current();
  unsigned char rgb[3] = {};
  fl_read_image(rgb, x, y, 1, 1);
  return {rgb[0], rgb[1], rgb[2]};
}

std::vector<unsigned char> ReadWindow(Fl_Window* window) {
  window->make_current();
  // Three bytes a pixel with no padding between rows, so callers find pixel (x, y) at (y * w + x)
  // * 3.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(window->w()) * window->h() * 3);
  fl_read_image(rgb.data(), 0, 0, window->w(), window->h());
  return rgb;
}

namespace {

::Window RootChildren(std::vector<::Window>& children) {
  const ::Window root = RootWindow(fl_display, fl_screen);
  ::Window root_return = 0, parent = 0;
  ::Window* list = nullptr;
  unsigned count = 0;
  children.clear();
  if (XQueryTree(fl_display, root, &root_return, &parent, &list, &count)) {
    children.assign(list, list + count);
    if (list != nullptr) XFree(list);
  }
  return root;
}

}  // namespace

int StackPlace(Fl_Window* window) {
  std::vector<::Window> top;
  const ::Window root = RootChildren(top);
  ::Window w = fl_xid(window);
  // A window manager may have put the window inside a frame. Climb until the parent is the root,
  // as only such a window can be found in the root's list.
  for (;;) {
    ::Window root_return = 0, parent = 0;
    ::Window* list = nullptr;
    unsigned count = 0;
    if (!XQueryTree(fl_display, w, &root_return, &parent, &list, &count)) return -1;
    if (list != nullptr) XFree(list);
    if (parent == root || parent == 0) break;
    w = parent;
  }
  for (std::size_t i = 0; i < top.size(); ++i) {
    if (top[i] == w) return static_cast<int>(i);
  }
  return -1;
}

void Raise(Fl_Window* window) {
  XRaiseWindow(fl_display, fl_xid(window));
  XFlush(fl_display);
}

bool WindowManagerRuns() {
  fl_open_display();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom check = XInternAtom(fl_display, "_NET_SUPPORTING_WM_CHECK", False);
  const bool found =
      XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), check, 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace zolva
