#pragma once
// The chat room shown in a terminal: one line per room line, each character
// in the colour its markup gave it (24-bit escape codes, on a white ground
// like the client's room), or plain text when the output is not a terminal.
// The output is flushed once the loop has served what is at hand, not at
// every line: a burst of lines costs one write.
#include <iosfwd>
#include <memory>
#include <vector>

#include "chatroom/simulated/transcript.h"
#include "util/event_loop.h"
#include "util/text.h"

namespace zolva {

class TerminalRoom {
 public:
  // On the loop's thread.
  TerminalRoom(std::ostream& out, bool colour, EventLoop& loop)
      : out_(out), colour_(colour), loop_(loop) {}
  ~TerminalRoom();
  TerminalRoom(const TerminalRoom&) = delete;
  TerminalRoom& operator=(const TerminalRoom&) = delete;
  // `speaker` is empty for the client's own notices.
  void Print(const Text& speaker, const Text& text, const std::vector<Colour>& colours);

 private:
  void FlushSoon();

  std::ostream& out_;
  bool colour_;
  EventLoop& loop_;
  bool flush_due_ = false;
  // A flush still posted when the room ends finds it gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zolva
