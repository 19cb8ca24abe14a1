// The application shell over the headless toolkit, on a virtual clock, with
// the simulated chat client and recording players, wired by the program's own
// Program.
#include "app/application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/headless/headless_toolkit.h"
#include "app/program.h"
#include "chatroom/simulated/simulated_aol.h"
#include "common/scratch_dir.h"
#include "settings/ini/ini_profile_store.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

namespace fs = std::filesystem;

// Both recorders write into the fixture's one log, so a test can check the order of calls across
// the MP3 and the CD player.
class RecordingMedia final : public MediaPlayer {
 public:
  explicit RecordingMedia(std::vector<std::string>& log) : log_(log) {}
  bool OpenFile(const Text& path) override {
    log_.push_back("OpenFile " + ToUtf8(path));
    return true;
  }
  void Play() override { log_.push_back("Play"); }
  void Pause() override { log_.push_back("Pause"); }
  void Stop() override { log_.push_back("Stop"); }
  void SetMute(bool mute) override { log_.push_back(mute ? "Mute" : "Unmute"); }
  void SetVolume(std::int32_t volume) override {
    log_.push_back("Volume " + std::to_string(volume));
  }
  double Duration() override { return 0; }

 private:
  std::vector<std::string>& log_;
};

class RecordingCd final : public CdPlayer {
 public:
  explicit RecordingCd(std::vector<std::string>& log) : log_(log) {}
  CdReply CdPlay() override { return Log("CdPlay"); }
  CdReply CdLength() override { return Log("CdLength", u"40:00"); }
  CdReply CdTrackLength(const Text&) override { return Log("CdTrackLength", u"03:00"); }
  CdReply CdStop() override { return Log("CdStop"); }
  CdReply CdNext() override { return Log("CdNext"); }
  CdReply CdPrevious() override { return Log("CdPrevious"); }
  CdReply CdCurrentTrack() override { return Log("CdCurrentTrack", u"1"); }
  CdReply CdPlayTrack(const Text&) override { return Log("CdPlayTrack"); }
  CdReply CdCloseDoor() override { return Log("CdCloseDoor"); }
  CdReply CdOpenDoor() override { return Log("CdOpenDoor"); }

 private:
  // Records the call and answers it as a success, so no CD command in these tests meets a failing
  // drive; calls that have nothing to report give an empty value.
  CdReply Log(const char* call, Text value = {}) {
    log_.push_back(call);
    return CdReply::Ok(std::move(value));
  }
  std::vector<std::string>& log_;
};

class FixedDate final : public DateSource {
 public:
  Text ShortDate() override { return u"12/15/2026"; }
};

// The same single byte serves as all three pictures, since no test in this fixture looks at what
// is drawn.
constexpr std::uint8_t kNoPicture[1] = {0};

class ApplicationTest : public ::testing::Test {
 protected:
  // Lays out two music folders before the program starts: three empty files in the one mp3.ini
  // names, and one in another for the change of folder. Names are enough, as RecordingMedia
  // doesn't read the files.
  ApplicationTest() : dir_(testing::TestScratchDir("app-application")) {
    fs::create_directories(dir_ / "music");
    fs::create_directories(dir_ / "other");
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) std::ofstream(dir_ / "music" / name);
    std::ofstream(dir_ / "other" / "z.mp3");
    ini_ = dir_ / "mp3.ini";
    std::ofstream(ini_) << "[mp3dir]\nDIR=" << (dir_ / "music").string() << "\n";
  }

  // Separate from the constructor so that a test can first take away the settings file, the
  // welcome window or the client. The callback only notes how the program ended; RunUntil catches
  // the exception that leaves the loop.
  void Start() {
    program_.emplace(PlatformParts{toolkit_, loop_, aol_, media_, cd_, store_, ini_, date_,
                                   Artwork{kNoPicture, kNoPicture, kNoPicture}},
                     [this](EndHow how) { ended_ = how; });
    app_ = &program_->application();
    app_->Start();
  }

  // Runs the program until `t` on the virtual clock or until it ends.
  void RunUntil(double t) {
    if (ended_) return;
    bool reached = false;
    const auto timer = loop_.AddTimer(
        t - clock_.Now(), [&reached] { reached = true; }, EventLoop::Fires::kOnce);
    try {
      while (!reached) {
        if (!loop_.RunPending()) loop_.WaitUntil(EventLoop::kForever);
      }
    } catch (const ProgramEnded& end) {
      EXPECT_EQ(end.how, ended_);
      end_time_ = clock_.Now();
      loop_.RemoveTimer(timer);
    }
  }

  // Bob is the name the simulated client is signed on with, so these lines count as the user's own
  // commands.
  void Say(const char16_t* text) { aol_.Say(room_, u"Bob", text); }

  std::vector<Text> RoomTexts() const {
    std::vector<Text> texts;
    for (const auto& line : aol_.RoomTranscript(room_)->lines()) texts.push_back(line.text);
    return texts;
  }

  bool Logged(const std::string& call) const {
    return std::find(log_.begin(), log_.end(), call) != log_.end();
  }

  fs::path dir_;
  fs::path ini_;
  // Members are built in this order and destroyed in reverse: the loop needs the clock, the room
  // needs the client, the players need the log, and `program_` comes after all that it is handed,
  // so it goes before them.
  VirtualClock clock_;
  HeadlessToolkit toolkit_;
  EventLoop loop_{clock_};
  SimulatedAol aol_{u"Bob"};
  WindowHandle room_ = aol_.OpenRoom(u"Lobby");
  std::vector<std::string> log_;
  RecordingMedia media_{log_};
  RecordingCd cd_{log_};
  IniProfileStore store_;
  FixedDate date_;
  std::optional<EndHow> ended_;
  double end_time_ = -1;
  std::optional<Program> program_;
  Application* app_ = nullptr;
};

