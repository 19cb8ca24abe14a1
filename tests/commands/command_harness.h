#pragma once
// The command engine as the program wires it: the simulated chat client, the
// real driver and two real scanners on an event loop over a virtual clock,
// a listing of a scratch directory and a scratch mp3.ini. Only the players,
// the window operations and the date are recording stand-ins. Everything the
// engine does lands in one log, in order, with the clock's time.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chatroom/chat_room.h"
#include "chatroom/chat_scanner.h"
#include "chatroom/forwarding_window_manager.h"
#include "chatroom/mode_scanners.h"
#include "chatroom/simulated/simulated_aol.h"
#include "commands/command_engine.h"
#include "common/scratch_dir.h"
#include "library/file_list.h"
#include "settings/ini/ini_profile_store.h"
#include "settings/settings.h"
#include "styling/fade.h"
#include "util/event_loop.h"
#include "util/utilities.h"

namespace zolva::testing {

struct Event {
  double t;
  std::string what;
};

class Log {
 public:
  explicit Log(const Clock& clock) : clock_(clock) {}
  void Add(std::string what) { events_.push_back({clock_.Now(), std::move(what)}); }
  void Clear() { events_.clear(); }
  const std::vector<Event>& events() const { return events_; }
  std::vector<std::string> Whats() const {
    std::vector<std::string> out;
    for (const Event& e : events_) out.push_back(e.what);
    return out;
  }

 private:
  const Clock& clock_;
  std::vector<Event> events_;
};

inline std::string Shown(TextView text) { return ToUtf8(FromCodePage(ToCodePage(text))); }
// What the entry box receives for an announcement and for a plain line.
inline std::string Faded(TextView text) { return "send " + Shown(FadeMarkup(text)); }
inline std::string Plain(TextView text) { return "send " + Shown(text); }

// Passes everything to the simulated client and logs what is typed into it.
class RecordingWindows final : public ForwardingWindowManager {
 public:
  RecordingWindows(WindowManager& inner, Log& log) : ForwardingWindowManager(inner), log_(log) {}
  void SetText(WindowHandle window, std::string_view text) override {
    log_.Add("send " + ToUtf8(FromCodePage(text)));
    inner().SetText(window, text);
  }

 private:
  Log& log_;
};

class RecordingMedia final : public MediaPlayer {
 public:
  explicit RecordingMedia(Log& log) : log_(log) {}
  bool OpenFile(const Text& path) override {
    log_.Add("OpenFile " + ToUtf8(path));
    return failing_paths.count(path) == 0;
  }
  void Play() override { log_.Add("Play"); }
  void Pause() override { log_.Add("Pause"); }
  void Stop() override { log_.Add("Stop"); }
  void SetMute(bool mute) override { log_.Add(mute ? "Mute on" : "Mute off"); }
  void SetVolume(std::int32_t volume) override { log_.Add("Volume " + std::to_string(volume)); }
  double Duration() override { return 0; }

  std::set<Text> failing_paths;

 private:
  Log& log_;
};

// A disc of `tracks` tracks; `broken` makes every operation fail.
class RecordingCd final : public CdPlayer {
 public:
  explicit RecordingCd(Log& log) : log_(log) {}
  CdReply CdPlay() override { return Call("CdPlay"); }
  CdReply CdLength() override { return Read("CdLength", u"41:07"); }
  CdReply CdTrackLength(const Text& t) override {
    return Read("CdTrackLength " + ToUtf8(t), u"04:05");
  }
  CdReply CdStop() override { return Call("CdStop"); }
  CdReply CdNext() override {
    ++track;
    return Call("CdNext");
  }
  CdReply CdPrevious() override {
    --track;
    return Call("CdPrevious");
  }
  CdReply CdCurrentTrack() override { return Read("CdCurrentTrack", DecimalText(track)); }
  CdReply CdPlayTrack(const Text& t) override {
    log_.Add("CdPlayTrack " + ToUtf8(t));
    if (broken) return CdReply::Fail(u"no disc");
    if (t.size() == 1 && t[0] >= u'1' && t[0] < u'1' + tracks) return CdReply::Ok();
    return CdReply::Fail(u"no track " + t);
  }
  CdReply CdCloseDoor() override { return Call("CdCloseDoor"); }
  CdReply CdOpenDoor() override { return Call("CdOpenDoor"); }

  int track = 3;
  int tracks = 9;
  bool broken = false;

 private:
  CdReply Call(std::string what) {
    log_.Add(std::move(what));
    return broken ? CdReply::Fail(u"no disc") : CdReply::Ok();
  }
  CdReply Read(std::string what, Text value) {
    log_.Add(std::move(what));
    return broken ? CdReply::Fail(u"no disc") : CdReply::Ok(std::move(value));
  }
  Log& log_;
};

class RecordingWindowOps final : public WindowOps {
 public:
  explicit RecordingWindowOps(Log& log) : log_(log) {}
  void HideMain() override { log_.Add("HideMain"); }
  void ShowMain() override { log_.Add("ShowMain"); }
  void UnloadMain() override { log_.Add("UnloadMain"); }
  // Logged, then the end unwinds the command like the program's does; the
  // harness's Run stops there.
  [[noreturn]] void EndAtOnce() override {
    log_.Add("EndAtOnce");
    throw EndedAtOnce{};
  }
  struct EndedAtOnce {};

