#pragma once
// A hostile IRC server of the test's own on 127.0.0.1: it takes one
// connection and answers each line the program sends as the test's function
// says, or floods it, as no real server would.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "chatroom/irc/irc_servers.h"

namespace zolva::testing {

// Sends all of `bytes` unless `stop` comes first; false when the peer is
// gone or `stop` came.
inline bool SendAll(int fd, std::string_view bytes, const std::atomic<bool>& stop) {
  while (!bytes.empty()) {
    pollfd p{fd, POLLOUT, 0};
    if (stop) return false;
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The resident memory of process `pid` in MB, from /proc.
inline double ResidentMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return -1;
}

class HostileServer {
 public:
  // Sends to the program; false once it is gone or the server stops.
  using Send = std::function<bool(std::string_view bytes)>;
  // `answer` gets each line the program sends (without CR LF) and gives
  // what to send back (CR LF ends each line; empty: nothing). `flood`, when
  // given, runs on a thread of its own once the program has joined; the
  // lines the program sends are read meanwhile unless `read_while_flooding`
  // is false.
  explicit HostileServer(std::function<std::string(const std::string&)> answer,
                         std::function<void(const Send&)> flood = nullptr,
                         bool read_while_flooding = true)
      : answer_(std::move(answer)), flood_(std::move(flood)) {
    thread_ = std::thread([this, read_while_flooding] { Serve(read_while_flooding); });
  }
  ~HostileServer() {
    stop_ = true;
    thread_.join();
  }
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;
  int port() const { return listener_.port(); }
  bool joined() const { return joined_; }

  // The usual sign-on, joined to #room as ZUser, no capabilities.
  static std::string SignOn(const std::string& line) {
    if (line.rfind("CAP LS", 0) == 0) return ":srv CAP * LS :\r\n";
    if (line.rfind("USER ", 0) == 0) return ":srv 001 ZUser :welcome\r\n";
    if (line.rfind("JOIN ", 0) == 0) return ":ZUser!u@h JOIN #room\r\n";
    if (line.rfind("MODE #room", 0) == 0) return ":srv 324 ZUser #room +\r\n";
    if (line.rfind("PING ", 0) == 0) return ":srv PONG srv " + line.substr(5) + "\r\n";
    return "";
  }

 private:
  void Serve(bool read_while_flooding) {
    pollfd p{listener_.fd(), POLLIN, 0};
    while (!stop_ && poll(&p, 1, 50) <= 0) {
    }
    if (stop_) return;
    const int peer = accept(listener_.fd(), nullptr, nullptr);
    std::mutex sending;  // whole lines: the flood and the answers do not interleave
    const Send send = [&](std::string_view bytes) {
      std::lock_guard<std::mutex> lock(sending);
      return SendAll(peer, bytes, stop_);
    };
    std::thread flooder;
    std::string partial;
    char buffer[65536];
    while (!stop_) {
      if (joined_ && flood_ && !flooder.joinable()) {
        flooder = std::thread([this, &send] { flood_(send); });
        if (!read_while_flooding) break;
      }
      pollfd q{peer, POLLIN, 0};
      if (poll(&q, 1, 50) <= 0) continue;
      const ssize_t n = read(peer, buffer, sizeof buffer);
      if (n <= 0) break;
      partial.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = partial.find("\r\n")) != std::string::npos;) {
        const std::string line = partial.substr(0, end);
        partial.erase(0, end + 2);
        const std::string reply = answer_(line);
        if (reply.find(" JOIN #room") != std::string::npos) joined_ = true;
        if (!reply.empty()) send(reply);
      }
    }
    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (flooder.joinable()) flooder.join();
    close(peer);
  }

  Listener listener_;
  std::function<std::string(const std::string&)> answer_;
  std::function<void(const Send&)> flood_;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> joined_ = false;
  std::thread thread_;
};

}  // namespace zolva::testing
