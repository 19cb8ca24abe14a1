#pragma once
// The application shell: the intro, main and outro windows over a Toolkit,
// the main window's load and unload sequences, and the three roads to the
// end. Runs on the one event-loop thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/toolkit.h"
#include "chatroom/scanner.h"
#include "commands/command_engine.h"
#include "commands/own_commands.h"
#include "commands/window_ops.h"
#include "library/file_list.h"
#include "playback/cd_player.h"
#include "playback/media_player.h"
#include "settings/profile_store.h"
#include "util/chat_sender.h"
#include "util/event_loop.h"
#include "util/short_date.h"

namespace zolva {

// The roads to the end: the outro after ".exit", at once ("X", ".exit" in CD
// mode, a closed chat room, an interrupt), or the end of a script.
enum class EndHow { kOutro, kAtOnce, kScriptDone };

// The one road to the end, whichever way it was asked for: thrown out of the
// event handlers when the program has ended, so that waits nested inside them
// unwind and no handler goes on after the end; caught by whoever runs the
// loop (Program::Run). Thrown inside a native callback, it goes through the
// callback guard (util/callback_guard.h) and out of the loop's next pass.
struct ProgramEnded {
  EndHow how;
};

struct Artwork {
  std::span<const std::uint8_t> intro;
  std::span<const std::uint8_t> main;
  std::span<const std::uint8_t> outro;
};

struct ApplicationParts {
  Toolkit& toolkit;
  EventLoop& loop;
  ChatRoomLink& chat;
  Scanner& chat1;
  Scanner& chat2;
  MediaPlayer& media;
  CdPlayer& cd;
  FileList& file1;
  ProfileStore& store;
  std::filesystem::path ini_path;
  DateSource& date;
  Artwork artwork;
};

class Application final : public WindowOps, public OwnCommands {
 public:
  static constexpr double kSplashSeconds = 2.5;

  // `on_end` runs once when the program ends, before ProgramEnded is thrown;
  // it may end the process itself.
  Application(ApplicationParts parts, std::function<void(EndHow)> on_end);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Loads the intro window and starts its timer.
  void Start();
  // Where a word for the user alone goes (the room window or the terminal,
  // never the chat): once the main window has loaded, whether the music
  // folder is unset, cannot be listed or holds no MP3 file, with the way to
  // set it.
  void SetUserNotice(std::function<void(const Text&)> notice) { user_notice_ = std::move(notice); }

  // The scanners' ChatLine events.
  void OnChat1Line(const Text& screen_name, const Text& text);
  void OnChat2Line(const Text& screen_name, const Text& text);

  // OwnCommands: the signed-on user's commands from outside the room (a
  // media key), run on the engine as the scanners' lines are: only while the
  // main window is loaded, and counted as under way while they run.
  Mode OwnMode() const override;
  void ServeOwnLine(const Text& line) override;
  void PlayOwnFile(const Text& path) override;
  void SetOwnVolume(const Text& percent) override;

  // WindowOps, for the commands.
  void HideMain() override;
  void ShowMain() override;
  void UnloadMain() override;
  [[noreturn]] void EndAtOnce() override;
  // Ends the program by `how`: `on_end` runs (once), then ProgramEnded is
  // thrown to unwind every handler and wait up to whoever runs the loop.
  [[noreturn]] void End(EndHow how);

  // Something is under way: a handler or the load sequence is running
  // (possibly waiting), or the intro's or outro's timer is still due.
  bool Busy() const;
  bool main_loaded() const { return main_loaded_; }
  // Chat lines the scanners have handed in so far.
  std::uint64_t lines_handled() const { return lines_handled_; }
  const std::optional<EndHow>& ended() const { return ended_; }
  CommandEngine& engine() { return engine_; }

 private:
  class Activity;

  void IntroTimer();
  void LoadMain();
  // A splash window (intro, outro): loaded, kept on top, shown.
  void ShowSplash(WindowId id, const WindowLayout& layout);
  void LoadSequence();
  void TellFolder(const Text& stored, bool listed);
  void OutroTimer();
  void RefreshFileList();

  ApplicationParts parts_;
  std::function<void(EndHow)> on_end_;
  CommandEngine engine_;
  std::optional<EventLoop::TimerId> intro_timer_;
  std::optional<EventLoop::TimerId> outro_timer_;
  bool main_loaded_ = false;
  bool list_shown_ = false;  // the listing reached the window since the main window loaded
  std::function<void(const Text&)> user_notice_;
  bool folder_told_ = false;
  int activity_ = 0;  // handlers running, waits included
  std::uint64_t lines_handled_ = 0;
  std::vector<Text> file_entries_;  // what File1 shows
  std::optional<EndHow> ended_;
};

}  // namespace zolva
