// What the link sends into its channel, alone: no socket, a virtual clock,
// and the lines it hands on kept for the test to read.
#include "chatroom/irc/irc_outbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chatroom/irc/irc_text.h"
#include "util/clock.h"

namespace zolva {
namespace {

bool Coloured(const std::string& line) {
  return line.find_first_of("\x03\x04") != std::string::npos;
}

// An outbox on a virtual clock, joined to #room as ZUser, with what it sent.
struct Channel {
  explicit Channel(IrcSettings s = Defaults())
      : settings(std::move(s)), outbox(settings, clock, Outputs()) {}
  static IrcSettings Defaults() {
    IrcSettings s;
    s.address.channel = "#room";
    return s;
  }
  IrcOutbox::Output Outputs() {
    // As the link does, every line sent is charged.
    return {[this](const std::string& line) {
              sent.push_back(line);
              outbox.Charged(line.size() + 2);
            },
            [this](IrcChannelLine line) { own.push_back(std::move(line)); },
            [this](const std::string& text) { reports.push_back(text); }};
  }
  void Join(IrcOutbox::Server server = {}) {
    outbox.SignedOn(server);
    outbox.SetGate(IrcOutbox::Gate::kOpen);
  }
  std::optional<double> Pump() { return outbox.Pump({"ZUser", "ZUser!u@127.0.0.1"}); }
  void Say(const Text& markup) {
    outbox.Queue(markup);
    Pump();
  }
  // Only the PRIVMSG texts.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    const std::string prefix = "PRIVMSG #room :";
    for (const std::string& line : sent) {
      if (line.rfind(prefix, 0) == 0) texts.push_back(line.substr(prefix.size()));
    }
    return texts;
  }

