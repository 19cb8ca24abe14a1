// An announcement on ircd-irc2, which charges each command by its length
// and reads a client on only while what it charged stays within 10 s: five
// lines said by the link as soon as it has joined, beside a plain client
// that signs on and joins with the fewest commands and writes the same five
// lines at the same pace (the link's burst is five: all at once). Each is
// timed from the lines said to the last of them seen by a third client in
// the channel; `ratio` is the link's time over the plain client's.
//
// Needs root (irc2 reads only /etc/ircd/ircd.conf: a private mount
// namespace lays the bench's own over it) and ircd-irc2 unpacked into
// ZOLVA_IRC_SERVERS by tests/chatroom/irc/fetch-irc-servers.sh.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chatroom/irc/irc_link.h"
#include "chatroom/irc/irc_text.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

double Since(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

int FreePort() {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int port = std::uniform_int_distribution<int>(20000, 32000)(random);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (free) return port;
  }
  return 0;
}

// ircd-irc2 on 127.0.0.1, stopped with this.
class Irc2 {
 public:
  Irc2() {
    const fs::path root = fs::path(ZOLVA_IRC_SERVERS) / "ircd-irc2";
    if (geteuid() != 0 || !fs::exists(root / "usr/sbin/ircd")) {
      failure_ = "needs root and ircd-irc2 unpacked in " + root.string();
      return;
    }
    std::string dir = (fs::temp_directory_path() / "zolva-irc2-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
      failure_ = "no scratch folder";
      return;
    }
    dir_ = dir;
    fs::create_directories(dir_ / "etc/ircd");
    fs::copy_file(root / "etc/ircd/ircd.m4", dir_ / "etc/ircd/ircd.m4");
    port_ = FreePort();
    std::ofstream(dir_ / "etc/ircd/ircd.conf")
        << "M%irc2.test%%test%%000A\nA%test%test%a@example.com%%Test\n"
        << "Y%1%90%%100%512000%100.100%100.100\nI%*%%%0%1\nP%127.0.0.1%%%" << port_ << "%\n";
    std::ofstream(dir_ / "etc/ircd/ircd.motd") << "test\n";
    const std::string script = "mount -t overlay overlay -o lowerdir='" + (dir_ / "etc").string() +
                               "':/etc /etc && exec '" + (root / "usr/sbin/ircd").string() +
                               "' -t -s >/dev/null 2>&1";
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      execlp("unshare", "unshare", "--mount", "sh", "-c", script.c_str(), nullptr);
      _exit(127);
    }
    for (int i = 0; i < 150 && !Open(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!Open()) failure_ = "ircd-irc2 did not listen";
  }
  ~Irc2() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  Irc2(const Irc2&) = delete;
  Irc2& operator=(const Irc2&) = delete;
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }

 private:
  bool Open() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return open;
  }
  fs::path dir_;
  std::string failure_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A plain IRC client: NICK, USER, JOIN, and what it is told to write.
