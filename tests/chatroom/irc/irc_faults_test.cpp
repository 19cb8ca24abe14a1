// The IRC link when things go wrong, against real servers on 127.0.0.1: TLS
// checks with a CA of the test's own, a server that restarts or hangs, a
// wrong password, a burst, and --diagnose.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chatroom/irc/irc_hostile_server.h"
#include "chatroom/irc/irc_servers.h"
#include "common/scratch_dir.h"
#include "common/wake_ups.h"

namespace zolva::testing {
namespace {

IrcdOptions TlsOptions(const TestCa& ca) {
  IrcdOptions options;
  options.cert = ca.cert;
  options.key = ca.key;
  return options;
}

std::string TlsUrl(int port) { return "ircs://127.0.0.1:" + std::to_string(port) + "/room"; }

// The servers start wherever the checkout is (ZNC runs as nobody, who may
// not enter a private scratch folder), and end with the test program even
// when it dies without running a destructor.
TEST(IrcFaults, ServersStartFromAPrivateFolderAndEndWithTheTest) {
  const fs::path dir = TestScratchDir("irc-faults") / "private";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t test = fork();
  if (test == 0) {
    close(report[0]);
    std::string said;
    try {
      InspIrcd ircd(dir / "ircd");
      Znc znc(dir / "znc", ircd.port(), "ZUser");
      IrcClient user(znc.port(), "ZUser", "zuser/net:secret");
      said = user.WaitFor(" JOIN ", 30)
                 ? std::to_string(ircd.pid()) + " " + std::to_string(znc.pid())
                 : "ZNC did not join";
    } catch (const std::exception& e) {
      said = e.what();
    }
    (void)!write(report[1], said.data(), said.size());
    // With the servers still running: die as a test program killed by a
    // signal does, no destructor run.
    raise(SIGKILL);
  }
  close(report[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  waitpid(test, nullptr, 0);
  std::istringstream pids(said);
  pid_t ircd = 0, znc = 0;
  ASSERT_TRUE(pids >> ircd >> znc) << said;
  for (const pid_t server : {ircd, znc}) {
    EXPECT_TRUE(WaitUntil([&] { return kill(server, 0) != 0; }, 10))
        << "server " << server << " outlived its test";
  }
}

// A server that cannot start stops its test at once with its own words; a
// write to a program that has gone fails the case with the reason instead
// of ending the test program.
TEST(IrcFaults, ServerFaultsFailTheCaseWithTheirReason) {
  const fs::path dir = TestScratchDir("irc-faults");
  const Listener taken;
  IrcdOptions bad_module, taken_port;
  bad_module.more = "<module name=\"no_such_module\">\n";
  taken_port.port = taken.port();
  struct Case {
    std::string name;
    const IrcdOptions& options;
    std::string words;
  } cases[] = {
      {"no such module", bad_module, "no_such_module"},
      {"port taken", taken_port, "failed to bind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      InspIrcd ircd(dir / c.name, c.options);
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
    }
  }
  Child gone({"true"}, dir / "out.txt", dir / "err.txt", {}, /*stdin_pipe=*/true);
  gone.Wait(10);
  EXPECT_NONFATAL_FAILURE(gone.Write("x\n"), "writing to the program's input failed");
}

// A certificate is trusted through --irc-ca or a pinned fingerprint, and
// nothing else; a refusal is one line that says why and, for a certificate
// that could be pinned, its SHA-256 in the form --irc-fingerprint takes.
TEST(IrcFaults, TlsTrustsTheNamedCaOrPinOnly) {
  const fs::path dir = TestScratchDir("irc-faults");
  const TestCa ca = MakeTestCa(dir / "ca");
  const TestCa other = MakeTestCa(dir / "other-ca");
  const SelfSigned self = MakeSelfSigned(dir / "self");
  InspIrcd ircd(dir / "ircd", TlsOptions(ca));
  IrcdOptions self_options;
  self_options.cert = self.cert;
  self_options.key = self.key;
  InspIrcd self_ircd(dir / "self-ircd", self_options);
  // Trusted, but for other hosts: the refusal names them.
  const SelfSigned elsewhere =
      MakeSelfSigned(dir / "elsewhere", "irc.example", "DNS:irc.example,IP:192.0.2.7");
  IrcdOptions elsewhere_options;
  elsewhere_options.cert = elsewhere.cert;
  elsewhere_options.key = elsewhere.key;
  InspIrcd elsewhere_ircd(dir / "elsewhere-ircd", elsewhere_options);
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  const std::string pin_ca = "--irc-fingerprint " + ca.fingerprint;
  struct Case {
    int port;
    std::vector<std::string> options;
    std::vector<std::string> refusal;  // empty: joins
  } cases[] = {
      {ircd.tls_port(), {"--irc-ca", ca.ca.string()}, {}},
      {ircd.tls_port(), {"--irc-fingerprint", ca.fingerprint}, {}},
      {self_ircd.tls_port(), {"--irc-fingerprint", self.fingerprint_line}, {}},
      {ircd.tls_port(),
       {"--irc-ca", other.ca.string()},
       {"TLS: the certificate of 127.0.0.1 is not trusted (unable to get local issuer", pin_ca}},
      {ircd.tls_port(), {}, {"TLS: the certificate of 127.0.0.1 is not trusted (", pin_ca}},
      {self_ircd.tls_port(),
       {},
       {"TLS: the certificate of 127.0.0.1 is not trusted (self-signed certificate); if it is "
        "your server's certificate, trust it with --irc-fingerprint " +
        self.fingerprint + "; reconnecting in 1 s"}},
      {ircd.tls_port(),
       {"--irc-fingerprint", other.fingerprint},
       {"TLS: the certificate of 127.0.0.1 is not the one --irc-fingerprint names", pin_ca}},
      {elsewhere_ircd.tls_port(),
       {"--irc-ca", elsewhere.cert.string()},
       {"TLS: the certificate of 127.0.0.1 is not for 127.0.0.1 (it is for irc.example, "
        "192.0.2.7)"}},
      // ircs:// to the plain-text port.
      {ircd.port(),
       {},
       {"TLS failed with 127.0.0.1: ", "(if the port takes plain text, use irc://)"}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? std::string("no option") : c.options[0]);
    const fs::path here = dir / ("run" + std::to_string(run++));
    fs::create_directories(here);
    Program program(here, TlsUrl(c.port), "ZUser", "", c.options);
    if (c.refusal.empty()) {
      ASSERT_TRUE(program.WaitJoined()) << program.Err();
      if (c.port != ircd.tls_port()) continue;
      ASSERT_TRUE(watcher.WaitFor("loaded by", 20)) << program.Out();
      program.Type(".total");
      EXPECT_TRUE(watcher.WaitFor(kTotalReply, 30)) << program.Out();
      continue;
    }
    ASSERT_TRUE(WaitUntil([&] { return !IrcReports(program.Err()).empty(); }, 20));
    const std::string first = IrcReports(program.Err())[0];
    EXPECT_EQ(first.rfind(c.refusal[0], 0), 0u) << first;
    for (const std::string& said : c.refusal)
      EXPECT_NE(first.find(said), std::string::npos) << first;
    EXPECT_NE(first.find("; reconnecting in 1 s"), std::string::npos) << first;
    EXPECT_EQ(program.Err().find("joined"), std::string::npos) << program.Err();
  }
}

// The server goes away and comes back on its port: the program rejoins, the
// lines typed meanwhile go out after the rejoin in order, and a later command
// is answered.
TEST(IrcFaults, ServerRestartRejoinsAndSendsHeldLinesInOrder) {
  const fs::path dir = TestScratchDir("irc-faults");
  InspIrcd ircd(dir / "ircd");
  Program program(dir, Url(ircd.port()), "ZUser");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(program.WaitStarted()) << program.Out();
  ircd.Stop();
  ASSERT_TRUE(
      WaitUntil([&] { return program.Err().find("reconnecting") != std::string::npos; }, 20))
      << program.Err();
  program.Type("held one");
  program.Type("held two");
  program.Type(".total");
  ircd.Start();
  ASSERT_TRUE(program.WaitJoined(90, 2)) << program.Err();
  // The server echoes what it accepted; the room shows it in that order.
  ASSERT_TRUE(WaitUntil([&] { return program.Out().find(kTotalReply) != std::string::npos; }, 30))
      << program.Out();
  const std::string out = program.Out();
  const std::size_t one = out.find("ZUser: held one");
  const std::size_t two = out.find("ZUser: held two");
  const std::size_t total = out.find("ZUser: .total");
  ASSERT_NE(one, std::string::npos) << out;
  EXPECT_LT(one, two);
  EXPECT_LT(two, total);
  EXPECT_LT(total, out.find(kTotalReply));
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  program.Type(".total");
  EXPECT_TRUE(watcher.WaitFor(kTotalReply, 30)) << program.Out();
}

// A missing or wrong bouncer password is said at once, in one line with the
// bouncer's words and where the password comes from; the bouncer that wants
// one and then waits is not waited out to the sign-on deadline.
TEST(IrcFaults, MissingOrWrongPasswordIsOneLineAtOnce) {
  const fs::path dir = TestScratchDir("irc-faults");
  InspIrcd ircd(dir / "ircd");
  Znc znc(dir / "znc", ircd.port(), "ZUser");
  const struct {
    const char* password;
    const char* said;
  } cases[] = {
      {"",
       "the server asks for a password (Password required): set ZOLVA_IRC_PASSWORD or "
       "--irc-password-file (a bouncer takes USER/NETWORK:PASSWORD); reconnecting in 1 s"},
      {"zuser/net:wrong",
       "the server refused the password (Invalid Password): check ZOLVA_IRC_PASSWORD or "
       "--irc-password-file (a bouncer takes USER/NETWORK:PASSWORD); reconnecting in 1 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    const fs::path here = dir / (*c.password ? "wrong" : "none");
    fs::create_directories(here);
    Program program(here, Url(znc.port()), "ZUser", c.password);
    ASSERT_TRUE(WaitUntil([&] { return !IrcReports(program.Err()).empty(); }, 5))
        << "nothing said within 5 s\n"
        << program.Err();
    program.child().Signal(SIGTERM);
    program.child().Wait(10);
    const std::vector<std::string> reports = IrcReports(program.Err());
    EXPECT_EQ(reports[0], c.said) << program.Err();
    for (const std::string& line : reports) {
      EXPECT_EQ(line.find("closed the connection"), std::string::npos) << program.Err();
      EXPECT_EQ(line.find("no sign-on"), std::string::npos) << program.Err();
    }
  }
}

// A server that takes the connection and never answers, or one that stops
// mid-run with the program's lines unread, never holds the program's loop:
// the interrupt signals, which the loop handles, end it at once.
TEST(IrcFaults, HungServerNeverHoldsTheProgram) {
  const fs::path dir = TestScratchDir("irc-faults");
  const Listener silent;  // never answers
  InspIrcd ircd(dir / "ircd");

  for (const bool frozen : {false, true}) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(frozen ? "stopped server, signal " : "silent server, signal ") +
                   std::to_string(signal));
      const fs::path here = dir / ("run" + std::to_string(frozen) + std::to_string(signal));
      fs::create_directories(here);
      Program program(here, Url(frozen ? ircd.port() : silent.port()), "ZUser");
      if (frozen) {
        ASSERT_TRUE(program.WaitJoined()) << program.Err();
        ircd.Freeze();
        // Far more than the server will ever read.
        for (int i = 0; i < 300; ++i) program.Type(".total");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const auto start = Clock::now();
      program.child().Signal(signal);
      const int code = program.child().Wait(5);
      const double took = std::chrono::duration<double>(Clock::now() - start).count();
      ircd.Thaw();
      EXPECT_EQ(code, 0) << "-1: still running after 5 s\n" << program.Err();
      EXPECT_LT(took, 2.0);
    }
  }
}

// A server that never ends its capability list is refused at a bound, not
// followed until the sign-on deadline with the list growing all the while.
TEST(IrcFaults, EndlessCapabilityListIsRefused) {
  const fs::path dir = TestScratchDir("irc-faults");
  const Listener listener;
  std::thread server([fd = listener.fd()] {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return;
    const int peer = accept(fd, nullptr, nullptr);
    const std::string line = ":hostile CAP * LS * :" + std::string(400, 'x') + "\r\n";
    // A megabyte of list, or until the program hangs up.
    for (int i = 0; i < 2500; ++i) {
      if (send(peer, line.data(), line.size(), MSG_NOSIGNAL) < 0) break;
    }
    // Closing with the program's lines unread would reset the connection,
    // and the kernel would drop the list the program has not read yet: wait
    // for the program to hang up instead.
    shutdown(peer, SHUT_WR);
    char sink[4096];
    pollfd q{peer, POLLIN, 0};
    while (poll(&q, 1, 10000) > 0 && read(peer, sink, sizeof sink) > 0) {
    }
    close(peer);
  });
  Program program(dir, Url(listener.port()), "ZUser");
  const bool said = WaitUntil(
      [&] { return program.Err().find("capability list is too long") != std::string::npos; }, 10);
  server.join();
  EXPECT_TRUE(said) << program.Err();
}

// A server that sends PINGs and never reads what the program answers: the
// answers wait to a bound, then the link drops the connection with one line
// and tries again, as for any fault.
TEST(IrcFaults, ServerThatNeverReadsIsDroppedAtABound) {
  const fs::path dir = TestScratchDir("irc-faults");
  HostileServer server(
      HostileServer::SignOn,
      [](const HostileServer::Send& send) {
        std::string pings;
        for (int i = 0; i < 100; ++i) pings += "PING :" + std::string(400, 'x') + "\r\n";
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end && send(pings)) {
        }
      },
      /*read_while_flooding=*/false);
  Program program(dir, Url(server.port()), "ZUser");
  const bool said = WaitUntil(
      [&] { return program.Err().find("does not read what the link sends") != std::string::npos; },
      15);
  EXPECT_TRUE(said) << ResidentMb(program.child().pid()) << " MB\n" << program.Err();
  EXPECT_NE(program.Err().find("KiB unsent); reconnecting in 1 s"), std::string::npos)
      << program.Err();
  EXPECT_LT(ResidentMb(program.child().pid()), 400);
}

// A server that pushes channel lines faster than the program takes them:
// the link stops reading while a bounded number wait, so memory stays flat,
// and an interrupt ends the program at once, not after a backlog.
TEST(IrcFaults, ChannelFloodIsHeldBackAndAnInterruptEndsAtOnce) {
  const fs::path dir = TestScratchDir("irc-faults");
  std::atomic<int> sent = 0;
  HostileServer server(HostileServer::SignOn, [&sent](const HostileServer::Send& send) {
    std::string batch;
    for (int i = 0; i < 1000000; i += 1000) {
      batch.clear();
      for (int k = i; k < i + 1000; ++k) {
        batch += ":stranger!u@h PRIVMSG #room :flood line " + std::to_string(k) + "\r\n";
      }
      if (!send(batch)) return;
      sent = i + 1000;
    }
  });
  // The sanitizers' quarantine of freed memory would hide what the program
  // itself keeps.
  const char* before = std::getenv("ASAN_OPTIONS");
  const std::string kept = before ? before : "";
  setenv("ASAN_OPTIONS", (kept + (kept.empty() ? "" : ":") + "quarantine_size_mb=0").c_str(), 1);
  Program program(dir, Url(server.port()), "ZUser");
  if (before) {
    setenv("ASAN_OPTIONS", kept.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
  ASSERT_TRUE(WaitUntil([&] { return server.joined(); }, 20)) << program.Err();
  ASSERT_TRUE(WaitUntil([&] { return sent >= 20000; }, 20)) << sent;
  const double early = ResidentMb(program.child().pid());
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double late = ResidentMb(program.child().pid());
  const auto start = Clock::now();
  program.child().Signal(SIGINT);
  const int code = program.child().Wait(10);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(code, 0) << program.Err();
  EXPECT_LT(took, 2.0) << sent << " lines sent";
  EXPECT_LT(late - early, 50) << early << " MB, 3 s later " << late << " MB; " << sent << " sent";
}

// The channel starts refusing colours while lines are in flight: every
// coloured line not known delivered goes again plain, not only the last.
TEST(IrcFaults, ColourRefusalResendsEveryLineInFlight) {
  const fs::path dir = TestScratchDir("irc-faults");
  std::mutex mutex;
  std::vector<std::string> taken;  // what the channel took
  bool refusing = false;
  HostileServer server([&](const std::string& line) {
    const std::string reply = HostileServer::SignOn(line);
    if (line.rfind("PRIVMSG #room :", 0) != 0) return reply;
    const std::string text = Plain(line.substr(15));
    std::lock_guard<std::mutex> lock(mutex);
    if (text == ".play a") refusing = true;
    if (refusing && line.find_first_of("\x03\x04") != std::string::npos) {
      return std::string(":srv 404 ZUser #room :Cannot send colours to this channel\r\n");
    }
    taken.push_back(text);
    return reply;
  });
  auto took = [&](const std::string& needle) {
    std::lock_guard<std::mutex> lock(mutex);
    return Count(taken, needle);
  };
  Program program(dir, Url(server.port()), "ZUser");
  ASSERT_TRUE(WaitUntil([&] { return took("loaded by") > 0; }, 20)) << program.Err();
  // The pace's burst back, so that the offer's first lines go out at once.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  program.Type(".play a");
  for (const char* offered : {"[multiple strings found]", "[0) Alpha Song.mp3]", "[1) beta.mp3]",
                              "[2) Gamma Tune.mp3]", "0 - 2 or"}) {
    EXPECT_TRUE(WaitUntil([&] { return took(offered) == 1; }, 10)) << offered << "\n"
                                                                   << program.Err();
  }
}

// A paste of thousands of lines while joined waits for the pace, far past
// the bound for lines kept while the channel is away; past its own bound
// the link says so truthfully.
TEST(IrcFaults, LongPasteWhileJoinedWaitsForThePace) {
  const fs::path dir = TestScratchDir("irc-faults");
  HostileServer server(HostileServer::SignOn);
  Program program(dir, Url(server.port()), "ZUser");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(program.WaitStarted()) << program.Out();
  std::string paste;
  for (int i = 0; i < 10100; ++i) paste += "pasted " + std::to_string(i) + "\n";
  program.Type(paste.substr(0, paste.size() - 1));
  ASSERT_TRUE(WaitUntil(
      [&] { return program.Err().find("later lines are dropped") != std::string::npos; }, 20))
      << program.Err();
  const std::string err = program.Err();
  EXPECT_NE(err.find("the link holds 10000 lines waiting for the channel's pace"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("away"), std::string::npos) << err;
  EXPECT_EQ(err.find("until it is back"), std::string::npos) << err;
}

// The room's client commands put on the wire only what a client should: no
// /msg to a channel (whose echo would run as the user's line), to a status
// prefix or to a target that would start the line's text, and a /quit
// reason cut to 255 bytes without controls or characters that reorder the
// peers' lines.
TEST(IrcFaults, ClientCommandsSendNothingUnsafe) {
  const fs::path dir = TestScratchDir("irc-faults");
  std::mutex mutex;
  std::vector<std::string> sent;
  HostileServer server([&](const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    sent.push_back(line);
    return HostileServer::SignOn(line);
  });
  Program program(dir, Url(server.port()), "ZUser");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(program.WaitStarted()) << program.Out();
  const struct {
    std::string typed;
    std::string said;
  } refused[] = {
      {"/msg #room .total", "/msg sends to a nick, not a channel"},
      {"/msg #ROOM .total", "/msg sends to a nick, not a channel"},
      {"/msg @#room .total", "/msg sends to a nick, not a channel"},
      {"/msg +#room .total", "/msg sends to a nick, not a channel"},
      {"/msg #room " + std::string(480, 'x') + " .total", "/msg sends to a nick, not a channel"},
      {"/msg :evil x", "/msg takes a nick and a line"},
      {"/msg a,#room .total", "/msg takes a nick and a line"},
      {"/msg x%#room .total", "/msg takes a nick and a line"},
  };
  const auto times_said = [&](const std::string& said) { return Occurrences(program.Out(), said); };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.typed.substr(0, 40));
    const std::size_t before = times_said(r.said);
    program.Type(r.typed);
    EXPECT_TRUE(WaitUntil([&] { return times_said(r.said) > before; }, 10)) << program.Out();
  }
  program.Type("/msg friend hi");
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return Count(sent, "PRIVMSG friend :hi") > 0;
      },
      10));
  // DEL, NEL (U+0085), the line separator, a bidi override, and 1,000 bytes.
  program.Type("/quit off\x7f to\xc2\x85 bed\xe2\x80\xa8 now\xe2\x80\xae " +
               std::string(1000, 'z'));
  EXPECT_EQ(program.child().Wait(20), 0) << program.Err();
  std::lock_guard<std::mutex> lock(mutex);
  std::string quit;
  for (const std::string& line : sent) {
    EXPECT_EQ(line.find("xxxxxxxx"), std::string::npos) << line;
    EXPECT_NE(line.rfind("PRIVMSG @", 0), 0u) << line;
    EXPECT_NE(line.rfind("PRIVMSG +", 0), 0u) << line;
    EXPECT_NE(line.rfind("PRIVMSG :", 0), 0u) << line;
    EXPECT_EQ(line.find(".total"), std::string::npos) << line;
    if (line.rfind("QUIT :", 0) == 0) quit = line;
  }
  ASSERT_EQ(quit.rfind("QUIT :off  to  bed  now  zzz", 0), 0u) << quit;
  EXPECT_LE(quit.size() - 6, 255u) << quit;
}

