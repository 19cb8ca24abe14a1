#include "chatroom/irc/irc_link.h"

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <charconv>
#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "chatroom/irc/irc_address.h"
#include "chatroom/irc/irc_caps.h"
#include "chatroom/irc/irc_message.h"
#include "chatroom/irc/irc_nick.h"
#include "chatroom/irc/irc_outbox.h"
#include "chatroom/irc/irc_text.h"
#include "chatroom/irc/irc_transport.h"
#include "util/clock.h"
#include "util/utilities.h"

namespace zolva {
namespace {

using asio::ip::tcp;
using Phase = IrcLink::Phase;

// The numerics the link answers (RFC 1459 and 2812, IRCv3 SASL).
constexpr std::string_view kRplWelcome = "001";
constexpr std::string_view kRplYourHost = "002";
constexpr std::string_view kRplISupport = "005";
constexpr std::string_view kRplChannelModeIs = "324";
constexpr std::string_view kRplTopic = "332";
constexpr std::string_view kErrNoSuchChannel = "403";
constexpr std::string_view kErrCannotSendToChan = "404";
constexpr std::string_view kErrTooManyChannels = "405";
constexpr std::string_view kErrNoColors = "408";
constexpr std::string_view kErrErroneousNickname = "432";
constexpr std::string_view kErrNicknameInUse = "433";
constexpr std::string_view kErrNickCollision = "436";
constexpr std::string_view kErrUnavailResource = "437";
constexpr std::string_view kErrPasswdMismatch = "464";
constexpr std::string_view kErrChannelIsFull = "471";
constexpr std::string_view kErrInviteOnlyChan = "473";
constexpr std::string_view kErrBannedFromChan = "474";
constexpr std::string_view kErrBadChannelKey = "475";
constexpr std::string_view kErrNeedReggedNick = "477";
constexpr std::string_view kErrNickLocked = "902";
constexpr std::string_view kRplSaslSuccess = "903";
constexpr std::string_view kErrSaslFail = "904";
constexpr std::string_view kErrSaslTooLong = "905";
constexpr std::string_view kErrSaslAborted = "906";

// The PING that asks, at the end, whether the server still reads.
constexpr std::string_view kGoodbyeToken = "zolva-end";

// Fractions of a millisecond are cut off, so 1.5 gives 1500 ms and 0.0005 gives 0.
std::chrono::milliseconds Millis(double seconds) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

// `lower` must already be in lower case, since only the letters A to Z of `text` are folded. An
// empty `lower` is found in any text.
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

std::int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

class IrcLink::Impl {
 public:
  Impl(IrcSettings settings, EventLoop& loop, Handlers handlers)
      : settings_(std::move(settings)),
        loop_(loop),
        shared_(std::make_shared<Shared>()),
        reconnect_timer_(io_),
        sign_on_timer_(io_),
        ping_timer_(io_),
        mode_timer_(io_),
        rejoin_timer_(io_),
        pace_timer_(io_),
        end_timer_(io_),
        alive_timer_(io_),
        resolver_(io_),
        outbox_(settings_, clock_,
                {[this](const std::string& line) { SendRaw(line); },
                 [this](IrcChannelLine line) { PostChannelLine(std::move(line)); },
                 [this](const std::string& text) { PostReport(text); }}) {
    shared_->handlers = std::move(handlers);
    shared_->resume_reading = [this] { asio::post(io_, [this] { ResumeReading(); }); };
    nick_ = settings_.nick;
    state_.nick = nick_;
    plain_text_ = settings_.no_colours;
  }

  ~Impl() {
    // However the program ends, the channel hears it leave (Goodbye). The
    // io thread bounds that itself; this wait only in case it cannot run.
    std::promise<void> sent;  // outlives the thread, which may still set it
    if (thread_.joinable()) {
      std::future<void> done = sent.get_future();
      asio::post(io_, [this, &sent] { Goodbye(sent); });
      done.wait_for(kDrainMost + kQuitWait + std::chrono::seconds(2));
    }
    shared_->alive = false;
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

  void Start() {
    if (std::this_thread::get_id() != owner_) {
      throw std::logic_error("IrcLink::Start: not on the thread that made the link");
    }
    if (started_) throw std::logic_error("IrcLink::Start: the link is started already");
    started_ = true;
    asio::post(io_, [this] { Connect(); });
    thread_ = std::thread([this] { RunIo(); });
  }

  void Say(const Text& markup) {
    asio::post(io_, [this, markup] {
      outbox_.Queue(markup);
      Pump();
    });
  }

  void SayAction(const Text& text) {
    asio::post(io_,
               [this, text] { SendUserLine(settings_.address.channel, text, UserLine::kAction); });
  }
  void SayPrivately(const std::string& nick, const Text& text) {
    asio::post(io_, [this, nick, text] { SendUserLine(nick, text, UserLine::kMessage); });
  }
  void ChangeNick(const std::string& nick) {
    asio::post(io_, [this, nick] {
      if (!Joinable()) return PostReport("not connected: the nick stays " + nick_);
      SendRaw("NICK " + nick);
    });
  }
  void SetQuitReason(const std::string& reason) {
    asio::post(io_, [this, reason] { quit_reason_ = reason; });
  }
  void Join() {
    asio::post(io_, [this] { JoinAgain(); });
  }

  State state() const {
    std::lock_guard<std::mutex> lock(state_mutex_);
    return state_;
  }

 private:
  struct Shared {
    // Cleared by ~Impl on the owner's thread, read by the tasks posted to
    // the loop on the loop's: one thread, by the link's rule (irc_link.h).
    bool alive = true;
    Handlers handlers;
    // Channel lines posted and not yet taken by the loop.
    std::atomic<std::size_t> lines_waiting = 0;
    // Has the link read again; the loop's thread, while alive.
    std::function<void()> resume_reading;
  };

  // Past this many channel lines waiting for the loop the link stops
  // reading (the server's lines wait in TCP) until the loop is down to the
  // second: a flood costs bounded memory, and what the loop must handle
  // before an interrupt stays short.
  static constexpr std::size_t kMaxLinesWaiting = 1000;
  static constexpr std::size_t kResumeAt = 250;
  // What the server has not taken yet: a server that stops reading (and
  // keeps sending PINGs) would have it grow without end.
  static constexpr std::size_t kMaxUnsentBytes = 256 * 1024;

  // The io thread's body. What a handler throws there (std::bad_alloc) ends
  // the thread and is thrown again on the loop's thread, where the
  // program's failures end it in one line.
  void RunIo() noexcept {
    try {
      auto guard = asio::make_work_guard(io_);
      io_.run();
    } catch (...) {
      loop_.Post([failure = std::current_exception()] { std::rethrow_exception(failure); });
    }
  }

  // ---- to the loop ----------------------------------------------------
  void PostReport(const std::string& text) {
    PostBatch();  // after the channel lines read before it
    loop_.Post([shared = shared_, text] {
      if (shared->alive && shared->handlers.report) shared->handlers.report(text);
    });
  }
  // While a read's lines are handled, their channel lines gather in batch_
  // and go to the loop in one task: one post, not one a line.
  void PostChannelLine(IrcChannelLine line) {
    ++shared_->lines_waiting;
    batch_.push_back(std::move(line));
    if (!batching_) PostBatch();
  }
  void PostBatch() {
    if (batch_.empty()) return;
    loop_.Post([shared = shared_, lines = std::move(batch_)] {
      for (const IrcChannelLine& line : lines) {
        if (shared->alive && shared->handlers.channel_line) shared->handlers.channel_line(line);
        if (--shared->lines_waiting == kResumeAt && shared->alive) shared->resume_reading();
      }
    });
    batch_.clear();
  }
  template <typename F>
  void Update(F change) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    change(state_);
  }

