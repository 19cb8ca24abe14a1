// Writes the program's desktop icon: the disc of the main window's picture,
// cut out round on a transparent ground, as a PNG file.
//   make_icon OUTPUT.png
// The PNG is written with stored (uncompressed) deflate blocks: no library,
// and the same bytes on every machine.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/artwork.h"
#include "app/bitmap.h"

namespace {

// The disc in the main picture (336 x 192): centre and radius in pixels, and
// the square cut around it. 72 is one of the icon theme's sizes.
constexpr int kSize = 72;
constexpr int kLeft = 6;
constexpr int kTop = 37;
constexpr double kCentreX = 41.5 - kLeft;
constexpr double kCentreY = 73.0 - kTop;
constexpr double kRadius = 34.5;

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& png, const char (&type)[5],
           const std::vector<std::uint8_t>& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Put32(png, Crc32(png.data() + start, png.size() - start));
}

// A zlib stream of stored blocks.
std::vector<std::uint8_t> Zlib(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> z = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  return z;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_icon OUTPUT.png\n";
    return 2;
  }
  const std::optional<zolva::RgbImage> picture = zolva::DecodeBitmap(zolva::MainPicture());
  if (!picture || picture->width < kLeft + kSize || picture->height < kTop + kSize) {
    std::cerr << "make_icon: the main picture is not the one this cut was made for\n";
    return 1;
  }
  // Rows of RGBA, each after its filter byte (0: none). The edge of the disc
  // is smoothed over one pixel by the share of the pixel inside the circle.
  std::vector<std::uint8_t> raw;
  raw.reserve(kSize * (1 + kSize * 4));
  for (int y = 0; y < kSize; ++y) {
    raw.push_back(0);
    for (int x = 0; x < kSize; ++x) {
      const std::size_t at = (static_cast<std::size_t>(kTop + y) * picture->width + kLeft + x) * 3;
      raw.insert(raw.end(), picture->rgb.begin() + at, picture->rgb.begin() + at + 3);
      const double distance = std::hypot(x + 0.5 - kCentreX, y + 0.5 - kCentreY);
      const double inside = std::clamp(kRadius - distance + 0.5, 0.0, 1.0);
      raw.push_back(static_cast<std::uint8_t>(std::lround(inside * 255)));
    }
  }
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, kSize);
  Put32(header, kSize);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", Zlib(raw));
  Chunk(png, "IEND", {});
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (!out.flush()) {
    std::cerr << "make_icon: cannot write " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
