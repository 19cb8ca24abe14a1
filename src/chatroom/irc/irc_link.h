#pragma once
// The connection to one IRC channel: sockets (Asio) and TLS (irc_transport.h) on a
// thread of its own, the protocol's sign-on, keep-alive and reconnection
// there too, and only what the room needs handed to the event loop with
// EventLoop::Post. Nothing here ever blocks the loop thread.
//
// One try at the channel goes through these phases (IrcLink::Phase):
//
//   kWaiting -> kResolving -> kConnecting -> kOpening -> kRegistering
//      ^                                     (TLS)     (CAP, SASL, NICK, USER)
//      |                                                     | welcome: JOIN
//      |                                                     v
//      |        PART, JOIN refused: JOIN again after a   kJoining <-----+
//      |        growing wait; KICK, ban, invite-only:        | own JOIN |
//      |        only on Join()  (bitlbee: and its XMPP room) |          |
//      |                                                     v          |
//      |                                kModes (MODE asked, lines held) |
//      |                                                     | reply/2 s|
//      |                                                     v          |
//      |                                kJoined (lines paced out) ------+
//      +-- from any phase: a fault (IrcFault); the next try after a growing wait
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "chatroom/irc/irc_settings.h"
#include "util/event_loop.h"
#include "util/text.h"

namespace zolva {

// A line of the channel, as the link classed it.
struct IrcChannelLine {
  enum class Kind {
    kOwn,       // the user's own line, live (echoed or relayed by a bouncer)
    kOther,     // another nick's line
    kAction,    // a CTCP ACTION, anyone's
    kNotice,    // a NOTICE to the channel
    kPlayback,  // a line from before the program joined (buffer playback)
    kPrivate,   // a PRIVMSG or NOTICE to the user alone (nick: who sent it)
  };
  Kind kind;
  std::string nick;
  Text text;  // decoded, IRC formatting codes still in it
  // A later piece of a line the link cut to fit the protocol (kOwn): part of
  // what the user said, never a whole line, so never a command.
  bool continued = false;
};

// What went wrong, for a caller that decides by it (--diagnose).
enum class IrcFault {
  kNone,
  kNotFound,  // the host name resolves to nothing
  kRefused,   // no TCP connection (refused, unreachable)
  kTls,       // the handshake failed or the certificate is not trusted
  kPassword,  // the server or SASL refused the password or account
  kNick,      // no nick the server accepts
  kChannel,   // kicked, or the channel refuses the join (tried again, or on Join())
  kTimeout,   // no sign-on in time, or the server stopped answering pings
  kClosed,    // the server closed or dropped the connection
  kStalled,   // the server stopped reading what the link sends
  kProtocol,  // the server broke the protocol's bounds or offers no needed part
};

class IrcLink {
 public:
  enum class Phase {
    kWaiting,      // not started, or waiting to try again after a fault
    kResolving,    // looking up the host
    kConnecting,   // TCP
    kOpening,      // the TLS handshake (a plain stream is ready at once)
    kRegistering,  // CAP, SASL, PASS, NICK and USER until the welcome
    kJoining,      // signed on; JOIN sent, or waiting to send it again
    kModes,        // joined; the channel's modes asked, lines held until known
    kJoined,       // joined; lines go out at the pace
  };

  struct Handlers {
    // A line of the channel.
    std::function<void(const IrcChannelLine&)> channel_line;
    // A one-line report of the link (signed on, joined, a fault, a nick
    // change).
    std::function<void(const std::string& utf8)> report;
  };
  // What the link got to: the current try, kept after its fault until the
  // next try begins.
  struct State {
    Phase phase = Phase::kWaiting;
    // The furthest phase of the try: kOpening once the TCP connection stood,
    // kRegistering once TLS (ircs://, the certificate checked) stood too,
    // kJoining once the server's welcome came.
    Phase furthest = Phase::kWaiting;
    bool echo = false;                 // echo-message granted
    bool bouncer = false;              // a bouncer, which relays the user's other clients
    bool bitlbee = false;              // bitlbee, which relays the user's other XMPP clients
    bool plain_text = false;           // the channel refuses colours
    std::string nick;                  // as the server confirmed it
    IrcFault fault = IrcFault::kNone;  // the last fault; kNone again once joined
    std::string fault_reason;          // its one line
  };

  // Made, started and destroyed on `loop`'s thread. Handlers run there,
  // never after the link is destroyed.
  IrcLink(IrcSettings settings, EventLoop& loop, Handlers handlers);
  ~IrcLink();
  IrcLink(const IrcLink&) = delete;
  IrcLink& operator=(const IrcLink&) = delete;

  // Starts the link's thread, which connects, and keeps reconnecting with
  // growing waits until the link is destroyed. Once only (std::logic_error
  // for a second call). Whatever the thread throws (std::bad_alloc) is
  // thrown on the loop's thread, from the loop's run, and ends the program.
  void Start();
  // Any thread: queues a line of the program's markup for the channel.
  void Say(const Text& markup);
  // Any thread, what the user types as an IRC client (plain text, at once):
  // a CTCP ACTION to the channel, a private message, a NICK.
  void SayAction(const Text& text);
  void SayPrivately(const std::string& nick, const Text& text);
  void ChangeNick(const std::string& nick);
  // Any thread: joins the channel again where a KICK, a ban or an
  // invite-only channel left it out (the link does not by itself).
  void Join();
  // Any thread: the reason of the QUIT sent when the link is destroyed
  // (however the program ends). The destructor first lets the lines already
  // queued go out at the pace (at most 10 s of them), then sends QUIT in its
  // turn and waits for the server's ERROR or close (at most 5 s more); a
  // server that does not answer a PING at its start (within 1 s, or 4 s and
  // what it charged where it echoes nothing) is not waited for.
  void SetQuitReason(const std::string& reason);
  // Any thread.
  State state() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zolva
