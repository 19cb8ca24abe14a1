#pragma once
// The command engine: takes the chat lines of the two scanner instances,
// keeps the numbered offer of the search, and runs the commands of the
// MP3-mode and CD-mode tables against the players, the listing, the settings
// and the windows. One thread; commands that wait let further lines run.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "chatroom/scanner.h"
#include "commands/own_commands.h"
#include "commands/window_ops.h"
#include "library/file_list.h"
#include "playback/cd_player.h"
#include "playback/media_player.h"
#include "settings/profile_store.h"
#include "util/chat_sender.h"
#include "util/clock.h"
#include "util/event_pump.h"
#include "util/short_date.h"
#include "util/text.h"

namespace zolva {

struct CommandContext {
  ChatRoomLink& chat;
  Scanner& chat1;  // the MP3-mode instance
  Scanner& chat2;  // the CD-mode instance
  MediaPlayer& media;
  CdPlayer& cd;
  FileList& file1;
  ProfileStore& store;
  std::filesystem::path ini_path;
  Clock& clock;  // waits
  EventPump& pump;
  WindowOps& window;
  DateSource& date;
};

class CommandEngine {
 public:
  explicit CommandEngine(CommandContext context);
  CommandEngine(const CommandEngine&) = delete;
  CommandEngine& operator=(const CommandEngine&) = delete;

  // The ChatLine handlers of the MP3-mode and the CD-mode scanner.
  void Chat1_ChatLine(const Text& screen_name, const Text& text);
  void Chat2_ChatLine(const Text& screen_name, const Text& text);

  // A command of the signed-on user that comes by another road than the room
  // (the desktop's media keys): served as their line `line` would be now, in
  // the mode whose scanner scans. Nothing when neither scans or nobody is
  // signed on. The room hears the command's own lines only.
  void ServeOwnCommand(const Text& line);
  // What ".play" of one file's exact name does in MP3 mode, for a file
  // wherever it lies (the listing may have moved to another folder since it
  // played); served as ServeOwnCommand's lines are.
  void PlayFile(const Text& path);
  // What ".vol <percent>" does in MP3 mode once its wait is over; served as
  // ServeOwnCommand's lines are.
  void SetOwnVolume(const Text& percent);
  // The mode ServeOwnCommand serves in now.
  OwnCommands::Mode OwnMode() const;

  // Searches the listing: plays a single match, lists several and offers them.
  void PlayIt(const Text& search);

  // True while a numbered offer stands.
  bool SelectionPending() const { return selection_pending_; }
  // The most names List2 holds: the numbers 0 to 32,767.
  static constexpr std::size_t kList2Limit = 32768;
  // The search results: bare names in listing order, numbered from 0.
  const std::vector<Text>& List2() const { return list2_; }

  // One row of a command table; see command_engine.cpp for both tables.
  enum class Argument { kNone, kAfterFirstSpace, kFromSeventh, kFromSixth };
  using Handler = void (CommandEngine::*)(const Text& text, const Text& argument);
  // A line of the window's help list and its place among its mode's lines.
  struct HelpLine {
    int place = 0;  // 0: no line
    TextView text;
  };
  struct Command {
    TextView word;
    Argument argument;
    Handler run;
    std::array<HelpLine, 2> help{};  // a command may be listed twice, or not at all
  };
  struct Mode {
    TextView help_title;
    std::span<const Command> commands;
  };
  static const Mode kMp3Mode;
  static const Mode kCdMode;

  // The window's help list: each mode's title, then its commands' help lines
  // in their places.
  static std::vector<Text> HelpLines();

 private:
  void Serve(const Text& screen_name, const Text& text, const Mode& mode);
  // The mode the user's own commands from outside the room are served in;
  // null when no scanner scans or nobody is signed on.
  const Mode* OwnCommandMode() const;
  void Announce(TextView text);
  void SendPlain(TextView text);
  void Pause(double seconds);
  Text FullPath(const Text& name) const;
  // The single match's play: opens `path` and announces `entry` playing.
  void OpenAndAnnounce(const Text& path, const Text& entry);
  // ".vol"'s setting and announcement, after its wait.
  void ApplyVolume(const Text& argument);
  // Drops the offer and the results; settles any listing still running.
  void ClearList2();
  // Sends the CD failure line when `reply` failed; true when it did.
  bool CdFailed(const CdReply& reply);

  // MP3 mode.
  void Trig(const Text& text, const Text& argument);
  void PauseMp3(const Text& text, const Text& argument);
  void Unpause(const Text& text, const Text& argument);
  void Cancel(const Text& text, const Text& argument);
  void AdvertMp3(const Text& text, const Text& argument);
  void Hide(const Text& text, const Text& argument);
  void Show(const Text& text, const Text& argument);
  void ExitMp3(const Text& text, const Text& argument);
  void Volume(const Text& text, const Text& argument);
  void Random(const Text& text, const Text& argument);
  void PlayMp3(const Text& text, const Text& argument);
  void StopMp3(const Text& text, const Text& argument);
  void Sup(const Text& text, const Text& argument);
  void Mute(const Text& text, const Text& argument);
  void Unmute(const Text& text, const Text& argument);
  void Dir(const Text& text, const Text& argument);
  void Total(const Text& text, const Text& argument);
  void CdMode(const Text& text, const Text& argument);
  void Mp3Mode(const Text& text, const Text& argument);
  // Choosing an entry of the offer by its number.
  void Choose(const Text& argument);

  // CD mode.
  void CdPlay(const Text& text, const Text& argument);
  void CdLength(const Text& text, const Text& argument);
  void CdTrackLength(const Text& text, const Text& argument);
  void CdOpen(const Text& text, const Text& argument);
  void AdvertCd(const Text& text, const Text& argument);
  void CdSkip(const Text& text, const Text& argument);
  void CdClose(const Text& text, const Text& argument);
  void CdStop(const Text& text, const Text& argument);
  void CdNext(const Text& text, const Text& argument);
  void CdPrevious(const Text& text, const Text& argument);
  void CdMp3Mode(const Text& text, const Text& argument);
  void ExitCd(const Text& text, const Text& argument);

  static const Command kMp3Commands[19];
  static const Command kCdCommands[15];

  CommandContext context_;
  bool selection_pending_ = false;
  std::vector<Text> list2_;
  // Counts the clears of List2: a listing that waits sees from it whether
  // the entries it is numbering were settled or dropped meanwhile.
  std::uint64_t list2_generation_ = 0;
};

}  // namespace zolva
