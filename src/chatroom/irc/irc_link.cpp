#include "chatroom/irc/irc_link.h"

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "chatroom/irc/irc_message.h"
#include "chatroom/irc/irc_text.h"
#include "chatroom/irc/irc_transport.h"

namespace zolva {
namespace {

using asio::ip::tcp;
using Steady = std::chrono::steady_clock;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::chrono::milliseconds Millis(double seconds) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

bool ContainsNoCase(std::string_view text, std::string_view lower) {
  for (std::size_t i = 0; i + lower.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < lower.size() && same; ++k) {
      char c = text[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == lower[k];
    }
    if (same) return true;
  }
  return false;
}

// What a peer said, fit for one line of our own reports.
std::string Printable(std::string_view text) { return IrcTextForTerminal(text, 300); }

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::optional<std::int64_t> ParseIrcTime(std::string_view v) {
  // YYYY-MM-DDThh:mm:ss[.sss]Z
  if (v.size() < 20 || v[4] != '-' || v[7] != '-' || v[10] != 'T' || v[13] != ':' || v[16] != ':' ||
      v.back() != 'Z') {
    return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t digits) -> int {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
      if (!IsDigit(v[i])) return -1;
      value = value * 10 + (v[i] - '0');
    }
    return value;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60) {
    return std::nullopt;
  }
  int millis = 0;
  if (v.size() > 20) {
    if (v[19] != '.' || v.size() > 30) return std::nullopt;
    const std::string_view fraction = v.substr(20, v.size() - 21);
    if (fraction.empty()) return std::nullopt;
    for (std::size_t i = 0; i < fraction.size(); ++i) {
      if (!IsDigit(fraction[i])) return std::nullopt;
      if (i < 3) millis = millis * 10 + (fraction[i] - '0');
    }
    for (std::size_t i = fraction.size(); i < 3; ++i) millis *= 10;
  }
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + millis;
}

std::optional<IrcAddress> ParseIrcUrl(std::string_view url, std::string& problem) {
  IrcAddress address;
  if (url.rfind("irc://", 0) == 0) {
    url.remove_prefix(6);
  } else if (url.rfind("ircs://", 0) == 0) {
    url.remove_prefix(7);
    address.tls = true;
    address.port = 6697;
  } else {
    problem = "an IRC address begins with irc:// or ircs://";
    return std::nullopt;
  }
  const std::size_t slash = url.find('/');
  std::string_view host_port = url.substr(0, slash);
  std::string_view channel = slash == std::string_view::npos ? "" : url.substr(slash + 1);
  if (!host_port.empty() && host_port.front() == '[') {  // [IPv6]:port
    const std::size_t close = host_port.find(']');
    if (close == std::string_view::npos) {
      problem = "the address's host lacks its ']'";
      return std::nullopt;
    }
    address.host = std::string(host_port.substr(1, close - 1));
    host_port.remove_prefix(close + 1);
  } else {
    const std::size_t colon = host_port.find(':');
    address.host = std::string(host_port.substr(0, colon));
    host_port.remove_prefix(colon == std::string_view::npos ? host_port.size() : colon);
  }
  if (!host_port.empty()) {
    if (host_port.front() != ':' || host_port.size() < 2 || host_port.size() > 6) {
      problem = "the address's port is not a number from 1 to 65535";
      return std::nullopt;
    }
    unsigned port = 0;
    for (char c : host_port.substr(1)) {
      if (!IsDigit(c)) {
        problem = "the address's port is not a number from 1 to 65535";
        return std::nullopt;
      }
      port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port < 1 || port > 65535) {
      problem = "the address's port is not a number from 1 to 65535";
      return std::nullopt;
    }
    address.port = static_cast<std::uint16_t>(port);
  }
  if (address.host.empty()) {
    problem = "the address names no host";
    return std::nullopt;
  }
  for (char c : address.host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@' || c == '?' || c == '#') {
      problem = "the address's host is not a host name";
      return std::nullopt;
    }
  }
  if (channel.rfind("%23", 0) == 0) {
    channel.remove_prefix(3);
  } else if (!channel.empty() && channel.front() == '#') {
    channel.remove_prefix(1);
  }
  if (channel.empty()) {
    problem = "the address names no channel (irc://HOST/CHANNEL)";
    return std::nullopt;
  }
  for (char c : channel) {
    // No spaces, commas, controls or bell: they would end or split the name.
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == 0x07 || c == '%' || c == '/' ||
        c == '?') {
      problem = "the channel name holds a character IRC does not allow there";
      return std::nullopt;
    }
  }
  if (channel.size() > 49) {
    problem = "the channel name is longer than 50 characters";
    return std::nullopt;
  }
  address.channel = "#" + std::string(channel);
  return address;
}

