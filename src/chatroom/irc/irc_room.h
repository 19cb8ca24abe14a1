#pragma once
// An IRC channel as the room of the in-memory client: what the client's
// entry box sends goes to the channel, and the channel's lines come into the
// room. Only the user's own live lines are said under the user's screen name
// (and so can be commands); every other line, whoever sent it and however it
// reads, comes in as a notice of the client. Runs on the loop thread.
#include <iosfwd>
#include <string>

#include "chatroom/irc/irc_link.h"
#include "chatroom/simulated/simulated_aol.h"
#include "util/event_loop.h"

namespace zolva {

class IrcRoom {
 public:
  // Starts the link at once; `errors` gets every report of the link.
  IrcRoom(SimulatedAol& client, WindowHandle room, IrcSettings settings, EventLoop& loop,
          std::ostream& errors);
  IrcRoom(const IrcRoom&) = delete;
  IrcRoom& operator=(const IrcRoom&) = delete;
  ~IrcRoom();

  // A line the user typed in the program's own room (markup as typed).
  void Type(const Text& markup);
  IrcLink::State state() const { return link_.state(); }

 private:
  void OnLine(const IrcChannelLine& line);
  void OnStatus(const std::string& text);
  void Notice(const Text& prefix, const Text& formatted);

  SimulatedAol& client_;
  WindowHandle room_;
  std::ostream& errors_;
  IrcLink link_;
};

}  // namespace zolva
