#pragma once
// The IRC servers people run beside InspIRCd, each on a free port of
// 127.0.0.1 with a minimal config of the test's own: ngIRCd (Debian's
// package), ircd-hybrid and ircd-irc2. The last two conflict with ngIRCd as
// packages, so the build unpacks them into its own folder (ZOLVA_IRC_SERVERS,
// see fetch-irc-servers.sh), and each runs in a private mount namespace
// where the paths compiled into it show the test's files: hybrid's module
// folder under /usr, irc2's /etc/ircd/ircd.conf.
//
// A server that cannot start here says why in `failure()`: its tests skip
// with that line (ZOLVA_SKIP_UNLESS_UP). Each stops with its owner, as Child
// does, even when the test program dies.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chatroom/irc/irc_servers.h"

namespace zolva::testing {

#define ZOLVA_SKIP_UNLESS_UP(server) \
  if (!(server).failure().empty()) GTEST_SKIP() << (server).failure()

// The folder the build unpacked hybrid and irc2 into.
inline fs::path UnpackedServers() {
#ifdef ZOLVA_IRC_SERVERS
  return ZOLVA_IRC_SERVERS;
#else
  return {};
#endif
}

// Why the unpacked server `package` is not there, or empty.
inline std::string UnpackedMissing(const std::string& package, const fs::path& binary) {
  const fs::path root = UnpackedServers();
  if (root.empty()) return package + ": this build unpacked no servers";
  if (fs::exists(root / package / binary)) return {};
  const std::string why = ReadFile(root / "why.txt");
  return package + " is not unpacked in " + root.string() +
         (why.empty() ? "" : ": " + why.substr(0, why.find('\n')));
}

// The one line a server's start failed with, from its own words.
inline std::string OneLine(const std::string& what, const std::string& said) {
  std::string last;
  std::istringstream in(said);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) last = line;
  }
  return what + (last.empty() ? "" : ": " + last.substr(0, 160));
}

// Starts `launch` on fresh ports until the server listens; the failure of
// the last try, or empty. A port taken between FreePort and the server's
// bind is the usual cause of a retry.
template <class Launch>
std::string StartOnFreePort(int& port, Launch launch) {
  std::string failure;
  for (int attempt = 0; attempt < 4; ++attempt) {
    port = FreePort();
    failure = launch();
    if (failure.empty()) return {};
  }
  return failure;
}

// Waits until `child` listens on `port`; else why not (its output in `dir`).
inline std::string AwaitListening(Child& child, int port, const fs::path& dir,
                                  const std::string& name) {
  const bool up = WaitUntil([&] { return PortOpen(port) || !child.alive(); }, 15);
  const auto said = [&] { return ReadFile(dir / "out.txt") + ReadFile(dir / "err.txt"); };
  std::string failure;
  if (!child.alive()) {
    failure = OneLine(name + " ended", said());
  } else if (!up) {
    failure = OneLine(name + " not listening within 15 s", said());
  }
  if (!failure.empty()) child.Stop();
  return failure;
}

// ngIRCd 26 (Debian's ngircd), started as root: it runs as nobody itself.
class NgIrcd {
 public:
  explicit NgIrcd(const fs::path& dir, int max_nick = 9, const std::string& more = "") : dir_(dir) {
    fs::create_directories(dir);
    if (std::system("command -v ngircd >/dev/null 2>&1") != 0) {
      failure_ = "ngIRCd is not installed (Debian's ngircd)";
      return;
    }
    failure_ = StartOnFreePort(port_, [&] {
      std::ofstream(dir / "ngircd.conf")
          << "[Global]\nName = ngircd.test\nInfo = test\nListen = 127.0.0.1\nPorts = " << port_
          << "\nMotdPhrase = test\nAdminInfo1 = a\nAdminInfo2 = a\nAdminEMail = a@example.com\n"
          << "[Limits]\nMaxNickLength = " << max_nick
          << "\nMaxConnectionsIP = 0\nConnectRetry = 5\n[Options]\nDNS = no\nIdent = no\n"
          << "PAM = no\n"
          << more;
      child_ = Child({"ngircd", "--nodaemon", "--config", (dir / "ngircd.conf").string()},
                     dir / "out.txt", dir / "err.txt");
      return AwaitListening(child_, port_, dir_, "ngIRCd");
    });
  }
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }

 private:
  fs::path dir_;
  std::string failure_;
  int port_ = 0;
  Child child_;
};