std::optional<std::vector<unsigned char>> ParseFingerprint(std::string_view hex) {
  std::vector<unsigned char> bytes;
  std::size_t i = 0;
  while (i < hex.size()) {
    if (hex[i] == ':') {
      ++i;
      continue;
    }
    if (i + 1 >= hex.size()) return std::nullopt;
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    i += 2;
  }
  if (bytes.size() != 32) return std::nullopt;
  return bytes;
}

class IrcLink::Impl {
 public:
  Impl(IrcSettings settings, EventLoop& loop, Handlers handlers)
      : settings_(std::move(settings)),
        loop_(loop),
        shared_(std::make_shared<Shared>()),
        reconnect_timer_(io_),
        deadline_timer_(io_),
        ping_timer_(io_),
        pace_timer_(io_),
        resolver_(io_) {
    shared_->handlers = std::move(handlers);
    nick_ = settings_.nick;
    state_.nick = nick_;
    tokens_ = settings_.burst;
    plain_text_ = settings_.no_colours;
  }

  ~Impl() {
    shared_->alive = false;
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

  void Start() {
    asio::post(io_, [this] { Connect(); });
    thread_ = std::thread([this] {
      auto guard = asio::make_work_guard(io_);
      io_.run();
    });
  }

  void Say(const Text& markup) {
    asio::post(io_, [this, markup] { Queue(markup); });
  }

  State state() const {
    std::lock_guard<std::mutex> lock(state_mutex_);
    return state_;
  }

 private:
  struct Shared {
    bool alive = true;  // read and written on the loop thread only
    Handlers handlers;
  };

  // ---- to the loop ----------------------------------------------------
  void Status(const std::string& text) {
    {
      std::lock_guard<std::mutex> lock(state_mutex_);
      state_.last_problem = text;
    }
    loop_.Post([shared = shared_, text] {
      if (shared->alive && shared->handlers.status) shared->handlers.status(text);
    });
  }
  void Report(IrcChannelLine line) {
    loop_.Post([shared = shared_, line = std::move(line)] {
      if (shared->alive && shared->handlers.line) shared->handlers.line(line);
    });
  }
  template <typename F>
  void Update(F change) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    change(state_);
  }

  // ---- connection -----------------------------------------------------
  void Connect() {
    ++generation_;
    const std::uint64_t generation = generation_;
    Reset();
    ArmDeadline(
        settings_.sign_on_timeout,
        "no sign-on within " + std::to_string(static_cast<int>(settings_.sign_on_timeout)) + " s");
    resolver_.async_resolve(
        settings_.address.host, std::to_string(settings_.address.port),
        [this, generation](const asio::error_code& error, tcp::resolver::results_type results) {
          if (generation != generation_) return;
          if (error) return Fault("cannot find " + settings_.address.host + ": " + error.message());
          socket_ = std::make_unique<tcp::socket>(io_);
          asio::async_connect(
              *socket_, results,
              [this, generation](const asio::error_code& connect_error, const tcp::endpoint&) {
                if (generation != generation_) return;
                if (connect_error) {
                  return Fault("cannot reach " + settings_.address.host + ":" +
                               std::to_string(settings_.address.port) + ": " +
                               connect_error.message());
                }
                asio::error_code ignored;
                socket_->set_option(tcp::no_delay(true), ignored);
                Update([](State& s) { s.reached = true; });
                StartStream(generation);
              });
        });
  }

  void StartStream(std::uint64_t generation) {
    transport_ = settings_.address.tls ? MakeTlsTransport(*socket_, settings_)
                                       : MakePlainTransport(*socket_);
    transport_->Open([this, generation](const std::string& problem) {
      if (generation != generation_) return;
      if (!problem.empty()) return Fault(problem);
      if (settings_.address.tls) Update([](State& s) { s.tls_verified = true; });
      SignOn(generation);
    });
  }

