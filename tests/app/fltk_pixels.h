#pragma once
// What an FLTK window shows, read back from the X server. Kept apart from the
// test sources: the X headers' macros clash with GoogleTest's names.
#include <array>
#include <vector>

class Fl_Window;

namespace zolva {

std::array<int, 3> ReadPixel(Fl_Window* window, int x, int y);
// The whole window, red, green, blue bytes, top row first.
std::vector<unsigned char> ReadWindow(Fl_Window* window);

}  // namespace zolva