  void Enter(Phase next) {
    phase_ = next;
    outbox_.SetGate(next == Phase::kJoined  ? IrcOutbox::Gate::kOpen
                    : next >= Phase::kModes ? IrcOutbox::Gate::kHeld
                                            : IrcOutbox::Gate::kAway);
    Update([next](State& s) {
      s.phase = next;
      s.furthest = std::max(s.furthest, next);
    });
  }
  bool Connected() const { return phase_ >= Phase::kRegistering; }

  // ---- connection -----------------------------------------------------
  void Connect() {
    ++generation_;
    const std::uint64_t generation = generation_;
    outbox_.NewTry();
    colour_mode_ = ColourMode::kMaybe;
    closing_reason_.reset();
    cap_ls_.clear();
    bouncer_ = false;
    bitlbee_ = false;
    in_channel_ = false;
    caps_.clear();
    nicks_.Restart();
    nick_ = nicks_.nick();
    server_offset_.reset();
    join_held_ = false;
    join_wait_ = 1;
    Update([this](State& s) {
      // A new try: the last one's fault stays until a join clears it.
      const IrcFault fault = s.fault;
      std::string reason = std::move(s.fault_reason);
      s = State{};
      s.nick = nick_;
      s.plain_text = plain_text_;
      s.fault = fault;
      s.fault_reason = std::move(reason);
    });
    Enter(Phase::kResolving);
    sign_on_timer_.expires_after(Millis(settings_.sign_on_timeout));
    sign_on_timer_.async_wait([this, generation](const asio::error_code& error) {
      if (error || generation != generation_) return;
      Fault(IrcFault::kTimeout, "no sign-on within " +
                                    std::to_string(static_cast<int>(settings_.sign_on_timeout)) +
                                    " s");
    });
    resolver_.async_resolve(
        settings_.address.host, std::to_string(settings_.address.port),
        [this, generation](const asio::error_code& error, tcp::resolver::results_type results) {
          if (generation != generation_) return;
          if (error) {
            return Fault(IrcFault::kNotFound,
                         "cannot find " + settings_.address.host + ": " + error.message());
          }
          Enter(Phase::kConnecting);
          conn_ = std::make_shared<Connection>(io_);
          asio::async_connect(conn_->socket, results,
                              [this, generation, conn = conn_](
                                  const asio::error_code& connect_error, const tcp::endpoint&) {
                                if (generation != generation_) return;
                                if (connect_error) {
                                  return Fault(IrcFault::kRefused,
                                               "cannot reach " + settings_.address.host + ":" +
                                                   std::to_string(settings_.address.port) + ": " +
                                                   connect_error.message());
                                }
                                asio::error_code ignored;
                                conn->socket.set_option(tcp::no_delay(true), ignored);
                                OpenStream(generation);
                              });
        });
  }

  void OpenStream(std::uint64_t generation) {
    Enter(Phase::kOpening);
    conn_->transport = settings_.address.tls ? MakeTlsTransport(conn_->socket, settings_)
                                             : MakePlainTransport(conn_->socket);
    conn_->transport->Open([this, generation, conn = conn_](Result<void> ready) {
      if (generation != generation_) return;
      if (!ready) return Fault(IrcFault::kTls, ready.reason());
      Register(generation);
    });
  }

  void Register(std::uint64_t generation) {
    Enter(Phase::kRegistering);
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
    auto handler = [this, generation, conn = conn_](const asio::error_code& error, std::size_t) {
      if (generation != generation_) return;
      if (error) {
        if (error == asio::error::not_found) {
          return Fault(IrcFault::kProtocol, "the server sent a line too long");
        }
        // What the server said before it closed is the fault's one line.
        if (closing_reason_) return Fault(closing_reason_->first, closing_reason_->second);
        return Fault(IrcFault::kClosed, error == asio::error::eof
                                            ? std::string("the server closed the connection")
                                            : "connection lost: " + error.message());
      }
      last_heard_ = std::chrono::steady_clock::now();
      // The PING's answer (or any line) is in: silence is counted again.
      if (ping_sent_) AwaitSilence(generation);
      if (HandleLinesRead(conn->in) && generation == generation_) Read(generation);
    };
    conn_->transport->ReadLine(conn_->in, kMaxIrcTagBytes + kMaxIrcLineBytes + 2, handler);
  }

