/*
 * Turns IRC bytes into the room's text and the room's markup into IRC messages, with the colour
 * arithmetic both need. Incoming bytes are decoded first, then either flattened for a terminal or
 * read code by code into text with a colour per character. Outgoing markup is split at its links,
 * interpreted, broken into characters that each carry a colour, and only then packed into pieces,
 * so a cut knows which colour to repeat. Colours are first moved to a luminance that reads on
 * black and on white. The functions share constant tables and no mutable state.
 */
#include "chatroom/irc/irc_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace zolva {
namespace {

// The index is the number sent after the colour code. Some values occur twice (white at 0 and 98,
// red at 4 and 52), so a search by value depends on its order.
constexpr std::array<Colour, 99> kPalette = {
    0xFFFFFF, 0x000000, 0x00007F, 0x009300, 0xFF0000, 0x7F0000, 0x9C009C, 0xFC7F00, 0xFFFF00,
    0x00FC00, 0x009393, 0x00FFFF, 0x0000FC, 0xFF00FF, 0x7F7F7F, 0xD2D2D2, 0x470000, 0x472100,
    0x474700, 0x324700, 0x004700, 0x00472C, 0x004747, 0x002747, 0x000047, 0x2E0047, 0x470047,
    0x47002A, 0x740000, 0x743A00, 0x747400, 0x517400, 0x007400, 0x007449, 0x007474, 0x004074,
    0x000074, 0x4B0074, 0x740074, 0x740045, 0xB50000, 0xB56300, 0xB5B500, 0x7DB500, 0x00B500,
    0x00B571, 0x00B5B5, 0x0063B5, 0x0000B5, 0x7500B5, 0xB500B5, 0xB5006B, 0xFF0000, 0xFF8C00,
    0xFFFF00, 0xB2FF00, 0x00FF00, 0x00FFA0, 0x00FFFF, 0x008CFF, 0x0000FF, 0xA500FF, 0xFF00FF,
    0xFF0098, 0xFF5959, 0xFFB459, 0xFFFF71, 0xCFFF60, 0x6FFF6F, 0x65FFC9, 0x6DFFFF, 0x59B4FF,
    0x5959FF, 0xC459FF, 0xFF66FF, 0xFF59BC, 0xFF9C9C, 0xFFD39C, 0xFFFF9C, 0xE2FF9C, 0x9CFF9C,
    0x9CFFDB, 0x9CFFFF, 0x9CD3FF, 0x9C9CFF, 0xDC9CFF, 0xFF9CFF, 0xFF94D3, 0x000000, 0x131313,
    0x282828, 0x363636, 0x4D4D4D, 0x656565, 0x818181, 0x9F9F9F, 0xBCBCBC, 0xE2E2E2, 0xFFFFFF};

// The 256-colour terminal colour that terminal clients (irssi, WeeChat)
// show for each of 16..98; 0..15 follow the terminal's own theme.
constexpr std::array<int, 83> kTerminalColour = {
    52,  94,  100, 58,  22,  29,  23,  24,  17,  54,  53,  89,  88,  130, 142, 64,  28,
    35,  30,  25,  18,  91,  90,  125, 124, 166, 184, 106, 34,  49,  37,  33,  19,  129,
    127, 161, 196, 208, 226, 154, 46,  86,  51,  75,  21,  171, 201, 198, 203, 215, 227,
    191, 83,  122, 87,  111, 63,  177, 207, 205, 217, 223, 229, 193, 157, 158, 159, 153,
    147, 183, 219, 212, 16,  233, 235, 237, 239, 241, 244, 247, 250, 254, 231};

constexpr char16_t kBold = 0x02, kColour = 0x03, kHexColour = 0x04, kReset = 0x0F;

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads up to two digits at `i`; -1 when there is none.
int ReadColourNumber(TextView text, std::size_t& i) {
  if (i >= text.size() || !IsDigit(text[i])) return -1;
  int value = text[i++] - u'0';
  // A third digit stays in the text: "123" gives colour 12 and leaves "3" to be shown.
  if (i < text.size() && IsDigit(text[i])) value = value * 10 + (text[i++] - u'0');
  return value;
}

// Reads six hex digits at `i`; false (and `i` unmoved) when there are not six.
bool ReadHexColour(TextView text, std::size_t& i, Colour& rgb) {
  // `rgb` is written only after all six digits are read, so a caller's default survives a failure
  // too.
  if (i + 6 > text.size()) return false;
  Colour value = 0;
  for (std::size_t k = 0; k < 6; ++k) {
    const int digit = HexDigit(text[i + k]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<Colour>(digit);
  }
  i += 6;
  rgb = value;
  return true;
}

// The markup split at its links: each link's tag and content become its
// address in plain text.
struct Segment {
  Text text;
  // False for addresses, so that characters in them that look like markup are kept.
  bool markup;  // interpret (else: shown as it is)
};
// `from` marks the start of what is not yet emitted, `at` the place to search from. For example,
// see <a href="x">y</a> now gives "see " as markup, "x" as it is and " now" as markup.
std::vector<Segment> SplitAtLinks(TextView markup) {
  std::vector<Segment> segments;
  std::size_t from = 0;
  std::size_t at = 0;
  while ((at = markup.find(u'<', at)) != TextView::npos) {
    const TextView rest = markup.substr(at);
    // The blank after the "a" keeps other tags that begin with that letter, such as <abbr>, from
    // counting as links.
    if (!(StartsWithNoCase(rest, u"<a ") || StartsWithNoCase(rest, u"<a\t"))) {
      ++at;
      continue;
    }
    const std::size_t tag_end = markup.find(u'>', at);
    // A tag that never closes is no link: the text from `from` on goes out below as ordinary
    // markup.
    if (tag_end == TextView::npos) break;
    const TextView tag = markup.substr(at, tag_end - at);
    Text address;
    for (std::size_t i = 0; i + 5 <= tag.size(); ++i) {
      if (!StartsWithNoCase(tag.substr(i), u"href=")) continue;
      std::size_t j = i + 5;
      char16_t quote = 0;
      if (j < tag.size() && (tag[j] == u'"' || tag[j] == u'\'')) quote = tag[j++];
      // A quoted value runs to the same quote, an unquoted one to the next blank; both stop at the
      // tag's end at the latest.
      while (j < tag.size() && (quote ? tag[j] != quote : (tag[j] != u' ' && tag[j] != u'\t'))) {
        address.push_back(tag[j++]);
      }
      break;
    }
    // Without a closing tag the link takes in the rest of the markup, and only its address is
    // shown.
    std::size_t after = markup.size();
    for (std::size_t k = tag_end; k < markup.size(); ++k) {
      if (markup[k] == u'<' && StartsWithNoCase(markup.substr(k), u"</a>")) {
        after = k + 4;
        break;
      }
    }
    if (at > from) segments.push_back({Text(markup.substr(from, at - from)), true});
    if (!address.empty()) segments.push_back({address, false});
    from = at = after;
  }
  if (from < markup.size()) segments.push_back({Text(markup.substr(from)), true});
  return segments;
}

// The unit of cutting: a character's bytes stay together, so no piece ends inside a UTF-8
// sequence.
struct Glyph {
  std::string utf8;  // one character
  long colour;       // palette index or RGB (hex codes), -1 for none
};

std::string ColourCode(long colour, IrcColours form) {
  const bool hex = form == IrcColours::kHex;
  // Either code alone sends the reader back to its own colour.
  std::string code(1, static_cast<char>(hex ? kHexColour : kColour));
  if (colour < 0) return code;
  if (hex) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 20; shift >= 0; shift -= 4) code.push_back(kDigits[(colour >> shift) & 0xF]);
  } else {
    // Always two digits, 4 as "04", because a reader takes up to two and could otherwise swallow a
    // digit of the text.
    code.push_back(static_cast<char>('0' + colour / 10));
    code.push_back(static_cast<char>('0' + colour % 10));
  }
  return code;
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
  char32_t value;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    // A length of 0 means there is no well-formed sequence here; any other length moves past the
    // whole character.
    const std::size_t length = Utf8SequenceAt(bytes, i, value);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The choice is made for the whole input: a single byte that breaks UTF-8, such as a lone E9, has
// all of it read as the code page.
Text DecodeIrcBytes(std::string_view bytes) {
  return IsUtf8(bytes) ? FromUtf8(bytes) : FromCodePage(bytes);
}

std::string IrcTextForTerminal(std::string_view bytes, std::size_t max_bytes) {
  const Text text = DecodeIrcBytes(bytes);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Joins a surrogate pair, as AppendUtf8 needs the whole character: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. The second half is consumed here.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    // A surrogate left without its partner has no UTF-8 form, so it becomes a space as well.
    const bool hidden = IsHiddenOrControl(c) || (c >= 0xD800 && c <= 0xDFFF);
    std::string utf8;
    AppendUtf8(utf8, hidden ? U' ' : c);
    // Tested before appending, so the result ends on a whole character and is a plain prefix, even
    // if a later, shorter character would fit.
    if (max_bytes != std::string_view::npos && out.size() + utf8.size() > max_bytes) break;
    out += utf8;
  }
  return out;
}

