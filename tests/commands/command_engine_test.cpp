#include "commands/command_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "chatroom/screen_name.h"
#include "command_harness.h"
#include "common/scratch_dir.h"
#include "library/path_text.h"

namespace zolva {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::Faded;
using testing::Harness;
using ::testing::IsEmpty;
using testing::Plain;

Text Cat(std::initializer_list<TextView> parts) {
  Text out;
  for (TextView p : parts) out.append(p);
  return out;
}

struct Row {
  const char16_t* line;
  std::vector<std::string> events;
};

// ---- The two tables, word by word ----

TEST(CommandTablesTest, EveryMp3Word) {
  const Row rows[] = {
      {u".trig go now", {Faded(u"• Zolva MP3 D-Ivo - Trig is now [go now]")}},
      {u".pause", {"Pause", Faded(u"• Zolva MP3 D-Ivo - MP3 Player paused")}},
      {u".unpause", {"Play", Faded(u"• Zolva MP3 D-Ivo - MP3 Player unpaused")}},
      {u".cancel", {}},
      {u".ad", {Faded(u"• Zolva MP3 D-Ivo • the Zedi at Zølva Prøductiøns • 12/15/2026")}},
      {u".hide", {"HideMain", Faded(u"• Zolva MP3 D-Ivo -  Commands Hidden •")}},
      {u".show", {"ShowMain", Faded(u"• Zolva MP3 D-Ivo - Commands Visible •")}},
      {u".exit",
       {Faded(u"• Zolva MP3 D-Ivo • Zolva Productions Zedi • 12/15/2026 •"),
        Faded(u"• Unloaded by: zedivo •"), "UnloadMain"}},
      {u".vol 50", {"Volume -1250", Faded(u"• Zolva MP3 D-Ivo - Mp3 Volume at 50 •")}},
      // ".ran" draws at random: RandomTest.
      {u".play alpha", {"OpenFile Alpha.mp3", Faded(u"• Zolva MP3 D-Ivo playing -[Alpha]")}},
      {u".stop", {Faded(u"• Zolva MP3 D-Ivo Now Stopped •"), "Stop"}},
      {u".sup dawgs", {Faded(u"•  dawgs Sup Dawg •")}},
      {u".mute", {Faded(u"• Zolva MP3 D-Ivo Now Mute •"), "Mute on"}},
      {u".unmute", {Faded(u"• Zolva MP3 D-Ivo mp3 is now unmuted •"), "Mute off"}},
      {u".dir nowhere", {Faded(u"• Zolva MP3 D-Ivo dir is nowhere •")}},
      {u".total", {Faded(u"• Zolva MP3 D-Ivo • total mp3s [3]")}},
      {u".cd",
       {Faded(u"• Zolva MP3 D-Ivo · CD player enabled •"), "Chat2.ScanStart", "Chat1.ScanStop"}},
      {u".mp3",
       {Faded(u"• Zolva MP3 D-Ivo · MP3 player enabled •"), "Chat1.ScanStart", "Chat2.ScanStop"}},
  };
  for (const Row& row : rows) {
    Harness h;
    h.Line(row.line, 2.0);
    EXPECT_THAT(h.Whats(), ElementsAreArray(row.events)) << ToUtf8(row.line);
  }
}

TEST(CommandTablesTest, EveryCdWord) {
  const Row rows[] = {
      {u".play", {"CdPlay", "CdCurrentTrack", Faded(u"• Zolva MP3 D-Ivo · now playing track 3 •")}},
      {u".play 4",
       {"CdPlay", "CdCurrentTrack", Faded(u"• Zolva MP3 D-Ivo · now playing track 3 •")}},
      {u".len", {"CdLength", Faded(u"• Zolva MP3 D-Ivo ·  41:07 •")}},
      {u".sup", {Faded(u"•  .sup Sup Dawg •")}},
      {u".trklen", {"CdCurrentTrack", "CdTrackLength 3", Faded(u"• Zolva MP3 D-Ivo ·  04:05 •")}},
      {u".open", {"CdOpenDoor", Faded(u"• Zolva MP3 D-Ivo · now opening CD door •")}},
      {u".ad", {Faded(u"• Zolva MP3 D-Ivo • the Zedi at Zølva Prøductiøns • 12/15/2026 •")}},
      {u".skip 7", {"CdPlayTrack 7", Faded(u"• Zolva MP3 D-Ivo · Now playing 7 •")}},
      {u".close", {"CdCloseDoor", Faded(u"• Zolva MP3 D-Ivo · now closing CD door •")}},
      {u".stop",
       {"CdStop", "CdCurrentTrack", Faded(u"• Zolva MP3 D-Ivo · stopped playing track 3 •")}},
      {u".next", {"CdNext", "CdCurrentTrack", Faded(u"• Zolva MP3 D-Ivo · track 4 •")}},
      {u".hide", {"HideMain", Faded(u"• Zolva MP3 D-Ivo -  Commands Hidden •")}},
      {u".show", {"ShowMain", Faded(u"• Zolva MP3 D-Ivo - Commands Visible •")}},
      {u".prev", {"CdPrevious", "CdCurrentTrack", Faded(u"• Zolva MP3 D-Ivo · new track 2 •")}},
      {u".mp3",
       {Faded(u"• Zolva MP3 D-Ivo · mp3 player enabled •"), "Chat1.ScanStart", "Chat2.ScanStop"}},
      {u".exit",
       {Faded(u"• Zolva MP3 D-Ivo • the Zedi at Zølva Prøductiøns Members • 12/15/2026 •"),
        Faded(u"• unloaded by: zedivo •"), "EndAtOnce"}},
  };
  for (const Row& row : rows) {
    Harness h;
    h.EnterCdMode();
    h.Line(row.line, 2.0);
    EXPECT_THAT(h.Whats(), ElementsAreArray(row.events)) << ToUtf8(row.line);
  }
}

// The waits sit where the commands need them: before ".vol" reads its number,
// before ".skip" asks for its track, between moving and reading the track,
// and between the two exit lines.
TEST(CommandTablesTest, WaitsComeBetweenTheRightSteps) {
  struct Case {
    bool cd;
    const char16_t* line;
    std::vector<double> offsets;  // of each logged event from the first
    std::vector<double> from_said;
  };
  const Case cases[] = {
      {false, u".vol 20", {0, 0}, {0.5}},   {false, u".exit", {0, 0.2, 0.2}, {0}},
      {true, u".skip 2", {0, 0}, {0.5}},    {true, u".next", {0, 0.5, 0.5}, {0}},
      {true, u".prev", {0, 0.5, 0.5}, {0}}, {true, u".exit", {0, 0.2, 0.2}, {0}},
  };
  for (const Case& c : cases) {
    Harness h;
    if (c.cd) h.EnterCdMode();
    h.Say(c.line);
    const double said = h.clock.Now();
    h.Run(2.0);
    const auto& events = h.log.events();
    ASSERT_EQ(events.size(), c.offsets.size()) << ToUtf8(c.line);
    // The scanner picks the line up within one read interval.
    EXPECT_NEAR(events[0].t - said, c.from_said[0], 0.051) << ToUtf8(c.line);
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_NEAR(events[i].t - events[0].t, c.offsets[i], 1e-9) << ToUtf8(c.line) << " " << i;
    }
  }
}

