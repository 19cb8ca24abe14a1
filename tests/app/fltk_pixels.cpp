#include "fltk_pixels.h"

#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

namespace zolva {

std::array<int, 3> ReadPixel(Fl_Window* window, int x, int y) {
  window->make_current();
  unsigned char rgb[3] = {};
  fl_read_image(rgb, x, y, 1, 1);
  return {rgb[0], rgb[1], rgb[2]};
}

std::vector<unsigned char> ReadWindow(Fl_Window* window) {
  window->make_current();
  std::vector<unsigned char> rgb(static_cast<std::size_t>(window->w()) * window->h() * 3);
  fl_read_image(rgb.data(), 0, 0, window->w(), window->h());
  return rgb;
}

}  // namespace zolva