  VirtualClock clock;
  IrcSettings settings;
  std::vector<std::string> sent;
  std::vector<IrcChannelLine> own;
  std::vector<std::string> reports;
  IrcOutbox outbox;
};

Text Long(char16_t c, std::size_t n) { return Text(n, c); }
const Text kBlue = u"<Font Color=#0000FF>";

TEST(IrcOutbox, BurstThenOneLineAnIntervalAndNothingUntilOpen) {
  Channel c;
  for (int i = 0; i < 7; ++i) c.outbox.Queue(u"line " + Text(1, char16_t(u'0' + i)));
  EXPECT_FALSE(c.Pump()) << "not joined: nothing goes, no wait";
  c.outbox.SetGate(IrcOutbox::Gate::kHeld);
  EXPECT_FALSE(c.Pump()) << "modes not known: lines are held";
  EXPECT_TRUE(c.sent.empty());
  c.Join();
  const std::optional<double> wait = c.Pump();
  ASSERT_EQ(c.Texts().size(), 5u) << "the burst";
  ASSERT_TRUE(wait);
  EXPECT_NEAR(*wait, 1.0, 1e-9);
  c.clock.AdvanceTo(0.5);
  c.Pump();
  EXPECT_EQ(c.Texts().size(), 5u);
  c.clock.AdvanceTo(1.0);
  EXPECT_TRUE(c.Pump()) << "one left";
  c.clock.AdvanceTo(2.0);
  EXPECT_FALSE(c.Pump()) << "all out";
  EXPECT_EQ(c.Texts(), (std::vector<std::string>{"line 0", "line 1", "line 2", "line 3", "line 4",
                                                 "line 5", "line 6"}));
  // Idle for long: the burst again, no more.
  c.clock.AdvanceTo(100);
  for (int i = 0; i < 7; ++i) c.outbox.Queue(u"again");
  c.Pump();
  EXPECT_EQ(c.Texts().size(), 12u);
  // A line typed by hand costs the pace too.
  c.clock.AdvanceTo(200);
  c.Pump();
  EXPECT_EQ(c.Texts().size(), 14u) << "the two left, three to spare";
  c.outbox.Spend();
  for (int i = 0; i < 7; ++i) c.outbox.Queue(u"later");
  c.Pump();
  EXPECT_EQ(c.Texts().size(), 16u);
}

// A cut line's later pieces are never a whole line: as the room shows them
// without echo-message, and as told from their echoes with it.
TEST(IrcOutbox, LaterPiecesOfACutLineAreMarkedAsSuch) {
  const Text line = u"." + Long(u'x', 1200);
  {
    Channel c;
    c.Join();
    c.Say(line);
    ASSERT_GE(c.own.size(), 3u);
    for (std::size_t i = 0; i < c.own.size(); ++i) {
      EXPECT_EQ(c.own[i].kind, IrcChannelLine::Kind::kOwn);
      EXPECT_EQ(c.own[i].nick, "ZUser");
      EXPECT_EQ(c.own[i].continued, i > 0) << i;
    }
    for (const std::string& text : c.Texts()) {
      EXPECT_LE(text.size(), c.outbox.TextBudget({"ZUser", "ZUser!u@127.0.0.1"}));
    }
  }
  Channel c;
  c.Join({.echo = true});
  c.Say(line);
  EXPECT_TRUE(c.own.empty()) << "the echoes tell";
  const std::vector<std::string> texts = c.Texts();
  ASSERT_GE(texts.size(), 3u);
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(c.outbox.EchoContinues(texts[i]), i > 0);
  EXPECT_FALSE(c.outbox.EchoContinues(texts[1])) << "echoed once only";
  EXPECT_FALSE(c.outbox.EchoContinues(".total")) << "not sent by us: the user's other client";
}

TEST(IrcOutbox, TheBudgetLeavesRoomForTheRelayedSource) {
  Channel c;
  // Before our JOIN names the source, the longest a server may make it.
  const std::size_t before = c.outbox.TextBudget({"ZUser", ""});
  EXPECT_EQ(before, 512 - (1 + (5 + 1 + 11 + 1 + 63) + 1 + 8 + 5 + 2 + 2));
  EXPECT_EQ(c.outbox.TextBudget({"ZUser", "ZUser!u@h"}), 512 - (1 + 9 + 1 + 8 + 5 + 2 + 2));
  EXPECT_EQ(c.outbox.TextBudget({"ZUser", std::string(600, 'h')}), 0u);
}

TEST(IrcOutbox, LinesPastTheLimitAreDroppedAndCounted) {
  IrcSettings s = Channel::Defaults();
  s.queue_limit = 2;
  s.paced_limit = 3;
  s.burst = 1;
  Channel c(s);
  for (int i = 0; i < 5; ++i) c.outbox.Queue(u"away");
  ASSERT_EQ(c.reports.size(), 1u);
  EXPECT_EQ(c.reports[0],
            "the link holds 2 unsent lines; later lines are dropped until it is back");
  c.Join();
  c.Pump();
  ASSERT_EQ(c.reports.size(), 2u);
  EXPECT_EQ(c.reports[1], "3 lines were dropped while the channel was away");
  for (int i = 0; i < 5; ++i) c.outbox.Queue(u"paced");
  ASSERT_EQ(c.reports.size(), 3u);
  EXPECT_EQ(c.reports[2],
            "the link holds 3 lines waiting for the channel's pace; later lines are dropped");
  c.clock.AdvanceTo(10);
  c.Pump();
  c.outbox.Queue(u"paced");
  ASSERT_EQ(c.reports.size(), 4u);
  EXPECT_EQ(c.reports[3], "3 lines were dropped: more than 3 waited for the channel's pace");
}

// Without echo-message a PING once a burst is out asks whether its coloured
// lines were taken: one for lines said one after another, never two at
// once, each costing the pace a line (a server counts it as one). Before
// its answer a colour refusal sends every coloured line again plain, in
// order, and an uncoloured one not; after it, nothing.
TEST(IrcOutbox, ColouredLinesGoAgainPlainUntilKnownDelivered) {
  Channel c;
  c.Join();
  c.Say(kBlue + u"one");
  c.Say(u"two");
  c.Say(kBlue + u"three");
  EXPECT_EQ(c.sent.size(), 3u) << "no PING within the burst";
  c.sent.clear();
  EXPECT_TRUE(c.outbox.ColoursRefused());
  c.Pump();
  EXPECT_EQ(c.Texts(), (std::vector<std::string>{"one", "three"}));

  Channel d;
  d.Join();
  d.Say(kBlue + u"one");
  d.Say(u"two");
  const std::optional<double> settle = d.Pump();
  ASSERT_TRUE(settle);
  EXPECT_NEAR(*settle, 0.5, 1e-9);
  d.clock.AdvanceTo(0.5);
  EXPECT_FALSE(d.Pump());
  EXPECT_EQ(d.sent, (std::vector<std::string>{"PRIVMSG #room :\x03"
                                              "61one\x0f",
                                              "PRIVMSG #room :two", "PING :zolva-2"}));
  d.Say(kBlue + u"three");
  d.clock.AdvanceTo(2);
  d.Pump();
  EXPECT_EQ(d.sent.size(), 4u) << "the first PING is not answered: no second";
  EXPECT_FALSE(d.outbox.Pong("zolva-x")) << "not ours";
  EXPECT_FALSE(d.outbox.Pong("zolva"));
  EXPECT_TRUE(d.outbox.Pong("zolva-2"));
  EXPECT_EQ(d.sent.back(), "PING :zolva-3") << "answered: the rest asked about";
  d.outbox.Pong("zolva-3");
  EXPECT_FALSE(d.outbox.ColoursRefused()) << "known delivered";
  // Five turns at t=0, 2 s more by now: three lines and two PINGs took
  // theirs.
  for (int i = 0; i < 5; ++i) d.outbox.Queue(u"more");
  d.Pump();
  EXPECT_EQ(d.Texts().size(), 3u + 2u);
}

// A server that charges each command by its length (005 PENALTY) is sent
// a line only when it will read it at once, whatever pace was set; every
// command counts, and a longer line costs more.
TEST(IrcOutbox, AServerThatChargesCommandsSetsThePace) {
  Channel c;
  c.Join();
  c.outbox.ServerCharges();
  for (int i = 0; i < 7; ++i) c.outbox.Queue(u"line");
  const std::optional<double> wait = c.Pump();
  EXPECT_EQ(c.Texts().size(), 5u) << "the burst: 4 x 2.1 s charged, within 10 s";
  ASSERT_TRUE(wait);
  EXPECT_NEAR(*wait, 1.0, 1e-6);
  c.clock.AdvanceTo(1);
  c.Pump();
  EXPECT_EQ(c.Texts().size(), 6u);
  // "PRIVMSG #room :line" and CR LF, six times.
  const double charged = 6 * (1.9 + 21.0 / 110);
  c.clock.AdvanceTo(2);
  EXPECT_NEAR(*c.Pump(), charged - 2 - 10, 1e-6) << "our pace allows it; the server not yet";
  EXPECT_EQ(c.Texts().size(), 6u);
  c.clock.AdvanceTo(charged - 10);
  EXPECT_FALSE(c.Pump());
  EXPECT_EQ(c.Texts().size(), 7u);
  // Another server, its own rules: the pace alone.
  c.clock.AdvanceTo(50);
  c.outbox.NewTry();
  c.Join();
  c.outbox.Charged(1000);
  for (int i = 0; i < 5; ++i) c.outbox.Queue(u"line");
  c.Pump();
  EXPECT_EQ(c.Texts().size(), 12u);
  // Charged, a long line waits longer.
  c.clock.AdvanceTo(100);
  c.outbox.ServerCharges();
  c.outbox.Charged(1111);  // 12 s
  c.outbox.Queue(u"line");
  EXPECT_NEAR(*c.Pump(), 2.0, 1e-6);
}

TEST(IrcOutbox, EchoesAndTimeConfirmWhereThereAreNoPings) {
  Channel echo;
  echo.Join({.echo = true});
  echo.Say(kBlue + u"one");
  echo.Say(kBlue + u"two");
  EXPECT_EQ(echo.sent.size(), 2u) << "no PING";
  echo.outbox.EchoContinues(echo.Texts()[0]);
  echo.sent.clear();
  EXPECT_TRUE(echo.outbox.ColoursRefused());
  echo.Pump();
  EXPECT_EQ(echo.Texts(), std::vector<std::string>{"two"});

  Channel bouncer;
  bouncer.Join({.echo = true, .bouncer = true});
  bouncer.Say(kBlue + u"one");
  EXPECT_EQ(bouncer.sent.size(), 1u) << "no PING";
  bouncer.clock.AdvanceTo(11);
  EXPECT_FALSE(bouncer.outbox.ColoursRefused()) << "not refused in time: delivered";
}

// A cut coloured line whose rest waits goes again whole and plain once the
// channel refuses colours, however that is learnt: a refusal, or the modes
// of a channel joined again after the connection was lost.
TEST(IrcOutbox, TheRestOfACutColouredLineNeverGoesColouredIntoAPlainChannel) {
  Text line;
  for (int i = 0; i < 150; ++i) line += kBlue + u"ab<Font Color=#FF0000>cd";
  IrcSettings s = Channel::Defaults();
  s.burst = 1;
  for (const bool reconnect : {false, true}) {
    Channel c(s);
    c.Join();
    c.Say(line);
    ASSERT_EQ(c.Texts().size(), 1u);
    ASSERT_TRUE(Coloured(c.Texts()[0]));
    c.sent.clear();
    if (reconnect) {
      c.outbox.ConnectionLost();
      c.outbox.SetGate(IrcOutbox::Gate::kAway);
      c.outbox.NewTry();
      c.outbox.SignedOn({});
      c.outbox.SetGate(IrcOutbox::Gate::kHeld);
      c.outbox.GoPlain();  // the new channel's modes say +c
      c.outbox.SetGate(IrcOutbox::Gate::kOpen);
    } else {
      c.outbox.ColoursRefused();
    }
    for (int t = 1; t < 20; ++t) {
      c.clock.AdvanceTo(t);
      c.Pump();
    }
    const std::vector<std::string> texts = c.Texts();
    ASSERT_FALSE(texts.empty()) << reconnect;
    std::string shown;
    for (const std::string& text : texts) {
      EXPECT_FALSE(Coloured(text)) << reconnect;
      shown += text;
    }
    std::string whole;
    for (int i = 0; i < 150; ++i) whole += "abcd";
    EXPECT_EQ(shown, whole) << "the line again, whole, once: " << reconnect;
  }
}

}  // namespace
}  // namespace zolva