TEST_F(ApplicationTest, WindowsHaveTheirSizesFramesPlacesAndTimes) {
  Start();
  RunUntil(2.4);
  const auto& intro = toolkit_.state(WindowId::kIntro);
  EXPECT_TRUE(intro.visible && intro.topmost);
  EXPECT_EQ(intro.layout.client_width, 385);
  EXPECT_EQ(intro.layout.client_height, 193);
  EXPECT_EQ(intro.layout.frame, Frame::kNone);
  EXPECT_EQ(intro.layout.placement, Placement::kCenterScreen);
  EXPECT_FALSE(toolkit_.state(WindowId::kMain).loaded);

  RunUntil(2.8);
  const auto& main = toolkit_.state(WindowId::kMain);
  EXPECT_TRUE(main.visible && main.topmost);
  EXPECT_EQ(main.layout.client_width, 335);
  EXPECT_EQ(main.layout.client_height, 190);
  EXPECT_EQ(main.layout.frame, Frame::kFixedSingle);
  EXPECT_EQ(main.layout.placement, Placement::kSystemDefault);
  EXPECT_FALSE(toolkit_.state(WindowId::kIntro).loaded);
  // The main window shows before the intro goes, and only after its load.
  const auto& calls = toolkit_.calls();
  // Index of the first such call. One that was never made gets calls.size(), so a missing earlier
  // step fails the comparison.
  const auto at = [&](const char* call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  EXPECT_LT(at("Load:frmDefault"), at("KeepOnTop:frmDefault"));
  EXPECT_LT(at("KeepOnTop:frmDefault"), at("Show:frmDefault"));
  EXPECT_LT(at("Show:frmDefault"), at("Unload:frmIntro"));

  Say(u".exit");
  // Said at 2.8 and obeyed about 0.2 s later, `.exit` leaves the outro up from about 3.0 to 5.5,
  // so at 4 it is showing and the program still runs.
  RunUntil(4);
  const auto& outro = toolkit_.state(WindowId::kOutro);
  EXPECT_TRUE(outro.visible && outro.topmost);
  EXPECT_EQ(outro.layout.client_width, 385);
  EXPECT_EQ(outro.layout.client_height, 241);
  EXPECT_EQ(outro.layout.frame, Frame::kFixedSingle);
  EXPECT_EQ(outro.layout.placement, Placement::kCenterScreen);
  EXPECT_FALSE(toolkit_.state(WindowId::kMain).loaded);
  EXPECT_FALSE(ended_.has_value());
  RunUntil(10);
  EXPECT_EQ(ended_, EndHow::kOutro);
  // ".exit" waited 0.2 s after a scanner read; the outro stayed 2.5 s.
  EXPECT_NEAR(end_time_, 2.8 + 0.2 + 2.5, 0.15);
  // Searched as a pair: CdStop must follow Stop directly, with no other player call between.
  const std::vector<std::string> stops = {"Stop", "CdStop"};
  EXPECT_TRUE(std::search(log_.begin(), log_.end(), stops.begin(), stops.end()) != log_.end());
}

TEST_F(ApplicationTest, HelpListHoldsTheThirtyOneLines) {
  Start();
  RunUntil(3);
  const std::vector<Text>& lines = toolkit_.help_lines();
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[0], u"               Mp3 Player Options       ");
  EXPECT_EQ(lines[19], u"               Cd Player Options       ");
  EXPECT_EQ(lines[12], u".total - counts total mp3s");
  // rfind from position 0 is a prefix test; the size check then asks for some text after the dash,
  // whatever it says.
  EXPECT_EQ(lines[10].rfind(u".unpause  -  ", 0), 0u);
  EXPECT_GT(lines[10].size(), Text(u".unpause  -  ").size());
  // Entries 28 to 30 repeat 16 to 18, so `.ad` closes both the MP3 part and the CD part.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[28 + i], lines[16 + i]);
  EXPECT_EQ(lines[30], u".ad  -  advertises the prog");
}