// Where standard error and the room are one terminal, each report of the
// link shows there once, as the room's notice.
TEST(IrcFaults, ReportsShowOnceOnASharedTerminal) {
  const fs::path dir = TestScratchDir("irc-faults");
  HostileServer server(HostileServer::SignOn);
  fs::copy_file(MusicIni(), dir / "mp3.ini");
  const std::string ini = (dir / "mp3.ini").string();
  const std::string url = Url(server.port());
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    unsetenv("DISPLAY");
    execl(ZOLVA_PROGRAM, ZOLVA_PROGRAM, "--headless", "--audio", "null", "--ini", ini.c_str(),
          "--irc", url.c_str(), "--screen-name", "ZUser", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  const auto plain = [&] {  // without the colours' escape sequences
    std::string text;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i] != '\x1b') {
        text += seen[i];
        continue;
      }
      while (i < seen.size() && !std::isalpha(static_cast<unsigned char>(seen[i]))) ++i;
    }
    return text;
  };
  const auto read_for = [&](double seconds, const char* until) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
      if (until != nullptr && plain().find(until) != std::string::npos) return;
      pollfd p{terminal, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n <= 0) return;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
  };
  read_for(30, "loaded by");
  read_for(1, nullptr);  // any second report comes with the first
  kill(pid, SIGINT);
  read_for(10, nullptr);
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  const std::string shown = plain();
  ASSERT_NE(shown.find("loaded by"), std::string::npos) << shown;
  EXPECT_EQ(Occurrences(shown, "joined #room"), 1u) << shown;
  EXPECT_EQ(shown.find("zolva-mp3-divo: irc:"), std::string::npos) << shown;
}