TEST(CommandTablesTest, WordsOfTheOtherModeAreDropped) {
  {
    Harness h;
    for (const char16_t* line :
         {u".len", u".next", u".prev", u".skip 3", u".trklen", u".open", u".close"}) {
      h.Line(line, 1.0);
    }
    EXPECT_THAT(h.Whats(), IsEmpty());
  }
  {
    Harness h;
    h.EnterCdMode();
    for (const char16_t* line : {u".vol 5", u".ran", u".trig x", u".dir x", u".cd", u".total",
                                 u".pause", u".unpause", u".cancel", u".mute", u".unmute"}) {
      h.Line(line, 1.0);
    }
    EXPECT_THAT(h.Whats(), IsEmpty());
    EXPECT_EQ(h.file1.Path(), h.MusicPath());
    EXPECT_EQ(h.Setting(u"commandtrig", u"trig"), u"");
  }
}

// Each help line sits on the row of the command it names, so the help list
// cannot offer a word the table does not serve.
TEST(CommandTablesTest, EveryHelpLineNamesItsOwnCommand) {
  for (const CommandEngine::Mode* mode : {&CommandEngine::kMp3Mode, &CommandEngine::kCdMode}) {
    std::vector<int> places;
    for (const CommandEngine::Command& command : mode->commands) {
      for (const CommandEngine::HelpLine& line : command.help) {
        if (line.place == 0) continue;
        places.push_back(line.place);
        EXPECT_EQ(line.text.substr(0, line.text.find(u' ')), command.word) << ToUtf8(line.text);
      }
    }
    std::sort(places.begin(), places.end());
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_EQ(places[i], static_cast<int>(i) + 1) << "places are 1, 2, ... without gaps";
    }
  }
  const std::vector<Text> lines = CommandEngine::HelpLines();
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[19], CommandEngine::kCdMode.help_title);
}

// ---- Intake ----

TEST(IntakeTest, ArgumentRules) {
  const Row rows[] = {
      // After the first space; without a space, the whole text.
      {u".sup", {Faded(u"•  .sup Sup Dawg •")}},
      {u".sup  two", {Faded(u"•   two Sup Dawg •")}},
      {u".sup a b", {Faded(u"•  a b Sup Dawg •")}},
      {u".trig", {Faded(u"• Zolva MP3 D-Ivo - Trig is now [.trig]")}},
      {u".trig ", {Faded(u"• Zolva MP3 D-Ivo - Trig is now []")}},
      // From the sixth character: empty below six characters.
      {u".dir", {Faded(u"• Zolva MP3 D-Ivo dir is  •")}},
      {u".dir ", {Faded(u"• Zolva MP3 D-Ivo dir is  •")}},
      {u".dir x", {Faded(u"• Zolva MP3 D-Ivo dir is x •")}},
      {u".dir  x", {Faded(u"• Zolva MP3 D-Ivo dir is  x •")}},
      // A word that takes nothing ignores what follows it.
      {u".stop now", {Faded(u"• Zolva MP3 D-Ivo Now Stopped •"), "Stop"}},
      {u".total 99", {Faded(u"• Zolva MP3 D-Ivo • total mp3s [3]")}},
      // ".vol" alone does nothing at all; with a space it reads the (empty) number.
      {u".vol", {}},
      {u".vol ", {Faded(u"• Dumbass set the volume to a number 1-100 •")}},
      {u".vol  50", {"Volume -1250", Faded(u"• Zolva MP3 D-Ivo - Mp3 Volume at  50 •")}},
      // Not a word of the table.
      {u".PLAY alpha", {}},
      {u".Play alpha", {}},
      {u" .play alpha", {}},
      {u".play\talpha", {}},
      {u".sup\tx", {}},
      {u"play alpha", {}},
      {u".", {}},
      {u"..sup", {}},
      {u"", {}},
  };
  for (const Row& row : rows) {
    Harness h;
    h.Line(row.line, 1.0);
    EXPECT_THAT(h.Whats(), ElementsAreArray(row.events)) << "[" << ToUtf8(row.line) << "]";
  }
}

