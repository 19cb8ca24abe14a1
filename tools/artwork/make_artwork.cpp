// Draws the three window pictures (intro, main, outro) as 24-bit uncompressed
// bitmap files. Run once; its outputs are kept in assets/.
//   make_artwork OUTPUT_DIR
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Channels run from 0 to 255 but are ints, so that Mix can form negative differences; WriteBitmap
// narrows them to bytes.
struct Rgb {
  int r, g, b;
};

// Gives a at t = 0 and b at t = 1, and clamps t so that no channel leaves the span between the
// two. Halfway from kBlack to kBlue {30, 90, 230} is {15, 45, 115}.
Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {static_cast<int>(std::lround(a.r + (b.r - a.r) * t)),
          static_cast<int>(std::lround(a.g + (b.g - a.g) * t)),
          static_cast<int>(std::lround(a.b + (b.b - a.b) * t))};
}

// A picture held row by row from the top left, black at first. Set and Blend ignore points outside
// it, so shapes may run over the edges; Get does not check, so its callers must stay inside.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), px_(width * height) {}
  int width() const { return width_; }
  int height() const { return height_; }

  void Set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) px_[y * width_ + x] = c;
  }
  Rgb Get(int x, int y) const { return px_[y * width_ + x]; }
  void Blend(int x, int y, Rgb c, double alpha) {
    // The range test comes before Set's own, because Get reads the pixel first.
    if (x >= 0 && y >= 0 && x < width_ && y < height_) Set(x, y, Mix(Get(x, y), c, alpha));
  }

  void Fill(int x0, int y0, int w, int h, Rgb c) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) Set(x, y, c);
  }
  void VerticalGradient(int x0, int y0, int w, int h, Rgb top, Rgb bottom) {
    for (int y = y0; y < y0 + h; ++y) {
      // Dividing by h - 1 gives the last row exactly the bottom colour: with h = 26, row 25 is
      // 25/25. A single row would divide by zero, so it takes the top colour.
      const Rgb c = Mix(top, bottom, h > 1 ? double(y - y0) / (h - 1) : 0.0);
      for (int x = x0; x < x0 + w; ++x) Set(x, y, c);
    }
  }
  void HorizontalGradient(int x0, int y0, int w, int h, Rgb left, Rgb right) {
    for (int x = x0; x < x0 + w; ++x) {
      const Rgb c = Mix(left, right, w > 1 ? double(x - x0) / (w - 1) : 0.0);
      for (int y = y0; y < y0 + h; ++y) Set(x, y, c);
    }
  }
  void Frame(int x0, int y0, int w, int h, Rgb c) {
    Fill(x0, y0, w, 1, c);
    Fill(x0, y0 + h - 1, w, 1, c);
    Fill(x0, y0, 1, h, c);
    Fill(x0 + w - 1, y0, 1, h, c);
  }
  // A ring between two radii, softened at its edges.
  void Ring(double cx, double cy, double r_in, double r_out, Rgb c, double alpha = 1.0) {
    // The box reaches 2 pixels past the outer radius to take in the soft edge.
    for (int y = int(cy - r_out - 2); y <= int(cy + r_out + 2); ++y) {
      for (int x = int(cx - r_out - 2); x <= int(cx + r_out + 2); ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        // Measured from the pixel's centre, each factor is a ramp one pixel wide across its
        // radius. With r_out = 88, a distance of 87.5 is fully covered, 88 half and 88.5 not at
        // all. An inner radius of 0 gives a filled disc.
        const double cover =
            std::clamp(r_out - d + 0.5, 0.0, 1.0) * std::clamp(d - r_in + 0.5, 0.0, 1.0);
        if (cover > 0) Blend(x, y, c, cover * alpha);
      }
    }
  }

  // Rows bottom-up, blue-green-red, each row padded to 4 bytes.
  bool WriteBitmap(const std::string& path) const {
    // Rounds the row up to a multiple of 4: 5 pixels need 15 bytes and take 16. The widths 336 and
    // 384 used below come out even, at 1008 and 1152.
    const int stride = (width_ * 3 + 3) / 4 * 4;
    const std::uint32_t pixel_bytes = stride * height_;
    std::vector<std::uint8_t> out;
    // Both helpers write the low byte first, as the format requires, whatever the byte order of
    // the machine.
    auto u16 = [&](std::uint32_t v) {
      out.push_back(v & 0xff);
      out.push_back((v >> 8) & 0xff);
    };
    auto u32 = [&](std::uint32_t v) {
      u16(v & 0xffff);
      u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    // The size of the whole file: 14 bytes of file header, 40 of info header, then the pixels. For
    // the 336 x 192 picture that is 54 + 193536 = 193590.
    u32(14 + 40 + pixel_bytes);
    u32(0);
    // Where the pixels start, straight after the two headers, as 24-bit files carry no palette.
    u32(14 + 40);
    u32(40);
    u32(width_);
    // A positive height declares the rows bottom-up, so it must agree with the downward loop over
    // y below.
    u32(height_);
    u16(1);
    u16(24);
    u32(0);  // no compression
    u32(pixel_bytes);
    u32(3780);  // 96 dpi in pixels per metre
    u32(3780);
    u32(0);
    u32(0);
    for (int y = height_ - 1; y >= 0; --y) {
      for (int x = 0; x < width_; ++x) {
        const Rgb c = Get(x, y);
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
      }
      for (int pad = width_ * 3; pad < stride; ++pad) out.push_back(0);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), out.size());
    return bool(file);
  }

 private:
  int width_, height_;
  std::vector<Rgb> px_;
};

