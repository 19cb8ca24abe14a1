#include "app/irc_diagnose.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "chatroom/irc/irc_link.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

// What the try got to; the first fault ends it.
using Phase = IrcLink::Phase;

struct Outcome {
  IrcLink::State seen;  // everything the link got to, kept over its resets
  IrcFault fault = IrcFault::kNone;
  std::string problem;
  bool reached() const { return seen.furthest >= Phase::kOpening; }
  bool signed_on() const { return seen.furthest >= Phase::kJoining; }
  bool joined() const { return seen.furthest >= Phase::kModes; }
};

Outcome SignOnOnce(const IrcSettings& settings, double seconds) {
  SteadyClock clock;
  // The link's state tells how far it got; its posts carry nothing for a
  // diagnosis (no handlers) but are taken as it is read, so that a failure
  // of the link's thread ends the program here too.
  EventLoop loop(clock);
  IrcSettings once = settings;
  once.sign_on_timeout = std::min(once.sign_on_timeout, seconds);
  Outcome outcome;
  IrcLink::State& seen = outcome.seen;
  IrcLink link(once, loop, {});
  link.Start();
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < end) {
    loop.RunPending();
    const IrcLink::State now = link.state();
    seen.furthest = std::max(seen.furthest, now.furthest);
    if (now.furthest >= Phase::kJoining) {
      seen.nick = now.nick;
      seen.echo = now.echo;
      seen.bouncer = now.bouncer;
    }
    if (now.phase >= Phase::kModes) return outcome;
    // The first fault ends the try: a diagnosis does not wait out retries.
    if (now.fault != IrcFault::kNone) {
      outcome.fault = now.fault;
      outcome.problem = now.fault_reason;
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  outcome.fault = IrcFault::kTimeout;
  outcome.problem = "no answer within the time allowed";
  return outcome;
}

std::string PasswordLine(const IrcSettings& settings, const Outcome& o) {
  if (settings.password.empty()) {
    if (o.fault == IrcFault::kPassword) return "none given, and the server asks for one";
    return o.signed_on() ? "none given (none asked for)" : "none given";
  }
  const std::string how =
      settings.account.empty() ? std::string("given") : "given, SASL as " + settings.account;
  if (o.fault == IrcFault::kPassword) return how + "; refused";
  if (o.signed_on()) return how + "; signed on with it";
  return how + "; not tried (the sign-on did not get that far)";
}

}  // namespace

bool DiagnoseIrc(const IrcSettings& settings, std::ostream& out, double seconds) {
  const Outcome o = SignOnOnce(settings, seconds);
  const IrcLink::State& seen = o.seen;
  const IrcAddress& a = settings.address;
  const std::string where = a.host + ":" + std::to_string(a.port);
  out << "IRC server: " << (o.reached() ? "reached " : "not reached ") << where << "\n";
  if (!a.tls) {
    out << "IRC TLS: not used (irc://)\n";
  } else if (!o.reached()) {
    out << "IRC TLS: not tried (the server was not reached)\n";
  } else {
    out << "IRC TLS: "
        << (seen.furthest >= Phase::kRegistering ? "certificate verified" : "not verified") << "\n";
  }
  out << "IRC password: " << PasswordLine(settings, o) << "\n";
  if (!o.signed_on()) {
    out << "IRC nick: " << settings.nick << " asked for; not signed on\n";
  } else if (seen.nick == settings.nick) {
    out << "IRC nick: " << seen.nick << "\n";
  } else {
    // Taken or refused: the link signed on under another, and only that
    // nick's lines are the user's.
    out << "IRC nick: " << seen.nick << ", not " << settings.nick
        << " as asked (taken or refused): only " << seen.nick << "'s lines are commands\n";
  }
  out << "IRC channel: " << (o.joined() ? "joined " : "not joined ") << a.channel << "\n";
  if (o.signed_on()) {
    out << "IRC your other lines: "
        << (seen.bouncer ? "relayed by the bouncer (commands from your own IRC client)"
            : seen.echo  ? "echoed by the server (echo-message)"
                         : "neither echoed nor relayed: only what you type in the program's room")
        << "\n";
  }
  if (!o.problem.empty()) {
    out << "IRC problem: " << o.problem;
    // A TLS port read as plain text answers with nothing IRC can read.
    if (!a.tls && o.reached() && !o.signed_on() &&
        (o.fault == IrcFault::kClosed || o.fault == IrcFault::kTimeout ||
         o.fault == IrcFault::kProtocol)) {
      out << " (if the port takes TLS, use ircs://)";
    }
    out << "\n";
  }
  out << "IRC: " << (o.joined() ? "ready, commands can be served" : "not ready") << "\n";
  out.flush();
  return o.joined();
}

}  // namespace zolva
