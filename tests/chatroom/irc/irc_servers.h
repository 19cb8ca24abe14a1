#pragma once
// Real IRC servers for the tests: an InspIRCd and a ZNC of the test's own on
// free ports of 127.0.0.1 with configs in a scratch folder, a raw IRC client
// that plays the user or a stranger, and the program itself, headless.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/scratch_dir.h"

namespace zolva::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A write to a peer that has gone must fail the case with its reason, not
// end the whole test program: SIGPIPE is ignored from the start.
inline const bool kSigpipeIgnored = [] {
  signal(SIGPIPE, SIG_IGN);
  return true;
}();

// A port of 127.0.0.1 that could be bound a moment ago, below the ephemeral
// range (where outgoing connections take their ports) and chosen at random,
// so that test programs side by side seldom pick the same one. A server that
// then fails to bind it is started again on another (see InspIrcd, Znc).
inline int FreePort() {
  static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  std::uniform_int_distribution<int> pick(20000, 32000);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = pick(random);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (free) return port;
  }
  throw std::runtime_error("no free port on 127.0.0.1 between 20000 and 32000");
}

// A real TCP connect, closed at once: it succeeds as soon as something listens on the port, so the
// server sees a short visit from a client that says nothing.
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

// Calls `done` about every 20 ms until it returns true, so `done` must bear being called many
// times. The deadline is checked only between calls: a `done` that blocks for 2 s can overrun it
// by that much.
inline bool WaitUntil(const std::function<bool()>& done, double seconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, so a condition that came true during the final sleep still counts, and a wait
  // of 0 seconds still checks once.
  return done();
}

// A file that is missing or empty gives an empty string, so tests can poll a child's output before
// the child has created it.
inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last `lines` lines of a server's output: its own words on a failure.
inline std::string Tail(const std::string& text, std::size_t lines = 12) {
  std::size_t at = text.size();
  for (std::size_t n = 0; n <= lines && at != std::string::npos && at > 0; ++n) {
    at = text.rfind('\n', at - 1);
  }
  return at == std::string::npos ? text : text.substr(at + 1);
}

// A child process in a process group of its own, stopped (SIGTERM, then
// SIGKILL, to the whole group) when this goes, and killed by the kernel when
// the test program dies without running destructors (a crash, a signal).
class Child {
 public:
  Child() = default;
  // With `user`, the child runs as that user (its group, no others).
  Child(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
        const std::vector<std::string>& env = {}, bool stdin_pipe = false,
        const std::string& user = "", const fs::path& cwd = {}) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (!user.empty()) {
      const passwd* entry = getpwnam(user.c_str());
      if (entry == nullptr) throw std::runtime_error("no user " + user);
      uid = entry->pw_uid;
      gid = entry->pw_gid;
    }
    int fds[2] = {-1, -1};
    if (stdin_pipe && pipe(fds) != 0) throw std::runtime_error(std::strerror(errno));
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
      setpgid(0, 0);
      if (stdin_pipe) {
        dup2(fds[0], 0);
        close(fds[1]);
      }
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      if (!user.empty() && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
        _exit(126);
      }
      // After the change of user, which clears it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(125);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    setpgid(pid_, pid_);  // also here: no race with the child's own call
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
    if (input_ < 0) return;
    if (write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      ADD_FAILURE() << "writing to the program's input failed: " << std::strerror(errno);
    }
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
    const pid_t group = pid_;
    kill(-group, SIGCONT);  // a frozen server cannot take SIGTERM
    kill(-group, SIGTERM);
    if (Wait(5) < 0 && pid_ > 0) {
      kill(-group, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    kill(-group, SIGKILL);  // whatever it left behind in its group
    pid_ = -1;
  }
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // True while the process has not ended (reaps it when it has).
  bool alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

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
  // Further config tags, as written; "@SERVER_PORT@" stands for a free port
  // of their own (server_port()), chosen with the others.
  std::string more;
};

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// InspIRCd with the modules the link uses and +c (blockcolor). A server that
// does not start throws with its own words, which fails the test at once.
class InspIrcd {
 public:
  explicit InspIrcd(const fs::path& dir, IrcdOptions options = {})
      : dir_(dir), options_(std::move(options)) {
    fs::create_directories(dir);
    std::ofstream(dir / "motd") << "test\n";
    // Ports chosen here may be taken by another program before the server
    // binds them: then it starts again on others.
    for (int attempt = 1;; ++attempt) {
      port_ = options_.port ? options_.port : FreePort();
      tls_port_ = options_.cert.empty() ? 0 : FreePort();
      server_port_ = options_.more.find("@SERVER_PORT@") == std::string::npos ? 0 : FreePort();
      WriteConfig();
      const std::string failure = Launch();
      if (failure.empty()) return;
      const bool bind_failed = failure.find("failed to bind") != std::string::npos;
      if (!bind_failed || options_.port != 0 || attempt == 5) {
        throw std::runtime_error("InspIRCd did not start: " + failure);
      }
    }
  }
  // Starts it again (after Stop) on the same ports.
  void Start() {
    const std::string failure = Launch();
    if (!failure.empty()) throw std::runtime_error("InspIRCd did not start again: " + failure);
  }
  void Stop() { child_.Stop(); }
  void Freeze() { child_.Signal(SIGSTOP); }
  void Thaw() { child_.Signal(SIGCONT); }
  int port() const { return port_; }
  int tls_port() const { return tls_port_; }
  int server_port() const { return server_port_; }
  pid_t pid() const { return child_.pid(); }

