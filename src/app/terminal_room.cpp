#include "app/terminal_room.h"

#include <ostream>
#include <string>

namespace zolva {

namespace {

std::string Foreground(Colour colour) {
  return "\x1b[38;2;" + std::to_string((colour >> 16) & 0xFF) + ";" +
         std::to_string((colour >> 8) & 0xFF) + ";" + std::to_string(colour & 0xFF) + "m";
}

constexpr char kWhiteGround[] = "\x1b[48;2;255;255;255m";
constexpr char kBold[] = "\x1b[1m";
constexpr char kNormal[] = "\x1b[22m";
constexpr char kReset[] = "\x1b[0m";

}  // namespace

void TerminalRoom::Print(const Text& speaker, const Text& text,
                         const std::vector<Colour>& colours) {
  if (!colour_) {
    if (!speaker.empty()) out_ << ToUtf8(speaker) << ": ";
    out_ << ToUtf8(text) << '\n';
    return FlushSoon();
  }
  out_ << kWhiteGround;
  if (!speaker.empty()) {
    out_ << Foreground(kDefaultTextColour) << kBold << ToUtf8(speaker) << ":" << kNormal << " ";
  }
  bool first = true;
  Colour current = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Colour colour = i < colours.size() ? colours[i] : kDefaultTextColour;
    if (first || colour != current) {
      out_ << Foreground(colour);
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