  void SignOn(std::uint64_t generation) {
    connected_ = true;
    Read(generation);
    SendRaw("CAP LS 302");
    if (!settings_.password.empty() && settings_.account.empty()) {
      SendRaw("PASS :" + settings_.password);
    }
    SendRaw("NICK " + nick_);
    SendRaw("USER " + (IsIrcNick(settings_.nick) ? settings_.nick : std::string("zolva")) +
            " 0 * :Zolva MP3 D-Ivo");
  }

  void Read(std::uint64_t generation) {
    auto handler = [this, generation](const asio::error_code& error, std::size_t length) {
      if (generation != generation_) return;
      if (error) {
        if (error == asio::error::not_found) return Fault("the server sent a line too long");
        // What the server said before it closed is the fault's one line.
        if (!closing_reason_.empty()) return Fault(closing_reason_);
        return Fault(error == asio::error::eof ? std::string("the server closed the connection")
                                               : "connection lost: " + error.message());
      }
      std::string line = in_.substr(0, length - 1);
      in_.erase(0, length);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ArmPing();
      Handle(line);
      if (generation == generation_) Read(generation);
    };
    transport_->ReadLine(in_, kMaxIrcTagBytes + kMaxIrcLineBytes + 2, handler);
  }

  void SendRaw(std::string line) {
    if (!connected_) return;
    wire_.push_back(std::move(line) + "\r\n");
    if (!writing_) WriteNext();
  }