TEST(IntakeTest, PlayTakesTheTextFromTheSeventhCharacter) {
  Harness h;
  h.Line(u".play  beta song", 1.0);  // " beta song": spaces do not count in the search
  EXPECT_THAT(h.Whats(), ElementsAre("OpenFile Beta Song.mp3",
                                     Faded(u"• Zolva MP3 D-Ivo playing -[Beta Song]")));
}

TEST(IntakeTest, SkipAloneDoesNothingAndASpaceSkipsToTheEmptyTrack) {
  Harness h;
  h.EnterCdMode();
  h.Line(u".skip", 1.0);
  EXPECT_THAT(h.Whats(), IsEmpty());
  h.cd.tracks = 0;
  h.Line(u".skip ", 1.0);
  EXPECT_THAT(h.Whats(),
              ElementsAre("CdPlayTrack ", Faded(u"• Zolva MP3 D-Ivo · CD error: no track  •")));
}

TEST(IntakeTest, OnlyTheUsersOwnLinesAct) {
  Harness h;
  h.Say(u".total", u"Someone");
  h.Say(u".total", u"zedivo");   // case matters
  h.Say(u".total", u"ZedIvo ");  // whole name
  h.Say(u".total", u"Zed");
  h.aol.Notice(h.room, u".total");
  h.Run(1.0);
  EXPECT_THAT(h.Whats(), IsEmpty());
  // The engine's own announcements come back as the user's lines and never
  // act: this ".sup" echoes "•  .sup …", which starts with the bullet.
  h.Line(u".sup .total");
  h.Run(1.0);
  EXPECT_THAT(h.Whats(), ElementsAre(Faded(u"•  .total Sup Dawg •")));
}

TEST(IntakeTest, TheScreenNameIsReadForEveryLine) {
  Harness h;
  h.aol.SetCaption(h.aol.welcome_window(), u"Welcome, Other!");
  h.Line(u".total");
  EXPECT_THAT(h.Whats(), IsEmpty());
  h.Say(u".total", u"Other");
  h.Run(0.2);
  EXPECT_THAT(h.Whats(), ElementsAre(Faded(u"• Zolva MP3 D-Ivo • total mp3s [3]")));
}

// Decision: with no welcome window the own name reads empty, and an empty
// name is nobody's, not the name of a speaker that shows none.
TEST(IntakeTest, WithoutAScreenNameNoLineIsACommand) {
  Harness h;
  h.aol.RemoveWelcome();
  h.Say(u".total", u"");
  h.Say(u".total");
  h.Run(1.0);
  h.engine->Chat1_ChatLine(u"", u".total");
  h.engine->Chat2_ChatLine(u"", u".len");
  EXPECT_THAT(h.Whats(), IsEmpty());
}

// ---- MP3 commands with something to decide ----

TEST(VolumeTest, LevelsAndRefusals) {
  const struct {
    const char16_t* line;
    const char* volume;  // nullptr: refused, volume unchanged
  } cases[] = {
      {u".vol 100", "Volume 0"},
      {u".vol 50", "Volume -1250"},
      {u".vol 1", "Volume -2475"},
      {u".vol 0", "Volume -2500"},
      {u".vol -10", "Volume -2750"},
      {u".vol 50.5", "Volume -1238"},
      {u".vol 0.02", "Volume -2500"},
      {u".vol 1e2", "Volume 0"},
      {u".vol -300", "Volume -10000"},
      {u".vol -301", "Volume -10000"},
      {u".vol -1e400", "Volume -10000"},
      {u".vol 101", nullptr},
      {u".vol 100.01", nullptr},
      {u".vol 1e400", nullptr},
      {u".vol loud", nullptr},
      {u".vol 5x", nullptr},
      {u".vol nan", nullptr},
      {u".vol \xD800", nullptr},
  };
  for (const auto& c : cases) {
    Harness h;
    h.Line(c.line, 1.0);
    const Text argument = Text(c.line).substr(5);
    if (c.volume != nullptr) {
      EXPECT_THAT(h.Whats(),
                  ElementsAre(c.volume,
                              Faded(Cat({u"• Zolva MP3 D-Ivo - Mp3 Volume at ", argument, u" •"}))))
          << ToUtf8(c.line);
    } else {
      EXPECT_THAT(h.Whats(), ElementsAre(Faded(u"• Dumbass set the volume to a number 1-100 •")))
          << ToUtf8(c.line);
    }
  }
}