 private:
  Log& log_;
};

class FixedDate final : public DateSource {
 public:
  Text ShortDate() override { return u"12/15/2026"; }
};

// The real scanner, with its starts and stops logged.
class RecordingScanner final : public Scanner {
 public:
  RecordingScanner(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
  void Attach(ChatScanner& scanner) { scanner_ = &scanner; }
  void ScanStart() override {
    log_.Add(name_ + ".ScanStart");
    scanner_->ScanStart();
  }
  void ScanStop() override {
    log_.Add(name_ + ".ScanStop");
    scanner_->ScanStop();
  }
  bool IsScanning() const override { return scanner_->IsScanning(); }

 private:
  std::string name_;
  Log& log_;
  ChatScanner* scanner_ = nullptr;
};

// A fresh scratch directory for each harness (a test may make several).
inline std::filesystem::path ScratchDir(const std::string& label) {
  static int counter = 0;
  return TestScratchDir("commands", label + "_" + std::to_string(++counter));
}

inline void MakeFiles(const std::filesystem::path& dir, const std::vector<std::string>& names) {
  std::filesystem::create_directories(dir);
  for (const std::string& name : names) std::ofstream(dir / std::filesystem::u8path(name)).flush();
}

inline const std::vector<std::string> kDefaultFiles = {"Alpha.mp3", "Beta Song.mp3",
                                                       "beta_remix.MP3"};

class Harness {
 public:
  static constexpr char16_t kMe[] = u"ZedIvo";

  explicit Harness(const std::vector<std::string>& files = kDefaultFiles)
      : root_(ScratchDir("engine")),
        music_(root_ / "music"),
        ini_(root_ / "mp3.ini"),
        log(clock),
        loop(clock),
        aol(kMe),
        windows(aol, log),
        driver(windows),
        media(log),
        cd(log),
        window_ops(log),
        chat1("Chat1", log),
        chat2("Chat2", log),
        scanners(
            windows, loop,
            [this](const Text& name, const Text& text) { engine->Chat1_ChatLine(name, text); },
            [this](const Text& name, const Text& text) { engine->Chat2_ChatLine(name, text); }) {
    MakeFiles(music_, files);
    room = aol.OpenRoom(u"Lobby");
    chat1.Attach(scanners.chat1());
    chat2.Attach(scanners.chat2());
    file1.SetPath(MusicPath());
    engine = std::make_unique<CommandEngine>(CommandContext{
        driver, chat1, chat2, media, cd, file1, store, ini_, clock, loop, window_ops, date});
    scanners.chat1().ScanStart();  // the load sequence starts MP3 mode
  }

  Text MusicPath() const { return music_.u16string(); }
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& ini() const { return ini_; }
  // The full path of a file of the music directory, as the engine opens it.
  Text FullPath(TextView name) const { return MusicPath() + kPathSeparator + Text(name); }
  Text Setting(TextView section, TextView key) {
    return ReadSetting(Text(section), Text(key), ini_, store);
  }
  std::string IniBytes() const {
    std::ifstream in(ini_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // `speaker` says `text` in the room; the scanners see it at their next read.
  void Say(TextView text, TextView speaker = kMe) { aol.Say(room, speaker, text); }
  void Run(double seconds) {
    try {
      PauseFor(seconds, clock, loop);
    } catch (const RecordingWindowOps::EndedAtOnce&) {
    }
  }
  // Says the line and lets `seconds` pass, long enough for the command's waits.
  void Line(TextView text, double seconds = 0.2) {
    Say(text);
    Run(seconds);
  }
  void EnterCdMode() {
    Line(u".cd");
    log.Clear();
  }
  // Runs `action` once, `delay` seconds from now: lines said while a command waits.
  void At(double delay, std::function<void()> action) {
    loop.AddTimer(delay, std::move(action), EventLoop::Fires::kOnce);
  }
  void SayAt(double delay, TextView text) {
    At(delay, [this, line = Text(text)] { Say(line); });
  }
  // The log, with the music directory and separator cut from the paths the
  // player is given ("OpenFile Alpha.mp3").
  std::vector<std::string> Whats() const {
    const std::string prefix = "OpenFile " + ToUtf8(FullPath(u""));
    std::vector<std::string> out = log.Whats();
    for (std::string& what : out) {
      if (what.rfind(prefix, 0) == 0) what = "OpenFile " + what.substr(prefix.size());
    }
    return out;
  }

 private:
  std::filesystem::path root_;
  std::filesystem::path music_;
  std::filesystem::path ini_;

 public:
  VirtualClock clock;
  Log log;
  EventLoop loop;
  SimulatedAol aol;
  WindowHandle room = kNoWindow;
  RecordingWindows windows;
  ChatRoomDriver driver;
  RecordingMedia media;
  RecordingCd cd;
  RecordingWindowOps window_ops;
  FixedDate date;
  IniProfileStore store;
  FileList file1{u"*.mp3"};
  RecordingScanner chat1;
  RecordingScanner chat2;
  ModeScanners scanners;
  std::unique_ptr<CommandEngine> engine;
};

}  // namespace zolva::testing