 private:
  void WriteConfig() {
    std::ofstream conf(dir_ / "inspircd.conf");
    conf << "<server name=\"irc.test\" description=\"test\" network=\"Test\">\n"
         << "<admin name=\"a\" nick=\"a\" email=\"a@example.com\">\n"
         << "<bind address=\"127.0.0.1\" port=\"" << port_ << "\" type=\"clients\">\n"
         << "<connect allow=\"*\" " << options_.connect
         << " localmax=\"100\" globalmax=\"100\" useident=\"no\" limit=\"100\">\n"
         << "<module name=\"cap\">\n<module name=\"ircv3\">\n<module name=\"ircv3_echomessage\">\n"
         << "<module name=\"ircv3_servertime\">\n<module name=\"ircv3_batch\">\n"
         << "<module name=\"blockcolor\">\n"
         << "<files motd=\"" << (dir_ / "motd").string() << "\">\n"
         << "<pid file=\"" << (dir_ / "inspircd.pid").string() << "\">\n"
         << "<log method=\"file\" type=\"*\" level=\"default\" target=\""
         << (dir_ / "ircd.log").string() << "\">\n"
         << "<options allowhalfop=\"no\">\n<security hidewhois=\"\">\n<dns timeout=\"1\">\n"
         << ReplaceAll(options_.more, "@SERVER_PORT@", std::to_string(server_port_));
    if (tls_port_ != 0) {
      conf << "<module name=\"ssl_gnutls\">\n"
           << "<sslprofile name=\"tls\" provider=\"gnutls\" certfile=\"" << options_.cert.string()
           << "\" keyfile=\"" << options_.key.string() << "\" hash=\"sha256\">\n"
           << "<bind address=\"127.0.0.1\" port=\"" << tls_port_
           << "\" type=\"clients\" sslprofile=\"tls\">\n";
    }
  }
  // Empty when it runs with every port bound; else why not, in its words.
  std::string Launch() {
    child_ = Child(
        {"inspircd", "--runasroot", "--nofork", "--config", (dir_ / "inspircd.conf").string()},
        dir_ / "out.txt", dir_ / "err.txt");
    // InspIRCd goes on when a listener fails to bind, and says so first.
    const auto out = [&] { return ReadFile(dir_ / "out.txt") + ReadFile(dir_ / "err.txt"); };
    const bool settled = WaitUntil(
        [&] {
          const std::string said = out();
          return (said.find("is now running") != std::string::npos && PortOpen(port_)) ||
                 said.find("failed to bind") != std::string::npos || !child_.alive();
        },
        15);
    const std::string said = out();
    std::string failure;
    if (said.find("failed to bind") != std::string::npos) {
      failure = "listeners failed to bind:\n" + Tail(said);
    } else if (!child_.alive()) {
      failure = "it ended:\n" + Tail(said);
    } else if (!settled) {
      failure = "not running within 15 s:\n" + Tail(said);
    }
    if (!failure.empty()) child_.Stop();
    return failure;
  }