namespace zolva {
namespace {

// Lines whose second piece begins with ".total N", for a server that echoes.
struct EchoChannel : Channel {
  explicit EchoChannel(IrcOutbox::Server server) : Channel(Burst(1000)) { Join(server); }
  static IrcSettings Burst(int burst) {
    IrcSettings s = Defaults();
    s.burst = burst;
    return s;
  }
  Text CutLine(int n) {
    const std::size_t budget = outbox.TextBudget({"ZUser", "ZUser!u@127.0.0.1"});
    const std::string total = ".total " + std::to_string(n);
    return Text(budget, u'a') + Text(total.begin(), total.end());
  }
  // Echoes what was sent, from the `from`th text on: how many ran as a
  // line of their own that begins with ".".
  int EchoAndCountCommands(std::size_t from) {
    int commands = 0;
    const std::vector<std::string> texts = Texts();
    for (std::size_t i = from; i < texts.size(); ++i) {
      if (!outbox.EchoContinues(texts[i]) && texts[i].front() == '.') ++commands;
    }
    return commands;
  }
};

// However far the echoes lag, a later piece is known as one: past a window
// the next pieces wait for a PING's answer (through a bouncer, for the time
// a refusal takes), and no piece is forgotten.
TEST(IrcOutbox, LaterPiecesAreKnownHoweverFarEchoesLag) {
  EchoChannel c({.echo = true});
  for (int i = 0; i < 50; ++i) c.outbox.Queue(c.CutLine(i));
  EXPECT_FALSE(c.Pump()) << "held for the PING's answer";
  const std::size_t held = c.Texts().size();
  EXPECT_LE(held, 70u);
  EXPECT_EQ(c.sent.back().rfind("PING :zolva-", 0), 0u) << c.sent.back();
  // A hostile server answers the PING first and echoes later.
  EXPECT_TRUE(c.outbox.Pong(c.sent.back().substr(6)));
  c.Pump();
  EXPECT_EQ(c.Texts().size(), 100u);
  EXPECT_EQ(c.EchoAndCountCommands(0), 0);

  EchoChannel b({.echo = true, .bouncer = true});
  for (int i = 0; i < 50; ++i) b.outbox.Queue(b.CutLine(i));
  const std::optional<double> wait = b.Pump();
  ASSERT_TRUE(wait);
  EXPECT_GT(*wait, 9.0);
  EXPECT_LE(b.Texts().size(), 70u);
  b.clock.AdvanceTo(*wait);
  b.Pump();
  EXPECT_EQ(b.Texts().size(), 100u) << "the first counted as refused";
  EXPECT_EQ(b.EchoAndCountCommands(0), 0) << "and known should their echoes come after all";
}

// A refused line is never echoed: it leaves what waits for an echo, so that
// a later piece with its text is not taken for it.
TEST(IrcOutbox, ARefusedLineLeavesTheEchoesAwaited) {
  for (const bool colours : {false, true}) {
    EchoChannel c({.echo = true});
    c.Say(u".total 1");
    if (colours) {
      c.outbox.ColoursRefused();
    } else {
      c.outbox.Refused();
    }
    c.Say(c.CutLine(1));
    const std::vector<std::string> texts = c.Texts();
    ASSERT_EQ(texts.size(), 3u);
    ASSERT_EQ(texts[2], ".total 1");
    EXPECT_FALSE(c.outbox.EchoContinues(texts[1])) << colours;
    EXPECT_TRUE(c.outbox.EchoContinues(texts[2])) << colours;
  }
}

}  // namespace
}  // namespace zolva