// Decision: ".ran" draws among all entries, the first included, and plays
// the drawn one.
TEST(RandomTest, DrawsEveryEntryAndPlaysIt) {
  Harness h;
  std::map<std::string, int> drawn;
  for (int i = 0; i < 150; ++i) {
    h.log.Clear();
    h.Line(u".ran", 0.1);
    const auto whats = h.Whats();
    ASSERT_EQ(whats.size(), 3u);
    EXPECT_EQ(whats[1], "Play");
    const Text name = h.file1.FileName();
    EXPECT_EQ(whats[0], "OpenFile " + ToUtf8(name));
    EXPECT_EQ(whats[2], Faded(Cat({u"• Zolva MP3 D-Ivo - Playing [", name, u"]"})));
    ++drawn[ToUtf8(name)];
  }
  EXPECT_EQ(drawn.size(), 3u);
  EXPECT_GT(drawn["Alpha.mp3"], 0);
}

TEST(RandomTest, EmptyListingAndUnplayableFile) {
  {
    Harness h(std::vector<std::string>{});
    h.Line(u".ran");
    EXPECT_THAT(h.Whats(), IsEmpty());
  }
  {
    Harness h({"Only.mp3"});
    h.media.failing_paths.insert(h.FullPath(u"Only.mp3"));
    h.Line(u".ran");
    EXPECT_THAT(h.Whats(), ElementsAre("OpenFile Only.mp3",
                                       Faded(u"• Zolva MP3 D-Ivo - cannot play [Only.mp3]")));
  }
}

// The announced name is the entry itself: cutting the directory text out of
// the full path would also cut it out of the name (here every dot).
TEST(RandomTest, AnnouncesTheNameWhateverTheDirectoryText) {
  Harness h({"a.b.mp3"});
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(h.root() / "music");
  h.Line(u".dir .");
  h.log.Clear();
  h.Line(u".ran");
  std::filesystem::current_path(before);
  EXPECT_THAT(h.Whats(),
              ElementsAre("OpenFile " + ToUtf8(Cat({u".", Text(1, kPathSeparator), u"a.b.mp3"})),
                          "Play", Faded(u"• Zolva MP3 D-Ivo - Playing [a.b.mp3]")));
}

TEST(DirTest, ChangesTheListingAndStoresTheDirectory) {
  Harness h;
  const std::filesystem::path other = h.root() / "other";
  testing::MakeFiles(other, {"One.mp3", "Two.mp3", "notes.txt"});
  const Text other_text = other.u16string();
  h.Line(Cat({u".dir ", other_text}));
  EXPECT_THAT(h.Whats(),
              ElementsAre(Faded(Cat({u"• Zolva MP3 D-Ivo dir is ", other_text, u" •"}))));
  EXPECT_EQ(h.file1.Path(), other_text);
  EXPECT_EQ(h.Setting(u"mp3dir", u"dir"), other_text);
  h.log.Clear();
  h.Line(u".total");
  EXPECT_THAT(h.Whats(), ElementsAre(Faded(u"• Zolva MP3 D-Ivo • total mp3s [2]")));
}

// A directory the listing refuses is stored and announced all the same; the
// listing keeps what it showed.
TEST(DirTest, RefusedDirectoriesAreStoredAndAnnounced) {
  Harness probe;
  const Text file = (probe.root() / "music" / "Alpha.mp3").u16string();
  const Text missing = (probe.root() / "missing").u16string();
  const Text long_path = Cat({probe.root().u16string(), u"/", Text(5000, u'd')});
  for (const Text& dir : {file, missing, long_path, Text(u"\xD800\xFFFF"), Text(u"a\0b", 3)}) {
    Harness h;
    // The room cuts a long line; the announcement types control characters
    // as spaces.
    const Text said = Cat({u".dir ", dir}).substr(0, kMaxSaidLineLength);
    h.Line(said);
    EXPECT_THAT(
        h.Whats(),
        ElementsAre(Faded(OneLine(Cat({u"• Zolva MP3 D-Ivo dir is ", said.substr(5), u" •"})))));
    EXPECT_EQ(h.file1.Path(), h.MusicPath());
    EXPECT_EQ(h.file1.ListCount(), 3);
    EXPECT_EQ(h.Setting(u"commandtrig", u"trig"), u"");
  }
}