  fs::path dir_;
  IrcdOptions options_;
  int port_ = 0;
  int tls_port_ = 0;
  int server_port_ = 0;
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
  // Opens a single quote that each use below closes after the file name: for the folder /tmp/x, d
  // + "ca.key'" becomes '/tmp/x/ca.key'. The folder's own path must therefore hold no single
  // quote.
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
  // The parentheses make the redirection cover the whole chain, while the fingerprint still goes
  // to its own file. The && links stop at the first openssl command that fails, and its exit code
  // fails the check.
  EXPECT_EQ(std::system(("(" + script + ") >/dev/null 2>&1").c_str()), 0) << "openssl failed";
  std::string fingerprint = ReadFile(dir / "fingerprint");
  // Keeps what follows the "=" in openssl's "...Fingerprint=AB:CD..." line. Without a "=", npos +
  // 1 wraps to 0 and the whole text is kept, so an empty file causes no exception.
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
// `cn` and `names` (subjectAltName) say whom it is for.
inline SelfSigned MakeSelfSigned(const fs::path& dir, const std::string& cn = "localhost",
                                 const std::string& names = "IP:127.0.0.1,DNS:localhost") {
  fs::create_directories(dir);
  const std::string d = "'" + dir.string() + "/";
  const std::string script =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + d +
      "self.key' -out " + d + "self.pem' -days 2 -subj '/CN=" + cn + "' -addext " +
      "'subjectAltName=" + names + "' && openssl x509 -in " + d +
      "self.pem' -noout -fingerprint -sha256 > " + d + "fingerprint'";
  EXPECT_EQ(std::system(("(" + script + ") >/dev/null 2>&1").c_str()), 0) << "openssl failed";
  std::string line = ReadFile(dir / "fingerprint");
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return {dir / "self.pem", dir / "self.key", line.substr(line.find('=') + 1), line};
}

// ZNC in front of an InspIRCd: user "zuser" (password "secret"), network
// "net", channel #room, a buffer that outlives attaching clients. It runs
// as nobody (as root it waits before starting), so what it reads lives in a
// folder of its own under /tmp, owned by nobody: the test's scratch folder
// may sit in a checkout nobody cannot enter. Its output stays in `dir`.
class Znc {
 public:
  // With `pem` (certificate and key), a TLS listener too.
  Znc(const fs::path& dir, int ircd_port, const std::string& nick, const fs::path& pem = {})
      : log_dir_(dir.parent_path()) {
    fs::create_directories(dir);
    std::string home = (fs::temp_directory_path() / "zolva-znc-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr) {
      throw std::runtime_error("ZNC's folder: " + std::string(std::strerror(errno)));
    }
    home_ = home;
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) throw std::runtime_error("ZNC needs the user nobody");
    for (int attempt = 1;; ++attempt) {
      port_ = FreePort();
      tls_port_ = pem.empty() ? 0 : FreePort();
      WriteConfig(ircd_port, nick, pem);
      for (const auto& entry : fs::recursive_directory_iterator(home_)) {
        (void)!lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid);
      }
      (void)!chown(home_.c_str(), nobody->pw_uid, nobody->pw_gid);
      fs::permissions(home_, fs::perms::owner_all);
      const std::string failure = Launch();
      if (failure.empty()) return;
      if (failure.find("Unable to bind") == std::string::npos || attempt == 5) {
        throw std::runtime_error("ZNC did not start: " + failure);
      }
    }
  }
  ~Znc() {
    child_.Stop();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
  Znc(const Znc&) = delete;
  Znc& operator=(const Znc&) = delete;
  int port() const { return port_; }
  int tls_port() const { return tls_port_; }
  pid_t pid() const { return child_.pid(); }

 private:
  void WriteConfig(int ircd_port, const std::string& nick, const fs::path& pem) {
    fs::create_directories(home_ / "configs");
    std::ofstream conf(home_ / "configs" / "znc.conf");
    conf << "Version = 1.8.2\n<Listener l>\n  Port = " << port_
         << "\n  IPv4 = true\n  IPv6 = false\n  SSL = false\n  Host = 127.0.0.1\n</Listener>\n";
    if (tls_port_ != 0) {
      fs::copy_file(pem, home_ / "znc.pem", fs::copy_options::overwrite_existing);
      conf << "SSLCertFile = " << (home_ / "znc.pem").string()
           << "\n<Listener t>\n  Port = " << tls_port_
           << "\n  IPv4 = true\n  IPv6 = false\n  SSL = true\n  Host = 127.0.0.1\n</Listener>\n";
    }
    conf << "<User zuser>\n  Admin = true\n  Nick = " << nick << "\n  AltNick = " << nick
         << "_\n  Ident = zuser\n  RealName = Z\n  AutoClearChanBuffer = false\n"
         << "  ChanBufferSize = 100\n"
         << "  <Pass password>\n    Method = plain\n    Hash = secret\n    Salt = abc\n"
         << "  </Pass>\n  <Network net>\n    Server = 127.0.0.1 " << ircd_port
         << "\n    <Chan #room>\n    </Chan>\n  </Network>\n</User>\n";
  }
  std::string Launch() {
    const fs::path out = log_dir_ / "znc-out.txt", err = log_dir_ / "znc-err.txt";
    child_ = Child({"znc", "-f", "-d", home_.string()}, out, err, {"HOME=" + home_.string()},
                   /*stdin_pipe=*/false, "nobody");
    const bool up = WaitUntil([&] { return PortOpen(port_) || !child_.alive(); }, 20);
    const std::string said = ReadFile(out) + ReadFile(err);
    std::string failure;
    if (!child_.alive()) {
      failure = "it ended:\n" + Tail(said);
    } else if (!up) {
      failure = "not listening within 20 s:\n" + Tail(said);
    } else if (tls_port_ != 0 && !WaitUntil([&] { return PortOpen(tls_port_); }, 5)) {
      failure = "no TLS listener:\n" + Tail(said);
    }
    if (!failure.empty()) child_.Stop();
    return failure;
  }

  fs::path log_dir_;
  fs::path home_;
  int port_ = 0;
  int tls_port_ = 0;
  Child child_;
};

// Strips IRC formatting codes: what a reader sees.
inline std::string Plain(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x03') {
      // Takes at most two digits as the foreground colour: after the colour byte, "02.total"
      // leaves ".total" and "123" leaves "3". The cast matters because isdigit is undefined for
      // negative values, which bytes of UTF-8 text can be.
      for (int k = 0;
           k < 2 && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
           ++k)
        ++i;
      // A comma belongs to the code only when a digit follows it: "4,12hi" leaves "hi", but "4, x"
      // leaves ", x".
      if (i + 2 < text.size() && text[i + 1] == ',' &&
          std::isdigit(static_cast<unsigned char>(text[i + 2]))) {
        ++i;
        for (int k = 0;
             k < 2 && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
             ++k)
          ++i;
      }
    } else if (c == '\x04') {  // a hex colour: six hex digits, or none
      // With fewer than six hex digits after it, only the code byte is dropped: "ff0000hi" leaves
      // "hi", while "ff00" stays as text.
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
    // Up to a small queue of connections can wait here without being accepted. A test that accepts
    // through fd() must close the sockets it gets, but not fd() itself.
    EXPECT_EQ(listen(fd_, 4), 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(fd_); }
  // A copy would close the same descriptor a second time.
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
    // rfind from position 0 matches only at the start of the line, and 21 is the length of that
    // prefix; change both together.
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
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      const std::string why = std::strerror(errno);
      close(fd_);
      fd_ = -1;
      throw std::runtime_error(nick + " cannot connect to 127.0.0.1:" + std::to_string(port) +
                               ": " + why);
    }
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
    if (send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(wire.size())) {
      ADD_FAILURE() << nick_ << " could not send \"" << line.substr(0, 60)
                    << "\": " << std::strerror(errno);
    }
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
  // Index into lines_ of the first line no wait has looked at; it stays valid because lines_ only
  // grows.
  std::size_t seen_ = 0;
};