// A burst of 1,000 lines from the user's own client through the bouncer, a
// command every hundredth: each line reaches the room in order, each command
// is answered, and neither the program nor the bouncer is cut off for
// flooding, though the server disconnects floods instead of slowing them.
TEST(IrcFaults, BurstFromTheUsersClientIsAllAnswered) {
  const fs::path dir = TestScratchDir("irc-faults");
  IrcdOptions strict;
  // Floods are cut off, not slowed: InspIRCd's own threshold without fakelag.
  strict.connect =
      "timeout=\"60\" pingfreq=\"120\" sendq=\"262144\" recvq=\"4096\" threshold=\"10\" "
      "commandrate=\"1000\" fakelag=\"no\"";
  InspIrcd ircd(dir / "ircd", strict);
  Znc znc(dir / "znc", ircd.port(), "ZUser");
  IrcClient user(znc.port(), "ZUser", "zuser/net:secret");
  ASSERT_TRUE(user.WaitFor(" JOIN ", 30));
  Program program(dir, Url(znc.port()), "ZUser", "zuser/net:secret");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(user.WaitFor("loaded by", 20)) << program.Out();
  std::string burst;
  for (int i = 0; i < 1000; ++i) {
    burst += i % 100 == 99 ? "PRIVMSG #room :.total\r\n"
                           : "PRIVMSG #room :line " + std::to_string(i) + "\r\n";
  }
  user.Send(burst.substr(0, burst.size() - 2));
  ASSERT_TRUE(WaitUntil([&] { return Count(user.Lines("PRIVMSG #room"), kTotalReply) == 10; }, 90))
      << Count(user.Lines("PRIVMSG #room"), kTotalReply) << " answers\n"
      << program.Err();
  const std::string out = program.Out();
  std::size_t at = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string said =
        i % 100 == 99 ? std::string("ZUser: .total") : "ZUser: line " + std::to_string(i) + "\n";
    at = out.find(said, at);
    ASSERT_NE(at, std::string::npos) << "line " << i << " missing or out of order";
  }
  EXPECT_EQ(program.Err().find("reconnecting"), std::string::npos) << program.Err();
  EXPECT_TRUE(user.Lines("Disconnected from IRC").empty());

  // The program straight to the same server: a burst typed in its room goes
  // out at its pace, every line echoed, every command answered.
  const fs::path direct = dir / "direct";
  fs::create_directories(direct);
  IrcClient watcher(ircd.port(), "watcher");
  watcher.Join("#room");
  Program typist(direct, Url(ircd.port()), "Typist");
  ASSERT_TRUE(typist.WaitJoined()) << typist.Err();
  ASSERT_TRUE(typist.WaitStarted()) << typist.Out();
  for (int i = 0; i < 15; ++i) typist.Type(i % 5 == 4 ? ".total" : "typed " + std::to_string(i));
  EXPECT_TRUE(WaitUntil([&] { return Count(watcher.Lines(":Typist!"), kTotalReply) == 3; }, 60))
      << typist.Err();
  EXPECT_EQ(Count(watcher.Lines(":Typist!"), "typed "), 12u);
  EXPECT_EQ(typist.Err().find("reconnecting"), std::string::npos) << typist.Err();
}

