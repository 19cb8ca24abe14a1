#pragma once
// An XMPP room behind bitlbee for the tests: a Prosody and a bitlbee of the
// test's own on 127.0.0.1, with configs and data in a scratch folder (never
// the system's /etc or /var), and XMPP users in the room through slixmpp.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "chatroom/irc/irc_servers.h"

namespace zolva::testing {

// A server's last words on a failure, also where it said none.
inline std::string LastWords(const std::string& text) {
  return text.empty() ? std::string("(nothing)") : Tail(text);
}

// Prosody with one host, "localhost", and its rooms at conference.localhost,
// made on first join. bitlbee's jabber accounts take only ports 5220-5229:
// the server takes the first of them free.
class Prosody {
 public:
  explicit Prosody(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "certs");
    std::string last;
    for (int port = 5220; port <= 5229; ++port) {
      if (PortOpen(port)) continue;
      port_ = port;
      WriteConfig();
      last = Launch();
      if (last.empty()) return;
      // Another program took the port first: the next one; anything else
      // is the end.
      if (last.find("Failed to open server port") == std::string::npos) {
        throw std::runtime_error("Prosody did not start: " + last);
      }
    }
    throw std::runtime_error("Prosody found no free port of 5220-5229: " + last);
  }
  int port() const { return port_; }
  // A user of localhost.
  void Register(const std::string& user, const std::string& password) {
    Child add(
        {"prosodyctl", "--config", Config().string(), "register", user, "localhost", password},
        dir_ / "register-out.txt", dir_ / "register-err.txt");
    if (add.Wait(30) != 0) {
      throw std::runtime_error("prosodyctl register " + user +
                               " failed: " + LastWords(ReadFile(dir_ / "register-out.txt")) +
                               LastWords(ReadFile(dir_ / "register-err.txt")));
    }
  }
  // A frozen server: the XMPP login of a client waits until it thaws.
  void Freeze() { child_.Signal(SIGSTOP); }
  void Thaw() { child_.Signal(SIGCONT); }

 private:
  fs::path Config() const { return dir_ / "prosody.cfg.lua"; }
  void WriteConfig() {
    const std::string d = dir_.string();
    std::ofstream(Config()) << "run_as_root = true\n"
                            << "daemonize = false\n"
                            << "pidfile = \"" << d << "/prosody.pid\"\n"
                            << "data_path = \"" << d << "/data\"\n"
                            << "certificates = \"" << d << "/certs\"\n"
                            << "log = { debug = \"" << d << "/prosody.log\" }\n"
                            << "interfaces = { \"127.0.0.1\" }\n"
                            << "c2s_ports = { " << port_ << " }\n"
                            << "s2s_ports = {}\ncomponent_ports = {}\n"
                            << "http_ports = {}\nhttps_ports = {}\n"
                            // 127.0.0.1 only: no TLS to set up.
                            << "c2s_require_encryption = false\n"
                            << "allow_unencrypted_plain_auth = true\n"
                            << "authentication = \"internal_plain\"\n"
                            << "modules_enabled = { \"roster\"; \"saslauth\"; \"disco\"; "
                               "\"ping\"; \"posix\" }\n"
                            << "modules_disabled = { \"s2s\"; \"tls\" }\n"
                            << "VirtualHost \"localhost\"\n"
                            << "Component \"conference.localhost\" \"muc\"\n"
                            << "  muc_room_locking = false\n";
  }
  // Empty once it listens; else why not, in its words.
  std::string Launch() {
    fs::remove(dir_ / "prosody.log");
    child_ = Child({"prosody", "--config", Config().string()}, dir_ / "prosody-out.txt",
                   dir_ / "prosody-err.txt");
    // It goes on when its port is taken, and says so.
    const bool up = WaitUntil(
        [&] {
          const std::string log = ReadFile(dir_ / "prosody.log");
          return log.find("Failed to open server port") != std::string::npos || !child_.alive() ||
                 PortOpen(port_);
        },
        30);
    const std::string log = ReadFile(dir_ / "prosody.log");
    if (up && child_.alive() && log.find("Failed to open server port") == std::string::npos) {
      return "";
    }
    child_.Stop();
    return LastWords(ReadFile(dir_ / "prosody-err.txt")) + LastWords(log);
  }

  fs::path dir_;
  int port_ = 0;
  Child child_;
};

