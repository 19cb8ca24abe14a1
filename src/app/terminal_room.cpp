#include "app/terminal_room.h"

#include <array>
#include <limits>
#include <ostream>
#include <string>

#include "chatroom/irc/irc_text.h"

namespace zolva {

namespace {

// The escape code that shows `colour` of the room: the terminal's own
// foreground for a line without colours of its own (it reads on the
// terminal's own background), else the colour in the band that reads on both.
std::string Foreground(Colour colour, bool coloured, TerminalColours colours) {
  if (!coloured || colours == TerminalColours::kThemed) return "\x1b[39m";
  const Colour readable = ReadableIrcRgb(colour);
  if (colours == TerminalColours::k256) {
    return "\x1b[38;5;" + std::to_string(ReadableTerminalColour(readable)) + "m";
  }
  return "\x1b[38;2;" + std::to_string((readable >> 16) & 0xFF) + ";" +
         std::to_string((readable >> 8) & 0xFF) + ";" + std::to_string(readable & 0xFF) + "m";
}

constexpr char kBold[] = "\x1b[1m";
constexpr char kNormal[] = "\x1b[22m";
constexpr char kReset[] = "\x1b[0m";

}  // namespace

TerminalColours TerminalColoursFor(bool is_terminal, std::string_view term,
                                   std::string_view colorterm, bool in_tmux) {
  if (!is_terminal || term.empty() || term == "dumb") return TerminalColours::kNone;
  const bool multiplexer = in_tmux || term.starts_with("screen") || term.starts_with("tmux");
  if (!multiplexer &&
      (colorterm == "truecolor" || colorterm == "24bit" || term.ends_with("-direct"))) {
    return TerminalColours::kDirect;
  }
  // tmux takes 256 colours whatever TERM it sets inside.
  if (in_tmux || term.find("256color") != std::string_view::npos) return TerminalColours::k256;
  return TerminalColours::kThemed;
}

int ReadableTerminalColour(Colour rgb) {
  int best = -1;
  long best_distance = std::numeric_limits<long>::max();
  for (int i = 16; i < 256; ++i) {
    const Colour p = TerminalRgb(i);
    if (!ReadsOnBoth(p)) continue;
    if (const long distance = RgbDistance(rgb, p); distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

void TerminalRoom::Print(const Text& speaker, const Text& text,
                         const std::vector<Colour>& colours) {
  if (colours_ == TerminalColours::kNone) {
    if (!speaker.empty()) out_ << ToUtf8(speaker) << ": ";
    out_ << ToUtf8(text) << '\n';
    return FlushSoon();
  }
  // No background of its own: the terminal's, dark or light, stays.
  if (!speaker.empty()) out_ << kBold << ToUtf8(speaker) << ":" << kNormal << " ";
  // The default colour is black: in a coloured line (a fade's dark middle)
  // it is one of the line's colours, else the line has none.
  bool coloured = false;
  for (const Colour colour : colours) coloured = coloured || colour != kDefaultTextColour;
  bool first = true;
  Colour current = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Colour colour = i < colours.size() ? colours[i] : kDefaultTextColour;
    if (first || colour != current) {
      out_ << Foreground(colour, coloured, colours_);
      current = colour;
      first = false;
    }
    // A surrogate pair stays together: both halves take the first's colour.
    std::size_t length = 1;
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) length = 2;
    out_ << ToUtf8(TextView(text).substr(i, length));
    i += length - 1;
  }
  out_ << kReset << '\n';
  FlushSoon();
}

void TerminalRoom::FlushSoon() {
  if (flush_due_) return;
  flush_due_ = true;
  loop_.Post([this, alive = alive_] {
    if (!*alive) return;
    flush_due_ = false;
    out_.flush();
  });
}

TerminalRoom::~TerminalRoom() {
  *alive_ = false;
  out_.flush();
}

}  // namespace zolva