// A 5 x 7 pixel font: each glyph is seven rows of five cells, '#' set.
struct Glyph {
  // A full code point, so that the slashed O is one character to look up.
  char32_t ch;
  // DrawText reads cells 0 to 4 of each row without a check, so each string must be five
  // characters long.
  std::array<std::string_view, 7> rows;
};

// Holds only part of the alphabet. A new caption with a character not listed here makes DrawText
// end the program, so its glyph has to be added first.
constexpr Glyph kFont[] = {
    {U'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {U'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {U'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {U'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {U'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {U'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {U'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"}},
    {U'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {U'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {U'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {U'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {U'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {U'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {U'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {U'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {U'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {U'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {U'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {U'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {U'V', {"#   #", "#   #", "#   #", "#   #", " # # ", " # # ", "  #  "}},
    {U'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {U'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {U'Ø', {" ####", "#  ##", "# # #", "# # #", "# # #", "##  #", "#### "}},
    {U'a', {"     ", "     ", " ### ", "    #", " ####", "#   #", " ####"}},
    {U'l', {" ##  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {U'o', {"     ", "     ", " ### ", "#   #", "#   #", "#   #", " ### "}},
    {U'ø', {"     ", "    #", " ### ", "#  ##", "# # #", "##  #", "#### "}},
    {U'v', {"     ", "     ", "#   #", "#   #", " # # ", " # # ", "  #  "}},
    {U'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {U'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
    {U'.', {"     ", "     ", "     ", "     ", "     ", "     ", "  #  "}},
    {U' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
};

const Glyph* FindGlyph(char32_t ch) {
  for (const Glyph& g : kFont)
    if (g.ch == ch) return &g;
  return nullptr;
}

constexpr int kAdvance = 6;  // glyph width plus one column of space

int TextWidth(std::u32string_view text, int scale) {
  // The last glyph has no gap after it, hence the minus one: "MP3" at scale 2 is (3 * 6 - 1) * 2 =
  // 34 pixels wide.
  return text.empty() ? 0 : (int(text.size()) * kAdvance - 1) * scale;
}

// Draws the text with its top-left corner at (x, y); each font cell becomes a
// scale x scale block. `shadow` is drawn one block down and right first.
void DrawText(Canvas& c, int x, int y, std::u32string_view text, int scale, Rgb top, Rgb bottom,
              const Rgb* shadow = nullptr) {
  // Pass 0 draws the whole shadow and pass 1 the letters, so no letter's shadow falls on its
  // neighbour's face. Without a shadow the loop starts at pass 1, and the null pointer is not
  // read.
  for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
    // The shift is half a cell but at least one pixel: 2 at scale 4, and 1 at scales 2 and 1.
    const int off = pass == 0 ? std::max(1, scale / 2) : 0;
    int pen = x;
    for (char32_t ch : text) {
      const Glyph* g = FindGlyph(ch);
      if (g == nullptr) {
        std::cerr << "no glyph for U+" << std::hex << unsigned(ch) << "\n";
        std::exit(1);
      }
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
          if (g->rows[row][col] != '#') continue;
          for (int dy = 0; dy < scale; ++dy) {
            // The gradient runs over the full height of the letter, not over each cell: at scale 4
            // the 28 lines go from 0/27 to 27/27.
            const Rgb colour =
                pass == 0 ? *shadow : Mix(top, bottom, double(row * scale + dy) / (7 * scale - 1));
            for (int dx = 0; dx < scale; ++dx)
              c.Set(pen + col * scale + dx + off, y + row * scale + dy + off, colour);
          }
        }
      }
      pen += kAdvance * scale;
    }
  }
}

void DrawCentredText(Canvas& c, int y, std::u32string_view text, int scale, Rgb top, Rgb bottom,
                     const Rgb* shadow = nullptr) {
  // Fifteen characters at scale 4 take 356 pixels, so on a canvas 384 wide the text starts at x =
  // 14.
  DrawText(c, (c.width() - TextWidth(text, scale)) / 2, y, text, scale, top, bottom, shadow);
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kNight{4, 8, 28};
constexpr Rgb kDeepBlue{10, 30, 110};
constexpr Rgb kBlue{30, 90, 230};
constexpr Rgb kSky{120, 180, 255};
constexpr Rgb kIce{215, 232, 255};
constexpr Rgb kPanel{206, 214, 232};
constexpr Rgb kPanelEdge{150, 164, 196};

// A disc with grooves and a shine: the program's emblem.
void DrawDisc(Canvas& c, double cx, double cy, double r) {
  // Painted from the bottom up: the body, the grooves, the rim, the ring around the label and the
  // black hole, each covering what lies below it.
  c.Ring(cx, cy, 0, r, {18, 40, 120});
  // The grooves start at 0.42 of the radius, clear of the label ring that ends at 0.34. For r = 34
  // they run from 14.28 in steps of 2 to 32.28.
  for (double g = r * 0.42; g < r - 1; g += 2.0) c.Ring(cx, cy, g, g + 0.6, {40, 80, 190}, 0.6);
  c.Ring(cx, cy, r - 1.2, r, kSky);
  c.Ring(cx, cy, r * 0.18, r * 0.34, kSky);
  c.Ring(cx, cy, 0, r * 0.12, kBlack);
  // shine: a soft wedge towards the upper left
  for (int y = int(cy - r); y <= int(cy + r); ++y) {
    for (int x = int(cx - r); x <= int(cx + r); ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::hypot(dx, dy);
      // Keeps the shine on the grooved part, between the label ring and the rim.
      if (d > r - 1.5 || d < r * 0.36) continue;
      const double a = std::atan2(dy, dx);
      // y grows downwards, so the angle -2.36 points to the upper left. Doubling the angle gives a
      // second peak on the opposite side, at the lower right. With the threshold of 0.6 the blend
      // reaches at most 0.24.
      const double w = std::cos(2 * (a + 2.36));
      if (w > 0.6) c.Blend(x, y, kIce, (w - 0.6) * 0.6);
    }
  }
}

// Thin blue streaks from the left and right edges towards the middle.
void DrawStreaks(Canvas& c, int y0, int y1) {
  for (int y = y0; y <= y1; y += 3) {
    const double t = double(y - y0) / std::max(1, y1 - y0);
    // 40 pixels at the first and last rows and about 140 halfway down. The constant lies just
    // under pi, so the sine does not turn negative and len, a divisor below, stays at 40 or more.
    const int len = int(40 + 100 * std::sin(t * 3.14159));
    for (int x = 0; x < len; ++x) {
      const double a = 0.55 * (1.0 - double(x) / len);
      c.Blend(x, y, kBlue, a);
      c.Blend(c.width() - 1 - x, y, kBlue, a);
    }
  }
}

// Later calls paint over earlier ones, so the background and streaks come first and the captions
// after them.
Canvas Intro() {
  Canvas c(384, 192);
  c.VerticalGradient(0, 0, 384, 192, kBlack, kNight);
  DrawStreaks(c, 20, 170);
  c.Ring(192, 96, 86, 88, kDeepBlue);
  c.Ring(192, 96, 92, 93, {8, 20, 70});
  const Rgb shadow = kDeepBlue;
  DrawCentredText(c, 58, U"Zolva MP3 D-Ivo", 4, kIce, kBlue, &shadow);
  c.HorizontalGradient(72, 100, 240, 2, kBlack, kBlue);
  c.HorizontalGradient(192, 100, 120, 2, kBlue, kBlack);
  DrawCentredText(c, 112, U"ZØLVA PRØDUCTIØNS", 2, kSky, kBlue);
  DrawCentredText(c, 160, U"LOADING...", 1, {70, 110, 200}, {70, 110, 200});
  return c;
}

Canvas Main() {
  Canvas c(336, 192);
  c.VerticalGradient(0, 0, 336, 192, {6, 10, 30}, kBlack);
  // diagonal pinstripes for texture
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 336; ++x)
      if ((x + y) % 6 == 0) c.Blend(x, y, kDeepBlue, 0.25);
  // title banner across the top
  c.VerticalGradient(0, 0, 336, 26, kDeepBlue, kNight);
  // Covers the banner's last row and the one below it; the emblem column starts right after, at y
  // = 27.
  c.HorizontalGradient(0, 25, 336, 2, kBlue, kBlack);
  const Rgb shadow = kBlack;
  DrawText(c, 96, 6, U"Zolva MP3 D-Ivo", 2, kIce, kSky, &shadow);
  // emblem down the left edge
  c.VerticalGradient(0, 27, 84, 165, kNight, {2, 4, 14});
  c.Fill(84, 27, 1, 165, kBlue);
  c.Fill(86, 27, 1, 165, kDeepBlue);
  DrawDisc(c, 42, 74, 34);
  DrawText(c, 27, 120, U"MP3", 2, kSky, kBlue);
  // Five thin rings with inner radii 6, 9, 12, 15 and 18, fading outwards from 0.7 to 0.22.
  for (int i = 0; i < 5; ++i) c.Ring(42, 168, 6 + i * 3, 6.8 + i * 3, kBlue, 0.7 - i * 0.12);
  // two light panels, each with a heading plate above it, under the lists
  struct Panel {
    int top;
    std::u32string_view heading;
  };
  // All positions hang on top: for 40, the plate covers rows 27 to 37 and the panel rows 37 to 97.
  // For 112 they are 99 to 109 and 109 to 169, so the two blocks do not touch. The panel is drawn
  // after the plate and covers the row they share.
  for (const Panel& p : {Panel{40, U"COMMANDS"}, Panel{112, U"MP3 FILES"}}) {
    c.VerticalGradient(92, p.top - 13, 90, 11, kSky, kBlue);
    c.Frame(92, p.top - 13, 90, 11, kIce);
    DrawText(c, 96, p.top - 11, p.heading, 1, kBlack, kNight);
    c.Fill(93, p.top - 3, 240, 61, kPanel);
    c.Frame(93, p.top - 3, 240, 61, kPanelEdge);
  }
  return c;
}

Canvas Outro() {
  Canvas c(384, 240);
  c.VerticalGradient(0, 0, 384, 240, kNight, kBlack);
  DrawStreaks(c, 30, 210);
  DrawDisc(c, 192, 70, 44);
  const Rgb shadow = kDeepBlue;
  DrawCentredText(c, 130, U"Zolva MP3 D-Ivo", 4, kIce, kBlue, &shadow);
  // Two halves of 120 pixels, the second mirroring the first, so that both are full blue where
  // they meet at x = 192.
  c.HorizontalGradient(72, 170, 120, 2, kBlack, kBlue);
  c.HorizontalGradient(192, 170, 120, 2, kBlue, kBlack);
  DrawCentredText(c, 184, U"THANKS FOR LISTENING", 2, kSky, kBlue);
  DrawCentredText(c, 212, U"ZØLVA PRØDUCTIØNS", 1, {70, 110, 200}, {70, 110, 200});
  return c;
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 when a picture cannot be written and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_artwork OUTPUT_DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  // Each picture is drawn and written in turn, and the first failure skips the rest while files
  // already written stay. The directory has to exist, since opening a file stream does not create
  // one.
  const bool ok = Intro().WriteBitmap(dir + "/intro.bmp") &&
                  Main().WriteBitmap(dir + "/main.bmp") && Outro().WriteBitmap(dir + "/outro.bmp");
  if (!ok) {
    std::cerr << "cannot write to " << dir << "\n";
    return 1;
  }
  return 0;
}