class Client {
 public:
  Client(int port, const std::string& nick) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    Send("NICK " + nick + "\r\nUSER " + nick + " 0 * :bench\r\n");
    ok_ = ok_ && Until([](const std::string& l) { return l.find(" 001 ") != std::string::npos; });
  }
  ~Client() { close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool ok() const { return ok_; }
  void Send(const std::string& wire) { ok_ = ok_ && send(fd_, wire.data(), wire.size(), 0) > 0; }
  bool Join(const std::string& channel) {
    Send("JOIN " + channel + "\r\n");
    return Until([](const std::string& l) { return l.find(" JOIN ") != std::string::npos; });
  }
  // Reads until `done` holds for a line, or 120 s.
  template <class Done>
  bool Until(Done done) {
    const auto end = Steady::now() + std::chrono::seconds(120);
    while (Steady::now() < end) {
      std::size_t at;
      while ((at = partial_.find("\r\n")) != std::string::npos) {
        const std::string line = partial_.substr(0, at);
        partial_.erase(0, at + 2);
        if (line.rfind("PING ", 0) == 0) Send("PONG " + line.substr(5) + "\r\n");
        if (done(line)) return true;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[65536];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      partial_.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
  }
  // Waits for `count` channel lines from `nick`.
  bool Lines(const std::string& nick, int count) {
    int seen = 0;
    return Until([&](const std::string& l) {
      return l.rfind(":" + nick + "!", 0) == 0 && l.find(" PRIVMSG ") != std::string::npos &&
             ++seen == count;
    });
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::string partial_;
};

// Five lines of faded markup, each as long as an announcement's.
std::vector<Text> Announcement() {
  std::vector<Text> lines;
  const Text words = u"Zolva MP3 D-Ivo now playing a track of the folder, line ";
  for (int line = 0; line < 5; ++line) {
    Text markup;
    const Text text = words + static_cast<char16_t>(u'1' + line);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int shade = static_cast<int>(255 * i / text.size());
      static const char16_t* hex = u"0123456789ABCDEF";
      markup += u"<Font Color=#";
      for (int v : {shade, 64, 255 - shade}) {
        markup += hex[v / 16];
        markup += hex[v % 16];
      }
      markup += u">";
      markup += text[i];
    }
    lines.push_back(markup);
  }
  return lines;
}

// The link: signed on and joined, then the burst, timed to the watcher.
double LinkBurst(int port, Client& watcher, const std::string& nick) {
  SteadyClock clock;
  EventLoop loop(clock);
  IrcSettings settings;
  settings.address = *ParseIrcUrl("irc://127.0.0.1:" + std::to_string(port) + "/bench");
  settings.nick = nick;
  IrcLink link(settings, loop, {});
  link.Start();
  const auto end = Steady::now() + std::chrono::seconds(60);
  while (link.state().phase != IrcLink::Phase::kJoined && Steady::now() < end) {
    loop.RunPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (link.state().phase != IrcLink::Phase::kJoined) return -1;
  const auto start = Steady::now();
  for (const Text& line : Announcement()) link.Say(line);
  if (!watcher.Lines(nick, 5)) return -1;
  return Since(start);
}

// The plain client: the same bytes, all at once, as soon as it has joined.
double PlainBurst(int port, Client& watcher, const std::string& nick) {
  Client plain(port, nick);
  if (!plain.Join("#bench")) return -1;
  std::string wire;
  for (const Text& line : Announcement()) {
    for (const std::string& text : IrcTextsFromMarkup(line, IrcColours::kCodes, 400)) {
      wire += "PRIVMSG #bench :" + text + "\r\n";
    }
  }
  const auto start = Steady::now();
  plain.Send(wire);
  if (!watcher.Lines(nick, 5)) return -1;
  return Since(start);
}

void BM_Irc2AnnouncementBurst(benchmark::State& state) {
  Irc2 server;
  if (!server.failure().empty()) return state.SkipWithError(server.failure().c_str());
  Client watcher(server.port(), "watcher");
  if (!watcher.ok() || !watcher.Join("#bench")) return state.SkipWithError("no watcher");
  int round = 0;
  double link_total = 0;
  double plain_total = 0;
  for (auto _ : state) {
    ++round;
    const double link = LinkBurst(server.port(), watcher, "zlink" + std::to_string(round));
    const double plain = PlainBurst(server.port(), watcher, "zplain" + std::to_string(round));
    if (link < 0 || plain < 0) return state.SkipWithError("a burst did not arrive");
    state.SetIterationTime(link);
    link_total += link;
    plain_total += plain;
  }
  state.counters["link_s"] = link_total / round;
  state.counters["plain_s"] = plain_total / round;
  state.counters["ratio"] = link_total / plain_total;
}
BENCHMARK(BM_Irc2AnnouncementBurst)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zolva

BENCHMARK_MAIN();