// --diagnose --irc signs on once and tells one story: each line true for
// the step it names, the nick that counts, the music folder that is listed,
// and none of the simulated client's lines. Exit 0 only when the channel was
// joined.
TEST(IrcFaults, DiagnoseSaysHowFarItGot) {
  const fs::path dir = TestScratchDir("irc-faults");
  const TestCa ca = MakeTestCa(dir / "ca");
  InspIrcd ircd(dir / "ircd", TlsOptions(ca));
  Znc znc(dir / "znc", ircd.port(), "ZUser");
  IrcClient holder(ircd.port(), "Taken");
  const fs::path no_folder = dir / "no-folder.ini";
  std::ofstream(no_folder) << "[commandtrig]\nTRIG=x\n";
  // A server that confirms a nick holding a C1 CSI and a bidi override.
  const std::string odd = "Z\xc2\x9bodd\xe2\x80\xae";
  HostileServer odd_server([&](const std::string& line) {
    if (line.rfind("USER ", 0) == 0) return ":srv 001 " + odd + " :welcome\r\n";
    if (line.rfind("JOIN ", 0) == 0) return ":" + odd + "!u@h JOIN #room\r\n";
    return HostileServer::SignOn(line);
  });
  struct Case {
    std::string url;
    std::vector<std::string> options;
    std::string password;
    int code;
    std::vector<std::string> said;
    std::string nick = "Zed";  // not the bouncer's, which holds ZUser
    fs::path ini = MusicIni();
  } cases[] = {
      {Url(ircd.port()),
       {},
       "",
       0,
       {"IRC server: reached 127.0.0.1:", "IRC password: none given (none asked for)\n",
        "IRC nick: Zed\n", "IRC channel: joined #room", "echoed by the server", "IRC: ready",
        "MP3 files: 3\n"}},
      // The nick is in use: the one the server gave counts, and it is said.
      {Url(ircd.port()),
       {},
       "",
       0,
       {"IRC nick: Taken_, not Taken as asked (taken or refused): only Taken_'s lines are "
        "commands\n",
        "IRC channel: joined #room"},
       "Taken"},
      {Url(znc.port()),
       {},
       "zuser/net:secret",
       0,
       {"IRC password: given; signed on with it\n", "IRC channel: joined #room",
        "relayed by the bouncer", "IRC: ready"}},
      {TlsUrl(ircd.tls_port()),
       {"--irc-ca", ca.ca.string()},
       "",
       0,
       {"IRC TLS: certificate verified", "IRC channel: joined #room"}},
      {TlsUrl(ircd.tls_port()),
       {},
       "",
       1,
       {"IRC server: reached", "IRC TLS: not verified",
        "IRC problem: TLS: the certificate of 127.0.0.1 is not trusted",
        "IRC nick: Zed asked for; not signed on\n", "IRC: not ready"}},
      {TlsUrl(ircd.tls_port()),
       {"--irc-fingerprint", std::string(64, 'a')},
       "",
       1,
       {"IRC server: reached", "IRC TLS: not verified",
        "is not the one --irc-fingerprint names; if it is your server's certificate, trust it "
        "with --irc-fingerprint " +
            ca.fingerprint}},
      // Plain text to the TLS port.
      {Url(ircd.tls_port()),
       {},
       "",
       1,
       {"IRC server: reached", "(if the port takes TLS, use ircs://)\n", "IRC: not ready"}},
      {Url(FreePort()),
       {},
       "",
       1,
       {"IRC server: not reached", "IRC problem: cannot reach",
        "IRC nick: Zed asked for; not signed on\n"}},
      {Url(znc.port()),
       {},
       "zuser/net:wrong",
       1,
       {"IRC server: reached", "IRC password: given; refused\n",
        "IRC problem: the server refused the password", "IRC: not ready"}},
      {Url(znc.port()),
       {},
       "",
       1,
       {"IRC server: reached", "IRC password: none given, and the server asks for one\n",
        "IRC problem: the server asks for a password (Password required): set "
        "ZOLVA_IRC_PASSWORD",
        "IRC: not ready"}},
      {Url(odd_server.port()),
       {},
       "",
       0,
       {"IRC nick: Z odd , not Zed as asked", "only Z odd 's lines are commands\n"}},
      // No music folder set: the current folder is listed, and it is empty.
      {Url(ircd.port()),
       {},
       "",
       0,
       {"music folder: not set; the current folder is listed: " + (dir / "run11").string() + "\n",
        "MP3 files: 0; set a music folder with `.dir FOLDER` in the room\n", "IRC: ready"},
       "Zed",
       no_folder},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + c.nick);
    const fs::path here = dir / ("run" + std::to_string(run++));
    fs::create_directories(here);
    std::vector<std::string> argv = {ZOLVA_PROGRAM,   "--diagnose",   "--audio", "null",
                                     "--ini",         c.ini.string(), "--irc",   c.url,
                                     "--screen-name", c.nick};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    std::vector<std::string> env;
    if (!c.password.empty()) env.push_back("ZOLVA_IRC_PASSWORD=" + c.password);
    Child diagnose(argv, here / "out.txt", here / "err.txt", env, /*stdin_pipe=*/false, /*user=*/"",
                   here);
    EXPECT_EQ(diagnose.Wait(40), c.code) << ReadFile(here / "out.txt");
    const std::string out = ReadFile(here / "out.txt");
    for (const std::string& s : c.said)
      EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos) << "a CSI reached the terminal";
    EXPECT_EQ(out.find("\xe2\x80\xae"), std::string::npos) << "a bidi override reached it";
    for (const char* simulated : {"chat client:", "screen name:", "chat room:", "entry box:"}) {
      EXPECT_EQ(out.find(simulated), std::string::npos) << out;
    }
  }
}

// Joined and idle, the program sleeps: nothing of its own wakes it (the
// server's pings come every two minutes here).
TEST(IrcFaults, IdleOnAChannelSleeps) {
  const fs::path dir = TestScratchDir("irc-faults");
  InspIrcd ircd(dir / "ircd");
  Program program(dir, Url(ircd.port()), "ZUser");
  ASSERT_TRUE(program.WaitJoined()) << program.Err();
  ASSERT_TRUE(program.WaitStarted()) << program.Out();
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the greeting's lines go out
  const long before = ContextSwitches(program.child().pid());
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_LE(ContextSwitches(program.child().pid()) - before, 1);
}

}  // namespace
}  // namespace zolva::testing
