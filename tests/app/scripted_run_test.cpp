// The whole program in its scripted mode: the real binary, headless, on a
// virtual clock, read through its JSON Lines trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/scratch_dir.h"
#include "program_run.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;
using testing::GetLibrary;
using testing::json;
using testing::Quote;
using testing::ReadAll;
using testing::RunProgram;
using testing::RunResult;
using testing::WavData;

// Each test works on its own copy of mp3.ini, so a command that writes settings, such as .trig or
// .dir, leaves the library's shared file as it was.
class ScriptedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TestScratchDir("app-scripted");
    // Without options copy_file throws when the target exists, so this relies on a scratch
    // directory that does not yet hold an mp3.ini.
    fs::copy_file(GetLibrary().ini, dir_ / "mp3.ini");
  }

  // Replaces script.txt at each call but leaves mp3.ini alone, so a second run in one test starts
  // from the settings the first one left.
  RunResult Run(const std::string& script, std::vector<std::string> extra = {}) {
    std::ofstream(dir_ / "script.txt") << script;
    std::vector<std::string> args = {"--script", (dir_ / "script.txt").string(), "--virtual-clock",
                                     "--ini", (dir_ / "mp3.ini").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(dir_, args);
  }

  fs::path dir_;
};

std::vector<json> Events(const RunResult& r, const std::string& kind) {
  std::vector<json> out;
  for (const json& e : r.events) {
    if (e.value("event", "") == kind) out.push_back(e);
  }
  return out;
}

// Index of the first event at or after `from` that has all of `fields`; -1 when none.
int Find(const RunResult& r, const json& fields, int from = 0) {
  // A failed search returns -1, and passing that on as `from` starts again at event 0. A chain of
  // searches therefore needs a check on each index, or a missing step goes unnoticed. Fields of
  // the event that are not asked for are ignored.
  for (int i = std::max(from, 0); i < static_cast<int>(r.events.size()); ++i) {
    bool all = true;
    for (const auto& [key, value] : fields.items()) {
      if (!r.events[i].contains(key) || r.events[i][key] != value) all = false;
    }
    if (all) return i;
  }
  return -1;
}

// Compares the whole text, not a part of it, and takes a line of any speaker.
int FindRoom(const RunResult& r, const std::string& text, int from = 0) {
  return Find(r, {{"event", "room"}, {"text", text}}, from);
}

// An index of -1 becomes a huge unsigned number and makes at() throw, so check the result of Find
// before asking for its time.
double T(const RunResult& r, int index) { return r.events.at(index)["t"].get<double>(); }

// Needs at least one event: back() on an empty list is undefined.
const json& Last(const RunResult& r) { return r.events.back(); }