  // Handles every whole line the read left in `in`, their channel lines
  // posted to the loop as one batch, and drops them from the buffer at once.
  // False when the reading is to stop: a fault, or the loop has lines enough
  // waiting (the rest stay in the buffer for ResumeReading).
  bool HandleLinesRead(std::string& in) {
    const std::uint64_t generation = generation_;
    batching_ = true;
    std::size_t start = 0;
    bool go_on = true;
    while (go_on) {
      const std::size_t end = in.find('\n', start);
      if (end == std::string::npos) break;
      std::string line = in.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Handle(line);
      if (generation != generation_) {
        go_on = false;  // a fault: `in` is done with
      } else if (shared_->lines_waiting >= kMaxLinesWaiting) {
        // The loop resumes the reading; silence meanwhile is ours, not the
        // server's.
        reading_paused_ = true;
        last_paused_ = std::chrono::steady_clock::now();
        ping_timer_.cancel();
        go_on = false;
      }
    }
    batching_ = false;
    PostBatch();
    if (generation == generation_) in.erase(0, start);
    return go_on;
  }

  void ResumeReading() {
    if (!reading_paused_) return;
    reading_paused_ = false;
    ArmPing();
    // Lines read before the pause are handled first; a fault among them
    // lets go of conn_, so the connection is held here.
    const std::shared_ptr<Connection> conn = conn_;
    if (HandleLinesRead(conn->in)) Read(generation_);
  }

  void SendRaw(std::string line) {
    if (!Connected()) return;
    // Charged from the welcome on: a server charges registered clients.
    if (phase_ >= Phase::kJoining) outbox_.Charged(line.size() + 2);
    unsent_bytes_ += line.size() + 2;
    wire_.push_back(std::move(line) + "\r\n");
    if (unsent_bytes_ > kMaxUnsentBytes) {
      return Fault(IrcFault::kStalled, "the server does not read what the link sends (" +
                                           std::to_string(kMaxUnsentBytes / 1024) + " KiB unsent)");
    }
    if (!writing_) WriteNext();
  }

  void WriteNext() {
    if (wire_.empty() || !Connected()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    const std::uint64_t generation = generation_;
    // The bytes belong to the write: a fault clears wire_ while a finished
    // write may still wait to be told so.
    auto bytes = std::make_shared<const std::string>(wire_.front());
    auto handler = [this, generation, conn = conn_, bytes](const asio::error_code& error,
                                                           std::size_t) {
      if (generation != generation_) return;
      if (error) return Fault(IrcFault::kClosed, "connection lost: " + error.message());
      unsent_bytes_ -= wire_.front().size();
      wire_.pop_front();
      WriteNext();
    };
    conn_->transport->Write(*bytes, handler);
  }

  // Ends the try: the connection closed, every timer of the try stopped,
  // the next try after a wait that doubles each time (up to the most the
  // settings allow).
  void Fault(IrcFault fault, std::string what) {  // a copy: the teardown clears what it may name
    ++generation_;
    asio::error_code ignored;
    if (conn_) conn_->socket.close(ignored);
    conn_.reset();  // gone once the last of its operations has finished
    wire_.clear();
    unsent_bytes_ = 0;
    writing_ = false;
    reading_paused_ = false;
    last_paused_.reset();
    outbox_.ConnectionLost();
    QuitDone();
    sign_on_timer_.cancel();
    ping_timer_.cancel();
    mode_timer_.cancel();
    rejoin_timer_.cancel();
    pace_timer_.cancel();
    pace_armed_ = false;
    nicks_.Restart();
    nick_ = nicks_.nick();
    Enter(Phase::kWaiting);
    Update([this, fault, &what](State& s) {
      s.nick = nick_;
      s.fault = fault;
      s.fault_reason = what;
    });
    const double wait = retry_wait_;
    retry_wait_ = NextBackOff(retry_wait_, settings_.max_retry_wait);
    PostReport(what + "; reconnecting in " + std::to_string(static_cast<int>(wait)) + " s");
    reconnect_timer_.expires_after(Millis(wait));
    reconnect_timer_.async_wait([this](const asio::error_code& error) {
      if (!error) Connect();
    });
  }

  // The ping deadline: ping_after of silence sends a PING, and ping_timeout
  // more without a line read ends the try. A read only notes its time; the
  // timer looks at it when it fires, so a line costs no timer call (only the
  // first read after a PING sets it again).
  void ArmPing() {
    if (phase_ < Phase::kJoining) return;
    last_heard_ = std::chrono::steady_clock::now();
    AwaitSilence(generation_);
  }
  void AwaitSilence(std::uint64_t generation) {
    ping_sent_ = false;
    ping_timer_.expires_at(last_heard_ + Millis(settings_.ping_after));
    ping_timer_.async_wait([this, generation](const asio::error_code& error) {
      if (error || generation != generation_ || reading_paused_) return;
      if (std::chrono::steady_clock::now() < last_heard_ + Millis(settings_.ping_after)) {
        return AwaitSilence(generation);
      }
      SendRaw("PING :zolva");
      ping_sent_ = true;
      const auto sent = std::chrono::steady_clock::now();
      ping_timer_.expires_after(Millis(settings_.ping_timeout));
      ping_timer_.async_wait([this, generation, sent](const asio::error_code& late) {
        if (late || generation != generation_ || reading_paused_) return;
        if (last_heard_ >= sent) return AwaitSilence(generation);
        Fault(IrcFault::kTimeout, "ping timeout: the server stopped answering");
      });
    });
  }

  // ---- protocol: one handler a command ----------------------------------
  void Handle(const std::string& raw);

  void OnPing(const IrcMessage& m) { SendRaw("PONG :" + std::string(m.Param(0))); }

  void OnCap(const IrcMessage& m) {
    const std::string_view sub = m.Param(1);
    if (sub == "LS") {
      const bool more = m.params.size() >= 4 && m.Param(2) == "*";
      // A server's list takes a line or a few; one that never ends would
      // only grow the list until the sign-on deadline.
      if (cap_ls_.size() + m.params.back().size() > kCapListLimit) {
        return Fault(IrcFault::kProtocol, "the server's capability list is too long");
      }
      cap_ls_ += " ";
      cap_ls_ += std::string(m.params.back());
      if (more) return;
      // A bouncer names its own capabilities; it relays the user's other
      // clients' lines.
      bouncer_ = cap_ls_.find(" znc.in/") != std::string::npos;
      // An account asked for is never dropped for a sign-on without it.
      if (!settings_.account.empty()) {
        const Result<void> plain = IrcSaslPlainOffered(cap_ls_);
        if (!plain) return Fault(IrcFault::kProtocol, plain.reason());
      }
      const std::string request = IrcCapRequest(
          cap_ls_, settings_.account.empty() ? IrcSasl::kNotWanted : IrcSasl::kWanted);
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
        return Fault(IrcFault::kProtocol, "the server refused SASL");
      }
    } else if (sub == "NAK") {
      if (!settings_.account.empty()) return Fault(IrcFault::kProtocol, "the server refused SASL");
      SendRaw("CAP END");
    }
  }

