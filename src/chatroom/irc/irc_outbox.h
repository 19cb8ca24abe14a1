#pragma once
// What the link says into its channel, with no socket: the program's lines
// waiting for the channel, cut into pieces that fit the protocol, paced
// (`burst` at once, then one every `interval` s on a Clock), and followed
// until known delivered (the server's echo, or a PING after them) so that a
// refusal of colours can send them again plain. It also tells, from what it
// sent, whether an echo of the user's own line is a later piece of a cut
// line (never a command).
//
// Threading: one thread, the link's; the outputs are called on it, from
// within the calls below. Nothing here throws but std::bad_alloc.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chatroom/irc/irc_link.h"
#include "chatroom/irc/irc_settings.h"
#include "util/clock.h"
#include "util/text.h"

namespace zolva {

class IrcOutbox {
 public:
  // Whether lines may go into the channel.
  enum class Gate {
    kAway,  // not in the channel: lines wait (up to queue_limit)
    kHeld,  // joined, the channel's modes not known yet: lines wait (up to paced_limit)
    kOpen,  // lines go out at the pace
  };
  // What the server does with the user's lines, known at sign-on.
  struct Server {
    bool echo = false;     // echo-message: each line comes back
    bool bouncer = false;  // a bouncer, which answers PINGs itself
  };
  // Who the server says we are, for the room a line's relay takes.
  struct Self {
    std::string_view nick;
    std::string_view source;  // nick!user@host from our JOIN; empty before it
  };
  struct Output {
    // A line for the server (no CR LF). It may end the connection: the link
    // then sets the gate to kAway before it returns.
    std::function<void(const std::string& line)> send;
    // A piece sent where the server echoes nothing: the user's line as sent.
    std::function<void(IrcChannelLine line)> own_line;
    // A one-line report (lines dropped).
    std::function<void(const std::string& utf8)> report;
  };

  IrcOutbox(const IrcSettings& settings, const Clock& clock, Output output);

  void SetGate(Gate gate);
  Gate gate() const { return gate_; }
  // A new try at the server: what was sent to the last one is forgotten.
  void NewTry();
  // Signed on: what the server does with our lines.
  void SignedOn(Server server);
  // The server charges each command by its length and reads on only while
  // what it charged stays within 10 s of its clock (its 005 PENALTY): lines
  // then also wait for the server to read them at once.
  void ServerCharges();
  // A line the link sent to the server once signed on (`bytes` with CR LF),
  // for what a server that charges commands has charged.
  void Charged(std::size_t bytes);
  // The connection ended: nothing sent is known delivered any more. Lines
  // and the pieces of a cut line that wait stay for the next connection.
  void ConnectionLost();

  // A line of the program's markup for the channel; past the limit of the
  // gate it is dropped (said once, and the count said later).
  void Queue(const Text& markup);
  // Sends what the pace allows now. The seconds until the next piece may go
  // when some wait and the gate is open, or until a burst counts as over
  // and one PING asks whether it was taken; nothing otherwise.
  std::optional<double> Pump(const Self& self);
  // A line sent at once beside the queue (typed by hand) still costs the
  // pace a line.
  void Spend();
  // An action sent to the channel beside the queue, echoed or refused in
  // its turn.
  void SentActionToChannel();
  // Seconds until a server that charges commands reads the next one (0:
  // at once, or it charges nothing).
  double ServerLag();
  // Seconds until the pace allows the next command (0: now).
  double NextTurn();
  // Nothing waits to be sent.
  bool Idle() const { return queue_.empty() && pieces_.empty(); }
  // The bytes of TEXT in "PRIVMSG #channel :TEXT" that still fit 512 with
  // CR LF once the server relays it under our source.
  std::size_t TextBudget(const Self& self) const;

  // From now on lines go plain; the pieces of a coloured line that wait go
  // again whole, plain, ahead of the rest.
  void GoPlain();
  // The server refused colours: every coloured line not known delivered
  // goes again, plain, ahead of the rest and in its order. True when any.
  bool ColoursRefused();
  // The server refused a line for another reason: that line is answered.
  void Refused();
  // The answer to a PING of ours (its token): the lines before it were
  // taken, and every echo of them has come. True when it was ours: lines
  // held for it may go now.
  bool Pong(std::string_view token);
  // An own line that came back: whether it is a later piece of a cut line.
  // Read as the room shows it, so that a server that strips colours still
  // matches; a line the link did not send (the user's other client) is
  // whole.
  bool EchoContinues(std::string_view bytes);

 private:
  struct Piece {
    std::string text;  // IRC bytes
    bool continues;    // not its line's first
    bool coloured;     // carries colour codes
  };
  struct Unconfirmed {
    Text markup;           // kept when coloured
    std::size_t echoes;    // pieces not yet echoed
    std::uint64_t number;  // in the order sent
    bool coloured;
    double sent;  // on the clock
  };
  enum class Dropped { kNone, kForPace, kWhileAway };

  bool EchoConfirms() const { return server_.echo && !server_.bouncer; }
  void ForgetOld();
  void ConfirmOne();
  void Track(const Text& markup, std::size_t pieces, bool coloured);
  void AskDelivered();
  // Coloured lines were sent whose delivery only a PING can tell.
  bool ColouredUnknown() const;
  void AwaitEcho(const std::string& piece, bool continued);
  // Too many pieces wait for their echo: what the server answers first.
  bool EchoesHeld();
  void RememberLate(const Text& shown);
  void Cut(const Self& self);
  void Refill();
  // Seconds until the next command may go, at our pace and the server's.
  double Wait() const;

  const IrcSettings settings_;
  const Clock& clock_;
  Output output_;
  Gate gate_ = Gate::kAway;
  Server server_;
  bool plain_ = false;

  std::deque<Text> queue_;
  std::deque<Piece> pieces_;  // of the line being sent
  Text piece_markup_;         // that line, while pieces of it wait
  std::uint64_t piece_number_ = 0;
  std::deque<Unconfirmed> unconfirmed_;  // lines sent, not known delivered
  std::uint64_t sent_number_ = 0;
  std::uint64_t marker_ = 0;      // the last line a PING of ours asks about
  bool asking_ = false;           // that PING is not answered yet
  std::optional<double> ask_at_;  // when to ask, once the queue stays idle
  bool charges_ = false;          // the server charges commands
  double charged_ = 0;            // what it charged past its clock, as far as known
  // Later pieces whose echo a bouncer held past kRefusalTime: should it
  // come after all, still a later piece.
  std::deque<Text> late_continued_;
  struct Pending {
    Text shown;
    bool continued;
    bool action;           // sent beside the queue: never matches a line
    std::uint64_t number;  // the line's, or the last line's before it
    double sent;
  };
  std::deque<Pending> echo_pending_;  // sent, not yet echoed
  std::size_t dropped_ = 0;
  Dropped dropped_why_ = Dropped::kNone;
  double tokens_ = 0;
  double last_refill_ = 0;
};

}  // namespace zolva
