#pragma once
// An IRC channel as the room of the in-memory client: what the client's
// entry box sends goes to the channel, and the channel's lines come into the
// room. Only the user's own live lines are said under the user's screen name
// (and so can be commands); every other line, whoever sent it and however it
// reads, comes in as a notice of the client. Runs on the loop thread.
#include <functional>
#include <iosfwd>
#include <string>

#include "chatroom/irc/irc_link.h"
#include "chatroom/simulated/simulated_aol.h"
#include "util/event_loop.h"

namespace zolva {

class IrcRoom {
 public:
  // Starts the link at once; `errors` gets every report of the link (see
  // SetReports).
  IrcRoom(SimulatedAol& client, WindowHandle room, IrcSettings settings, EventLoop& loop,
          std::ostream& errors);
  IrcRoom(const IrcRoom&) = delete;
  IrcRoom& operator=(const IrcRoom&) = delete;
  ~IrcRoom();

  // A line the user typed in the program's own room (markup as typed): to
  // the channel, or one of a small IRC client's commands (/me TEXT, /msg
  // NICK TEXT, /nick NEW, /join: the channel again after a kick or a ban,
  // /quit [REASON]; //TEXT says "/TEXT"). None of those is a command of the
  // program; a line that begins with "." is.
  void Type(const Text& markup);
  // What /quit does once the QUIT reason is set: end the program (whose
  // end destroys the link, which sends the QUIT).
  void SetQuitHandler(std::function<void()> quit) { quit_ = std::move(quit); }
  IrcLink::State state() const { return link_.state(); }
  // Where the link's reports go: `errors` and the room, or the room alone
  // (where both show on one terminal, so that each fact shows once).
  enum class Reports { kToErrorsAndRoom, kToRoomAlone };
  void SetReports(Reports reports) { reports_ = reports; }

 private:
  void OnLine(const IrcChannelLine& line);
  void OnStatus(const std::string& text);
  void Notice(const Text& prefix, const Text& formatted);
  void TypeCommand(const Text& word, const Text& rest);

  SimulatedAol& client_;
  WindowHandle room_;
  std::ostream& errors_;
  IrcLink link_;
  std::function<void()> quit_;
  Reports reports_ = Reports::kToErrorsAndRoom;
};

}  // namespace zolva
