#pragma once
// Real IRC servers for the tests: an InspIRCd and a ZNC of the test's own on
// free ports of 127.0.0.1 with configs in a scratch folder, a raw IRC client
// that plays the user or a stranger, and the program itself, headless.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/scratch_dir.h"

namespace zolva::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

inline bool PortOpen(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return open;
}

inline bool WaitUntil(const std::function<bool()>& done, double seconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A child process, stopped (SIGTERM, then SIGKILL) when this goes.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
        const std::vector<std::string>& env = {}, bool stdin_pipe = false,
        const fs::path& cwd = {}) {
    int fds[2] = {-1, -1};
    if (stdin_pipe && pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (stdin_pipe) {
        dup2(fds[0], 0);
        close(fds[1]);
      }
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    if (stdin_pipe) {
      close(fds[0]);
      input_ = fds[1];
    }
  }
  Child(Child&& other) noexcept { *this = std::move(other); }
  Child& operator=(Child&& other) noexcept {
    Stop();
    pid_ = other.pid_;
    input_ = other.input_;
    other.pid_ = -1;
    other.input_ = -1;
    return *this;
  }
  ~Child() { Stop(); }
  void Write(const std::string& text) {
    if (input_ >= 0) (void)!write(input_, text.data(), text.size());
  }
  void Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
  }
  // The end of the child's input (with stdin_pipe).
  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  // The exit code, or -1 when it did not end within `seconds`.
  int Wait(double seconds) {
    int status = 0;
    if (!WaitUntil([&] { return pid_ <= 0 || waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) {
      return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Stop() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (Wait(5) < 0 && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

// How a test's InspIRCd differs from the plain one.
struct IrcdOptions {
  // The client class; the default is InspIRCd's own (fakelag on).
  std::string connect = "timeout=\"60\" pingfreq=\"120\" sendq=\"262144\" recvq=\"8192\"";
  fs::path cert, key;  // with both, a TLS port too
  int port = 0;        // 0: a free one
  std::string more;    // further config tags, as written
};

// InspIRCd with the modules the link uses and +c (blockcolor).
class InspIrcd {
 public:
  explicit InspIrcd(const fs::path& dir, IrcdOptions options = {})
      : dir_(dir),
        port_(options.port ? options.port : FreePort()),
        tls_port_(options.cert.empty() ? 0 : FreePort()) {
    fs::create_directories(dir);
    std::ofstream(dir / "motd") << "test\n";
    std::ofstream conf(dir / "inspircd.conf");
    conf << "<server name=\"irc.test\" description=\"test\" network=\"Test\">\n"
         << "<admin name=\"a\" nick=\"a\" email=\"a@example.com\">\n"
         << "<bind address=\"127.0.0.1\" port=\"" << port_ << "\" type=\"clients\">\n"
         << "<connect allow=\"*\" " << options.connect
         << " localmax=\"100\" globalmax=\"100\" useident=\"no\" limit=\"100\">\n"
         << "<module name=\"cap\">\n<module name=\"ircv3\">\n<module name=\"ircv3_echomessage\">\n"
         << "<module name=\"ircv3_servertime\">\n<module name=\"ircv3_batch\">\n"
         << "<module name=\"blockcolor\">\n"
         << "<files motd=\"" << (dir / "motd").string() << "\">\n"
         << "<pid file=\"" << (dir / "inspircd.pid").string() << "\">\n"
         << "<log method=\"file\" type=\"*\" level=\"default\" target=\""
         << (dir / "ircd.log").string() << "\">\n"
         << "<options allowhalfop=\"no\">\n<security hidewhois=\"\">\n<dns timeout=\"1\">\n"
         << options.more;
    if (tls_port_ != 0) {
      conf << "<module name=\"ssl_gnutls\">\n"
           << "<sslprofile name=\"tls\" provider=\"gnutls\" certfile=\"" << options.cert.string()
           << "\" keyfile=\"" << options.key.string() << "\" hash=\"sha256\">\n"
           << "<bind address=\"127.0.0.1\" port=\"" << tls_port_
           << "\" type=\"clients\" sslprofile=\"tls\">\n";
    }
    conf.close();
    Start();
  }
  void Start() {
    child_ = Child(
        {"inspircd", "--runasroot", "--nofork", "--config", (dir_ / "inspircd.conf").string()},
        dir_ / "out.txt", dir_ / "err.txt");
    EXPECT_TRUE(WaitUntil([&] { return PortOpen(port_); }, 15)) << "InspIRCd did not start";
  }
  void Stop() { child_.Stop(); }
  void Freeze() { child_.Signal(SIGSTOP); }
  void Thaw() { child_.Signal(SIGCONT); }
  int port() const { return port_; }
  int tls_port() const { return tls_port_; }

 private:
  fs::path dir_;
  int port_;
  int tls_port_;
  Child child_;
};

// A certificate authority of the test's own (openssl's command line) and a
// server certificate it signed for 127.0.0.1 and localhost (a name, for
// checkers that match names only).
struct TestCa {
  fs::path ca, cert, key;
  std::string fingerprint;  // of the server certificate, as openssl prints it
};
inline TestCa MakeTestCa(const fs::path& dir) {
  fs::create_directories(dir);
  const std::string d = "'" + dir.string() + "/";
  const std::string script =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + d +
      "ca.key' -out " + d + "ca.pem' -days 2 -subj '/CN=Test CA' && " +
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + d +
      "server.key' -out " + d + "server.csr' -subj '/CN=127.0.0.1' && " +
      "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > " + d + "ext.cnf' && " +
      "openssl x509 -req -in " + d + "server.csr' -CA " + d + "ca.pem' -CAkey " + d +
      "ca.key' -CAcreateserial -out " + d + "server.pem' -days 2 -extfile " + d +
      "ext.cnf' && openssl x509 -in " + d + "server.pem' -noout -fingerprint -sha256 > " + d +
      "fingerprint'";
  EXPECT_EQ(std::system(("(" + script + ") >/dev/null 2>&1").c_str()), 0) << "openssl failed";
  std::string fingerprint = ReadFile(dir / "fingerprint");
  fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
  while (!fingerprint.empty() && std::isspace(static_cast<unsigned char>(fingerprint.back()))) {
    fingerprint.pop_back();
  }
  return {dir / "ca.pem", dir / "server.pem", dir / "server.key", fingerprint};
}

// A certificate that signs itself, for 127.0.0.1 and localhost, as a
// bouncer often has; `ca` is the certificate itself, `fingerprint_line` what
// openssl prints for it ("sha256 Fingerprint=AB:...").
struct SelfSigned {
  fs::path cert, key;
  std::string fingerprint, fingerprint_line;
};
inline SelfSigned MakeSelfSigned(const fs::path& dir) {
  fs::create_directories(dir);
  const std::string d = "'" + dir.string() + "/";
  const std::string script =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + d +
      "self.key' -out " + d + "self.pem' -days 2 -subj '/CN=localhost' -addext " +
      "'subjectAltName=IP:127.0.0.1,DNS:localhost' && openssl x509 -in " + d +
      "self.pem' -noout -fingerprint -sha256 > " + d + "fingerprint'";
  EXPECT_EQ(std::system(("(" + script + ") >/dev/null 2>&1").c_str()), 0) << "openssl failed";
  std::string line = ReadFile(dir / "fingerprint");
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return {dir / "self.pem", dir / "self.key", line.substr(line.find('=') + 1), line};
}

// ZNC in front of an InspIRCd: user "zuser" (password "secret"), network
// "net", channel #room, a buffer that outlives attaching clients. It runs
// as nobody: as root it waits before starting.
class Znc {
 public:
  // With `pem` (certificate and key), a TLS listener too.
  Znc(const fs::path& dir, int ircd_port, const std::string& nick, const fs::path& pem = {})
      : dir_(dir), port_(FreePort()), tls_port_(pem.empty() ? 0 : FreePort()) {
    fs::create_directories(dir / "configs");
    std::ofstream conf(dir / "configs" / "znc.conf");
    conf << "Version = 1.8.2\n<Listener l>\n  Port = " << port_
         << "\n  IPv4 = true\n  IPv6 = false\n  SSL = false\n  Host = 127.0.0.1\n</Listener>\n";
    if (tls_port_ != 0) {
      fs::copy_file(pem, dir / "znc.pem", fs::copy_options::overwrite_existing);
      conf << "SSLCertFile = " << (dir / "znc.pem").string()
           << "\n<Listener t>\n  Port = " << tls_port_
           << "\n  IPv4 = true\n  IPv6 = false\n  SSL = true\n  Host = 127.0.0.1\n</Listener>\n";
    }
    conf << "<User zuser>\n  Admin = true\n  Nick = " << nick << "\n  AltNick = " << nick
         << "_\n  Ident = zuser\n  RealName = Z\n  AutoClearChanBuffer = false\n"
         << "  ChanBufferSize = 100\n"
         << "  <Pass password>\n    Method = plain\n    Hash = secret\n    Salt = abc\n"
         << "  </Pass>\n  <Network net>\n    Server = 127.0.0.1 " << ircd_port
         << "\n    <Chan #room>\n    </Chan>\n  </Network>\n</User>\n";
    conf.close();
    (void)!std::system(("chown -R nobody:nogroup '" + dir.string() + "'").c_str());
    child_ = Child({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "znc", "-f",
                    "-d", dir.string()},
                   dir.parent_path() / "znc-out.txt", dir.parent_path() / "znc-err.txt",
                   {"HOME=" + dir.string()});
    EXPECT_TRUE(WaitUntil([&] { return PortOpen(port_); }, 20)) << "ZNC did not start";
  }
  int port() const { return port_; }
  int tls_port() const { return tls_port_; }

 private:
  fs::path dir_;
  int port_;
  int tls_port_;
  Child child_;
};

// Strips IRC formatting codes: what a reader sees.
inline std::string Plain(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x03') {
      for (int k = 0;
           k < 2 && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
           ++k)
        ++i;
      if (i + 2 < text.size() && text[i + 1] == ',' &&
          std::isdigit(static_cast<unsigned char>(text[i + 2]))) {
        ++i;
        for (int k = 0;
             k < 2 && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
             ++k)
          ++i;
      }
    } else if (c == '\x04') {  // a hex colour: six hex digits, or none
      if (i + 6 < text.size() &&
          std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      text.begin() + static_cast<std::ptrdiff_t>(i) + 7,
                      [](char h) { return std::isxdigit(static_cast<unsigned char>(h)) != 0; })) {
        i += 6;
      }
    } else if (c == '\x02' || c == '\x0f' || c == '\x1d' || c == '\x1f' || c == '\x16') {
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A socket listening on a free port of 127.0.0.1 that accepts nobody: the
// kernel completes connections to it, and nothing answers unless the test
// accepts them itself.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The program's lines about the link, one a report.
inline std::vector<std::string> IrcReports(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("zolva-mp3-divo: irc: ", 0) == 0) out.push_back(line.substr(21));
  }
  return out;
}

// A raw IRC client: the user's own client or a stranger.
class IrcClient {
 public:
  IrcClient(int port, const std::string& nick, const std::string& password = "",
            const std::string& caps = "")
      : nick_(nick) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (!caps.empty()) Send("CAP REQ :" + caps);
    if (!password.empty()) Send("PASS :" + password);
    Send("NICK " + nick);
    Send("USER " + nick + " 0 * :test");
    if (!caps.empty()) Send("CAP END");
    EXPECT_TRUE(WaitFor(" 001 ", 15)) << nick << " was not signed on";
  }
  ~IrcClient() {
    if (fd_ >= 0) close(fd_);
  }
  void Send(const std::string& line) {
    const std::string wire = line + "\r\n";
    (void)!write(fd_, wire.data(), wire.size());
  }
  void Join(const std::string& channel) {
    Send("JOIN " + channel);
    EXPECT_TRUE(WaitFor(" JOIN ", 10));
  }
  // Reads what has come, for up to `seconds`.
  void Pump(double seconds) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return;
    char buffer[65536];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return;
    partial_.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = partial_.find("\r\n")) != std::string::npos) {
      lines_.push_back(partial_.substr(0, end));
      partial_.erase(0, end + 2);
      if (lines_.back().rfind("PING ", 0) == 0) Send("PONG " + lines_.back().substr(5));
    }
  }
  // Waits for a line holding `needle` (formatting codes stripped) after those
  // already seen by a wait.
  bool WaitFor(const std::string& needle, double seconds) {
    return WaitUntil(
        [&] {
          Pump(0.02);
          for (; seen_ < lines_.size(); ++seen_) {
            if (Plain(lines_[seen_]).find(needle) != std::string::npos) {
              ++seen_;
              return true;
            }
          }
          return false;
        },
        seconds);
  }
  // Every line so far holding `needle` (formatting codes stripped).
  std::vector<std::string> Lines(const std::string& needle) {
    Pump(0.05);
    std::vector<std::string> out;
    for (const std::string& l : lines_) {
      if (Plain(l).find(needle) != std::string::npos) out.push_back(l);
    }
    return out;
  }

 private:
  std::string nick_;
  int fd_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  std::size_t seen_ = 0;
};

