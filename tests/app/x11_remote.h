#pragma once
// Another program's windows on the X display, seen and clicked from outside
// as a user would. Kept apart from the test sources: the X headers' macros
// clash with GoogleTest's names.
#include <string>

namespace zolva {

class X11Remote {
 public:
  X11Remote();  // the display of DISPLAY
  ~X11Remote();
  X11Remote(const X11Remote&) = delete;
  X11Remote& operator=(const X11Remote&) = delete;

  bool connected() const { return display_ != nullptr; }
  // A mapped top-level window of this size, waiting up to `seconds` for one;
  // 0 when none came.
  unsigned long WaitForWindow(int width, int height, double seconds);
  // A left click (press and release) at a place in the window.
  void Click(unsigned long window, int x, int y);

 private:
  void* display_ = nullptr;
};

}  // namespace zolva