  void WriteNext() {
    if (wire_.empty() || !connected_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    const std::uint64_t generation = generation_;
    auto handler = [this, generation](const asio::error_code& error, std::size_t) {
      if (generation != generation_) return;
      if (error) return Fault("connection lost: " + error.message());
      wire_.pop_front();
      WriteNext();
    };
    transport_->Write(wire_.front(), handler);
  }

  void Reset() {
    asio::error_code ignored;
    if (socket_) socket_->close(ignored);
    transport_.reset();
    socket_.reset();
    in_.clear();
    wire_.clear();
    closing_reason_.clear();
    writing_ = false;
    connected_ = false;
    signed_on_ = false;
    joined_ = false;
    mode_known_ = false;
    cap_ls_.clear();
    bouncer_ = false;
    caps_.clear();
    nick_tries_ = 0;
    nick_ = settings_.nick;
    ping_timer_.cancel();
    pace_timer_.cancel();
    pace_armed_ = false;
    Update([](State& s) { s = State{}; });
    Update([this](State& s) {
      s.nick = nick_;
      s.plain_text = plain_text_;
    });
  }

  void Fault(std::string what) {  // a copy: Reset() clears what it may name
    ++generation_;
    Reset();
    deadline_timer_.cancel();
    const double wait = retry_wait_;
    retry_wait_ = std::min(retry_wait_ * 2, settings_.max_retry_wait);
    Status(what + "; reconnecting in " + std::to_string(static_cast<int>(wait)) + " s");
    reconnect_timer_.expires_after(Millis(wait));
    reconnect_timer_.async_wait([this](const asio::error_code& error) {
      if (!error) Connect();
    });
  }

  void ArmDeadline(double seconds, std::string what) {
    const std::uint64_t generation = generation_;
    deadline_timer_.expires_after(Millis(seconds));
    deadline_timer_.async_wait([this, generation, what](const asio::error_code& error) {
      if (error || generation != generation_) return;
      Fault(what);
    });
  }

  void ArmPing() {
    if (!signed_on_) return;
    const std::uint64_t generation = generation_;
    ping_timer_.expires_after(Millis(settings_.ping_after));
    ping_timer_.async_wait([this, generation](const asio::error_code& error) {
      if (error || generation != generation_) return;
      SendRaw("PING :zolva");
      ping_timer_.expires_after(Millis(settings_.ping_timeout));
      ping_timer_.async_wait([this, generation](const asio::error_code& late) {
        if (late || generation != generation_) return;
        Fault("ping timeout: the server stopped answering");
      });
    });
  }

  // ---- protocol -------------------------------------------------------
  void Handle(const std::string& raw) {
    const std::optional<IrcMessage> parsed = ParseIrcMessage(raw);
    if (!parsed) return;  // a malformed line is ignored, never half-read
    const IrcMessage& m = *parsed;
    const std::string& c = m.command;
    if (c == "PING") {
      SendRaw("PONG :" + std::string(m.Param(0)));
    } else if (c == "CAP") {
      HandleCap(m);
    } else if (c == "AUTHENTICATE") {
      if (m.Param(0) == "+") {
        const std::string payload =
            Base64(settings_.account + '\0' + settings_.account + '\0' + settings_.password);
        for (std::size_t at = 0; at < payload.size(); at += 400) {
          SendRaw("AUTHENTICATE " + payload.substr(at, 400));
        }
        if (payload.size() % 400 == 0) SendRaw("AUTHENTICATE +");
      }
    } else if (c == "903") {
      SendRaw("CAP END");
    } else if (c == "902" || c == "904" || c == "905" || c == "906") {
      Fault("SASL sign-on as " + settings_.account + " refused: " + Printable(m.Param(1)));
    } else if (c == "001") {
      signed_on_ = true;
      deadline_timer_.cancel();
      if (IsConfirmedNick(m.Param(0))) nick_ = std::string(m.Param(0));
      Update([this](State& s) {
        s.signed_on = true;
        s.nick = nick_;
        s.echo = caps_.count("echo-message") != 0;
        s.bouncer = bouncer_;
      });
      Status("signed on to " + settings_.address.host + " as " + nick_);
      SendRaw("JOIN " + settings_.address.channel);
      ArmPing();
    } else if (c == "005") {
      for (std::size_t i = 1; i + 1 < m.params.size(); ++i) {
        const std::string_view token = m.params[i];
        if (token.rfind("CASEMAPPING=", 0) == 0) mapping_ = ParseCaseMapping(token.substr(12));
      }
    } else if (c == "432" || c == "433" || c == "436" || c == "437") {
      if (!signed_on_) {
        Status("the nick " + nick_ + " is taken or refused: " + Printable(m.Param(2)));
        if (++nick_tries_ > 5) return Fault("no nick the server accepts");
        nick_ += "_";
        SendRaw("NICK " + nick_);
      }
    } else if (c == "464") {
      closing_reason_ = "the server refused the password: " + Printable(m.Param(1));
    } else if (c == "ERROR") {
      if (closing_reason_.empty()) {
        closing_reason_ = "the server ended the connection: " + Printable(m.Param(0));
      }
    } else if (c == "NICK") {
      if (IrcSameName(m.SourceNick(), nick_, mapping_) && IsConfirmedNick(m.Param(0))) {
        nick_ = std::string(m.Param(0));
        Update([this](State& s) { s.nick = nick_; });
        Status("the nick is now " + nick_);
      }
    } else if (c == "JOIN") {
      if (IrcSameName(m.SourceNick(), nick_, mapping_) && SameChannel(m.Param(0))) {
        joined_ = true;
        own_source_ = m.source;
        const auto time = m.Tag("time");
        const auto server_time = time ? ParseIrcTime(*time) : std::nullopt;
        join_time_ = server_time ? *server_time : NowMillis();
        retry_wait_ = 1;
        Update([](State& s) { s.joined = true; });
        Status("joined " + settings_.address.channel + " as " + nick_);
        // Whether the channel takes colours decides the first line's form.
        SendRaw("MODE " + settings_.address.channel);
        const std::uint64_t generation = generation_;
        deadline_timer_.expires_after(std::chrono::seconds(2));
        deadline_timer_.async_wait([this, generation](const asio::error_code& error) {
          if (error || generation != generation_ || mode_known_) return;
          mode_known_ = true;
          Pump();
        });
      }
    } else if (c == "324") {
      if (SameChannel(m.Param(1))) {
        if (ModesAdd(m.Param(2), 'c')) Plain("the channel refuses colours (+c)");
        mode_known_ = true;
        Pump();
      }
    } else if (c == "MODE") {
      if (SameChannel(m.Param(0)) && ModesAdd(m.Param(1), 'c')) {
        Plain("the channel refuses colours (+c)");
      }
    } else if (c == "404" || c == "408") {
      if (SameChannel(m.Param(1))) {
        if (c == "408" || ContainsNoCase(m.Param(2), "colo")) {
          const bool was_plain = plain_text_;
          Plain("the channel refused colours: " + Printable(m.Param(2)));
          if (!was_plain && !last_coloured_.empty()) {
            // The refused line goes again, plain, ahead of the rest.
            queue_.push_front(last_coloured_);
            last_coloured_.clear();
            Pump();
          }
        } else {
          Status("the channel refused a line: " + Printable(m.Param(2)));
        }
      }
    } else if (c == "KICK") {
      if (SameChannel(m.Param(0)) && IrcSameName(m.Param(1), nick_, mapping_)) {
        joined_ = false;
        Update([](State& s) { s.joined = false; });
        Status("kicked from " + settings_.address.channel + " by " + Printable(m.SourceNick()) +
               ": " + Printable(m.Param(2)));
        Rejoin();
      }
    } else if (c == "PART") {
      if (SameChannel(m.Param(0)) && IrcSameName(m.SourceNick(), nick_, mapping_)) {
        joined_ = false;
        Update([](State& s) { s.joined = false; });
        Status("left " + settings_.address.channel);
        Rejoin();
      }
    } else if (c == "471" || c == "473" || c == "474" || c == "475" || c == "477" || c == "403" ||
               c == "405") {
      if (SameChannel(m.Param(1))) {
        Status("cannot join " + settings_.address.channel + ": " + Printable(m.Param(2)));
        Rejoin();
      }
    } else if (c == "PRIVMSG" || c == "NOTICE") {
      HandleMessage(m);
    }
  }

  void HandleCap(const IrcMessage& m) {
    const std::string_view sub = m.Param(1);
    if (sub == "LS") {
      const bool more = m.params.size() >= 4 && m.Param(2) == "*";
      // A server's list takes a line or a few; one that never ends would
      // only grow the list until the sign-on deadline.
      if (cap_ls_.size() + m.params.back().size() > kCapListLimit) {
        return Fault("the server's capability list is too long");
      }
      cap_ls_ += " ";
      cap_ls_ += std::string(m.params.back());
      if (more) return;
      // A bouncer names its own capabilities; it relays the user's other
      // clients' lines.
      bouncer_ = cap_ls_.find(" znc.in/") != std::string::npos;
      // An account asked for is never dropped for a sign-on without it.
      if (!settings_.account.empty()) {
        const std::optional<std::string_view> sasl = CapValue(cap_ls_, "sasl");
        if (!sasl) return Fault("the server offers no SASL sign-on");
        if (!sasl->empty() && !ListHas(*sasl, ',', "PLAIN")) {
          return Fault("the server's SASL takes no PLAIN, only " + Printable(*sasl));
        }
      }
      std::string request;
      for (std::string_view wanted :
           {"echo-message", "server-time", "batch", "message-tags", "sasl"}) {
        if (wanted == "sasl" && settings_.account.empty()) continue;
        if (HasCap(cap_ls_, wanted)) {
          if (!request.empty()) request += ' ';
          request += wanted;
        }
      }
      if (request.empty()) {
        SendRaw("CAP END");
      } else {
        SendRaw("CAP REQ :" + request);
      }
    } else if (sub == "ACK") {
      std::string_view list = m.params.back();
      while (!list.empty()) {
        const std::size_t space = list.find(' ');
        std::string_view cap = list.substr(0, space);
        list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
        if (!cap.empty() && cap.front() != '-') caps_.insert(std::string(cap));
      }
      if (settings_.account.empty()) {
        SendRaw("CAP END");
      } else if (caps_.count("sasl") != 0) {
        SendRaw("AUTHENTICATE PLAIN");
      } else {
        return Fault("the server refused SASL");
      }
    } else if (sub == "NAK") {
      if (!settings_.account.empty()) return Fault("the server refused SASL");
      SendRaw("CAP END");
    }
  }

  // The value of `cap` in a CAP LS list ("" when it has none), or nothing
  // when the list lacks it.
  static std::optional<std::string_view> CapValue(std::string_view list, std::string_view cap) {
    std::size_t at = 0;
    while (at < list.size()) {
      while (at < list.size() && list[at] == ' ') ++at;
      const std::size_t end = std::min(list.find(' ', at), list.size());
      const std::string_view token = list.substr(at, end - at);
      const std::size_t equals = std::min(token.find('='), token.size());
      if (token.substr(0, equals) == cap) {
        return token.substr(std::min(equals + 1, token.size()));
      }
      at = end;
    }
    return std::nullopt;
  }
  static bool HasCap(std::string_view list, std::string_view cap) {
    return CapValue(list, cap).has_value();
  }
  static bool ListHas(std::string_view list, char separator, std::string_view item) {
    while (!list.empty()) {
      const std::size_t end = std::min(list.find(separator), list.size());
      if (list.substr(0, end) == item) return true;
      list.remove_prefix(std::min(end + 1, list.size()));
    }
    return false;
  }

  static bool ModesAdd(std::string_view modes, char mode) {
    bool adding = true;
    for (char c : modes) {
      if (c == '+')
        adding = true;
      else if (c == '-')
        adding = false;
      else if (c == mode && adding)
        return true;
    }
    return false;
  }

  bool SameChannel(std::string_view name) const {
    return IrcSameName(name, settings_.address.channel, mapping_);
  }

  void Plain(const std::string& why) {
    if (plain_text_) return;
    plain_text_ = true;
    Update([](State& s) { s.plain_text = true; });
    Status(why + "; plain text from now on");
  }

  void Rejoin() {
    const std::uint64_t generation = generation_;
    const double wait = retry_wait_;
    retry_wait_ = std::min(retry_wait_ * 2, settings_.max_retry_wait);
    reconnect_timer_.expires_after(Millis(wait));
    reconnect_timer_.async_wait([this, generation](const asio::error_code& error) {
      if (error || generation != generation_ || joined_) return;
      SendRaw("JOIN " + settings_.address.channel);
    });
  }

  void HandleMessage(const IrcMessage& m) {
    if (m.params.size() < 2 || !SameChannel(m.Param(0))) return;
    const std::string_view nick = m.SourceNick();
    const std::string_view bytes = m.Param(1);
    IrcChannelLine line;
    line.nick = std::string(nick);
    const bool notice = m.command == "NOTICE";
    // Playback: a bouncer's buffer, or anything from before the join.
    bool playback = !joined_ || m.Tag("batch").has_value();
    if (const auto time = m.Tag("time")) {
      const auto when = ParseIrcTime(*time);
      if (!when || *when < join_time_) playback = true;
    }
    if (!bytes.empty() && bytes.front() == '\x01') {
      std::string_view ctcp = bytes.substr(1);
      if (!ctcp.empty() && ctcp.back() == '\x01') ctcp.remove_suffix(1);
      if (ctcp.rfind("ACTION ", 0) != 0 || notice) return;  // other CTCP: not shown
      line.kind = IrcChannelLine::Kind::kAction;
      line.text = DecodeIrcBytes(ctcp.substr(7));
    } else {
      line.text = DecodeIrcBytes(bytes);
      if (notice) {
        line.kind = IrcChannelLine::Kind::kNotice;
      } else if (playback) {
        line.kind = IrcChannelLine::Kind::kPlayback;
      } else if (IrcSameName(nick, nick_, mapping_)) {
        line.kind = IrcChannelLine::Kind::kOwn;
      } else {
        line.kind = IrcChannelLine::Kind::kOther;
      }
    }
    Report(std::move(line));
  }

  // ---- the paced queue --------------------------------------------------
  void Queue(const Text& markup) {
    if (queue_.size() >= settings_.queue_limit) {
      if (dropped_++ == 0) {
        Status("the link holds " + std::to_string(settings_.queue_limit) +
               " unsent lines; later lines are dropped until it is back");
      }
      return;
    }
    queue_.push_back(markup);
    Pump();
  }

  std::size_t TextBudget() const {
    // What the server relays to others must fit 512 bytes with CR LF:
    // ":SOURCE PRIVMSG #channel :TEXT".
    const std::size_t source =
        own_source_.empty() ? nick_.size() + 1 + 11 + 1 + 63 : own_source_.size();
    const std::size_t overhead = 1 + source + 1 + 8 + settings_.address.channel.size() + 2 + 2;
    return overhead >= kMaxIrcLineBytes ? 0 : kMaxIrcLineBytes - overhead;
  }

  void Pump() {
    if (!joined_ || !mode_known_) return;
    if (dropped_ > 0) {
      Status(std::to_string(dropped_) + " lines were dropped while the channel was away");
      dropped_ = 0;
    }
    const auto now = Steady::now();
    const double elapsed = std::chrono::duration<double>(now - last_refill_).count();
    last_refill_ = now;
    tokens_ = std::min<double>(settings_.burst, tokens_ + elapsed / settings_.interval);
    while (tokens_ >= 1 && (!pieces_.empty() || !queue_.empty())) {
      if (pieces_.empty()) {
        const Text markup = queue_.front();
        queue_.pop_front();
        const auto texts = IrcTextsFromMarkup(markup,
                                              plain_text_             ? IrcColours::kPlain
                                              : settings_.hex_colours ? IrcColours::kHex
                                                                      : IrcColours::kCodes,
                                              TextBudget());
        last_coloured_ = plain_text_ ? Text() : markup;
        for (const std::string& text : texts) pieces_.push_back(text);
        continue;
      }
      SendRaw("PRIVMSG " + settings_.address.channel + " :" + pieces_.front());
      // Without echo-message the server says nothing back: the line is the
      // user's as sent.
      if (caps_.count("echo-message") == 0) {
        Report({IrcChannelLine::Kind::kOwn, nick_, DecodeIrcBytes(pieces_.front())});
      }
      pieces_.pop_front();
      tokens_ -= 1;
    }
    if ((!pieces_.empty() || !queue_.empty()) && !pace_armed_) {
      pace_armed_ = true;
      pace_timer_.expires_after(Millis((1 - tokens_) * settings_.interval));
      pace_timer_.async_wait([this](const asio::error_code& error) {
        pace_armed_ = false;
        if (!error) Pump();
      });
    }
  }

  IrcSettings settings_;
  EventLoop& loop_;
  std::shared_ptr<Shared> shared_;
  asio::io_context io_;
  asio::steady_timer reconnect_timer_;
  asio::steady_timer deadline_timer_;
  asio::steady_timer ping_timer_;
  asio::steady_timer pace_timer_;
  tcp::resolver resolver_;
  std::unique_ptr<tcp::socket> socket_;
  std::unique_ptr<IrcTransport> transport_;
  std::thread thread_;

  // The io thread's own; state_ is the copy other threads read.
  std::uint64_t generation_ = 0;
  std::string in_;
  std::deque<std::string> wire_;
  bool writing_ = false;
  bool connected_ = false;
  bool signed_on_ = false;
  bool joined_ = false;
  bool mode_known_ = false;
  bool plain_text_ = false;
  static constexpr std::size_t kCapListLimit = 16 * 1024;
  std::string cap_ls_;
  bool bouncer_ = false;
  std::set<std::string> caps_;
  std::string closing_reason_;  // the server's word before it closes
  int nick_tries_ = 0;
  std::string nick_;
  std::string own_source_;
  IrcCaseMapping mapping_ = IrcCaseMapping::kRfc1459;
  std::int64_t join_time_ = 0;
  double retry_wait_ = 1;
  std::deque<Text> queue_;
  std::deque<std::string> pieces_;
  Text last_coloured_;
  std::size_t dropped_ = 0;
  double tokens_ = 0;
  Steady::time_point last_refill_ = Steady::now();
  bool pace_armed_ = false;

  mutable std::mutex state_mutex_;
  State state_;
};

IrcLink::IrcLink(IrcSettings settings, EventLoop& loop, Handlers handlers)
    : impl_(std::make_unique<Impl>(std::move(settings), loop, std::move(handlers))) {}
IrcLink::~IrcLink() = default;
void IrcLink::Start() { impl_->Start(); }
void IrcLink::Say(const Text& markup) { impl_->Say(markup); }
IrcLink::State IrcLink::state() const { return impl_->state(); }

}  // namespace zolva