// bitlbee as a forking daemon on a free port, its users' settings in `dir`.
class Bitlbee {
 public:
  // Whether bitlbee joins a chat's room as the user signs on.
  enum class AutoJoin { kOn, kOff };
  explicit Bitlbee(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir_ / "users");
    std::string last;
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreePort();
      std::ofstream(dir_ / "bitlbee.conf")
          << "[settings]\n"
          << "RunMode = ForkDaemon\n"
          << "DaemonInterface = 127.0.0.1\n"
          << "DaemonPort = " << port_ << "\n"
          << "AuthMode = Open\n"
          << "ConfigDir = " << (dir_ / "users").string() << "\n"
          << "PidFile = " << (dir_ / "bitlbee.pid").string() << "\n[defaults]\n";
      child_ = Child({"bitlbee", "-F", "-n", "-c", (dir_ / "bitlbee.conf").string(), "-d",
                      (dir_ / "users").string()},
                     dir_ / "bitlbee-out.txt", dir_ / "bitlbee-err.txt");
      if (WaitUntil([&] { return !child_.alive() || PortOpen(port_); }, 20) && child_.alive()) {
        return;
      }
      last = LastWords(ReadFile(dir_ / "bitlbee-err.txt")) +
             LastWords(ReadFile(dir_ / "bitlbee-out.txt"));
      child_.Stop();
    }
    throw std::runtime_error("bitlbee did not start: " + last);
  }
  int port() const { return port_; }

  // What the user does once: a bitlbee account (`password`), the XMPP
  // account in it and the room as `channel`, saved.
  void AddUser(const std::string& nick, const std::string& password, const std::string& jid,
               const std::string& jid_password, int xmpp_port, const std::string& room,
               const std::string& channel, AutoJoin auto_join) {
    IrcClient user(port_, nick);
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"register " + password, "Account successfully created"},
        {"account add jabber " + jid + " " + jid_password, "Account successfully added"},
        {"account jabber set server 127.0.0.1", "server = "},
        {"account jabber set port " + std::to_string(xmpp_port), "port = "},
        {"account jabber set tls false", "tls = "},
        {"chat add jabber " + room + " " + channel, "Chatroom successfully added"},
        {"channel " + channel + " set auto_join " + (auto_join == AutoJoin::kOn ? "true" : "false"),
         "auto_join = "},
        {"save", "Configuration saved"},
    };
    for (const auto& [say, answer] : steps) {
      user.Send("PRIVMSG &bitlbee :" + say);
      if (!user.WaitFor(answer, 15)) {
        throw std::runtime_error("bitlbee did not take \"" + say + "\"");
      }
    }
    user.Send("QUIT :set up");
  }

 private:
  fs::path dir_;
  int port_ = 0;
  Child child_;
};

// An XMPP user in a room of the test's Prosody (xmpp_participant.py under
// Debian's own Python, which has slixmpp).
class XmppParticipant {
 public:
  XmppParticipant(const fs::path& dir, int port, const std::string& jid,
                  const std::string& password, const std::string& room, const std::string& nick)
      : out_(dir / (nick + "-" + jid.substr(0, jid.find('@')) + "-out.txt")) {
    const fs::path err = fs::path(out_).replace_extension(".err");
    child_ = Child({"/usr/bin/python3", ZOLVA_XMPP_PARTICIPANT, std::to_string(port), jid, password,
                    room, nick},
                   out_, err, {}, /*stdin_pipe=*/true);
    if (!WaitUntil([&] { return ReadFile(out_).find("joined\n") != std::string::npos; }, 30)) {
      throw std::runtime_error(nick + " did not join " + room + ": " + LastWords(ReadFile(err)));
    }
  }
  void Say(const std::string& text) { child_.Write("say " + text + "\n"); }
  // The room's live lines so far, as "NICK\tTEXT".
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(out_));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("said ", 0) == 0) lines.push_back(line.substr(5));
    }
    return lines;
  }
  std::size_t Count(const std::string& needle) const {
    const auto lines = Lines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.find(needle) != l.npos; }));
  }
  bool WaitFor(const std::string& needle, std::size_t times, double seconds) const {
    return WaitUntil([&] { return Count(needle) >= times; }, seconds);
  }

 private:
  fs::path out_;
  Child child_;
};

}  // namespace zolva::testing
