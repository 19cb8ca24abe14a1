/*
 * Reads the headers of a bitmap file and turns its pixels into plain RGB rows. ReadBitmapLayout
 * does all the checking and works out the offsets and the row stride; DecodeBitmap starts from
 * that layout and so copies without further bounds checks. A file that fails a check gives nullopt
 * from both.
 */
#include "app/bitmap.h"

namespace zolva {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
// Larger than any picture the program has; keeps a hostile header from
// asking for gigabytes.
constexpr std::int64_t kMaxSide = 1 << 14;

// Little-endian, put together byte by byte, so neither the host's byte order nor alignment
// matters. The caller makes sure the bytes exist.
std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (static_cast<std::uint32_t>(b[at + 1]) << 8);
}

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return U16(b, at) | (U16(b, at + 2) << 16);
}

}  // namespace

std::optional<BitmapLayout> ReadBitmapLayout(std::span<const std::uint8_t> file) {
  if (file.size() < kFileHeaderSize + kInfoHeaderSize) return std::nullopt;
  if (file[0] != 'B' || file[1] != 'M') return std::nullopt;
  const std::uint32_t pixel_offset = U32(file, 10);
  const std::uint32_t info_size = U32(file, 14);
  // The size check above keeps this subtraction from wrapping.
  if (info_size < kInfoHeaderSize || info_size > file.size() - kFileHeaderSize) {
    return std::nullopt;
  }
  const auto width = static_cast<std::int32_t>(U32(file, 18));
  const auto height = static_cast<std::int32_t>(U32(file, 22));
  const std::uint32_t planes = U16(file, 26);
  const std::uint32_t bits = U16(file, 28);
  const std::uint32_t compression = U32(file, 30);
  if (planes != 1 || bits != 24 || compression != 0) return std::nullopt;
  // Widened before negating: the lowest 32-bit height, -2147483648, has no positive counterpart in
  // 32 bits.
  const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
  if (width <= 0 || width > kMaxSide || rows == 0 || rows > kMaxSide) return std::nullopt;

  BitmapLayout layout;
  layout.width = width;
  layout.height = static_cast<int>(rows);
  layout.top_down = height < 0;
  layout.info_offset = kFileHeaderSize;
  layout.pixel_offset = pixel_offset;
  // Rounded up to a multiple of 4: width 385 gives 1155 bytes of pixels and a stride of 1156.
  layout.row_stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  if (pixel_offset < kFileHeaderSize + info_size || pixel_offset > file.size()) {
    return std::nullopt;
  }
  // The last row needs only its pixels, not its padding.
  const std::size_t needed = layout.row_stride * (static_cast<std::size_t>(rows) - 1) +
                             static_cast<std::size_t>(width) * 3;
  // pixel_offset is known to lie within the file by now, so the subtraction can't wrap.
  if (needed > file.size() - pixel_offset) return std::nullopt;
  return layout;
}

std::optional<RgbImage> DecodeBitmap(std::span<const std::uint8_t> file) {
  const std::optional<BitmapLayout> layout = ReadBitmapLayout(file);
  if (!layout) return std::nullopt;
  RgbImage image;
  image.width = layout->width;
  image.height = layout->height;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  std::uint8_t* out = image.rgb.data();
  for (int y = 0; y < image.height; ++y) {
    // A bottom-up file of 192 rows has its top row stored last: y = 0 reads stored row 191.
    const int stored_row = layout->top_down ? y : image.height - 1 - y;
    const std::uint8_t* in = file.data() + layout->pixel_offset +
                             layout->row_stride * static_cast<std::size_t>(stored_row);
    for (int x = 0; x < image.width; ++x, in += 3, out += 3) {
      out[0] = in[2];  // stored blue, green, red
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return image;
}

}  // namespace zolva
