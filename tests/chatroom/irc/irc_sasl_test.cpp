// SASL PLAIN sign-on against real services: an InspIRCd linked on
// 127.0.0.1 to Atheme, with accounts a raw client registers through NickServ.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chatroom/irc/irc_servers.h"
#include "common/scratch_dir.h"

namespace zolva::testing {
namespace {

constexpr char kLinkPassword[] = "linkpass";

// Atheme as the services server "services.test", linked to the InspIRCd on
// `uplink_port`, with NickServ and SaslServ taking `mechanism` (PLAIN or
// EXTERNAL). It logs to standard error.
class Atheme {
 public:
  Atheme(const fs::path& dir, int uplink_port, const std::string& mechanism) : dir_(dir) {
    fs::create_directories(dir);
    const auto modules = {"protocol/inspircd", "backend/opensex",   "crypto/pbkdf2v2",
                          "nickserv/main",     "nickserv/register", "saslserv/main"};
    std::ofstream conf(dir / "atheme.conf");
    for (const char* module : modules) conf << "loadmodule \"modules/" << module << "\";\n";
    conf << "loadmodule \"modules/saslserv/" << (mechanism == "PLAIN" ? "plain" : "external")
         << "\";\n";
    conf << "serverinfo { name = \"services.test\"; desc = \"test\"; numeric = \"00A\";\n"
         << "  recontime = 1; netname = \"Test\"; hidehostsuffix = \"users.test\";\n"
         << "  adminname = \"a\"; adminemail = \"a@example.com\";\n"
         << "  registeremail = \"a@example.com\"; auth = none; mta = \"/bin/false\";\n"
         << "  loglevel = { all; }; maxlogins = 5; maxusers = 5; mdlimit = 30;\n"
         << "  emaillimit = 10; emailtime = 300; };\n"
         << "uplink \"irc.test\" { host = \"127.0.0.1\"; port = " << uplink_port
         << "; send_password = \"" << kLinkPassword << "\"; receive_password = \"" << kLinkPassword
         << "\"; };\n"
         << "nickserv { nick = \"NickServ\"; user = \"NickServ\"; host = \"services.test\";\n"
         << "  real = \"NickServ\"; };\n"
         << "saslserv { nick = \"SaslServ\"; user = \"SaslServ\"; host = \"services.test\";\n"
         << "  real = \"SaslServ\"; };\n"
         << "general { helpchan = \"#help\"; flood_msgs = 100; flood_time = 1;\n"
         << "  commit_interval = 5; };\n";
    conf.close();
    child_ =
        Child({"atheme-services", "-n", "-c", (dir / "atheme.conf").string(), "-D", dir.string(),
               "-l", (dir / "atheme.log").string(), "-p", (dir / "atheme.pid").string()},
              dir / "out.txt", dir / "err.txt");
    EXPECT_TRUE(WaitUntil([&] { return Out().find("finished synching") != std::string::npos; }, 20))
        << "Atheme did not link: " << Out();
  }
  std::string Out() const { return ReadFile(dir_ / "err.txt"); }
  void Stop() { child_.Stop(); }

 private:
  fs::path dir_;
  Child child_;
};

// InspIRCd that takes Atheme as its services server and hands SASL to it.
struct ServicesNetwork {
  static IrcdOptions Linked() {
    IrcdOptions options;
    const std::string port = "@SERVER_PORT@";
    options.more =
        "<module name=\"spanningtree\">\n<module name=\"services_account\">\n"
        "<module name=\"sasl\">\n<sasl target=\"services.test\" requiressl=\"no\">\n"
        "<bind address=\"127.0.0.1\" port=\"" +
        port +
        "\" type=\"servers\">\n"
        "<link name=\"services.test\" ipaddr=\"127.0.0.1\" port=\"" +
        port + "\" allowmask=\"127.0.0.1\" sendpass=\"" + kLinkPassword + "\" recvpass=\"" +
        kLinkPassword + "\">\n<uline server=\"services.test\" silent=\"yes\">\n";
    return options;
  }
  explicit ServicesNetwork(const fs::path& dir, const std::string& mechanism = "PLAIN")
      : ircd(dir / "ircd", Linked()), atheme(dir / "atheme", ircd.server_port(), mechanism) {}