  void OnAuthenticate(const IrcMessage& m) {
    if (m.Param(0) != "+") return;
    for (const std::string& chunk : IrcSaslPlainChunks(settings_.account, settings_.password)) {
      SendRaw("AUTHENTICATE " + chunk);
    }
  }

  void OnSaslDone(const IrcMessage&) { SendRaw("CAP END"); }

  void OnSaslRefused(const IrcMessage& m) {
    Fault(IrcFault::kPassword,
          "SASL sign-on as " + settings_.account + " refused: " + Printable(m.Param(1)));
  }

  void OnWelcome(const IrcMessage& m) {
    if (phase_ != Phase::kRegistering) return;
    sign_on_timer_.cancel();
    if (IsConfirmedNick(m.Param(0))) nick_ = std::string(m.Param(0));
    Update([this](State& s) {
      s.nick = nick_;
      s.echo = caps_.count("echo-message") != 0;
      s.bouncer = bouncer_;
    });
    outbox_.SignedOn({caps_.count("echo-message") != 0, bouncer_});
    Enter(Phase::kJoining);
    PostReport("signed on to " + settings_.address.host + " as " + nick_);
    SendRaw("JOIN " + settings_.address.channel);
    ArmPing();
  }

  void OnISupport(const IrcMessage& m) {
    for (std::size_t i = 1; i + 1 < m.params.size(); ++i) {
      const std::string_view token = m.params[i];
      if (token.rfind("CASEMAPPING=", 0) == 0) mapping_ = ParseCaseMapping(token.substr(12));
      if (token.rfind("NETWORK=", 0) == 0 && ContainsNoCase(token.substr(8), "bitlbee")) {
        Bitlbee();
      }
      // Kept for the next tries: a nick past it is cut before it is sent.
      if (token.rfind("NICKLEN=", 0) == 0) {
        if (const auto limit = FirstNumber(token.substr(8))) nicks_.SetLimit(*limit);
      }
      if (token == "PENALTY") outbox_.ServerCharges();
      if (token.rfind("CHANMODES=", 0) == 0 && token.find('c') == std::string_view::npos) {
        colour_mode_ = ColourMode::kNone;
      }
    }
  }
  // Where NETWORK is set to something else, the gateway still names itself.
  void OnYourHost(const IrcMessage& m) {
    if (ContainsNoCase(m.Param(1), "running bitlbee")) Bitlbee();
  }

  // bitlbee, a gateway to XMPP and other networks, drops the colour codes'
  // control bytes and keeps their digits; it relays the user's other XMPP
  // clients under the user's nick, and its chat channels are joined on the
  // IRC side before the room is.
  void Bitlbee() {
    if (bitlbee_) return;
    bitlbee_ = true;
    Update([](State& s) { s.bitlbee = true; });
    Plain("the server is bitlbee, which shows colours to XMPP users as digits");
  }
  // A bitlbee chat channel (a '#' one; '&' ones are bitlbee's own) stands
  // for an XMPP room: joined once the room is.
  bool AwaitsRoom() const {
    return bitlbee_ && !settings_.address.channel.empty() &&
           settings_.address.channel.front() == '#';
  }

  void OnNickRefused(const IrcMessage& m) {
    if (phase_ != Phase::kRegistering) {  // a later NICK of ours: the nick stays
      return PostReport("the nick " + Printable(m.Param(1)) + " is taken or refused (" +
                        Printable(m.Param(2)) + "); the nick stays " + nick_);
    }
    const std::string_view words = m.Param(2);
    const IrcNickChooser::Next next = m.command == kErrErroneousNickname
                                          ? nicks_.Erroneous(words)
                                          : nicks_.Taken(m.Param(1), mapping_);
    if (next == IrcNickChooser::Next::kCharacter) {
      return Fault(IrcFault::kNick, "the server refuses the nick " + Printable(nick_) + " (" +
                                        Printable(words) + "): choose another with --screen-name");
    }
    PostReport("the nick " + nick_ + " is taken or refused: " + Printable(words));
    if (next == IrcNickChooser::Next::kGiveUp) {
      return Fault(IrcFault::kNick, "no nick the server accepts");
    }
    nick_ = nicks_.nick();
    SendRaw("NICK " + nick_);
  }

  // A bouncer that wants a password says so and then waits: the fault is
  // at once, not at the sign-on deadline.
  void OnPasswordRefused(const IrcMessage& m) {
    if (phase_ != Phase::kRegistering) return;
    PasswordFault(Printable(m.Param(1)));
  }
  void PasswordFault(const std::string& words) {
    Fault(IrcFault::kPassword,
          settings_.password.empty()
              ? "the server asks for a password (" + words +
                    "): set ZOLVA_IRC_PASSWORD or --irc-password-file" + BouncerHint()
              : "the server refused the password (" + words +
                    "): check ZOLVA_IRC_PASSWORD or --irc-password-file" + BouncerHint());
  }
  std::string BouncerHint() const {
    return bouncer_ ? " (a bouncer takes USER/NETWORK:PASSWORD)" : std::string();
  }

