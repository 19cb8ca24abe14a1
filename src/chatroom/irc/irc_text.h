#pragma once
// Text between the room and IRC: bytes on the wire to the room's text and
// colours, and the program's faded markup to IRC colour codes, cut into lines
// the protocol lets through. Portable code.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "chatroom/simulated/transcript.h"
#include "util/text.h"

namespace zolva {

// Whether `bytes` is well-formed UTF-8 (no overlongs, surrogates or values
// past U+10FFFF).
bool IsUtf8(std::string_view bytes);
// Incoming bytes as text: UTF-8 when they are, else Windows-1252, as IRC
// clients read them.
Text DecodeIrcBytes(std::string_view bytes);

// What a peer sent, fit for a terminal line of our own reports (UTF-8): the
// bytes decoded as DecodeIrcBytes does, and every character that could
// move, recolour, retitle or reorder the terminal a space: C0 and C1
// controls (escape sequences lose their ESC or CSI), DEL, line and
// paragraph separators, and the invisible format characters of bidi
// overrides, embeddings and isolates, zero-width ones and the BOM. Cut at a
// character to at most `max_bytes`.
std::string IrcTextForTerminal(std::string_view bytes,
                               std::size_t max_bytes = std::string_view::npos);

// What a line with IRC formatting codes shows: the text without the codes,
// each character in its foreground colour (the default colour where none is
// set). Other control characters, and the invisible ones IsHiddenOrControl
// names, become spaces, so nothing a peer sends can break the room's line,
// reorder a terminal's or pass for the program's markup.
StyledText IrcFormattedText(TextView text);

// The colour of the 99-colour palette (0..98) nearest to `rgb`; ties go to
// the lower number.
int NearestIrcColour(Colour rgb);

// WCAG 2's relative luminance (0..1) and contrast ratio (1..21).
double RelativeLuminance(Colour rgb);
double ContrastRatio(Colour a, Colour b);
// The least contrast a colour sent to IRC has against black and against
// white, so that it reads on dark and light clients alike.
inline constexpr double kMinIrcContrast = 3.0;
// `rgb` moved into the band of luminance that reads on both: its hue and
// saturation kept where the band allows, its brightness (the largest of its
// channels) spread over the band, so a fade keeps its steps.
Colour ReadableIrcRgb(Colour rgb);
// A palette colour among 16..98 that reads on both, as the palette defines
// it and as terminal clients show it (its 256-colour equivalent); 0..15 are
// left out, since those follow a terminal's theme. A coloured `rgb` takes
// its place by brightness (its largest channel) along the readable colours
// within 45 degrees of its hue, ordered by lightness, the darkest readable
// grey first, so a fade keeps several steps; a grey `rgb`, or one whose hue
// no readable colour shares, takes the nearest (in OKLab, lightness counted
// twice) to ReadableIrcRgb(rgb).
int ReadableIrcColour(Colour rgb);
// Palette colour `index` (0..98) as RGB.
Colour IrcColourRgb(int index);
// The 256-colour terminal equivalent of palette colour 16..98, as RGB.
Colour IrcColourOnTerminals(int index);
// Colour 16..255 of a 256-colour terminal (the 6x6x6 cube, then the greys),
// as RGB.
Colour TerminalRgb(int index);
// The squared distance of two colours in RGB.
long RgbDistance(Colour a, Colour b);
// Whether `rgb` has kMinIrcContrast against black and against white.
bool ReadsOnBoth(Colour rgb);

// kCodes: the readable palette colour (ReadableIrcColour), which every
// colour client shows; kHex: the readable colour itself as a hex code
// (\x04RRGGBB), which only some clients show; kPlain: no codes.
enum class IrcColours { kCodes, kHex, kPlain };

// The program's markup as IRC message texts (UTF-8), each at most
// `max_bytes` bytes: Font colours become colour codes (see IrcColours), one
// code per run, reset at the end; a link becomes its address in
// plain text; markup without a Font tag gets no codes. A longer line is cut
// at a character boundary and every piece starts with its colour again.
// Nothing for a line that shows nothing.
std::vector<std::string> IrcTextsFromMarkup(TextView markup, IrcColours colours,
                                            std::size_t max_bytes);

}  // namespace zolva