  InspIrcd ircd;
  Atheme atheme;  // stops first: declared last
};

void Register(int port, const std::string& account, const std::string& password) {
  IrcClient client(port, account);
  client.Send("PRIVMSG NickServ :REGISTER " + password + " " + account + "@example.com");
  EXPECT_TRUE(client.WaitFor("is now registered", 10)) << account;
}

// The program signs on as the account and joins; the server says so to
// others (WHOIS 330). The payload goes in 400-character pieces: one that
// fills a piece exactly must be followed by "AUTHENTICATE +", else the
// services wait for more until the sign-on times out.
TEST(IrcSasl, SignsOnWithTheAccountAndJoins) {
  const fs::path dir = TestScratchDir("irc-sasl");
  ServicesNetwork net(dir);
  IrcClient watcher(net.ircd.port(), "watcher");
  watcher.Join("#room");
  struct Case {
    std::string account, password;
    bool password_file;
  } cases[] = {
      {"zolva", "right:pass;word", false},
      // 22 + 22 + 252 + 2 NULs = 298 bytes: 400 characters, padded. (Atheme
      // 7.2 refuses a payload of 300 bytes, which fills 400 unpadded.)
      {std::string(22, 'a'), std::string(252, 'p'), true},
      // 30 + 30 + 250 + 2 = 312 bytes: 416 characters, two pieces.
      {std::string(30, 'b'), std::string(250, 'q'), false},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    Register(net.ircd.port(), c.account, c.password);
    const fs::path here = dir / ("run" + std::to_string(run));
    const std::string nick = "ZUser" + std::to_string(run++);
    fs::create_directories(here);
    std::vector<std::string> options = {"--irc-account", c.account};
    if (c.password_file) {
      std::ofstream(here / "password") << c.password << "\n";
      options.insert(options.end(), {"--irc-password-file", (here / "password").string()});
    }
    Program program(here, Url(net.ircd.port()), nick, c.password_file ? "" : c.password, options);
    ASSERT_TRUE(program.WaitJoined()) << program.Err();
    watcher.Send("WHOIS " + nick);
    EXPECT_TRUE(watcher.WaitFor(" 330 watcher " + nick + " " + c.account + " ", 10));
    EXPECT_EQ(program.Err().find("SASL"), std::string::npos) << program.Err();
  }
}

// A wrong password is one line with the server's words, the program does not
// join, and each try waits twice as long as the one before.
TEST(IrcSasl, WrongPasswordIsOneLineAndRetriesSlowDown) {
  const fs::path dir = TestScratchDir("irc-sasl");
  ServicesNetwork net(dir);
  Register(net.ircd.port(), "zolva", "right-password");
  Program program(dir, Url(net.ircd.port()), "ZUser", "wrong-password", {"--irc-account", "zolva"});
  const auto start = Clock::now();
  ASSERT_TRUE(WaitUntil([&] { return IrcReports(program.Err()).size() >= 3; }, 20))
      << program.Err();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::vector<std::string> reports = IrcReports(program.Err());
  const std::string refusal = "SASL sign-on as zolva refused: SASL authentication failed";
  EXPECT_EQ(reports[0], refusal + "; reconnecting in 1 s");
  EXPECT_EQ(reports[1], refusal + "; reconnecting in 2 s");
  EXPECT_EQ(reports[2], refusal + "; reconnecting in 4 s");
  EXPECT_GE(seconds, 3 - 0.2);  // the waits of 1 s and 2 s came between
  EXPECT_EQ(program.Err().find("joined"), std::string::npos) << program.Err();
  EXPECT_EQ(program.Err().find("wrong-password"), std::string::npos) << program.Err();
}

// Where the server cannot take the account's password, one line says why
// and the program does not sign on without the account.
TEST(IrcSasl, NoSaslPlainIsOneLineAndNoSignOn) {
  struct Case {
    std::string mechanism;
    bool services_away;
    std::string report;
  } cases[] = {
      {"PLAIN", true, "the server offers no SASL sign-on"},
      {"EXTERNAL", false, "the server's SASL takes no PLAIN, only EXTERNAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    const fs::path dir = TestScratchDir("irc-sasl") / c.mechanism;
    fs::create_directories(dir);
    ServicesNetwork net(dir, c.mechanism);
    if (c.services_away) {
      net.atheme.Stop();
      // Until the server has seen the link go, it still offers SASL.
      IrcClient probe(net.ircd.port(), "probe");
      ASSERT_TRUE(WaitUntil(
          [&] {
            probe.Send("CAP LS 302");
            return probe.WaitFor(" LS ", 2) &&
                   probe.Lines(" LS ").back().find("sasl") == std::string::npos;
          },
          10));
    }
    Program program(dir, Url(net.ircd.port()), "ZUser", "password", {"--irc-account", "zolva"});
    ASSERT_TRUE(WaitUntil([&] { return !IrcReports(program.Err()).empty(); }, 20)) << program.Err();
    EXPECT_EQ(IrcReports(program.Err())[0], c.report + "; reconnecting in 1 s");
    EXPECT_EQ(program.Err().find("signed on"), std::string::npos) << program.Err();
  }
}

}  // namespace
}  // namespace zolva::testing