// Walks the UTF-16 units with one current colour. Text, colours and link flags are appended
// together, one entry each per unit, so their indexes keep matching.
StyledText IrcFormattedText(TextView text) {
  StyledText out;
  Colour colour = kDefaultTextColour;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i++];
    if (c == kColour) {
      const int foreground = ReadColourNumber(text, i);
      if (foreground < 0) {
        colour = kDefaultTextColour;
        continue;
      }
      // The comma belongs to the code only when a digit follows: after colour 4, ",5x" shows "x",
      // while ", hi" keeps its comma.
      if (i + 1 < text.size() && text[i] == u',' && IsDigit(text[i + 1])) {
        ++i;
        ReadColourNumber(text, i);  // the background is not shown
      }
      // Two digits reach 99 at most, and 99 lies just past the table; it selects the default
      // colour.
      colour =
          foreground < 99 ? kPalette[static_cast<std::size_t>(foreground)] : kDefaultTextColour;
    } else if (c == kHexColour) {
      Colour rgb = kDefaultTextColour;
      // `i` has not moved, so whatever follows an incomplete hex code is shown as text.
      if (!ReadHexColour(text, i, rgb)) {
        colour = kDefaultTextColour;
        continue;
      }
      colour = rgb;
      if (i + 1 < text.size() && text[i] == u',') {
        // Reads ahead on a copy, so a comma without six hex digits after it stays in the text.
        std::size_t j = i + 1;
        Colour background;
        if (ReadHexColour(text, j, background)) i = j;
      }
    } else if (c == kReset) {
      colour = kDefaultTextColour;
    } else if (c == kBold || c == 0x11 || c == 0x16 || c == 0x1D || c == 0x1E || c == 0x1F) {
      // Bold, monospace, reverse, italic, strike-through, underline: not shown.
    } else {
      out.text.push_back(IsHiddenOrControl(c) ? u' ' : c);
      out.colours.push_back(colour);
      out.linked.push_back(false);
    }
  }
  return out;
}

