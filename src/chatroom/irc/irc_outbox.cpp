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
// What was sent and not yet echoed.
constexpr std::size_t kEchoWindow = 64;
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
  server_ = Server{};
}

void IrcOutbox::SignedOn(Server server) { server_ = server; }

void IrcOutbox::ConnectionLost() {
  unconfirmed_.clear();
  marker_ = 0;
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

// Once the queue is idle: one PING to learn that the lines before it were
// taken.
void IrcOutbox::AskDelivered() {
  if (EchoConfirms() || server_.bouncer || marker_ == sent_number_ ||
      std::none_of(unconfirmed_.begin(), unconfirmed_.end(),
                   [](const Unconfirmed& u) { return u.coloured; })) {
    return;
  }
  marker_ = sent_number_;
  output_.send(std::string("PING :") + std::string(kMarkerPrefix) + std::to_string(marker_));
}

void IrcOutbox::Pong(std::string_view token) {
  if (token.rfind(kMarkerPrefix, 0) != 0) return;
  std::uint64_t number = 0;
  const std::string_view digits = token.substr(kMarkerPrefix.size());
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return;
  while (!unconfirmed_.empty() && unconfirmed_.front().number <= number) unconfirmed_.pop_front();
}

void IrcOutbox::Refused() { ConfirmOne(); }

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
  echo_pending_.push_back({IrcFormattedText(DecodeIrcBytes(piece)).text, continued});
  // Lines the server refused are never echoed: the oldest go.
  if (echo_pending_.size() > kEchoWindow) echo_pending_.pop_front();
}

bool IrcOutbox::EchoContinues(std::string_view bytes) {
  const Text shown = IrcFormattedText(DecodeIrcBytes(bytes)).text;
  bool continued = false;
  for (auto it = echo_pending_.begin(); it != echo_pending_.end(); ++it) {
    if (it->shown != shown) continue;
    continued = it->continued;
    echo_pending_.erase(echo_pending_.begin(), it + 1);
    break;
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

void IrcOutbox::Spend() { tokens_ -= 1; }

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
  const double now = clock_.Now();
  tokens_ = std::min<double>(settings_.burst, tokens_ + (now - last_refill_) / settings_.interval);
  last_refill_ = now;
  bool sent = false;
  while (tokens_ >= 1 && (!pieces_.empty() || !queue_.empty())) {
    if (pieces_.empty()) {
      Cut(self);
      continue;
    }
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
  if (sent && pieces_.empty() && queue_.empty()) AskDelivered();
  if (pieces_.empty() && queue_.empty()) return std::nullopt;
  return (1 - tokens_) * settings_.interval;
}

}  // namespace zolva