  void OnError(const IrcMessage& m) {
    if (ending_ == Ending::kQuitSent) return QuitDone();
    if (!closing_reason_) {
      closing_reason_.emplace(IrcFault::kClosed,
                              "the server ended the connection: " + Printable(m.Param(0)));
    }
  }

  void OnNick(const IrcMessage& m) {
    if (IrcSameName(m.SourceNick(), nick_, mapping_) && IsConfirmedNick(m.Param(0))) {
      nick_ = std::string(m.Param(0));
      Update([this](State& s) { s.nick = nick_; });
      PostReport("the nick is now " + nick_);
    }
  }

  void OnJoin(const IrcMessage& m) {
    // Only once signed on: the link asks to join after the welcome.
    if (phase_ < Phase::kJoining) return;
    if (!SameChannel(m.Param(0))) return;
    if (!IrcSameName(m.SourceNick(), nick_, mapping_)) {
      // Someone else in a bitlbee chat channel: the room's people, so the
      // room is joined.
      if (phase_ == Phase::kJoining && in_channel_ &&
          !IrcSameName(m.SourceNick(), "root", mapping_)) {
        Joined(m);
      }
      return;
    }
    own_source_ = m.source;
    rejoin_timer_.cancel();
    if (AwaitsRoom()) {
      // bitlbee joins its channel at once, the XMPP room later (the topic
      // says so): lines sent before then are lost.
      in_channel_ = true;
      return PostReport("in " + settings_.address.channel +
                        " on bitlbee; waiting for its XMPP room");
    }
    Joined(m);
  }

  // bitlbee's topic of a chat channel, sent once the room is joined.
  void OnTopic(const IrcMessage& m) {
    const bool numeric = m.command == kRplTopic;
    if (!SameChannel(m.Param(numeric ? 1 : 0))) return;
    if (phase_ != Phase::kJoining || !in_channel_) return;
    if (ContainsNoCase(m.Param(numeric ? 2 : 1), "bitlbee groupchat")) Joined(m);
  }

  // In the channel: the lines wait for its modes.
  void Joined(const IrcMessage& m) {
    in_channel_ = false;
    const auto time = m.Tag("time");
    const auto server_time = time ? ParseIrcTime(*time) : std::nullopt;
    // The server's clock, not ours: told by the JOIN, or else by the last
    // line it stamped live.
    join_time_ = server_time ? *server_time : NowMillis() + server_offset_.value_or(0);
    retry_wait_ = 1;
    join_wait_ = 1;
    join_held_ = false;
    rejoin_timer_.cancel();
    const bool modes_known = phase_ == Phase::kJoined;
    Enter(modes_known ? Phase::kJoined : Phase::kModes);
    Update([](State& s) {
      s.fault = IrcFault::kNone;
      s.fault_reason.clear();
    });
    PostReport("joined " + settings_.address.channel + " as " + nick_);
    // A server with no mode that refuses colours (its 005 CHANMODES) has
    // none to ask about: a MODE would only cost its pace.
    if (colour_mode_ == ColourMode::kNone) {
      Enter(Phase::kJoined);
      return Pump();
    }
    // Whether the channel takes colours decides the first line's form: the
    // lines wait for the answer, or 2 s.
    SendRaw("MODE " + settings_.address.channel);
    if (modes_known) return;
    const std::uint64_t generation = generation_;
    mode_timer_.expires_after(std::chrono::seconds(2));
    mode_timer_.async_wait([this, generation](const asio::error_code& error) {
      if (error || generation != generation_ || phase_ != Phase::kModes) return;
      Enter(Phase::kJoined);
      Pump();
    });
  }

  void OnChannelModes(const IrcMessage& m) {
    if (!SameChannel(m.Param(1))) return;
    if (ModesAdd(m.Param(2), 'c')) Plain("the channel refuses colours (+c)");
    if (phase_ == Phase::kModes) {
      mode_timer_.cancel();
      Enter(Phase::kJoined);
    }
    Pump();
  }

  void OnMode(const IrcMessage& m) {
    if (SameChannel(m.Param(0)) && ModesAdd(m.Param(1), 'c')) {
      Plain("the channel refuses colours (+c)");
    }
  }

  void OnCannotSend(const IrcMessage& m) {
    if (!SameChannel(m.Param(1))) return;
    if (m.command != kErrNoColors && !ContainsNoCase(m.Param(2), "colo")) {
      outbox_.Refused();  // that line is answered: not delivered, and not for its colours
      return PostReport("the channel refused a line: " + Printable(m.Param(2)));
    }
    Plain("the channel refused colours: " + Printable(m.Param(2)));
    // Every coloured line not known delivered goes again, plain, ahead of
    // the rest and in its order; a line cut short goes again whole. Lines
    // without colours are not refused for them: they do not go twice.
    if (outbox_.ColoursRefused()) Pump();
  }

  // The answer to a PING of ours: every line sent before it has been taken
  // by the server, refused or not.
  void OnPong(const IrcMessage& m) {
    if (m.params.empty()) return;
    if (m.params.back() == kGoodbyeToken) {
      alive_timer_.cancel();
      return;
    }
    if (outbox_.Pong(m.params.back())) Pump();
  }

  void OnKick(const IrcMessage& m) {
    if (!SameChannel(m.Param(0)) || !IrcSameName(m.Param(1), nick_, mapping_)) return;
    if (phase_ < Phase::kModes) return;
    Enter(Phase::kJoining);
    // Joining again at once is taken as rude: the operator asked it to go.
    rejoin_timer_.cancel();
    join_held_ = true;
    const std::string why = "kicked from " + settings_.address.channel + " by " +
                            Printable(m.SourceNick()) + ": " + Printable(m.Param(2));
    Update([&why](State& s) {
      s.fault = IrcFault::kChannel;
      s.fault_reason = why;
    });
    PostReport(why + "; not joining again by itself: /join goes back");
  }