TEST_F(ApplicationTest, StartsWithoutWelcomeWindowOrSettingsFile) {
  aol_.RemoveWelcome();
  fs::remove(ini_);
  Start();
  RunUntil(3);
  EXPECT_TRUE(toolkit_.state(WindowId::kMain).visible);
  EXPECT_EQ(toolkit_.help_lines().size(), 31u);
  const std::vector<Text> texts = RoomTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], u"• Zolva MP3 D-Ivo • Made by the Zedi at Zølva Prøductiøns  • 12/15/2026");
  // With no welcome window there is no name to read, so the line ends after the colon and its
  // space.
  EXPECT_EQ(texts[1], u"• loaded by: ");
  EXPECT_EQ(texts[2], u"• Get it Here •");
  EXPECT_TRUE(program_->scanners().chat1().IsScanning());
  EXPECT_FALSE(program_->scanners().chat2().IsScanning());
}

TEST_F(ApplicationTest, StartsWithoutChatClient) {
  aol_.CloseClient();
  Start();
  RunUntil(3);
  EXPECT_TRUE(toolkit_.state(WindowId::kMain).visible);
  EXPECT_EQ(toolkit_.help_lines().size(), 31u);
  EXPECT_EQ(toolkit_.file_entries().size(), 3u);
}

TEST_F(ApplicationTest, CloseButtonEndsAtOnceEvenInsideAWait) {
  Start();
  RunUntil(3);
  Say(u".vol 50");
  // The click comes while ".vol" waits its 0.5 s.
  bool busy_at_click = false;
  loop_.AddTimer(
      0.2,
      [&] {
        busy_at_click = app_->Busy();
        toolkit_.ClickCloseButton();
      },
      EventLoop::Fires::kOnce);
  RunUntil(10);
  EXPECT_TRUE(busy_at_click);
  EXPECT_EQ(ended_, EndHow::kAtOnce);
  EXPECT_LT(end_time_, 3.5);
  EXPECT_FALSE(Logged("Stop"));
  EXPECT_FALSE(Logged("CdStop"));
  EXPECT_FALSE(Logged("Volume -1250"));  // the waiting command never went on
  EXPECT_FALSE(toolkit_.state(WindowId::kOutro).loaded);
}

// After `.cd`, `.exit` goes the short way: no outro, and neither player is told to stop. The half
// second between lets `.cd` be handled first.
TEST_F(ApplicationTest, CdExitEndsAtOnce) {
  Start();
  RunUntil(3);
  Say(u".cd");
  RunUntil(3.5);
  Say(u".exit");
  RunUntil(10);
  EXPECT_EQ(ended_, EndHow::kAtOnce);
  EXPECT_FALSE(Logged("Stop"));
  EXPECT_FALSE(Logged("CdStop"));
}

TEST_F(ApplicationTest, WindowManagerCloseOfTheMainWindowTakesTheOutroRoad) {
  Start();
  RunUntil(3);
  toolkit_.RequestClose(WindowId::kIntro);  // no longer there: nothing
  // Posted, so that the close is handled inside RunUntil's loop, where ProgramEnded is caught.
  loop_.Post([this] { toolkit_.RequestClose(WindowId::kMain); });
  RunUntil(10);
  EXPECT_EQ(ended_, EndHow::kOutro);
  EXPECT_TRUE(Logged("Stop"));
  EXPECT_TRUE(Logged("CdStop"));
}

// Hiding must leave the window loaded, and commands are still answered meanwhile: [3] counts the
// three files in the music folder.
TEST_F(ApplicationTest, HideAndShowKeepServingCommands) {
  Start();
  RunUntil(3);
  Say(u".hide");
  RunUntil(3.5);
  EXPECT_FALSE(toolkit_.state(WindowId::kMain).visible);
  EXPECT_TRUE(toolkit_.state(WindowId::kMain).loaded);
  Say(u".total");
  RunUntil(4);
  EXPECT_EQ(RoomTexts().back(), u"• Zolva MP3 D-Ivo • total mp3s [3]");
  Say(u".show");
  RunUntil(4.5);
  EXPECT_TRUE(toolkit_.state(WindowId::kMain).visible);
  EXPECT_TRUE(toolkit_.state(WindowId::kMain).topmost);
}

TEST_F(ApplicationTest, PictureDragsAndFileListSelects) {
  Start();
  RunUntil(3);
  toolkit_.PressMainPicture();
  EXPECT_EQ(toolkit_.calls().back(), "Drag:frmDefault");

  EXPECT_EQ(toolkit_.file_entries(), (std::vector<Text>{u"a.mp3", u"b.mp3", u"c.mp3"}));
  EXPECT_EQ(toolkit_.file_selected(), -1);
  toolkit_.ClickFileEntry(1);
  EXPECT_EQ(program_->file1().ListIndex(), 1);
  EXPECT_EQ(toolkit_.file_selected(), 1);
  toolkit_.ClickFileEntry(3);  // no such entry: the selection stays
  EXPECT_EQ(program_->file1().ListIndex(), 1);
  EXPECT_EQ(toolkit_.file_selected(), 1);

  // A new directory shows at once.
  const Text other = FromUtf8((dir_ / "other").string());
  aol_.Say(room_, u"Bob", u".dir " + other);
  RunUntil(3.5);
  // `other` holds only z.mp3, so the earlier three names must be gone and not merely added to.
  EXPECT_EQ(toolkit_.file_entries(), (std::vector<Text>{u"z.mp3"}));
}

}  // namespace
}  // namespace zolva
