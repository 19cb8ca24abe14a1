#pragma once
// What the program's own room windows share, whatever draws them: a typed
// line said through the room's entry box, the links of the newest line, and
// the entry's history as a chat client keeps it.
#include <cstddef>
#include <optional>
#include <vector>

#include "chatroom/simulated/simulated_aol.h"
#include "util/event_loop.h"
#include "util/text.h"

namespace zolva {

// Types `line` into the room's entry box and sends it with a carriage
// return, as the program's own lines are: from the loop, posted, so that what
// the room does with it (a command that waits, the program's end) never runs
// inside a toolkit's callback. On IRC the room's entry handler takes it.
void TypeInRoom(SimulatedAol& aol, WindowHandle room, EventLoop& loop, const Text& line);

// Which characters of the line just said are a link: the line listener does
// not tell; the room's newest line, when it is this one, does.
std::vector<bool> NewestLineLinks(const SimulatedAol& aol, WindowHandle room, const Text& speaker,
                                  const Text& text);

// The lines sent from an entry line, for Up and Down. Up from a line being
// typed keeps it as a draft that Down past the newest brings back.
class EntryHistory {
 public:
  static constexpr std::size_t kLimit = 100;

  // A line was sent; the same line twice in a row is kept once.
  void Add(const Text& line);
  // The line before the one shown (`shown` is what the entry holds now);
  // nothing at the oldest.
  std::optional<Text> Older(const Text& shown);
  // The line after; past the newest the draft; nothing when not browsing.
  std::optional<Text> Newer();

 private:
  std::vector<Text> lines_;
  std::size_t at_ = 0;  // lines_.size(): not browsing
  Text draft_;
};

}  // namespace zolva