  void OnPart(const IrcMessage& m) {
    if (!SameChannel(m.Param(0)) || !IrcSameName(m.SourceNick(), nick_, mapping_)) return;
    // bitlbee leaves its channel for a room it could not join.
    if (phase_ < Phase::kModes && !in_channel_) return;
    in_channel_ = false;
    Enter(Phase::kJoining);
    PostReport("left " + settings_.address.channel);
    Rejoin();
  }

  void OnCannotJoin(const IrcMessage& m) {
    if (!SameChannel(m.Param(1))) return;
    if (phase_ != Phase::kJoining) return;
    const std::string why =
        "cannot join " + settings_.address.channel + ": " + Printable(m.Param(2));
    Update([&why](State& s) {
      s.fault = IrcFault::kChannel;
      s.fault_reason = why;
    });
    // A ban or an invitation does not change by waiting.
    if (m.command == kErrBannedFromChan || m.command == kErrInviteOnlyChan) {
      join_held_ = true;
      rejoin_timer_.cancel();
      return PostReport(why + "; not trying again: /join tries again");
    }
    const double wait = Rejoin();
    PostReport(why + "; trying again in " + std::to_string(static_cast<int>(wait)) + " s");
  }

  // The room's /join: into the channel again after a kick or a refusal.
  void JoinAgain() {
    if (!Joinable()) {
      return PostReport("not connected: " + settings_.address.channel +
                        " is joined once signed on");
    }
    if (phase_ >= Phase::kModes) return PostReport("already in " + settings_.address.channel);
    join_held_ = false;
    join_wait_ = 1;
    rejoin_timer_.cancel();
    SendRaw("JOIN " + settings_.address.channel);
  }

  void OnMessage(const IrcMessage& m) {
    // A bouncer's word that it wants a password, where it sends no 464.
    // Before the welcome only the server can send us anything.
    if (phase_ == Phase::kRegistering && m.command == "NOTICE" &&
        ContainsNoCase(m.Param(1), "password") &&
        (ContainsNoCase(m.Param(1), "need") || ContainsNoCase(m.Param(1), "required"))) {
      return PasswordFault(Printable(m.Param(1)));
    }
    HandleMessage(m);
  }

  // A sign holds for the letters after it until the next one: for 'c', "-n+tc" is true and "+nt-c"
  // false. Letters before any sign count as added.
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
    outbox_.GoPlain();
    Update([](State& s) { s.plain_text = true; });
    PostReport(why + "; plain text from now on");
  }

  // JOIN again after a wait that doubles each time up to 5 minutes, unless
  // joined or held (until /join) by then; the wait.
  double Rejoin() {
    static constexpr double kMostJoinWait = 300;
    const std::uint64_t generation = generation_;
    const double wait = join_wait_;
    join_wait_ = NextBackOff(join_wait_, kMostJoinWait);
    rejoin_timer_.expires_after(Millis(wait));
    rejoin_timer_.async_wait([this, generation](const asio::error_code& error) {
      if (error || generation != generation_ || phase_ != Phase::kJoining || join_held_) return;
      SendRaw("JOIN " + settings_.address.channel);
    });
    return wait;
  }

  // A line to the user alone: shown, never a command. CTCP requests are
  // not answered or shown.
  void HandlePrivate(const IrcMessage& m) {
    if (!Joinable() || !IrcSameName(m.Param(0), nick_, mapping_)) return;
    const std::string_view bytes = m.Param(1);
    if (!bytes.empty() && bytes.front() == '\x01') return;
    std::string_view from = m.SourceNick();
    if (from.empty()) from = m.source;  // the server itself
    PostChannelLine({IrcChannelLine::Kind::kPrivate, std::string(from), DecodeIrcBytes(bytes)});
  }