#ifdef ZOLVA_PROGRAM
inline constexpr char kTotalReply[] = "total mp3s [3]";

inline const fs::path& MusicIni() {
  static const fs::path ini = [] {
    const fs::path base = testing::FreshScratchDir("irc-live-library");
    // The build's three MP3s (tests/app makes them).
    std::ofstream(base / "mp3.ini") << "[mp3dir]\nDIR=" << ZOLVA_APP_TEST_DATA << "/music\n";
    return base / "mp3.ini";
  }();
  return ini;
}

inline std::size_t Occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

class Program {
 public:
  Program(const fs::path& dir, const std::string& url, const std::string& nick,
          const std::string& password = "", const std::vector<std::string>& more = {})
      : dir_(dir) {
    // A test may have written a settings file of its own there.
    fs::copy_file(MusicIni(), dir / "mp3.ini", fs::copy_options::skip_existing);
    std::vector<std::string> env;
    if (!password.empty()) env.push_back("ZOLVA_IRC_PASSWORD=" + password);
    std::vector<std::string> argv = {
        ZOLVA_PROGRAM, "--headless", "--audio",       "null", "--ini", (dir / "mp3.ini").string(),
        "--irc",       url,          "--screen-name", nick};
    argv.insert(argv.end(), more.begin(), more.end());
    child_ = Child(argv, dir / "program-out.txt", dir / "program-err.txt", env,
                   /*stdin_pipe=*/true);
  }
  ~Program() {
    child_.Signal(SIGINT);
    child_.Wait(10);
  }
  // Waits until the program has joined #room `times` times.
  bool WaitJoined(double seconds = 20, std::size_t times = 1) {
    return WaitUntil([&] { return Occurrences(Err(), "joined #room") >= times; }, seconds);
  }
  // Waits until the room shows the program's announcement of itself: from
  // then on it takes commands.
  bool WaitStarted(double seconds = 20) {
    return WaitUntil([&] { return Out().find("loaded by") != std::string::npos; }, seconds);
  }
  void Type(const std::string& line) { child_.Write(line + "\n"); }
  std::string Err() const { return ReadFile(dir_ / "program-err.txt"); }
  std::string Out() const { return ReadFile(dir_ / "program-out.txt"); }
  Child& child() { return child_; }

 private:
  fs::path dir_;
  Child child_;
};

inline std::size_t Count(const std::vector<std::string>& lines, const std::string& needle) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
    return Plain(l).find(needle) != std::string::npos;
  }));
}

inline std::string Url(int port) { return "irc://127.0.0.1:" + std::to_string(port) + "/room"; }

#endif

}  // namespace zolva::testing
