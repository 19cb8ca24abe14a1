#include "app/bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/artwork.h"

namespace zolva {
namespace {

// A bitmap file in memory: 14-byte file header, 40-byte info header, rows
// padded to 4 bytes. Pixel (x, y) from the top gets red x, green y, blue 7.
std::vector<std::uint8_t> MakeBitmap(int width, int height, int bits = 24, int compression = 0) {
  const int rows = height < 0 ? -height : height;
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> b;
  auto u16 = [&](std::uint32_t v) {
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  };
  b.push_back('B');
  b.push_back('M');
  u32(54 + stride * rows);
  u32(0);
  u32(54);
  u32(40);
  u32(static_cast<std::uint32_t>(width));
  u32(static_cast<std::uint32_t>(height));
  u16(1);
  u16(bits);
  u32(compression);
  for (int i = 0; i < 5; ++i) u32(0);
  for (int stored = 0; stored < rows; ++stored) {
    const int y = height < 0 ? stored : rows - 1 - stored;
    for (int x = 0; x < width; ++x) {
      b.push_back(7);
      b.push_back(static_cast<std::uint8_t>(y));
      b.push_back(static_cast<std::uint8_t>(x));
    }
    for (int pad = width * 3; pad < stride; ++pad) b.push_back(0xEE);
  }
  return b;
}

void ExpectPattern(const RgbImage& image) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
      ASSERT_EQ(p[0], x) << x << "," << y;
      ASSERT_EQ(p[1], y) << x << "," << y;
      ASSERT_EQ(p[2], 7) << x << "," << y;
    }
  }
}

TEST(Bitmap, DecodesRowsTopFirstWhateverTheStoredOrderAndPadding) {
  // Widths 1 to 4 give every amount of row padding (1, 2, 3 and 0 bytes).
  for (int width : {1, 2, 3, 4, 5}) {
    for (int height : {3, -3}) {
      SCOPED_TRACE(testing::Message() << width << "x" << height);
      const std::optional<RgbImage> image = DecodeBitmap(MakeBitmap(width, height));
      ASSERT_TRUE(image.has_value());
      EXPECT_EQ(image->width, width);
      EXPECT_EQ(image->height, 3);
      ExpectPattern(*image);
    }
  }
}

TEST(Bitmap, RejectsWhatItCannotDrawAndFilesThatEndEarly) {
  EXPECT_FALSE(DecodeBitmap(MakeBitmap(2, 2, 8)));
  EXPECT_FALSE(DecodeBitmap(MakeBitmap(2, 2, 32)));
  EXPECT_FALSE(DecodeBitmap(MakeBitmap(2, 2, 24, 1)));  // run-length encoded
  EXPECT_FALSE(DecodeBitmap(MakeBitmap(0, 2)));
  EXPECT_FALSE(DecodeBitmap(MakeBitmap(2, 0)));
  EXPECT_FALSE(DecodeBitmap({}));

  std::vector<std::uint8_t> file = MakeBitmap(3, 2);
  // The last row needs its 9 pixel bytes but not its 3 padding bytes.
  file.resize(file.size() - 3);
  EXPECT_TRUE(DecodeBitmap(file));
  file.pop_back();
  EXPECT_FALSE(DecodeBitmap(file));

  std::vector<std::uint8_t> huge = MakeBitmap(1, 1);
  huge[18] = huge[19] = huge[20] = 0xff;  // width near 2^31 with a tiny file
  huge[21] = 0x7f;
  EXPECT_FALSE(DecodeBitmap(huge));

  std::vector<std::uint8_t> bad_offset = MakeBitmap(1, 1);
  bad_offset[10] = 0xff;  // pixels said to lie past the end
  EXPECT_FALSE(DecodeBitmap(bad_offset));
  bad_offset[10] = 20;  // pixels said to lie inside the headers
  EXPECT_FALSE(DecodeBitmap(bad_offset));

  std::vector<std::uint8_t> not_bmp = MakeBitmap(1, 1);
  not_bmp[0] = 'P';
  EXPECT_FALSE(DecodeBitmap(not_bmp));
}

TEST(Artwork, PicturesAre24BitUncompressedBottomUpBitmapsOfTheirSizes) {
  struct Case {
    const char* name;
    std::span<const std::uint8_t> file;
    int width, height;
  };
  for (const Case& c :
       {Case{"intro", IntroPicture(), 384, 192}, Case{"main", MainPicture(), 336, 192},
        Case{"outro", OutroPicture(), 384, 240}}) {
    SCOPED_TRACE(c.name);
    const std::optional<BitmapLayout> layout = ReadBitmapLayout(c.file);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->width, c.width);
    EXPECT_EQ(layout->height, c.height);
    EXPECT_FALSE(layout->top_down);
    EXPECT_EQ(c.file.size(), layout->pixel_offset + layout->row_stride * c.height);
  }
}

TEST(Artwork, MainPictureIsLightUnderTheListsAndDarkAroundThem) {
  const std::optional<RgbImage> image = DecodeBitmap(MainPicture());
  ASSERT_TRUE(image.has_value());
  auto brightness = [&](int x, int y) {
    const std::uint8_t* p = &image->rgb[(static_cast<std::size_t>(y) * image->width + x) * 3];
    return (p[0] + p[1] + p[2]) / 3;
  };
  // Every pixel of the two list places (and a pixel of margin) is light.
  for (int top : {40, 112}) {
    for (int y = top - 1; y <= top + 54; ++y) {
      for (int x = 95; x <= 96 + 233; ++x) ASSERT_GT(brightness(x, y), 150) << x << "," << y;
    }
  }
  // The emblem strip and the gap between the panels are dark.
  EXPECT_LT(brightness(2, 185), 60);
  EXPECT_LT(brightness(200, 185), 60);
}

}  // namespace
}  // namespace zolva