  void HandleMessage(const IrcMessage& m) {
    if (m.params.size() < 2) return;
    if (!SameChannel(m.Param(0))) return HandlePrivate(m);
    const std::string_view nick = m.SourceNick();
    const std::string_view bytes = m.Param(1);
    IrcChannelLine line;
    line.nick = std::string(nick);
    const bool notice = m.command == "NOTICE";
    // Playback: a bouncer's buffer, or anything from before the join.
    bool playback = phase_ < Phase::kModes || m.Tag("batch").has_value();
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
        line.continued = outbox_.EchoContinues(bytes);
      } else {
        line.kind = IrcChannelLine::Kind::kOther;
      }
    }
    PostChannelLine(std::move(line));
  }

  // ---- what the user sends as an IRC client -----------------------------
  // Signed on, so that a line can go to a nick or the channel now.
  bool Joinable() const { return phase_ >= Phase::kJoining; }

  // A private message or an action: plain text in pieces that fit, sent at
  // once (typed by hand, not a command's answer), each costing the pace a
  // line.
  enum class UserLine { kMessage, kAction };
  void SendUserLine(const std::string& target, const Text& text, UserLine kind) {
    const bool action = kind == UserLine::kAction;
    if (!Joinable() || (action && phase_ < Phase::kModes)) {
      return PostReport("not connected: not sent to " + target);
    }
    // The channel's budget with the target in the channel's place, less the
    // action's "\x01ACTION " and "\x01".
    const std::size_t room = outbox_.TextBudget(Self()) + settings_.address.channel.size();
    const std::size_t less = target.size() + (action ? 9 : 0);
    const std::size_t budget = room > less + 32 ? room - less : 32;
    for (const std::string& piece : IrcTextsFromMarkup(text, IrcColours::kPlain, budget)) {
      const std::string body = action ? std::string("\x01") + "ACTION " + piece + "\x01" : piece;
      SendRaw("PRIVMSG " + target + " :" + body);
      outbox_.Spend();
      if (action) outbox_.SentActionToChannel();
      if (action && caps_.count("echo-message") == 0) {
        PostChannelLine({IrcChannelLine::Kind::kAction, nick_, DecodeIrcBytes(piece)});
      }
    }
  }

  // ---- the end ------------------------------------------------------------
  // The lines already queued go out at the pace (for at most kDrainMost),
  // then QUIT in its turn; then the server's ERROR or its close ends it, or
  // kQuitWait. A close of ours before the server has read the QUIT could
  // reset the connection and lose what it had not read. A server that does
  // not answer a PING in time is not waited for: one that echoes answers
  // at once; one that does not may still be reading our last lines at its
  // own pace (ircd-hybrid: about one a second), or as its charges let it.
  static constexpr std::chrono::seconds kDrainMost{10};
  static constexpr std::chrono::seconds kQuitWait{5};
  static constexpr double kAnswerWait = 1;
  static constexpr double kSlowAnswerWait = 4;
  void Goodbye(std::promise<void>& done) {
    if (!Connected()) return done.set_value();
    quit_sent_ = &done;
    ending_ = Ending::kDraining;
    // A flood pauses the reading now and again, as the loop catches up: the
    // last pause a moment ago counts as one now.
    const bool flooded =
        reading_paused_ || (last_paused_ && std::chrono::steady_clock::now() - *last_paused_ <
                                                std::chrono::seconds(2));
    if (phase_ < Phase::kJoining || flooded) {
      // Not signed on, the server may never have said a word; flooding us,
      // its answer would wait behind what the loop will not take now.
      SendRaw("QUIT :" + quit_reason_);
      return GiveUpAfter(kAnswerWait);
    }
    SendRaw("PING :" + std::string(kGoodbyeToken));
    const bool echoes = caps_.count("echo-message") != 0 && !bouncer_;
    alive_timer_.expires_after(
        Millis(outbox_.ServerLag() + (echoes ? kAnswerWait : kSlowAnswerWait)));
    alive_timer_.async_wait([this](const asio::error_code& error) {
      if (error || quit_sent_ == nullptr) return;
      if (ending_ != Ending::kQuitSent) SendRaw("QUIT :" + quit_reason_);
      ending_ = Ending::kQuitSent;
      QuitDone();  // hung: waiting would not get the lines read
    });
    end_timer_.expires_after(kDrainMost);
    end_timer_.async_wait([this](const asio::error_code& error) {
      if (!error) Quit();
    });
    if (phase_ != Phase::kJoined && phase_ != Phase::kModes) return Quit();
    Pump();
  }
  void GiveUpAfter(double seconds) {
    ending_ = Ending::kQuitSent;
    end_timer_.expires_after(Millis(seconds));
    end_timer_.async_wait([this](const asio::error_code& error) {
      if (!error) QuitDone();
    });
  }
  void Quit() {
    if (ending_ != Ending::kDraining) return;
    ending_ = Ending::kQuitSent;
    end_timer_.cancel();
    const double turn = outbox_.NextTurn();
    end_timer_.expires_after(Millis(turn));
    end_timer_.async_wait([this](const asio::error_code& error) {
      if (error) return;
      outbox_.Spend();
      SendRaw("QUIT :" + quit_reason_);
      end_timer_.expires_after(kQuitWait);
      end_timer_.async_wait([this](const asio::error_code& late) {
        if (!late) QuitDone();
      });
    });
  }
  // The server read the QUIT (its ERROR), or the connection is gone.
  void QuitDone() {
    if (quit_sent_ == nullptr) return;
    end_timer_.cancel();
    alive_timer_.cancel();
    quit_sent_->set_value();
    quit_sent_ = nullptr;
  }

  // ---- the paced queue --------------------------------------------------
  IrcOutbox::Self Self() const { return {nick_, own_source_}; }
  void Pump() {
    const std::optional<double> wait = outbox_.Pump(Self());
    if (ending_ == Ending::kDraining && outbox_.Idle()) Quit();
    if (!wait || pace_armed_) return;
    pace_armed_ = true;
    pace_timer_.expires_after(Millis(*wait));
    pace_timer_.async_wait([this](const asio::error_code& error) {
      pace_armed_ = false;
      if (!error) Pump();
    });
  }

  IrcSettings settings_;
  EventLoop& loop_;
  std::shared_ptr<Shared> shared_;
  const std::thread::id owner_ = std::this_thread::get_id();
  bool started_ = false;  // the owner's thread only
  asio::io_context io_;
  // One timer a purpose.
  asio::steady_timer reconnect_timer_;                // the wait before the next try
  asio::steady_timer sign_on_timer_;                  // the welcome's deadline
  asio::steady_timer ping_timer_;                     // silence, then the PING's answer
  std::chrono::steady_clock::time_point last_heard_;  // the last read
  bool ping_sent_ = false;                            // and no read since
  std::vector<IrcChannelLine> batch_;                 // see PostChannelLine
  bool batching_ = false;
  asio::steady_timer mode_timer_;    // how long lines wait for the channel's modes
  asio::steady_timer rejoin_timer_;  // the wait before a JOIN again
  asio::steady_timer pace_timer_;    // the next paced line
  asio::steady_timer end_timer_;     // the goodbye's bounds
  asio::steady_timer alive_timer_;   // the goodbye's PING answered in time
  tcp::resolver resolver_;
  SteadyClock clock_;
  IrcOutbox outbox_;  // the channel's lines; over clock_, declared after it
  // One connection's socket, stream and unread bytes. Every operation on it
  // holds it: the completion of a read the kernel finished before a fault
  // closed the socket still runs, and must find its buffer and stream
  // whole (a new try reads into a new one).
  struct Connection {
    explicit Connection(asio::io_context& io) : socket(io) {}
    tcp::socket socket;
    std::unique_ptr<IrcTransport> transport;  // over `socket`: declared after it
    std::string in;
  };
  std::shared_ptr<Connection> conn_;
  std::thread thread_;

  // The io thread's own; state_ is the copy other threads read.
  Phase phase_ = Phase::kWaiting;
  std::uint64_t generation_ = 0;  // the try; a handler of an earlier one does nothing
  std::deque<std::string> wire_;
  std::size_t unsent_bytes_ = 0;  // in wire_
  bool writing_ = false;
  bool reading_paused_ = false;  // too many channel lines wait for the loop
  std::optional<std::chrono::steady_clock::time_point> last_paused_;  // this connection's
  bool plain_text_ = false;
  static constexpr std::size_t kCapListLimit = 16 * 1024;
  std::string cap_ls_;
  bool bouncer_ = false;
  bool bitlbee_ = false;
  // In a bitlbee chat channel, its XMPP room not yet joined.
  bool in_channel_ = false;
  std::set<std::string> caps_;
  // The server's word before it closes: the fault it ends the try with.
  std::optional<std::pair<IrcFault, std::string>> closing_reason_;
  IrcNickChooser nicks_{settings_.nick};  // the sign-on's, fitted to the server
  std::string nick_;
  std::string own_source_;
  IrcCaseMapping mapping_ = IrcCaseMapping::kRfc1459;
  std::int64_t join_time_ = 0;  // by the server's clock
  // The server's clock less ours, from the last line it stamped that is
  // no playback (a numeric, a PONG); unknown until one comes.
  std::optional<std::int64_t> server_offset_;
  double retry_wait_ = 1;
  double join_wait_ = 1;    // before the next JOIN after a refusal or a PART
  bool join_held_ = false;  // after a KICK, a ban or invite-only: until /join
  std::string quit_reason_ = "Zolva MP3 D-Ivo ended";
  std::promise<void>* quit_sent_ = nullptr;  // ~Impl's, while it waits
  enum class Ending { kNo, kDraining, kQuitSent };
  enum class ColourMode { kMaybe, kNone };  // the server has a mode like +c
  ColourMode colour_mode_ = ColourMode::kMaybe;
  Ending ending_ = Ending::kNo;
  bool pace_armed_ = false;

  // Mutable because state() is const and still has to lock it.
  mutable std::mutex state_mutex_;
  State state_;
};

