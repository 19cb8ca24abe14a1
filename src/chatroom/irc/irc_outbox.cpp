#include "chatroom/irc/irc_outbox.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "chatroom/irc/irc_message.h"
#include "chatroom/irc/irc_text.h"

namespace zolva {
namespace {

// Our PINGs that ask whether the lines before them were taken.
constexpr std::string_view kMarkerPrefix = "zolva-";
// Lines sent and kept until known delivered, for a colour refusal to send
// the coloured ones again plain; the oldest go first past the bound.
constexpr std::size_t kMaxUnconfirmed = 50;
// Pieces sent and not yet echoed: past it the next wait for the echoes (a
// later piece must be known as one, however far the echoes lag).
constexpr std::size_t kEchoWindow = 64;
constexpr std::size_t kMaxLateContinued = 1024;
// How long the queue stays idle before a burst counts as over.
constexpr double kSettle = 0.5;
// A server that charges commands (005 PENALTY) reads on while what it
// charged stays within 10 s of its clock, each command about 2 s and more for
// a longer one (measured on ircd-irc2 2.11: 2.2 s for 37 bytes, 3.2 s for
// 187, 4.9 s for 337); a little over it here, so that the server never waits.
constexpr double kPenaltyBudget = 10;
double PenaltyOf(std::size_t bytes) { return 1.9 + static_cast<double>(bytes) / 110; }
// Through a bouncer a line counts as delivered once the server had time to
// refuse it.
constexpr double kRefusalTime = 10;

bool HasColourCodes(const std::string& text) {
  return text.find_first_of("\x03\x04") != std::string::npos;
}

}  // namespace

IrcOutbox::IrcOutbox(const IrcSettings& settings, const Clock& clock, Output output)
    : settings_(settings),
      clock_(clock),
      output_(std::move(output)),
      plain_(settings.no_colours),
      tokens_(settings.burst),
      last_refill_(clock.Now()) {}

void IrcOutbox::SetGate(Gate gate) { gate_ = gate; }

void IrcOutbox::NewTry() {
  echo_pending_.clear();
  late_continued_.clear();
  server_ = Server{};
  charges_ = false;
  charged_ = 0;
}

void IrcOutbox::ServerCharges() { charges_ = true; }

void IrcOutbox::Charged(std::size_t bytes) {
  Refill();
  charged_ += PenaltyOf(bytes);
}

void IrcOutbox::SignedOn(Server server) { server_ = server; }

void IrcOutbox::ConnectionLost() {
  unconfirmed_.clear();
  marker_ = 0;
  asking_ = false;
  ask_at_.reset();
}

void IrcOutbox::Queue(const Text& markup) {
  const bool joined = gate_ != Gate::kAway;
  const std::size_t limit = joined ? settings_.paced_limit : settings_.queue_limit;
  if (queue_.size() >= limit) {
    if (dropped_++ == 0) {
      dropped_why_ = joined ? Dropped::kForPace : Dropped::kWhileAway;
      output_.report(joined ? "the link holds " + std::to_string(limit) +
                                  " lines waiting for the channel's pace; later lines are dropped"
                            : "the link holds " + std::to_string(limit) +
                                  " unsent lines; later lines are dropped until it is back");
    }
    return;
  }
  if (dropped_ > 0 && dropped_why_ == Dropped::kForPace) {
    output_.report(std::to_string(dropped_) + " lines were dropped: more than " +
                   std::to_string(settings_.paced_limit) + " waited for the channel's pace");
    dropped_ = 0;
  }
  queue_.push_back(markup);
}

// ---- lines not known delivered ---------------------------------------------
// Straight to a server, its echo of each line confirms it, or else a PING
// after the lines does. A bouncer answers PINGs itself and relays the user's
// other clients under the same nick: there a line counts as delivered once
// the server had time to refuse it.
void IrcOutbox::ForgetOld() {
  if (!server_.bouncer) return;
  const double old = clock_.Now() - kRefusalTime;
  while (!unconfirmed_.empty() && unconfirmed_.front().sent < old) unconfirmed_.pop_front();
}

void IrcOutbox::ConfirmOne() {
  if (unconfirmed_.empty()) return;
  if (--unconfirmed_.front().echoes == 0) unconfirmed_.pop_front();
}

// Every line sent is kept, in order, so that the echoes count right.
void IrcOutbox::Track(const Text& markup, std::size_t pieces, bool coloured) {
  ForgetOld();
  unconfirmed_.push_back(
      {coloured ? markup : Text(), pieces, ++sent_number_, coloured, clock_.Now()});
  if (unconfirmed_.size() > kMaxUnconfirmed) unconfirmed_.pop_front();
}

// Once a burst is out (or echoes are held): one PING to learn that the
// lines before it were taken, never two at once, each costing the pace a
// line as the server counts it.
bool IrcOutbox::ColouredUnknown() const {
  return !server_.bouncer && !EchoConfirms() &&
         std::any_of(unconfirmed_.begin(), unconfirmed_.end(),
                     [](const Unconfirmed& u) { return u.coloured; });
}

void IrcOutbox::AskDelivered() {
  if (server_.bouncer || asking_ || marker_ == sent_number_) return;
  if (!ColouredUnknown() && !(server_.echo && echo_pending_.size() >= kEchoWindow)) return;
  marker_ = sent_number_;
  asking_ = true;
  tokens_ -= 1;
  output_.send(std::string("PING :") + std::string(kMarkerPrefix) + std::to_string(marker_));
}

bool IrcOutbox::Pong(std::string_view token) {
  if (token.rfind(kMarkerPrefix, 0) != 0) return false;
  std::uint64_t number = 0;
  const std::string_view digits = token.substr(kMarkerPrefix.size());
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  if (number == marker_) asking_ = false;
  while (!unconfirmed_.empty() && unconfirmed_.front().number <= number) unconfirmed_.pop_front();
  // The server answers in order: a piece before the PING not echoed by
  // now was refused without a word (a later one is still known, should a
  // server answer out of order).
  while (!echo_pending_.empty() && echo_pending_.front().number <= number) {
    if (echo_pending_.front().continued) RememberLate(echo_pending_.front().shown);
    echo_pending_.pop_front();
  }
  // Lines sent since the PING are asked about in their turn.
  if (Idle()) AskDelivered();
  return true;
}

void IrcOutbox::Refused() {
  ConfirmOne();
  // The server answers in order: the refused line is the oldest unanswered.
  if (!echo_pending_.empty()) echo_pending_.pop_front();
}

void IrcOutbox::SentActionToChannel() {
  if (!server_.echo) return;
  echo_pending_.push_back({Text(), false, true, sent_number_, clock_.Now()});
}

void IrcOutbox::GoPlain() {
  plain_ = true;
  if (pieces_.empty() || !pieces_.front().coloured) return;
  // The rest of a coloured line goes again whole: its pieces as cut would
  // carry colours the channel refuses.
  pieces_.clear();
  queue_.push_front(std::move(piece_markup_));
  piece_markup_.clear();
  // Sent again from the queue: not also from what waits for delivery.
  std::erase_if(unconfirmed_, [this](const Unconfirmed& u) { return u.number == piece_number_; });
}

bool IrcOutbox::ColoursRefused() {
  if (!echo_pending_.empty()) echo_pending_.pop_front();  // that line
  GoPlain();
  ForgetOld();
  bool again = false;
  for (auto it = unconfirmed_.rbegin(); it != unconfirmed_.rend(); ++it) {
    if (!it->coloured) continue;
    queue_.push_front(std::move(it->markup));
    again = true;
  }
  unconfirmed_.clear();
  return again;
}

// ---- the echoes of what was sent ---------------------------------------------
// The echo of a piece tells whether it was a line's start or a later piece:
// the server sends the line back alone, so what was sent is kept.
void IrcOutbox::AwaitEcho(const std::string& piece, bool continued) {
  echo_pending_.push_back(
      {IrcFormattedText(DecodeIrcBytes(piece)).text, continued, false, sent_number_, clock_.Now()});
}

void IrcOutbox::RememberLate(const Text& shown) {
  late_continued_.push_back(shown);
  if (late_continued_.size() > kMaxLateContinued) late_continued_.pop_front();
}

bool IrcOutbox::EchoesHeld() {
  if (!server_.echo || echo_pending_.size() < kEchoWindow) return false;
  if (!server_.bouncer) {
    AskDelivered();  // its answer lets the next go
    return true;
  }
  // A bouncer answers PINGs itself: past the time for a refusal a piece
  // counts as refused, and a later one is still known should it come.
  const double old = clock_.Now() - kRefusalTime;
  while (!echo_pending_.empty() && echo_pending_.front().sent < old) {
    if (echo_pending_.front().continued) RememberLate(echo_pending_.front().shown);
    echo_pending_.pop_front();
  }
  return echo_pending_.size() >= kEchoWindow;
}

bool IrcOutbox::EchoContinues(std::string_view bytes) {
  const Text shown = IrcFormattedText(DecodeIrcBytes(bytes)).text;
  bool continued = false;
  bool found = false;
  for (auto it = echo_pending_.begin(); it != echo_pending_.end(); ++it) {
    if (it->action || it->shown != shown) continue;
    continued = it->continued;
    found = true;
    // Those before it were refused, or this echo is another line with its
    // text: a later piece among them is still known should it come.
    for (auto skipped = echo_pending_.begin(); skipped != it; ++skipped) {
      if (skipped->continued) RememberLate(skipped->shown);
    }
    echo_pending_.erase(echo_pending_.begin(), it + 1);
    break;
  }
  if (!found) {
    continued =
        std::find(late_continued_.begin(), late_continued_.end(), shown) != late_continued_.end();
  }
  if (EchoConfirms()) ConfirmOne();
  return continued;
}

// ---- the paced queue ---------------------------------------------------------
std::size_t IrcOutbox::TextBudget(const Self& self) const {
  // What the server relays to others must fit 512 bytes with CR LF:
  // ":SOURCE PRIVMSG #channel :TEXT".
  const std::size_t source =
      self.source.empty() ? self.nick.size() + 1 + 11 + 1 + 63 : self.source.size();
  const std::size_t overhead = 1 + source + 1 + 8 + settings_.address.channel.size() + 2 + 2;
  return overhead >= kMaxIrcLineBytes ? 0 : kMaxIrcLineBytes - overhead;
}

void IrcOutbox::Spend() {
  Refill();
  tokens_ -= 1;
}

void IrcOutbox::Refill() {
  const double now = clock_.Now();
  const double elapsed = now - last_refill_;
  tokens_ = std::min<double>(settings_.burst, tokens_ + elapsed / settings_.interval);
  charged_ = std::max(0.0, charged_ - elapsed);
  last_refill_ = now;
}

double IrcOutbox::Wait() const {
  const double pace = tokens_ >= 1 ? 0 : (1 - tokens_) * settings_.interval;
  const double server = charges_ ? charged_ - kPenaltyBudget : 0;
  const double wait = std::max(pace, server);
  return wait < 0.001 ? 0 : wait;  // timers keep milliseconds
}

double IrcOutbox::ServerLag() {
  Refill();
  return charges_ ? std::max(0.0, charged_ - kPenaltyBudget) : 0;
}

double IrcOutbox::NextTurn() {
  Refill();
  return Wait();
}

void IrcOutbox::Cut(const Self& self) {
  const Text markup = std::move(queue_.front());
  queue_.pop_front();
  const auto texts = IrcTextsFromMarkup(markup,
                                        plain_                  ? IrcColours::kPlain
                                        : settings_.hex_colours ? IrcColours::kHex
                                                                : IrcColours::kCodes,
                                        TextBudget(self));
  const bool coloured = std::any_of(texts.begin(), texts.end(), HasColourCodes);
  if (texts.empty()) return;
  Track(markup, texts.size(), coloured);
  piece_markup_ = markup;
  piece_number_ = sent_number_;
  bool continues = false;
  for (const std::string& text : texts) {
    pieces_.push_back({text, continues, coloured});
    continues = true;
  }
}

std::optional<double> IrcOutbox::Pump(const Self& self) {
  if (gate_ != Gate::kOpen) return std::nullopt;
  if (dropped_ > 0 && dropped_why_ == Dropped::kWhileAway) {
    output_.report(std::to_string(dropped_) + " lines were dropped while the channel was away");
    dropped_ = 0;
  }
  Refill();
  const double now = clock_.Now();
  bool sent = false;
  while (Wait() == 0 && !Idle()) {
    if (pieces_.empty()) {
      Cut(self);
      continue;
    }
    if (EchoesHeld()) break;
    const Piece piece = pieces_.front();
    output_.send("PRIVMSG " + settings_.address.channel + " :" + piece.text);
    if (gate_ != Gate::kOpen) return std::nullopt;  // the send ended the connection
    // Without echo-message the server says nothing back: the line is the
    // user's as sent.
    if (!server_.echo) {
      IrcChannelLine own{IrcChannelLine::Kind::kOwn, std::string(self.nick),
                         DecodeIrcBytes(piece.text)};
      own.continued = piece.continues;
      output_.own_line(std::move(own));
    } else {
      AwaitEcho(piece.text, piece.continues);
    }
    pieces_.pop_front();
    tokens_ -= 1;
    sent = true;
  }
  if (pieces_.empty()) piece_markup_.clear();
  // One PING once a burst is out: lines said one after another (each its
  // own call) share it.
  if (sent && Idle() && ColouredUnknown()) ask_at_ = now + kSettle;
  if (Idle()) {
    if (!ask_at_) return std::nullopt;
    if (now < *ask_at_ || Wait() > 0) return std::max(*ask_at_ - now, Wait());
    ask_at_.reset();
    AskDelivered();
    return std::nullopt;
  }
  if (EchoesHeld()) {
    // Held for a PING's answer, which pumps again; through a bouncer until
    // the oldest counts as refused.
    if (!server_.bouncer) return std::nullopt;
    return std::max(0.0, echo_pending_.front().sent + kRefusalTime - now) + 0.01;
  }
  return Wait();
}

}  // namespace zolva
