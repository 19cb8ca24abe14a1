#pragma once
// The connection to one IRC channel: sockets (Asio) and TLS (irc_transport.h) on a
// thread of its own, the protocol's sign-on, keep-alive and reconnection
// there too, and only what the room needs handed to the event loop with
// EventLoop::Post. Nothing here ever blocks the loop thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/event_loop.h"
#include "util/text.h"

namespace zolva {

struct IrcAddress {
  bool tls = false;
  std::string host;
  std::uint16_t port = 6667;
  std::string channel;  // with its '#'
};
// "irc://HOST[:PORT]/CHANNEL" (port 6667) or "ircs://..." (port 6697); the
// channel without its '#' or as "%23name". nullopt with `problem` set when
// the address is not one.
std::optional<IrcAddress> ParseIrcUrl(std::string_view url, std::string& problem);
// A SHA-256 fingerprint: 64 hex digits, colons between pairs allowed.
std::optional<std::vector<unsigned char>> ParseFingerprint(std::string_view hex);

struct IrcSettings {
  IrcAddress address;
  std::string nick;
  std::string password;                    // server or bouncer password; empty for none
  std::string account;                     // SASL PLAIN account; empty: no SASL
  std::string ca_file;                     // empty: the system's store
  std::vector<unsigned char> fingerprint;  // pinned certificate; empty: none
  bool hex_colours = false;                // exact colours instead of the palette
  bool no_colours = false;                 // plain text: no formatting codes at all
  // Pace of channel lines: `burst` at once, then one every `interval` s.
  int burst = 5;
  double interval = 1.0;
  // Lines kept while the channel is not joined; later ones are dropped, and
  // the count is said.
  std::size_t queue_limit = 500;
  double ping_after = 90;  // silence before the link asks the server
  double ping_timeout = 60;
  double sign_on_timeout = 30;
  double max_retry_wait = 60;
};

// A line of the channel, as the link classed it.
struct IrcChannelLine {
  enum class Kind {
    kOwn,       // the user's own line, live (echoed or relayed by a bouncer)
    kOther,     // another nick's line
    kAction,    // a CTCP ACTION, anyone's
    kNotice,    // a NOTICE to the channel
    kPlayback,  // a line from before the program joined (buffer playback)
  };
  Kind kind;
  std::string nick;
  Text text;  // decoded, IRC formatting codes still in it
};

class IrcLink {
 public:
  struct Handlers {
    std::function<void(const IrcChannelLine&)> line;
    // A one-line report of the link (joined, a fault, a nick change).
    std::function<void(const std::string& utf8)> status;
  };
  struct State {
    bool reached = false;       // the TCP connection stands
    bool tls_verified = false;  // ircs:// and the certificate checked
    bool signed_on = false;     // the server's welcome came
    bool joined = false;
    bool echo = false;        // echo-message granted
    bool bouncer = false;     // a bouncer, which relays the user's other clients
    bool plain_text = false;  // the channel refuses colours
    std::string nick;         // as the server confirmed it
    std::string last_problem;
  };

  // Handlers run on `loop`'s thread, never after the link is destroyed.
  IrcLink(IrcSettings settings, EventLoop& loop, Handlers handlers);
  ~IrcLink();
  IrcLink(const IrcLink&) = delete;
  IrcLink& operator=(const IrcLink&) = delete;

  // Connects, and keeps reconnecting with growing waits until destroyed.
  void Start();
  // Any thread: queues a line of the program's markup for the channel.
  void Say(const Text& markup);
  // Any thread.
  State state() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The protocol's time tag ("2024-05-01T12:00:00.123Z") in milliseconds
// since 1970; nullopt when malformed.
std::optional<std::int64_t> ParseIrcTime(std::string_view value);

}  // namespace zolva
