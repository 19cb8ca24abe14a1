#pragma once
// What commands do to the program's windows; the application implements it.
namespace zolva {

// Threading: every call on the loop thread. Only EndAtOnce throws.
class WindowOps {
 public:
  virtual ~WindowOps() = default;
  // Hides or shows the main window while it is loaded; commands keep working.
  virtual void HideMain() = 0;
  virtual void ShowMain() = 0;
  // Unloads the main window: its unload shows the outro and stops both players.
  virtual void UnloadMain() = 0;
  // Ends the program at once: no unload, no outro, no stop calls. Never
  // returns: it throws the program's end, which unwinds every handler and
  // wait up to whoever runs the event loop. The one road to the end; the
  // outro's road throws the same once its window has shown.
  [[noreturn]] virtual void EndAtOnce() = 0;
};

}  // namespace zolva
