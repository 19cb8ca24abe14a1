#pragma once
// What commands do to the program's windows; the application implements it.
namespace zolva {

class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual void HideMain() = 0;
  virtual void ShowMain() = 0;
  // Unloads the main window: its unload shows the outro and stops both players.
  virtual void UnloadMain() = 0;
  // Ends the program at once: no unload, no outro, no stop calls.
  virtual void EndAtOnce() = 0;
};

}  // namespace zolva
