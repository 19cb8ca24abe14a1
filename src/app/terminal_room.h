#pragma once
// The chat room shown in a terminal: one line per room line, each character
// in the colour its markup gave it, moved into the band that reads on dark
// and light terminals alike, on the terminal's own background; or plain
// text when the output is not a terminal. The output is flushed once the
// loop has served what is at hand, not at every line: a burst of lines
// costs one write.
#include <iosfwd>
#include <memory>
#include <string_view>
#include <vector>

#include "chatroom/simulated/transcript.h"
#include "util/event_loop.h"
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
  // On the loop's thread.
  TerminalRoom(std::ostream& out, TerminalColours colours, EventLoop& loop)
      : out_(out), colours_(colours), loop_(loop) {}
  ~TerminalRoom();
  TerminalRoom(const TerminalRoom&) = delete;
  TerminalRoom& operator=(const TerminalRoom&) = delete;
  // `speaker` is empty for the client's own notices.
  void Print(const Text& speaker, const Text& text, const std::vector<Colour>& colours);

 private:
  void FlushSoon();

  std::ostream& out_;
  TerminalColours colours_;
  EventLoop& loop_;
  bool flush_due_ = false;
  // A flush still posted when the room ends finds it gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zolva