#ifdef ZOLVA_PROGRAM
// What the room shows for .total with the three MP3s of the test library. It is compared after
// formatting codes are stripped, so it matches in any colouring.
inline constexpr char kTotalReply[] = "total mp3s [3]";

// Built on the first call and kept for the rest of the test process; each Program copies it into
// its own folder.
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
  // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

class Program {
 public:
  Program(const fs::path& dir, const std::string& url, const std::string& nick,
          const std::string& password = "", const std::vector<std::string>& more = {},
          const fs::path& ini = MusicIni())
      : dir_(dir) {
    // A test may have written a settings file of its own there.
    fs::copy_file(ini, dir / "mp3.ini", fs::copy_options::skip_existing);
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
  // With several programs in the channel, `own` names this one's nick: the
  // room shows the others' announcements too.
  bool WaitStarted(double seconds = 20, const std::string& own = "") {
    const std::string needle = own.empty() ? "loaded by" : "loaded by: " + own;
    return WaitUntil([&] { return Out().find(needle) != std::string::npos; }, seconds);
  }
  void Type(const std::string& line) { child_.Write(line + "\n"); }
  std::string Err() const { return ReadFile(dir_ / "program-err.txt"); }
  std::string Out() const { return ReadFile(dir_ / "program-out.txt"); }
  Child& child() { return child_; }

 private:
  fs::path dir_;
  Child child_;
};

// Narrows a list already fetched, so two conditions can be combined: Lines("PRIVMSG #room") and
// then the reply text counts only the replies said in the channel.
inline std::size_t Count(const std::vector<std::string>& lines, const std::string& needle) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
    return Plain(l).find(needle) != std::string::npos;
  }));
}

// The channel is written without its "#": "/room" is the channel #room that WaitJoined looks for.
inline std::string Url(int port) { return "irc://127.0.0.1:" + std::to_string(port) + "/room"; }

#endif

}  // namespace zolva::testing
