#pragma once
// The chat room shown in a terminal: one line per room line, each character
// in the colour its markup gave it (24-bit escape codes, on a white ground
// like the client's room), or plain text when the output is not a terminal.
#include <iosfwd>
#include <vector>

#include "chatroom/simulated/transcript.h"
#include "util/text.h"

namespace zolva {

class TerminalRoom {
 public:
  TerminalRoom(std::ostream& out, bool colour) : out_(out), colour_(colour) {}
  // `speaker` is empty for the client's own notices.
  void Print(const Text& speaker, const Text& text, const std::vector<Colour>& colours);

 private:
  std::ostream& out_;
  bool colour_;
};

}  // namespace zolva