void IrcLink::Impl::Handle(const std::string& raw) {
  using Handler = void (Impl::*)(const IrcMessage&);
  struct Route {
    std::string_view command;
    Handler handle;
  };
  static constexpr Route kRoutes[] = {
      {"PING", &Impl::OnPing},
      {"CAP", &Impl::OnCap},
      {"AUTHENTICATE", &Impl::OnAuthenticate},
      {kRplSaslSuccess, &Impl::OnSaslDone},
      {kErrNickLocked, &Impl::OnSaslRefused},
      {kErrSaslFail, &Impl::OnSaslRefused},
      {kErrSaslTooLong, &Impl::OnSaslRefused},
      {kErrSaslAborted, &Impl::OnSaslRefused},
      {kRplWelcome, &Impl::OnWelcome},
      {kRplYourHost, &Impl::OnYourHost},
      {kRplISupport, &Impl::OnISupport},
      {kErrErroneousNickname, &Impl::OnNickRefused},
      {kErrNicknameInUse, &Impl::OnNickRefused},
      {kErrNickCollision, &Impl::OnNickRefused},
      {kErrUnavailResource, &Impl::OnNickRefused},
      {kErrPasswdMismatch, &Impl::OnPasswordRefused},
      {"ERROR", &Impl::OnError},
      {"NICK", &Impl::OnNick},
      {"JOIN", &Impl::OnJoin},
      {kRplTopic, &Impl::OnTopic},
      {"TOPIC", &Impl::OnTopic},
      {kRplChannelModeIs, &Impl::OnChannelModes},
      {"MODE", &Impl::OnMode},
      {kErrCannotSendToChan, &Impl::OnCannotSend},
      {kErrNoColors, &Impl::OnCannotSend},
      {"KICK", &Impl::OnKick},
      {"PART", &Impl::OnPart},
      {kErrChannelIsFull, &Impl::OnCannotJoin},
      {kErrInviteOnlyChan, &Impl::OnCannotJoin},
      {kErrBannedFromChan, &Impl::OnCannotJoin},
      {kErrBadChannelKey, &Impl::OnCannotJoin},
      {kErrNeedReggedNick, &Impl::OnCannotJoin},
      {kErrNoSuchChannel, &Impl::OnCannotJoin},
      {kErrTooManyChannels, &Impl::OnCannotJoin},
      {"PONG", &Impl::OnPong},
      {"PRIVMSG", &Impl::OnMessage},
      {"NOTICE", &Impl::OnMessage},
  };
  const std::optional<IrcMessage> parsed = ParseIrcMessage(raw);
  if (!parsed) return;  // a malformed line is ignored, never half-read
  const std::string_view command = parsed->command;
  const bool numeric = command.size() == 3 && std::all_of(command.begin(), command.end(),
                                                          [](char c) { return IsDigit(c); });
  if ((numeric || command == "PONG") && !parsed->Tag("batch")) {
    if (const auto time = parsed->Tag("time")) {
      if (const auto when = ParseIrcTime(*time)) server_offset_ = *when - NowMillis();
    }
  }
  for (const Route& route : kRoutes) {
    if (route.command == parsed->command) return (this->*route.handle)(*parsed);
  }
}

IrcLink::IrcLink(IrcSettings settings, EventLoop& loop, Handlers handlers)
    : impl_(std::make_unique<Impl>(std::move(settings), loop, std::move(handlers))) {}
IrcLink::~IrcLink() = default;
void IrcLink::Start() { impl_->Start(); }
void IrcLink::Say(const Text& markup) { impl_->Say(markup); }
void IrcLink::SayAction(const Text& text) { impl_->SayAction(text); }
void IrcLink::SayPrivately(const std::string& nick, const Text& text) {
  impl_->SayPrivately(nick, text);
}
void IrcLink::ChangeNick(const std::string& nick) { impl_->ChangeNick(nick); }
void IrcLink::SetQuitReason(const std::string& reason) { impl_->SetQuitReason(reason); }
void IrcLink::Join() { impl_->Join(); }
IrcLink::State IrcLink::state() const { return impl_->state(); }

}  // namespace zolva
