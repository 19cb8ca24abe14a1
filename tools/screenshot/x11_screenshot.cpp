// Saves a region of an X display as a PNG file, for the README's pictures
// (taken under Xvfb).
//   x11_screenshot OUTPUT.png [X Y WIDTH HEIGHT]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Appends v most significant byte first, the order PNG uses for its integers: 560 (0x230) becomes
// 00 00 02 30.
void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xff);
}

// Appends one PNG chunk to png: the data's length, the type, the data, then a CRC. The type must
// have at least four characters, as exactly four are copied.
void Chunk(std::vector<unsigned char>& png, const char* type,
           const std::vector<unsigned char>& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, so the CRC covers the type and data but not the length, as
  // PNG requires.
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Put32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, png.size() - start)));
}

// Lowest set bit's position and the field's width, to read a visual's masks.
int Shift(unsigned long mask) {
  int s = 0;
  // An empty mask has no set bit to stop at, so it is tested first and gives 0; 0xff00 gives 8.
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: x11_screenshot OUTPUT.png [X Y WIDTH HEIGHT]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_screenshot: no display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  int x = 0, y = 0, width = attributes.width, height = attributes.height;
  if (argc == 6) {
    x = std::atoi(argv[2]);
    y = std::atoi(argv[3]);
    width = std::atoi(argv[4]);
    height = std::atoi(argv[5]);
  }
  // The region must lie within the root window, or the X server answers with a BadMatch error.
  XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "x11_screenshot: cannot read the screen\n");
    return 1;
  }
  // Shifts that bring each masked channel down to bit 0: a red mask of 0xff0000 gives 16, so pixel
  // 0x123456 yields red 0x12.
  const int rs = Shift(image->red_mask), gs = Shift(image->green_mask),
            bs = Shift(image->blue_mask);
  std::vector<unsigned char> raw;
  // Each row takes one filter byte and three bytes per pixel: 1681 bytes for a width of 560.
  raw.reserve(static_cast<std::size_t>(height) * (width * 3 + 1));
  for (int row = 0; row < height; ++row) {
    raw.push_back(0);  // no filter
    for (int col = 0; col < width; ++col) {
      const unsigned long p = XGetPixel(image, col, row);
      raw.push_back(static_cast<unsigned char>((p & image->red_mask) >> rs));
      raw.push_back(static_cast<unsigned char>((p & image->green_mask) >> gs));
      raw.push_back(static_cast<unsigned char>((p & image->blue_mask) >> bs));
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);

  // The worst-case size goes in as the buffer's capacity; compress2 replaces it with the size
  // used, and the resize cuts the spare tail.
  uLongf packed_size = compressBound(raw.size());
  std::vector<unsigned char> packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), raw.size(), 9);
  packed.resize(packed_size);

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<unsigned char> header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  // PNG wants IHDR first and the empty IEND last.
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", {});
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return out ? 0 : 1;
}