int NearestIrcColour(Colour rgb) {
  int best = 0;
  long best_distance = std::numeric_limits<long>::max();
  for (int i = 0; i < static_cast<int>(kPalette.size()); ++i) {
    const long distance = RgbDistance(rgb, kPalette[static_cast<std::size_t>(i)]);
    // Strictly less, so the first of equal colours wins: pure red gives 4, not 52.
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// The channels become signed before subtracting, since a difference may be negative. The largest
// result, black to white, is 3 * 255 * 255 = 195075.
long RgbDistance(Colour a, Colour b) {
  const long dr = static_cast<long>((a >> 16) & 0xFF) - static_cast<long>((b >> 16) & 0xFF);
  const long dg = static_cast<long>((a >> 8) & 0xFF) - static_cast<long>((b >> 8) & 0xFF);
  const long db = static_cast<long>(a & 0xFF) - static_cast<long>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// `index` must be at least 16, or the cube offset turns negative. For 208 the offset is 192, whose
// base-six digits 5, 2, 0 pick 255, 135, 0. The greys run from 8 at 232 to 238 at 255.
Colour TerminalRgb(int index) {
  if (index >= 232) {
    const Colour grey = static_cast<Colour>(8 + 10 * (index - 232));
    return (grey << 16) | (grey << 8) | grey;
  }
  static constexpr Colour kLevels[] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return (kLevels[cube / 36] << 16) | (kLevels[(cube / 6) % 6] << 8) | kLevels[cube % 6];
}

// Numbers outside the terminal table fall back to the palette's own value, and those outside the
// palette to the default text colour.
Colour IrcColourOnTerminals(int index) {
  return index >= 16 && index < 99
             ? TerminalRgb(kTerminalColour[static_cast<std::size_t>(index - 16)])
             : IrcColourRgb(index);
}

Colour IrcColourRgb(int index) {
  return index >= 0 && index < 99 ? kPalette[static_cast<std::size_t>(index)] : kDefaultTextColour;
}

namespace {

// Undoes the sRGB curve for a channel of 0..255. Values up to 10 fall on its straight part near
// black.
double Linear(unsigned channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Takes fractional channels but rounds them first, so the search in ReadableIrcRgb measures the
// colour it would really return.
double Luminance(double r, double g, double b) {
  return 0.2126 * Linear(static_cast<unsigned>(std::lround(r))) +
         0.7152 * Linear(static_cast<unsigned>(std::lround(g))) +
         0.0722 * Linear(static_cast<unsigned>(std::lround(b)));
}

// Returns lightness and the two colour axes, a and b. The length of (a, b) is the chroma and its
// angle the hue, which ReadableIrcColour relies on.
std::array<double, 3> Oklab(Colour rgb) {
  const double r = Linear((rgb >> 16) & 0xFF), g = Linear((rgb >> 8) & 0xFF),
               b = Linear(rgb & 0xFF);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

}  // namespace

// Mid grey 0x7F7F7F passes with about 5.2 against black and 4.0 against white; black and white
// themselves fail against their own side.
bool ReadsOnBoth(Colour rgb) {
  return ContrastRatio(rgb, 0x000000) >= kMinIrcContrast &&
         ContrastRatio(rgb, 0xFFFFFF) >= kMinIrcContrast;
}

double RelativeLuminance(Colour rgb) {
  return Luminance((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The order of the arguments does not matter. The 0.05 keeps black from dividing by zero and makes
// black on white 1.05 / 0.05 = 21.
double ContrastRatio(Colour a, Colour b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Colour ReadableIrcRgb(Colour rgb) {
  // 3:1 against black needs a luminance of at least 0.1, against white at
  // most 0.3; a little inside both, for the rounding to whole channels.
  constexpr double kLow = 0.105, kHigh = 0.29;
  const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  const double value = std::max({r, g, b});
  // Brightness alone sets the target: 0 gives 0.105, 255 gives 0.29, with even steps between, so a
  // fade stays in order.
  const double target = kLow + (kHigh - kLow) * value / 255.0;
  // The colour at full brightness (white for black), then darkened (k < 1)
  // or mixed with white (k > 1) until its luminance is the target.
  const double pr = value > 0 ? r * 255 / value : 255, pg = value > 0 ? g * 255 / value : 255,
               pb = value > 0 ? b * 255 / value : 255;
  // k runs from black at 0 through the full colour at 1 to white at 2, and luminance does not fall
  // along the way, which the bisection needs. Pure blue has only 0.0722 at k = 1, so it ends up
  // mixed with white.
  auto at = [&](double k, double c) { return k <= 1 ? c * k : c + (255 - c) * (k - 1); };
  double low = 0, high = 2;
  // `high` stays at or above the target and `low` below it, since white at k = 2 exceeds any
  // target. The result uses `high`, so rounding is already counted on the dark side.
  for (int step = 0; step < 40; ++step) {
    const double k = (low + high) / 2;
    (Luminance(at(k, pr), at(k, pg), at(k, pb)) < target ? low : high) = k;
  }
  auto channel = [&](double c) { return static_cast<Colour>(std::lround(at(high, c))); };
  return (channel(pr) << 16) | (channel(pg) << 8) | channel(pb);
}

// Tries the ramp of similar hues first and falls back to the nearest readable colour. Entry 93
// (0x656565, shown as 0x626262) is readable, so the fallback finds something and -1 is not
// returned.
int ReadableIrcColour(Colour rgb) {
  // Only colours that read on both as the palette defines them and as
  // terminal clients show them.
  auto readable = [](int i) {
    return ReadsOnBoth(kPalette[static_cast<std::size_t>(i)]) &&
           ReadsOnBoth(TerminalRgb(kTerminalColour[static_cast<std::size_t>(i - 16)]));
  };
  const std::array<double, 3> want = Oklab(ReadableIrcRgb(rgb));
  const double chroma = std::hypot(want[1], want[2]);
  // Few palette colours pass, and few of them share a hue: the nearest one
  // alone would flatten a fade to one or two colours. So a coloured input
  // takes its place by brightness along a ramp of the readable colours near
  // its hue, lightest last, led by the darkest readable grey for the dark
  // end (where the input nears black, its hue fades too).
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kHueWindow = 45 * kPi / 180, kGreyChroma = 0.02;
  if (chroma >= kGreyChroma) {
    const double hue = std::atan2(want[2], want[1]);
    std::vector<std::pair<double, int>> ramp;  // (lightness, index)
    int darkest_grey = -1;
    double darkest_grey_lightness = 2;
    for (int i = 16; i < static_cast<int>(kPalette.size()); ++i) {
      if (!readable(i)) continue;
      const std::array<double, 3> have = Oklab(kPalette[static_cast<std::size_t>(i)]);
      const double have_chroma = std::hypot(have[1], have[2]);
      if (have_chroma < kGreyChroma) {
        if (have[0] < darkest_grey_lightness) {
          darkest_grey = i;
          darkest_grey_lightness = have[0];
        }
        continue;
      }
      // The remainder folds the difference into half a turn either way: hues of 170 and -170
      // degrees are 20 apart, not 340.
      const double apart = std::abs(std::remainder(std::atan2(have[2], have[1]) - hue, 2 * kPi));
      if (apart <= kHueWindow) ramp.emplace_back(have[0], i);
    }
    if (!ramp.empty()) {
      std::sort(ramp.begin(), ramp.end());
      // Put in front after the sort, so the grey takes the dark end even where a ramp colour is
      // darker.
      if (darkest_grey >= 0) ramp.insert(ramp.begin(), {darkest_grey_lightness, darkest_grey});
      const double value = std::max({(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF}) / 255.0;
      // Brightness comes from the original `rgb`, not the adjusted one. With five steps, 128 gives
      // 0.502 * 5 = 2.5, so step 2; 255 gives 5 and is held to the last, 4.
      const auto step = std::min(ramp.size() - 1, static_cast<std::size_t>(value * ramp.size()));
      return ramp[step].second;
    }
  }
  int best = -1;
  double best_distance = std::numeric_limits<double>::max();
  for (int i = 16; i < static_cast<int>(kPalette.size()); ++i) {
    if (!readable(i)) continue;
    const std::array<double, 3> have = Oklab(kPalette[static_cast<std::size_t>(i)]);
    const double dl = 2 * (want[0] - have[0]), da = want[1] - have[1], db = want[2] - have[2];
    const double distance = dl * dl + da * da + db * db;
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

std::vector<std::string> IrcTextsFromMarkup(TextView markup, IrcColours colours,
                                            std::size_t max_bytes) {
  // Every character with its colour, then the cut into pieces.
  std::vector<Glyph> glyphs;
  for (const Segment& segment : SplitAtLinks(markup)) {
    Text shown = segment.text;
    std::vector<Colour> shown_colours;
    bool coloured = false;
    if (segment.markup) {
      StyledText styled = InterpretMarkup(segment.text);
      shown = std::move(styled.text);
      shown_colours = std::move(styled.colours);
      // Without a Font tag the characters get no colour at all, not even the default one, so plain
      // lines carry no codes.
      coloured = colours != IrcColours::kPlain && segment.text.find(u'<') != Text::npos && [&] {
        for (std::size_t i = 0; i + 5 <= segment.text.size(); ++i) {
          if (segment.text[i] == u'<' &&
              StartsWithNoCase(TextView(segment.text).substr(i + 1), u"font")) {
            return true;
          }
        }
        return false;
      }();
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
      char32_t c = shown[i];
      // The colours are counted per UTF-16 unit, so a surrogate pair takes the colour of its first
      // half, before `i` moves on.
      const std::size_t first = i;
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < shown.size() && shown[i + 1] >= 0xDC00 &&
          shown[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (shown[i + 1] - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = 0xFFFD;
      }
      if (IsLineBreakOrControl(c)) {
        c = u' ';  // a said line is one line, without codes of its own
      }
      Glyph glyph;
      AppendUtf8(glyph.utf8, c);
      glyph.colour = !coloured ? -1
                     : colours == IrcColours::kHex
                         ? static_cast<long>(ReadableIrcRgb(shown_colours[first]))
                         : ReadableIrcColour(shown_colours[first]);
      glyphs.push_back(std::move(glyph));
    }
  }
  std::vector<std::string> pieces;
  // Eight bytes hold a palette code (3), a character of four bytes and the closing reset (1).
  if (glyphs.empty() || max_bytes < 8) return pieces;
  std::string piece;
  long current = -1;
  bool any_code = false;
  // Closes the piece and forgets its colour, so the next piece sends its own code again;
  // formatting does not carry over from one message to the next.
  auto finish = [&] {
    if (any_code) piece.push_back(static_cast<char>(kReset));
    pieces.push_back(std::move(piece));
    piece.clear();
    current = -1;
    any_code = false;
  };
  for (const Glyph& glyph : glyphs) {
    // The first attempt may find the piece full and close it; the second rebuilds the bytes for an
    // empty piece, where the colour code is needed again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string add;
      bool code = false;
      // An uncoloured character needs a code only after a coloured one in the same piece, to end
      // that colour.
      if (glyph.colour != current && (glyph.colour >= 0 || any_code)) {
        add = ColourCode(glyph.colour, colours);
        code = true;
      }
      // A digit or comma right after a colour code would be read as part of
      // it (a comma as the start of a background).
      if (code && glyph.utf8.size() == 1 && (glyph.utf8[0] == ',' || IsDigit(glyph.utf8[0]))) {
        // Bold switched on and off again shows nothing but separates the code from the text.
        add += "\x02\x02";
      }
      add += glyph.utf8;
      const bool codes_after = any_code || code;
      // Keeps a byte free for the reset that `finish` adds: with 396 bytes in a coloured piece, a
      // character of three just fits a limit of 400.
      const std::size_t needed = piece.size() + add.size() + (codes_after ? 1 : 0);
      if (needed > max_bytes && !piece.empty() && attempt == 0) {
        finish();
        continue;
      }
      piece += add;
      if (code) any_code = true;
      current = glyph.colour;
      break;
    }
  }
  if (!piece.empty()) finish();
  return pieces;
}

}  // namespace zolva
