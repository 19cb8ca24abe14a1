#pragma once
// What an FLTK window shows, read back from the X server, and where it
// stands among the other windows. Kept apart from the
// test sources: the X headers' macros clash with GoogleTest's names.
#include <array>
#include <vector>

class Fl_Window;

namespace zolva {

std::array<int, 3> ReadPixel(Fl_Window* window, int x, int y);
// The whole window, red, green, blue bytes, top row first.
std::vector<unsigned char> ReadWindow(Fl_Window* window);

// The place of the window (or the window manager's frame around it) among
// the root window's children, bottom first; -1 when it is not there.
int StackPlace(Fl_Window* window);
// Raises the window as a click on it does (the window manager, or FLTK
// itself without one, raises what the user clicks).
void Raise(Fl_Window* window);
// Whether a window manager that follows the EWMH runs on the display.
bool WindowManagerRuns();

}  // namespace zolva