// A setting that cannot be stored is said so, in place of the success text;
// ".dir" still moves the listing.
TEST(TrigTest, AFailedSaveIsAnnounced) {
  Harness h;
  h.Line(u".trig kept");
  std::filesystem::permissions(h.ini(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  const Text saved = u"• Zolva MP3 D-Ivo · could not save mp3.ini: the file is read-only •";
  h.log.Clear();
  h.Line(u".trig lost");
  EXPECT_THAT(h.Whats(), ElementsAre(Faded(saved)));
  h.log.Clear();
  std::filesystem::create_directory(h.root() / "other");
  h.Line(Cat({u".dir ", (h.root() / "other").u16string()}));
  EXPECT_THAT(h.Whats(), ElementsAre(Faded(saved)));
  EXPECT_EQ(h.file1.Path(), (h.root() / "other").u16string());
  EXPECT_EQ(h.Setting(u"commandtrig", u"trig"), u"kept");
  EXPECT_EQ(h.Setting(u"mp3dir", u"dir"), u"");
  // Writable again, so that the next run can clear the directory.
  std::filesystem::permissions(h.ini(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

TEST(TrigTest, StoresTheTriggerOnly) {
  Harness h;
  h.Line(u".dir");  // a directory value to keep
  h.Line(u".trig !go");
  EXPECT_EQ(h.Setting(u"commandtrig", u"trig"), u"!go");
  EXPECT_EQ(h.Setting(u"mp3dir", u"dir"), u"");
  // A trigger that would add lines to the file is not written, and cannot
  // write another setting.
  const std::string before = h.IniBytes();
  h.engine->Chat1_ChatLine(Harness::kMe, u".trig x\r\n[mp3dir]\r\nDIR=/evil");
  EXPECT_EQ(h.Setting(u"mp3dir", u"dir"), u"");
  EXPECT_EQ(h.IniBytes(), before);
}

// ---- Search and numbered choice ----

class SelectionTest : public ::testing::Test {
 protected:
  SelectionTest() : h({"Alpha.mp3", "Beta Song.mp3", "beta_remix.MP3", "Gamma.mp3"}) {}

  // Offers the three entries with a "a" in them... all four have one; "beta"
  // matches two, "mp3" all four.
  void OfferBeta() {
    h.Line(u".play beta", 3.0);
    ASSERT_TRUE(h.engine->SelectionPending());
    h.log.Clear();
  }

  Harness h;
};

TEST_F(SelectionTest, SingleMatchPlaysAtOnce) {
  h.Line(u".play GAM ma", 1.0);
  EXPECT_THAT(h.Whats(),
              ElementsAre("OpenFile Gamma.mp3", Faded(u"• Zolva MP3 D-Ivo playing -[Gamma]")));
  EXPECT_FALSE(h.engine->SelectionPending());
  EXPECT_THAT(h.engine->List2(), IsEmpty());
}

TEST_F(SelectionTest, NoMatchIsSaidPlain) {
  h.Line(u".play zeta", 1.0);
  EXPECT_THAT(h.Whats(), ElementsAre(Plain(u"• Zolva MP3 D-Ivo [no strings found]")));
  EXPECT_FALSE(h.engine->SelectionPending());
}

TEST_F(SelectionTest, SeveralMatchesAreNumberedOneASecondThenOffered) {
  h.Say(u".play mp3");
  // Halfway through the listing no offer stands yet, but List2 is filled.
  bool pending_during = true;
  std::size_t results_during = 0;
  h.At(2.5, [&] {
    pending_during = h.engine->SelectionPending();
    results_during = h.engine->List2().size();
  });
  h.Run(6.0);
  EXPECT_FALSE(pending_during);
  EXPECT_EQ(results_during, 4u);
  EXPECT_THAT(h.Whats(), ElementsAre(Faded(u"• Zolva MP3 D-Ivo  [multiple strings found]"),
                                     Faded(u"•  [0) Alpha.mp3]"), Faded(u"•  [1) Beta Song.mp3]"),
                                     Faded(u"•  [2) beta_remix.MP3]"), Faded(u"•  [3) Gamma.mp3]"),
                                     Plain(u"• Zolva MP3 D-Ivo  [type ''.play'' and 0 - 3 or "
                                           u"''.cancel'']")));
  const auto& e = h.log.events();
  EXPECT_DOUBLE_EQ(e[1].t - e[0].t, 0);
  EXPECT_DOUBLE_EQ(e[2].t - e[0].t, 1);
  EXPECT_DOUBLE_EQ(e[4].t - e[0].t, 3);
  EXPECT_DOUBLE_EQ(e[5].t - e[0].t, 4);
  EXPECT_TRUE(h.engine->SelectionPending());
  EXPECT_THAT(h.engine->List2(),
              ElementsAre(u"Alpha.mp3", u"Beta Song.mp3", u"beta_remix.MP3", u"Gamma.mp3"));
}

// Decision: ".play" with no argument and no offer searches for nothing,
// which every file holds.
TEST_F(SelectionTest, PlayAloneMatchesEverything) {
  for (const char16_t* line : {u".play", u".play ", u".play    "}) {
    Harness fresh({"a.mp3", "b.mp3"});
    fresh.Line(line, 3.0);
    EXPECT_THAT(fresh.engine->List2(), ElementsAre(u"a.mp3", u"b.mp3")) << ToUtf8(line);
    EXPECT_TRUE(fresh.engine->SelectionPending());
  }
}

TEST_F(SelectionTest, ChoosingByNumberSettlesTheOffer) {
  OfferBeta();
  h.Line(u".play 1");
  EXPECT_THAT(h.Whats(), ElementsAre("OpenFile beta_remix.MP3",
                                     Faded(u"• Zolva MP3 D-Ivo  now playing [beta_remix.MP3]")));
  EXPECT_FALSE(h.engine->SelectionPending());
  EXPECT_THAT(h.engine->List2(), IsEmpty());
}

TEST_F(SelectionTest, NumbersAreRoundedHalfToEven) {
  const struct {
    const char16_t* line;
    const char* entry;
  } cases[] = {{u".play 0.5", "b0.mp3"},  {u".play 1.5", "b2.mp3"},  {u".play 2.5", "b2.mp3"},
               {u".play  +1 ", "b1.mp3"}, {u".play -0.4", "b0.mp3"}, {u".play 0.51", "b1.mp3"},
               {u".play 1e0", "b1.mp3"}};
  for (const auto& c : cases) {
    Harness fresh({"b0.mp3", "b1.mp3", "b2.mp3"});
    fresh.Line(u".play b", 4.0);
    fresh.log.Clear();
    fresh.Line(c.line);
    EXPECT_THAT(fresh.Whats(), ::testing::Contains(std::string("OpenFile ") + c.entry))
        << ToUtf8(c.line);
    EXPECT_FALSE(fresh.engine->SelectionPending());
  }
}

// Decision: anything but the number of an entry, and an entry the player
// cannot open, draws the invalid-number message; the offer stands.
TEST_F(SelectionTest, BadChoicesLeaveTheOfferStanding) {
  OfferBeta();
  const std::string invalid = Plain(
      u"<font color=#ffffff><font face=\"arial\">\u00D7\u00AD\u203A tavix\u00B9  [invaled "
      u"number]");
  for (const char16_t* line :
       {u".play 2", u".play -1", u".play 1.5001e0x", u".play alpha", u".play", u".play ",
        u".play 1e400", u".play -32769", u".play 32768", u".play 32767", u".play -0.6",
        u".play 2.5", u".play \xD800", u".play \xFFFF"}) {
    h.log.Clear();
    h.Line(line);
    EXPECT_THAT(h.Whats(), ElementsAre(invalid)) << ToUtf8(line);
    EXPECT_TRUE(h.engine->SelectionPending());
    EXPECT_EQ(h.engine->List2().size(), 2u);
  }
  h.log.Clear();
  h.media.failing_paths.insert(h.FullPath(u"Beta Song.mp3"));
  h.Line(u".play 0");
  EXPECT_THAT(h.Whats(), ElementsAre("OpenFile Beta Song.mp3", invalid));
  EXPECT_TRUE(h.engine->SelectionPending());
  h.log.Clear();
  h.Line(u".play 1");
  EXPECT_THAT(h.Whats(), ElementsAre("OpenFile beta_remix.MP3",
                                     Faded(u"• Zolva MP3 D-Ivo  now playing [beta_remix.MP3]")));
}

TEST_F(SelectionTest, CancelDropsTheOfferAndIsSilentWithoutOne) {
  OfferBeta();
  h.Line(u".cancel");
  EXPECT_THAT(h.Whats(), ElementsAre(Faded(u"• Zolva MP3 D-Ivo  [multiple strings cancelled]")));
  EXPECT_FALSE(h.engine->SelectionPending());
  EXPECT_THAT(h.engine->List2(), IsEmpty());
  h.log.Clear();
  h.Line(u".cancel");
  EXPECT_THAT(h.Whats(), IsEmpty());
  // A new search works again.
  h.Line(u".play alpha");
  EXPECT_THAT(h.Whats(), ::testing::Contains("OpenFile Alpha.mp3"));
}

TEST_F(SelectionTest, TheChoiceOpensInTheDirectoryOfTheMoment) {
  OfferBeta();
  const std::filesystem::path other = h.root() / "other";
  testing::MakeFiles(other, {"x.mp3"});
  h.Line(Cat({u".dir ", other.u16string()}));
  EXPECT_TRUE(h.engine->SelectionPending());
  h.log.Clear();
  h.Line(u".play 0");
  EXPECT_THAT(h.Whats(), ElementsAre("OpenFile " + ToUtf8(other.u16string()) +
                                         ToUtf8(Text(1, kPathSeparator)) + "Beta Song.mp3",
                                     Faded(u"• Zolva MP3 D-Ivo  now playing [Beta Song]")));
}

TEST_F(SelectionTest, TheOfferOutlivesCdMode) {
  OfferBeta();
  h.Line(u".cd");
  h.Line(u".play");  // the CD's ".play"
  h.Line(u".mp3");
  EXPECT_TRUE(h.engine->SelectionPending());
  h.log.Clear();
  h.Line(u".play 1");
  EXPECT_THAT(h.Whats(), ElementsAre("OpenFile beta_remix.MP3",
                                     Faded(u"• Zolva MP3 D-Ivo  now playing [beta_remix.MP3]")));
}

// During the listing's waits no offer stands yet: ".cancel" does nothing and
// the listing goes on to its prompt.
TEST_F(SelectionTest, CancelDuringTheListingDoesNothing) {
  h.Say(u".play beta");
  h.SayAt(0.5, u".cancel");
  h.Run(3.0);
  EXPECT_THAT(h.Whats(),
              ElementsAre(Faded(u"• Zolva MP3 D-Ivo  [multiple strings found]"),
                          Faded(u"•  [0) Beta Song.mp3]"), Faded(u"•  [1) beta_remix.MP3]"),
                          Plain(u"• Zolva MP3 D-Ivo  [type ''.play'' and 0 - 1 or "
                                u"''.cancel'']")));
  EXPECT_TRUE(h.engine->SelectionPending());
}

// A second search during the listing adds to the same results, lists them
// all, and the first listing then goes on and prompts with the new total.
TEST_F(SelectionTest, SecondSearchDuringTheListingAppends) {
  h.Say(u".play beta");
  h.SayAt(0.5, u".play gamma");
  h.Run(10.0);
  const std::string prompt = Plain(u"• Zolva MP3 D-Ivo  [type ''.play'' and 0 - 2 or ''.cancel'']");
  EXPECT_THAT(h.Whats(),
              ElementsAre(Faded(u"• Zolva MP3 D-Ivo  [multiple strings found]"),
                          Faded(u"•  [0) Beta Song.mp3]"),
                          // the second search, inside the first one's wait
                          Faded(u"• Zolva MP3 D-Ivo  [multiple strings found]"),
                          Faded(u"•  [0) Beta Song.mp3]"), Faded(u"•  [1) beta_remix.MP3]"),
                          Faded(u"•  [2) Gamma.mp3]"), prompt,
                          // the first search goes on
                          Faded(u"•  [1) beta_remix.MP3]"), prompt));
  EXPECT_TRUE(h.engine->SelectionPending());
  EXPECT_THAT(h.engine->List2(), ElementsAre(u"Beta Song.mp3", u"beta_remix.MP3", u"Gamma.mp3"));
}

// When a line served during the listing's wait settles (or cancels) the
// results, the waiting listing has nothing left to number: it ends without
// a prompt and without making an offer of an empty list.
TEST_F(SelectionTest, ListingStopsWhenItsResultsAreSettledMeanwhile) {
  const struct {
    const char16_t* line;
    std::string last;
  } cases[] = {
      {u".play 2", Faded(u"• Zolva MP3 D-Ivo  now playing [Gamma]")},
      {u".cancel", Faded(u"• Zolva MP3 D-Ivo  [multiple strings cancelled]")},
  };
  for (const auto& c : cases) {
    Harness s({"Beta Song.mp3", "beta_remix.MP3", "Gamma.mp3"});
    s.Say(u".play beta");
    // At 0.5 s a second search lists three and makes an offer (until 3.55 s);
    // the first listing then numbers its line 1 and waits until 4.55 s.
    s.SayAt(0.5, u".play gamma");
    s.SayAt(4.0, c.line);
    s.Run(8.0);
    EXPECT_FALSE(s.engine->SelectionPending()) << ToUtf8(c.line);
    EXPECT_THAT(s.engine->List2(), IsEmpty());
    const auto whats = s.Whats();
    ASSERT_FALSE(whats.empty());
    EXPECT_EQ(whats.back(), c.last) << ToUtf8(c.line);
  }
}

// Decision: a single match that the player cannot open is said so.
TEST_F(SelectionTest, SingleMatchThatCannotBeOpened) {
  h.media.failing_paths.insert(h.FullPath(u"Gamma.mp3"));
  h.Line(u".play gamma");
  EXPECT_THAT(h.Whats(),
              ElementsAre("OpenFile Gamma.mp3", Faded(u"• Zolva MP3 D-Ivo - cannot play [Gamma]")));
  EXPECT_FALSE(h.engine->SelectionPending());
  EXPECT_THAT(h.engine->List2(), IsEmpty());
}

TEST(SearchTest, CaseAndSpacesDoNotMatterButMp3CaseDoesInTheName) {
  Harness h({"My Song.mp3", "mysong.MP3", "Other.mp3"});
  h.Line(u".play my song", 3.0);
  EXPECT_THAT(h.engine->List2(), ElementsAre(u"My Song.mp3", u"mysong.MP3"));
  h.log.Clear();
  h.Line(u".play 1");
  EXPECT_THAT(h.Whats(),
              ::testing::Contains(Faded(u"• Zolva MP3 D-Ivo  now playing [mysong.MP3]")));
}

// ".play" can choose no number past 32,767: a second search during the
// listing appends only up to there.
TEST(SearchTest, ResultsStopAtTheHighestNumberThatCanBeChosen) {
  // 40,000 files 00000.mp3 ... made by the build.
  const char* many = std::getenv("ZOLVA_MANY_FILES_DIR");
  ASSERT_NE(many, nullptr);
  Harness h;
  ASSERT_TRUE(h.file1.SetPath(FromFsPath(many)));
  h.Say(u".play mp3");
  h.SayAt(0.5, u".play mp3");
  struct Stop {};
  std::size_t during = 0;
  // Both listings would run for hours: unwind them as the program's end does.
  h.At(1.7, [&] {
    during = h.engine->List2().size();
    throw Stop{};
  });
  EXPECT_THROW(h.Run(3.0), Stop);
  EXPECT_EQ(during, CommandEngine::kList2Limit);
}

// ---- CD failures ----

// Decision: a CD operation that fails is told in one line; the mode goes on.
TEST(CdFailureTest, OneLineSaysWhatFailed) {
  const std::string error = Faded(u"• Zolva MP3 D-Ivo · CD error: no disc •");
  const Row rows[] = {
      {u".play", {"CdPlay", error}},           {u".len", {"CdLength", error}},
      {u".trklen", {"CdCurrentTrack", error}}, {u".open", {"CdOpenDoor", error}},
      {u".skip 2", {"CdPlayTrack 2", error}},  {u".close", {"CdCloseDoor", error}},
      {u".stop", {"CdStop", error}},           {u".next", {"CdNext", error}},
      {u".prev", {"CdPrevious", error}},
  };
  Harness h;
  h.EnterCdMode();
  h.cd.broken = true;
  for (const Row& row : rows) {
    h.log.Clear();
    h.Line(row.line, 1.0);
    EXPECT_THAT(h.Whats(), ElementsAreArray(row.events)) << ToUtf8(row.line);
  }
  h.cd.broken = false;
  h.log.Clear();
  h.Line(u".len");
  EXPECT_THAT(h.Whats(), ElementsAre("CdLength", Faded(u"• Zolva MP3 D-Ivo ·  41:07 •")));
}

TEST(CdFailureTest, SkipToATrackThatIsNotThere) {
  Harness h;
  h.EnterCdMode();
  h.Line(u".skip 12abc", 1.0);
  EXPECT_THAT(h.Whats(), ElementsAre("CdPlayTrack 12abc",
                                     Faded(u"• Zolva MP3 D-Ivo · CD error: no track 12abc •")));
}

// ---- Concurrency of the waits ----

// A line served during a wait runs in full; the waiting command then reads
// the state it finds.
TEST(WaitTest, NextReadsTheTrackAfterLinesServedDuringItsWait) {
  Harness h;
  h.EnterCdMode();
  h.Say(u".next");
  h.SayAt(0.2, u".next");
  h.Run(2.0);
  EXPECT_THAT(h.Whats(), ElementsAre("CdNext", "CdNext", "CdCurrentTrack",
                                     Faded(u"• Zolva MP3 D-Ivo · track 5 •"), "CdCurrentTrack",
                                     Faded(u"• Zolva MP3 D-Ivo · track 5 •")));
}

// ---- Bad input ----

// A file name is outside input: announcing it must not type a line break
// into the room, which would post a line of the user's that runs a command.
TEST(BadInputTest, AFileNameWithLineBreaksRunsNoCommand) {
  const std::string evil = "evil\nZedIvo:\t.trig by-filename\r.mp3";
  {
    const std::filesystem::path probe = testing::TestScratchDir("commands-names") / evil;
    if (!std::ofstream(probe)) GTEST_SKIP() << "this file system takes no line breaks in names";
  }
  const struct {
    const char* road;
    std::vector<std::string> files;
    const char16_t* line;
  } kCases[] = {
      {".play", {evil}, u".play evil"},
      {"the numbered listing", {evil, "evil2\nZedIvo:\t.trig by-listing\n.mp3"}, u".play evil"},
      {".ran", {evil}, u".ran"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.road);
    Harness h(c.files);
    h.Line(c.line, 3.0);
    EXPECT_EQ(h.Setting(u"commandtrig", u"trig"), u"");
    bool shown = false;
    for (const auto& line : h.aol.RoomTranscript(h.room)->lines()) {
      EXPECT_NE(line.text.rfind(u".trig", 0), 0u) << ToUtf8(line.text);
      if (line.text.find(u"evil ZedIvo: .trig by-filename ") != Text::npos) shown = true;
    }
    EXPECT_TRUE(shown);
    for (const std::string& what : h.Whats()) {
      if (what.rfind("send ", 0) == 0) {
        EXPECT_EQ(what.find_first_of("\r\n\t"), std::string::npos);
      }
    }
  }
}

TEST(BadInputTest, NeverCrashesNorTouchesOtherSettings) {
  const Text big(100000, u'x');
  const Text junk = Text(u"a\0b\xFFFF\xD800\xDC00z", 7);
  const Text lines[] = {
      Cat({u".sup ", big}),
      Cat({u".play ", big}),
      Cat({u".vol ", big}),
      Cat({u".", big}),
      big,
      Cat({u".sup ", junk}),
      Cat({u".play ", junk}),
      Cat({u".vol ", junk}),
      Cat({u".total ", junk}),
      Text(u".\0play", 6),
      Text(u"\xD800.play", 6),
      u".play 1e400",
      u".play -32769",
      u".play 32768",
      u".vol 1e400",
      u".vol -1e400",
  };
  Harness h;
  h.aol.SetLineLimit(4);  // the scanner rereads the room at every poll
  h.Line(u".trig keep");
  h.Line(u".dir");
  for (const Text& line : lines) {
    const std::string before = h.IniBytes();
    h.Line(line, 0.6);
    // Straight into both tables as well (the faded 100,000 characters once
    // are enough: the client's markup reading is what takes time there).
    if (line.rfind(u".sup ", 0) != 0) {
      h.engine->Chat1_ChatLine(Harness::kMe, line);
      h.engine->Chat2_ChatLine(Harness::kMe, line);
    }
    EXPECT_EQ(h.IniBytes(), before) << ToUtf8(line.substr(0, 40));
  }
  h.EnterCdMode();
  for (const Text& line : {Cat({u".skip ", junk}), Cat({u".skip ", big}), Cat({u".sup ", junk})}) {
    h.Line(line, 0.6);
  }
  EXPECT_EQ(h.Setting(u"commandtrig", u"trig"), u"keep");
  EXPECT_EQ(h.file1.Path(), h.MusicPath());
}

}  // namespace
}  // namespace zolva