// ircd-hybrid 8.2, as nobody (it refuses root), with its modules where it
// looks for them: the unpacked /usr laid over the machine's in a private
// mount namespace. What it reads and writes lives in a folder of its own
// under /tmp, owned by nobody (as for ZNC); its output stays in `dir`.
class IrcdHybrid {
 public:
  explicit IrcdHybrid(const fs::path& dir, int max_nick = 9) : dir_(dir) {
    fs::create_directories(dir);
    failure_ = UnpackedMissing("ircd-hybrid", "usr/sbin/ircd-hybrid");
    if (!failure_.empty()) return;
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
      failure_ = "ircd-hybrid needs the user nobody";
      return;
    }
    std::string home = (fs::temp_directory_path() / "zolva-hybrid-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr) {
      failure_ = "ircd-hybrid's folder: " + std::string(std::strerror(errno));
      return;
    }
    home_ = home;
    (void)!chown(home_.c_str(), nobody->pw_uid, nobody->pw_gid);
    const fs::path usr = UnpackedServers() / "ircd-hybrid" / "usr";
    failure_ = StartOnFreePort(port_, [&] {
      {
        std::ofstream conf(home_ / "ircd.conf");
        conf << "serverinfo { name = \"hybrid.test\"; sid = \"0HY\"; description = \"test\";\n"
             << "  network_name = \"Test\"; network_description = \"test\"; hub = no;\n"
             << "  max_nick_length = " << max_nick << "; };\n"
             << "admin { name = \"a\"; description = \"a\"; email = \"a@example.com\"; };\n"
             << "class { name = \"users\"; ping_time = 90 seconds; number_per_ip_local = 100;\n"
             << "  number_per_ip_global = 100; max_number = 100; sendq = 100 kbytes;\n"
             << "  recvq = 2560 bytes; };\n"
             << "listen { host = \"127.0.0.1\"; port = " << port_ << "; };\n"
             << "auth { user = \"*@*\"; class = \"users\"; };\n"
             << "general { disable_auth = yes; throttle_time = 0; };\n";
      }
      std::ofstream(home_ / "ircd.motd") << "test\n";
      (void)!chown((home_ / "ircd.conf").c_str(), nobody->pw_uid, nobody->pw_gid);
      const std::string script =
          "mount -t overlay overlay -o lowerdir='" + usr.string() +
          "':/usr /usr && exec setpriv --reuid=nobody --regid=" + std::to_string(nobody->pw_gid) +
          " --clear-groups /usr/sbin/ircd-hybrid -foreground -configfile '" +
          (home_ / "ircd.conf").string() + "' -pidfile '" + (home_ / "ircd.pid").string() +
          "' -logfile '" + (home_ / "ircd.log").string() + "'";
      child_ =
          Child({"unshare", "--mount", "sh", "-c", script}, dir_ / "out.txt", dir_ / "err.txt");
      std::string failure = AwaitListening(child_, port_, dir_, "ircd-hybrid");
      if (!failure.empty()) failure += OneLine("", ReadFile(home_ / "ircd.log"));
      return failure;
    });
  }
  ~IrcdHybrid() {
    child_.Stop();
    if (!home_.empty()) {
      std::error_code ignored;
      fs::copy_file(home_ / "ircd.log", dir_ / "ircd.log", fs::copy_options::overwrite_existing,
                    ignored);
      fs::remove_all(home_, ignored);
    }
  }
  IrcdHybrid(const IrcdHybrid&) = delete;
  IrcdHybrid& operator=(const IrcdHybrid&) = delete;
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }

 private:
  fs::path dir_;
  fs::path home_;
  std::string failure_;
  int port_ = 0;
  Child child_;
};

// ircd-irc2 2.11, as root, without its auth helper (-s) and in the
// foreground (-t). It reads only /etc/ircd/ircd.conf (through m4), so the
// test's own /etc/ircd is laid over the machine's /etc in a private mount
// namespace. Its nick length is compiled in: 15.
class IrcdIrc2 {
 public:
  explicit IrcdIrc2(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir / "etc" / "ircd");
    failure_ = UnpackedMissing("ircd-irc2", "usr/sbin/ircd");
    if (!failure_.empty()) return;
    if (std::system("command -v m4 >/dev/null 2>&1") != 0) {
      failure_ = "ircd-irc2 needs m4";
      return;
    }
    const fs::path root = UnpackedServers() / "ircd-irc2";
    std::error_code ignored;
    fs::copy_file(root / "etc/ircd/ircd.m4", dir / "etc/ircd/ircd.m4",
                  fs::copy_options::overwrite_existing, ignored);
    failure_ = StartOnFreePort(port_, [&] {
      std::ofstream(dir / "etc/ircd/ircd.conf")
          << "M%irc2.test%%test%%000A\nA%test%test%a@example.com%%Test\n"
          << "Y%1%90%%100%512000%100.100%100.100\nI%*%%%0%1\nP%127.0.0.1%%%" << port_ << "%\n";
      std::ofstream(dir / "etc/ircd/ircd.motd") << "test\n";
      const std::string script = "mount -t overlay overlay -o lowerdir='" + (dir / "etc").string() +
                                 "':/etc /etc && exec '" + (root / "usr/sbin/ircd").string() +
                                 "' -t -s";
      child_ =
          Child({"unshare", "--mount", "sh", "-c", script}, dir_ / "out.txt", dir_ / "err.txt");
      return AwaitListening(child_, port_, dir_, "ircd-irc2");
    });
  }
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }

 private:
  fs::path dir_;
  std::string failure_;
  int port_ = 0;
  Child child_;
};

}  // namespace zolva::testing
