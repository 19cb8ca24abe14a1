#pragma once
// The chat room shown in a terminal: one line per room line, each character
// in the colour its markup gave it, moved into the band that reads on dark
// and light terminals alike, on the terminal's own background; or plain
// text when the output is not a terminal.
#include <iosfwd>
#include <string_view>
#include <vector>

#include "chatroom/simulated/transcript.h"
#include "util/text.h"

namespace zolva {

// What colours a terminal shows: none (not a terminal, or TERM=dumb), its
// 16 themed ones (which may be anything, so the room uses none of them), the
// 256-colour palette, or any 24-bit colour.
enum class TerminalColours { kNone, kThemed, k256, kDirect };

// From whether the output is a terminal, TERM and COLORTERM. Inside tmux or
// screen (TMUX set, or TERM screen... or tmux...) 24-bit colour is not
// trusted, as they downgrade it unless told otherwise; they show 256.
TerminalColours TerminalColoursFor(bool is_terminal, std::string_view term,
                                   std::string_view colorterm, bool in_tmux);

// The 256-colour palette colour (16..255) nearest to `rgb` among those that
// read on black and on white.
int ReadableTerminalColour(Colour rgb);

class TerminalRoom {
 public:
  TerminalRoom(std::ostream& out, TerminalColours colours) : out_(out), colours_(colours) {}
  // `speaker` is empty for the client's own notices.
  void Print(const Text& speaker, const Text& text, const std::vector<Colour>& colours);

 private:
  std::ostream& out_;
  TerminalColours colours_;
};

}  // namespace zolva
