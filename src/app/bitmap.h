#pragma once
// The one picture format the windows use: a Windows bitmap file (BMP) with a
// 40-byte (or later) info header, 24 bits per pixel, no compression.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zolva {

// Where the pixels of a 24-bit uncompressed bitmap file lie. Only returned
// for files whose pixel rows all lie inside the file.
struct BitmapLayout {
  int width = 0;
  int height = 0;
  bool top_down = false;         // rows stored top row first (negative height)
  std::size_t info_offset = 0;   // the BITMAPINFOHEADER, for platform blitters
  std::size_t pixel_offset = 0;  // first stored row
  std::size_t row_stride = 0;    // bytes per stored row, padded to 4
};

std::optional<BitmapLayout> ReadBitmapLayout(std::span<const std::uint8_t> file);

// Pixels as red, green, blue bytes, top row first, no padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

std::optional<RgbImage> DecodeBitmap(std::span<const std::uint8_t> file);

}  // namespace zolva