TEST_F(ScriptedRun, StartUpAnnouncesLoadsTheListingAndEndsWhenTheScriptIsDone) {
  const RunResult r = Run("+3\nZolvaUser: .total\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_GE(r.events.size(), 10u) << r.out;
  for (const json& e : r.events) ASSERT_TRUE(e.contains("t") && e.contains("event")) << e;

  // The intro at once, topmost.
  EXPECT_EQ(r.events[0],
            (json{{"t", 0}, {"event", "window"}, {"window", "frmIntro"}, {"action", "load"}}));
  EXPECT_EQ(Find(r, {{"window", "frmIntro"}, {"action", "topmost"}}), 1);
  // The main window after 2.5 s; announcements and the advert link before it shows.
  const int main_load = Find(r, {{"window", "frmDefault"}, {"action", "load"}});
  ASSERT_GE(main_load, 0);
  EXPECT_DOUBLE_EQ(T(r, main_load), 2.5);
  const int topmost = Find(r, {{"window", "frmDefault"}, {"action", "topmost"}});
  // The first send of the whole trace. Searching from the start lets the comparison below catch
  // one that came before the window was topmost.
  const int made_by = Find(r, {{"event", "send"}});
  const std::vector<json> rooms = Events(r, "room");
  ASSERT_GE(rooms.size(), 4u);
  const std::string prefix = "• Zolva MP3 D-Ivo • Made by the Zedi at Zølva Prøductiøns  • ";
  const std::string first = rooms[0]["text"];
  EXPECT_EQ(first.substr(0, prefix.size()), prefix);
  EXPECT_GT(first.size(), prefix.size());  // the date follows
  EXPECT_EQ(rooms[0]["speaker"], "ZolvaUser");
  EXPECT_EQ(rooms[1]["text"], "• loaded by: ZolvaUser");
  // 0.2 s after the main window's load at 2.5 s.
  EXPECT_DOUBLE_EQ(rooms[1]["t"].get<double>(), 2.7);
  EXPECT_EQ(rooms[2]["text"], "• Get it Here •");
  // The sends carry markup where the room events carry plain text, so they are checked by how they
  // begin and end. The third is the advert link.
  const std::vector<json> sends = Events(r, "send");
  ASSERT_GE(sends.size(), 3u);
  const std::string advert = sends[2]["text"];
  EXPECT_EQ(advert.rfind("<a href=", 0), 0u);
  EXPECT_TRUE(advert.ends_with("•</font></a>")) << advert;
  const std::string faded = sends[0]["text"];
  EXPECT_EQ(faded.rfind("<Font Color=#", 0), 0u);
  const int shown = Find(r, {{"window", "frmDefault"}, {"action", "show"}});
  const int intro_gone = Find(r, {{"window", "frmIntro"}, {"action", "unload"}});
  EXPECT_LT(main_load, topmost);
  EXPECT_LT(topmost, made_by);
  EXPECT_LT(FindRoom(r, "• Get it Here •"), shown);
  EXPECT_LT(shown, intro_gone);

  // File1 lists the folder of mp3.ini.
  EXPECT_GE(FindRoom(r, "• Zolva MP3 D-Ivo • total mp3s [3]"), 0) << r.out;
  EXPECT_EQ(Last(r)["event"], "end");
  EXPECT_EQ(Last(r)["how"], "script-done");
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(ScriptedRun, ExitInMp3ModeEndsThroughTheOutro) {
  const RunResult r = Run("+3\nZolvaUser: .exit\n+10\nZolvaUser: .total\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The capital U matters: the exit in CD mode says "unloaded", and the search compares exactly.
  const int unloaded = FindRoom(r, "• Unloaded by: zolvauser •");
  ASSERT_GE(unloaded, 0) << r.out;
  // Each search starts at the step before it. If a step is missing, its -1 fails its own
  // comparison below, even though the next search then starts over from event 0.
  const int outro = Find(r, {{"window", "frmOutro"}, {"action", "load"}}, unloaded);
  const int top = Find(r, {{"window", "frmOutro"}, {"action", "topmost"}}, outro);
  const int stop = Find(r, {{"event", "media"}, {"call", "Stop"}}, outro);
  const int cd_stop = Find(r, {{"event", "cd"}, {"call", "CdStop"}}, stop);
  const int main_gone = Find(r, {{"window", "frmDefault"}, {"action", "unload"}}, cd_stop);
  ASSERT_GE(outro, 0);
  EXPECT_GT(top, outro);
  EXPECT_GT(stop, top);
  EXPECT_GT(cd_stop, stop);
  EXPECT_GT(main_gone, cd_stop);
  EXPECT_EQ(Last(r)["how"], "outro");
  // The tolerance only covers the rounding of a difference between two doubles.
  EXPECT_NEAR(Last(r)["t"].get<double>() - T(r, outro), 2.5, 1e-9);
  // The scanners went with the main window: the later line is not served.
  EXPECT_EQ(Find(r, {{"text", "• Zolva MP3 D-Ivo • total mp3s [3]"}}), -1);
}

TEST_F(ScriptedRun, ExitInCdModeEndsAtOnceWithoutOutroOrStops) {
  const RunResult r = Run("+3\nZolvaUser: .cd\n+1\nZolvaUser: .exit\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Last(r)["how"], "at-once");
  // These searches cover the whole trace, so -1 means that no such event came at any time, not
  // just after .exit.
  EXPECT_EQ(Find(r, {{"window", "frmOutro"}}), -1);
  EXPECT_EQ(Find(r, {{"event", "media"}, {"call", "Stop"}}), -1);
  EXPECT_EQ(Find(r, {{"event", "cd"}, {"call", "CdStop"}}), -1);
  EXPECT_GE(FindRoom(r, "• unloaded by: zolvauser •"), 0) << r.out;
}

TEST_F(ScriptedRun, HiddenMainWindowStillServesCommands) {
  const RunResult r =
      Run("+3\nZolvaUser: .hide\n+1\nZolvaUser: .total\n+1\nZolvaUser: .show\n+1\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const int hide = Find(r, {{"window", "frmDefault"}, {"action", "hide"}});
  const int hidden = FindRoom(r, "• Zolva MP3 D-Ivo -  Commands Hidden •", hide);
  const int total = FindRoom(r, "• Zolva MP3 D-Ivo • total mp3s [3]", hidden);
  // The main window was also shown at start-up, so this search must begin behind the total. From
  // event 0 it would find that earlier show.
  const int show = Find(r, {{"window", "frmDefault"}, {"action", "show"}}, total);
  const int visible = FindRoom(r, "• Zolva MP3 D-Ivo - Commands Visible •", show);
  EXPECT_GE(hide, 0);
  EXPECT_GT(hidden, hide);
  EXPECT_GT(total, hidden);
  EXPECT_GT(show, total);
  EXPECT_GT(visible, show);
  EXPECT_EQ(Last(r)["how"], "script-done");
}

TEST_F(ScriptedRun, Mp3ModeCommands) {
  const std::string music = GetLibrary().dir.string();
  // All these lines are said in the same instant. The answer to .vol is expected last although it
  // was said first, because that command waits before it acts, and the others are answered
  // meanwhile.
  const RunResult r =
      Run("+3\n"
          "ZolvaUser: .vol 50\n"
          "ZolvaUser: .play beta\n"
          "ZolvaUser: .mute\n"
          "ZolvaUser: .pause\n"
          "Someone: .stop\n"
          "ZolvaUser: .trig go\n"
          "ZolvaUser: .dir " +
          music + "\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int at = 0;
  // The order of this list is part of the test: each event must come behind the one matched before
  // it. Other events may lie between them.
  for (const json& expected : std::vector<json>{
           {{"event", "media"}, {"call", "OpenFile"}, {"arg", music + "/beta.mp3"}},
           {{"event", "room"}, {"text", "• Zolva MP3 D-Ivo playing -[beta]"}},
           {{"event", "room"}, {"text", "• Zolva MP3 D-Ivo Now Mute •"}},
           {{"event", "media"}, {"call", "Mute"}, {"arg", true}},
           {{"event", "media"}, {"call", "Pause"}},
           {{"event", "setting"}, {"section", "commandtrig"}, {"key", "trig"}, {"value", "go"}},
           {{"event", "room"}, {"text", "• Zolva MP3 D-Ivo - Trig is now [go]"}},
           {{"event", "setting"}, {"section", "mp3dir"}, {"key", "dir"}, {"value", music}},
           {{"event", "room"}, {"text", "• Zolva MP3 D-Ivo dir is " + music + " •"}},
           {{"event", "media"}, {"call", "Volume"}, {"arg", -1250}},
           {{"event", "room"}, {"text", "• Zolva MP3 D-Ivo - Mp3 Volume at 50 •"}},
       }) {
    const int found = Find(r, expected, at);
    EXPECT_GE(found, 0) << "missing after event " << at << ": " << expected << "\n" << r.out;
    // A missing event leaves the position where it was, so the rest are still looked for and one
    // gap does not make all later ones fail.
    if (found >= 0) at = found + 1;
  }
  // Another speaker's command is dropped.
  EXPECT_EQ(FindRoom(r, "• Zolva MP3 D-Ivo Now Stopped •"), -1);
  EXPECT_EQ(Find(r, {{"event", "media"}, {"call", "Stop"}}), -1);
  EXPECT_EQ(Last(r)["how"], "script-done");
}

TEST_F(ScriptedRun, NumberedListingRunsToItsEndBeforeTheScriptIsDone) {
  const RunResult r = Run("+3\nZolvaUser: .play a\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const int many = FindRoom(r, "• Zolva MP3 D-Ivo  [multiple strings found]");
  ASSERT_GE(many, 0) << r.out;
  // The choices count from 0, so "0 - 2" stands for three matches: "a" fits each of the three
  // files that .total reports.
  const int prompt = Find(r, {{"event", "room"},
                              {"text",
                               "• Zolva MP3 D-Ivo  [type ''.play'' and "
                               "0 - 2 or ''.cancel'']"}});
  ASSERT_GT(prompt, many) << r.out;
  // Three numbered lines, a second apart, then the prompt; the run ends after it.
  EXPECT_GE(T(r, prompt) - T(r, many), 3.0);
  EXPECT_EQ(Last(r)["how"], "script-done");
  EXPECT_GE(Last(r)["t"].get<double>(), T(r, prompt));
}

TEST_F(ScriptedRun, CdModeCommandsOnADiscImage) {
  // Lines said right behind a switch are served by the other mode's scanner;
  // the script spaces them so that each command has answered before the next.
  const RunResult r =
      Run("+3\nZolvaUser: .cd\n+0.5\nZolvaUser: .play\n+1\nZolvaUser: .stop\n"
          "+0.5\nZolvaUser: .mp3\n+0.5\nZolvaUser: .total\n",
          {"--cd-device", GetLibrary().cue.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int at = 0;
  // Texts of the CD player and of the switch back have a middle dot after the program's name,
  // those of the mp3 player a bullet, and the comparison tells them apart. The track in "result"
  // is the string "1", which does not equal the number 1.
  for (const json& expected : std::vector<json>{
           {{"event", "room"}, {"text", "• Zolva MP3 D-Ivo · CD player enabled •"}},
           {{"event", "cd"}, {"call", "CdPlay"}, {"ok", true}},
           {{"event", "cd"}, {"call", "CdCurrentTrack"}, {"result", "1"}, {"ok", true}},
           {{"event", "room"}, {"text", "• Zolva MP3 D-Ivo · now playing track 1 •"}},
           {{"event", "cd"}, {"call", "CdStop"}, {"ok", true}},
           {{"event", "room"}, {"text", "• Zolva MP3 D-Ivo · stopped playing track 1 •"}},
           {{"event", "room"}, {"text", "• Zolva MP3 D-Ivo · mp3 player enabled •"}},
           {{"event", "room"}, {"text", "• Zolva MP3 D-Ivo • total mp3s [3]"}},
       }) {
    const int found = Find(r, expected, at);
    EXPECT_GE(found, 0) << "missing after event " << at << ": " << expected << "\n" << r.out;
    if (found >= 0) at = found + 1;
  }
}

TEST_F(ScriptedRun, VirtualClockRunsRepeatExactly) {
  // The choice ".play 1" comes 0.5 s into a listing of about 3 s, so the runs must also agree on
  // how an unfinished listing is cut into. Both share one mp3.ini; a .trig or .dir here could make
  // the second run differ through the settings alone.
  const std::string script =
      "+3\nZolvaUser: .vol 20\nZolvaUser: .play a\n+0.5\nZolvaUser: .play 1\n";
  const RunResult first = Run(script);
  const RunResult second = Run(script);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, second.out);
}

TEST_F(ScriptedRun, ScriptFromStandardInputAndBadScripts) {
  std::ofstream(dir_ / "script.txt") << "# a comment\n\n+3\r\nZolvaUser: .total\r\n";
  // Run always names a script file, so the shell starts the program here, with "-" for standard
  // input. The script has CRLF ends, a comment and a blank line, which must not reach the room as
  // commands.
  const std::string command = Quote(ZOLVA_PROGRAM) + " --script - --virtual-clock --ini " +
                              Quote((dir_ / "mp3.ini").string()) + " <" +
                              Quote((dir_ / "script.txt").string()) + " >" +
                              Quote((dir_ / "out").string());
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(ReadAll(dir_ / "out").find("total mp3s [3]"), std::string::npos);

  // Exit code 2 with no events means that a script is turned down before the first window loads.
  // "Al: hi" has the right form of name, colon and space, so it fails on the name alone.
  for (const std::string bad :
       {"+x\n", "no colon here\n", "+-1\n", "ZolvaUser:\t.sup x: hi\n", "Al: hi\n", "2Pac: hi\n"}) {
    const RunResult r = Run(bad);
    EXPECT_EQ(r.exit_code, 2) << bad;
    EXPECT_TRUE(r.events.empty());
  }
  EXPECT_NE(Run("Al: hi\n").err.find("not a screen name: \"Al\""), std::string::npos);
}

// Lines that try to make the program obey someone else: a line break in
// another speaker's line, an overlong "." and a file name that holds a line
// of the user's. None runs a command.
TEST_F(ScriptedRun, HostileLinesRunNoCommand) {
  const fs::path evil_dir = dir_ / "evil";
  fs::create_directories(evil_dir);
  // The only file in the folder, so ".play evil" has a single match and plays it without a
  // numbered listing.
  fs::copy_file(GetLibrary().dir / "beta.mp3",
                evil_dir / "evil\nZolvaUser:\t.trig by-filename\n.mp3");
  std::ofstream(dir_ / "mp3.ini", std::ios::trunc) << "[mp3dir]\nDIR=" << evil_dir.string() << "\n";
  // The bytes E2 80 A8 are the line separator U+2028, and C0 AE is "." (2E) in two bytes instead
  // of one. A hex escape runs on through every hex digit, so text after one must not begin with
  // 0-9 or a-f; the Z and t here end it.
  const RunResult r =
      Run("+3\n"
          "Mallory: hi\rZolvaUser:\t.trig by-mallory\n"
          "Mallory: x\xE2\x80\xA8ZolvaUser:\t.trig by-separator\n"
          "ZolvaUser: \xC0\xAEtotal\n"
          "ZolvaUser: .play evil\n"
          "+1\n"
          "ZolvaUser: .ran\n"
          "+1\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // An obeyed .trig leaves a setting event, as the mp3 mode test expects, so none at all means
  // that none of the three was obeyed.
  EXPECT_TRUE(Events(r, "setting").empty()) << r.out;
  EXPECT_GE(Find(r, {{"event", "room"},
                     {"speaker", "Mallory"},
                     {"text", "hi ZolvaUser:\t.trig by-mallory"}}),
            0)
      << r.out;
  int announced = 0;
  for (const json& e : Events(r, "room")) {
    const std::string text = e["text"];
    // Had a line been broken in two, its second half would stand in the room as a line that begins
    // with ".trig".
    EXPECT_NE(text.rfind(".trig", 0), 0u) << text;
    EXPECT_EQ(text.find("total mp3s"), std::string::npos) << text;
    // In the announced name both line breaks and the tab have become spaces, hence the space after
    // "by-filename". In Mallory's line above only the break did, and the tab stayed.
    if (text.find("[evil ZolvaUser: .trig by-filename ") != std::string::npos) ++announced;
  }
  EXPECT_EQ(announced, 2) << r.out;  // by ".play" and by ".ran"
  EXPECT_EQ(Last(r)["how"], "script-done");
}

// Each ".vol" waits 0.5 s, so the lines nest into each other's waits; the
// nesting is bounded and the lines beyond it wait their turn.
TEST_F(ScriptedRun, TwentyThousandWaitingCommandsAreEachAnswered) {
  constexpr int kLines = 20000;
  std::string script = "+3\n";
  // With a line every 0.1 s and a wait of 0.5 s, about five new commands arrive during each wait.
  // The volumes go round from 0 to 100.
  for (int i = 0; i < kLines; ++i)
    script += "ZolvaUser: .vol " + std::to_string(i % 101) + "\n+0.1\n";
  const RunResult r = Run(script);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int answered = 0;
  for (const json& e : Events(r, "room")) {
    // Only the start is compared, as the volume at the end differs from line to line. The count
    // shows that none is lost or answered twice, not that the order is kept.
    if (e["text"].get<std::string>().rfind("\u2022 Zolva MP3 D-Ivo - Mp3 Volume at ", 0) == 0) {
      ++answered;
    }
  }
  EXPECT_EQ(answered, kLines);
  EXPECT_EQ(Last(r)["how"], "script-done");
}

// The room keeps 500 lines; the scanner reads at every change, before the
// trim, so neither a burst nor identical lines are lost.
TEST_F(ScriptedRun, EveryLineOfABurstOrOfIdenticalLinesIsAnswered) {
  const struct {
    const char* name;
    int lines;
    const char* apart;  // the script's wait between two lines; "" for none
  } kCases[] = {
      {"10,000 lines in one instant", 10000, ""},
      {"1,000 identical lines 1 ms apart into a full room", 1000, "+0.001\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string script = "+3\n";
    // Fills the room to its 500 lines first, so that every command after this pushes an older line
    // out.
    for (int i = 0; i < 500; ++i) script += "Someone: filling the room\n";
    for (int i = 0; i < c.lines; ++i) script += std::string("ZolvaUser: .sup x\n") + c.apart;
    const RunResult r = Run(script);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int answered = 0;
    for (const json& e : Events(r, "room")) {
      // All answers are the same text, so only their number can show a lost line, or one answered
      // twice.
      if (e["text"] == "\u2022  x Sup Dawg \u2022") ++answered;
    }
    EXPECT_EQ(answered, c.lines);
  }
}

// Every road to the end closes the outputs: the WAV holds all that was
// played, under a header that says so.
TEST_F(ScriptedRun, WavOutputIsWholeOnEveryRoadToTheEnd) {
  const std::optional<std::string> expected = WavData(GetLibrary().reference_wav);
  // Without this an empty reference would match an empty recording, and the size check below would
  // prove nothing.
  ASSERT_TRUE(expected && !expected->empty());

  struct Road {
    std::string script;
    std::string how;
  };
  // One road for each way to end: the script runs out, .exit in mp3 mode, and .exit in CD mode,
  // which needs the .cd before it.
  for (const Road& road : std::vector<Road>{
           {"+3\nZolvaUser: .play beta\n+1\n", "script-done"},
           {"+3\nZolvaUser: .play beta\n+1\nZolvaUser: .exit\n", "outro"},
           {"+3\nZolvaUser: .play beta\n+1\nZolvaUser: .cd\n+1\nZolvaUser: .exit\n", "at-once"},
       }) {
    const fs::path wav = dir_ / "played.wav";
    // Removes the recording of the road before, which would otherwise pass for this one's if the
    // program wrote nothing.
    fs::remove(wav);
    // The real clock: the file is played to its end before the road is taken.
    std::ofstream(dir_ / "script.txt") << road.script;
    // Calls RunProgram directly because Run always adds --virtual-clock. The wait of 1 s in the
    // scripts must outlast beta.mp3: a longer file would be cut short by .cd or .exit, and the
    // sizes would differ.
    const RunResult r =
        RunProgram(dir_, {"--script", (dir_ / "script.txt").string(), "--ini",
                          (dir_ / "mp3.ini").string(), "--audio", "wav:" + wav.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Last(r)["how"], road.how);
    const std::optional<std::string> played = WavData(wav);
    ASSERT_TRUE(played) << road.how;
    // Frame for frame as long as the reference decoder's (whose rounding
    // may differ in the last bit).
    EXPECT_EQ(played->size(), expected->size()) << road.how;
  }
}

}  // namespace
}  // namespace zolva
