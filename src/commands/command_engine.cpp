#include "commands/command_engine.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <utility>

#include "commands/number_text.h"
#include "commands/texts.h"
#include "settings/settings.h"
#include "styling/fade.h"
#include "util/utilities.h"

namespace zolva {

using Argument = CommandEngine::Argument;

// The two command tables. A word is looked up whole and case-sensitively in
// the table of the scanner that reported the line; anything else is dropped.
// Help lines carry their place in the window's list under the mode's title.
const CommandEngine::Command CommandEngine::kMp3Commands[] = {
    {u".dir", Argument::kFromSixth, &CommandEngine::Dir, {{{1, u".dir  -  sets directory"}}}},
    {u".exit",
     Argument::kNone,
     &CommandEngine::ExitMp3,
     {{{2, u".exit  -  exits Zolva MP3 D-Ivo"}}}},
    {u".play", Argument::kFromSeventh, &CommandEngine::PlayMp3, {{{3, u".play  -  plays mp3"}}}},
    {u".stop", Argument::kNone, &CommandEngine::StopMp3, {{{4, u".stop  -  stops mp3 playing"}}}},
    {u".total",
     Argument::kNone,
     &CommandEngine::Total,
     {{{5, u".total  -  scrolls total mp3s"}, {12, u".total - counts total mp3s"}}}},
    {u".ran", Argument::kNone, &CommandEngine::Random, {{{6, u".ran  -  plays a radom mp3"}}}},
    {u".mute", Argument::kNone, &CommandEngine::Mute, {{{7, u".mute  -  mutes mp3 player"}}}},
    {u".unmute",
     Argument::kNone,
     &CommandEngine::Unmute,
     {{{8, u".unmute  -  unmutes mp3 player"}}}},
    {u".pause",
     Argument::kNone,
     &CommandEngine::PauseMp3,
     {{{9, u".pause  -  Pauses mp3 player"}}}},
    {u".unpause",
     Argument::kNone,
     &CommandEngine::Unpause,
     {{{10, u".unpause  -  resumes mp3 player"}}}},
    {u".vol",
     Argument::kAfterFirstSpace,
     &CommandEngine::Volume,
     {{{11, u".vol  -  sets the volume"}}}},
    {u".sup",
     Argument::kAfterFirstSpace,
     &CommandEngine::Sup,
     {{{13, u".sup x  -  says sup to x"}}}},
    {u".cd", Argument::kNone, &CommandEngine::CdMode, {{{14, u".cd  -  enables cd player"}}}},
    {u".mp3", Argument::kNone, &CommandEngine::Mp3Mode, {{{15, u".mp3  -  enables mp3 player"}}}},
    {u".hide", Argument::kNone, &CommandEngine::Hide, {{{16, u".hide  -  hides commands"}}}},
    {u".show", Argument::kNone, &CommandEngine::Show, {{{17, u".show  -  shows commands"}}}},
    {u".ad", Argument::kNone, &CommandEngine::AdvertMp3, {{{18, u".ad  -  advertises the prog"}}}},
    {u".trig", Argument::kAfterFirstSpace, &CommandEngine::Trig},
    {u".cancel", Argument::kNone, &CommandEngine::Cancel},
};

// A word may mean something else here than in the MP3 table: .play takes no argument in this one.
// The last four commands carry no help line, so they work but are not listed.
const CommandEngine::Command CommandEngine::kCdCommands[] = {
    {u".play", Argument::kNone, &CommandEngine::CdPlay, {{{1, u".play  -  plays cd player"}}}},
    {u".stop", Argument::kNone, &CommandEngine::CdStop, {{{2, u".stop  -  stops cd player"}}}},
    {u".open", Argument::kNone, &CommandEngine::CdOpen, {{{3, u".open  -  opens cd door"}}}},
    {u".close", Argument::kNone, &CommandEngine::CdClose, {{{4, u".close  -  closes cd door"}}}},
    {u".len", Argument::kNone, &CommandEngine::CdLength, {{{5, u".len  -  CD Length"}}}},
    {u".trklen",
     Argument::kNone,
     &CommandEngine::CdTrackLength,
     {{{6, u".trklen  -  Track Length"}}}},
    {u".prev", Argument::kNone, &CommandEngine::CdPrevious, {{{7, u".prev  -  plays prev song"}}}},
    {u".next", Argument::kNone, &CommandEngine::CdNext, {{{8, u".next  -  plays next song"}}}},
    {u".hide", Argument::kNone, &CommandEngine::Hide, {{{9, u".hide  -  hides commands"}}}},
    {u".show", Argument::kNone, &CommandEngine::Show, {{{10, u".show  -  shows commands"}}}},
    {u".ad", Argument::kNone, &CommandEngine::AdvertCd, {{{11, u".ad  -  advertises the prog"}}}},
    {u".sup", Argument::kAfterFirstSpace, &CommandEngine::Sup},
    {u".skip", Argument::kAfterFirstSpace, &CommandEngine::CdSkip},
    {u".mp3", Argument::kNone, &CommandEngine::CdMp3Mode},
    {u".exit", Argument::kNone, &CommandEngine::ExitCd},
};

const CommandEngine::Mode CommandEngine::kMp3Mode = {u"               Mp3 Player Options       ",
                                                     kMp3Commands};
const CommandEngine::Mode CommandEngine::kCdMode = {u"               Cd Player Options       ",
                                                    kCdCommands};

// Gives one list for both modes, each mode's title followed by its lines in order of place.
std::vector<Text> CommandEngine::HelpLines() {
  std::vector<Text> lines;
  for (const Mode* mode : {&kMp3Mode, &kCdMode}) {
    lines.emplace_back(mode->help_title);
    std::vector<HelpLine> help;
    for (const Command& command : mode->commands) {
      for (const HelpLine& line : command.help) {
        // A command can fill more than one help slot, as .total does with places 5 and 12, so
        // lines are gathered and sorted singly rather than by command. Slots without a place above
        // zero are left out.
        if (line.place > 0) help.push_back(line);
      }
    }
    std::sort(help.begin(), help.end(),
              [](const HelpLine& a, const HelpLine& b) { return a.place < b.place; });
    for (const HelpLine& line : help) lines.emplace_back(line.text);
  }
  return lines;
}

namespace {

// The parts may be views of temporaries, such as a number just formatted: those live until the
// calling expression ends, and by then their text has been copied.
Text Join(std::initializer_list<TextView> parts) {
  Text out;
  for (TextView part : parts) out.append(part);
  return out;
}

// The name as the search announcements show it: ".mp3" dropped, written
// exactly so (".MP3" stays).
Text WithoutMp3(const Text& name) {
  Text shown = name;
  return ReplaceText(shown, texts::kMp3Extension, u"");
}

// Cuts by position or at the first space, without checking which command the line holds. The rule
// in the table therefore has to fit the length of the command word.
Text ArgumentOf(const Text& text, Argument rule) {
  switch (rule) {
    case Argument::kNone:
      return {};
    case Argument::kAfterFirstSpace: {
      const std::size_t space = text.find(u' ');
      // Without a space the whole line comes back, so ".vol" yields ".vol" and not an empty text.
      // Volume and CdSkip check the line's length for this reason.
      return space == Text::npos ? text : text.substr(space + 1);
    }
    // ".play 3" gives "3": the five characters of the word and one separator are passed over.
    // ".play" alone is too short and gives an empty text.
    case Argument::kFromSeventh:
      return text.size() >= 6 ? text.substr(6) : Text();
    // ".dir music" gives "music", as the word is one character shorter than ".play". A line of
    // five characters or fewer gives an empty text.
    case Argument::kFromSixth:
      return text.size() >= 6 ? text.substr(5) : Text();
  }
  return {};
}

}  // namespace

CommandEngine::CommandEngine(CommandContext context) : context_(std::move(context)) {}

void CommandEngine::Chat1_ChatLine(const Text& screen_name, const Text& text) {
  Serve(screen_name, text, kMp3Mode);
}

void CommandEngine::Chat2_ChatLine(const Text& screen_name, const Text& text) {
  Serve(screen_name, text, kCdMode);
}

const CommandEngine::Mode* CommandEngine::OwnCommandMode() const {
  if (context_.chat.OwnScreenName().empty()) return nullptr;
  if (context_.chat2.IsScanning()) return &kCdMode;
  return context_.chat1.IsScanning() ? &kMp3Mode : nullptr;
}

OwnCommands::Mode CommandEngine::OwnMode() const {
  const Mode* mode = OwnCommandMode();
  if (mode == &kCdMode) return OwnCommands::Mode::kCd;
  return mode == &kMp3Mode ? OwnCommands::Mode::kMp3 : OwnCommands::Mode::kNone;
}

void CommandEngine::ServeOwnCommand(const Text& line) {
  if (const Mode* mode = OwnCommandMode()) Serve(context_.chat.OwnScreenName(), line, *mode);
}

void CommandEngine::Serve(const Text& screen_name, const Text& text, const Mode& mode) {
  // Read afresh for every line: the user may sign on as someone else. With
  // no name at all (no welcome window) nobody's line is a command.
  const Text own = context_.chat.OwnScreenName();
  // The names are compared exactly, so a difference in case or spacing makes the line someone
  // else's.
  if (own.empty() || screen_name != own) return;
  if (text.empty() || text.front() != u'.') return;

  // The command works on its own copy: the scanner's text may change while
  // the command waits and other lines are served.
  const Text line = text;
  // With no space the position is npos, and the substring below is then the whole line. ".play 3"
  // gives the word ".play".
  const std::size_t space = line.find(u' ');
  const TextView word = TextView(line).substr(0, space);
  for (const Command& command : mode.commands) {
    if (command.word == word) {
      (this->*command.run)(line, ArgumentOf(line, command.argument));
      return;
    }
  }
}

// Sends through the fade styling, as most handlers do; SendPlain is for the search's prompt and
// its refusals.
void CommandEngine::Announce(TextView text) { FadeSend(Text(text), context_.chat); }

void CommandEngine::SendPlain(TextView text) { context_.chat.ChatSend(Text(text)); }

// The pump may run while time passes, so other commands can start and finish inside this call.
// Read list2_ and selection_pending_ again after it rather than trusting what was seen before.
void CommandEngine::Pause(double seconds) { PauseFor(seconds, context_.clock, context_.pump); }

// List2 keeps bare names, so a choice is resolved against the directory in force when it is made,
// not when it was listed.
Text CommandEngine::FullPath(const Text& name) const {
  Text path = context_.file1.Path();
  path += kPathSeparator;
  path += name;
  return path;
}

// The counter lets a listing that is waiting see that the list was cleared, even if another search
// has filled it again since; the size alone could not show that. Clear the list only through here.
void CommandEngine::ClearList2() {
  list2_.clear();
  ++list2_generation_;
}

// True means that the failure has already been announced and the caller should just return.
// Callers test a reply here before they read its value.
bool CommandEngine::CdFailed(const CdReply& reply) {
  if (reply.ok()) return false;
  Announce(Join({texts::kCdError, reply.reason(), texts::kSpaceBullet}));
  return true;
}

// ---- Search and numbered choice ----

void CommandEngine::PlayIt(const Text& search) {
  const Text needle = LowerCase(StripSpaces(search));
  FileList& file1 = context_.file1;
  const int count = file1.ListCount();
  Text haystack;
  // ".play" can choose no number past 32,767; searches during a listing
  // append, so without a bound they would pile up names without end.
  for (int i = 0; i < count && list2_.size() < kList2Limit; ++i) {
    const Text& entry = file1.List(i);
    haystack.clear();
    for (char16_t c : entry) {
      if (c == u' ') continue;
      // ASCII inline: a listing can hold 32,767 names.
      if (c < 0x80) {
        haystack += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
      } else {
        haystack += LowerChar(c);
      }
    }
    if (haystack.find(needle) != Text::npos) list2_.push_back(entry);
  }

  const std::size_t n = list2_.size();
  if (n == 0) {
    SendPlain(texts::kNoMatch);
    return;
  }
  if (n == 1) {
    const Text entry = list2_.front();
    OpenAndAnnounce(FullPath(entry), entry);
    ClearList2();
    return;
  }

  Announce(texts::kManyMatches);
  // Lines served during the waits may append to List2 (another search) or
  // settle and clear it; in the latter case the entries being numbered are
  // gone and so is this listing's reason to prompt.
  const std::uint64_t generation = list2_generation_;
  for (std::size_t k = 0; k < n; ++k) {
    if (list2_generation_ != generation) return;
    Announce(Join({texts::kNumberedOpen, DecimalText(static_cast<std::int64_t>(k)),
                   texts::kNumberedSeparator, list2_[k], texts::kClosingBracket}));
    Pause(1.0);
  }
  if (list2_generation_ != generation) return;
  const auto highest = static_cast<std::int64_t>(list2_.size()) - 1;
  SendPlain(Join({texts::kPromptOpen, DecimalText(highest), texts::kPromptClose}));
  selection_pending_ = true;
}

void CommandEngine::PlayFile(const Text& path) {
  if (OwnCommandMode() != &kMp3Mode) return;
  const std::size_t slash = path.rfind(kPathSeparator);
  OpenAndAnnounce(path, slash == Text::npos ? path : path.substr(slash + 1));
}

void CommandEngine::OpenAndAnnounce(const Text& path, const Text& entry) {
  const bool opened = context_.media.OpenFile(path);
  // A file that cannot be played is said so, rather than announced as playing.
  Announce(Join({opened ? texts::kSearchPlaying : texts::kCannotOpen, WithoutMp3(entry),
                 texts::kClosingBracket}));
}

// While a choice is pending, a search text is also read as a number and refused; .cancel is the
// way back to searching.
void CommandEngine::PlayMp3(const Text& /*text*/, const Text& argument) {
  if (selection_pending_) {
    Choose(argument);
  } else {
    PlayIt(argument);
  }
}

void CommandEngine::Choose(const Text& argument) {
  const std::optional<std::int16_t> k = ParseInt16(argument);
  // A refusal leaves the list and the pending flag alone, so the user can simply try again. With
  // three names, 0 to 2 pass and 3 is refused.
  if (!k || *k < 0 || static_cast<std::size_t>(*k) >= list2_.size()) {
    SendPlain(texts::kInvalidNumber);
    return;
  }
  const Text entry = list2_[static_cast<std::size_t>(*k)];
  // A file that does not open gets the same answer as a bad number, and the choice stays open for
  // another one.
  if (!context_.media.OpenFile(FullPath(entry))) {
    SendPlain(texts::kInvalidNumber);
    return;
  }
  Announce(Join({texts::kChoicePlaying, WithoutMp3(entry), texts::kClosingBracket}));
  selection_pending_ = false;
  ClearList2();
}

void CommandEngine::Cancel(const Text&, const Text&) {
  // Silent when nothing is pending. That includes the time when matches are still being numbered,
  // because the flag is set only after the prompt.
  if (!selection_pending_) return;
  ClearList2();
  selection_pending_ = false;
  Announce(texts::kCancelled);
}

// ---- MP3 mode ----

void CommandEngine::Trig(const Text&, const Text& argument) {
  // The argument goes to the settings only; nothing in the engine keeps a copy. It is announced as
  // the new value once the write has succeeded.
  const auto written =
      WriteSetting(u"commandtrig", u"trig", argument, context_.ini_path, context_.store);
  if (!written) {
    Announce(Join({texts::kCouldNotSave, written.reason(), texts::kSpaceBullet}));
    return;
  }
  Announce(Join({texts::kTrigIsNow, argument, texts::kClosingBracket}));
}

void CommandEngine::PauseMp3(const Text&, const Text&) {
  // This pauses the player, whereas the engine's own Pause is a timed wait.
  context_.media.Pause();
  Announce(texts::kPaused);
}

void CommandEngine::Unpause(const Text&, const Text&) {
  context_.media.Play();
  Announce(texts::kUnpaused);
}

void CommandEngine::AdvertMp3(const Text&, const Text&) {
  Announce(Join({texts::kAdvert, context_.date.ShortDate()}));
}

void CommandEngine::Hide(const Text&, const Text&) {
  context_.window.HideMain();
  Announce(texts::kHidden);
}

void CommandEngine::Show(const Text&, const Text&) {
  context_.window.ShowMain();
  Announce(texts::kVisible);
}

// Both farewell lines go out before the main window is unloaded. The unload stays the last step,
// so nothing here runs after it.
void CommandEngine::ExitMp3(const Text&, const Text&) {
  Announce(Join({texts::kMp3ExitFirst, context_.date.ShortDate(), texts::kSpaceBullet}));
  Pause(0.2);
  Announce(
      Join({texts::kMp3ExitSecond, LowerCase(context_.chat.OwnScreenName()), texts::kSpaceBullet}));
  context_.window.UnloadMain();
}

void CommandEngine::Volume(const Text& text, const Text& argument) {
  if (text.size() < 5) return;  // ".vol" alone
  Pause(0.5);
  ApplyVolume(argument);
}

void CommandEngine::SetOwnVolume(const Text& percent) {
  if (OwnCommandMode() == &kMp3Mode) ApplyVolume(percent);
}

void CommandEngine::ApplyVolume(const Text& argument) {
  const std::optional<double> level = ParseNumber(argument);
  if (!level || *level > 100.0) {
    Announce(texts::kVolumeRefused);
    return;
  }
  double volume = RoundHalfEven(*level * 25.0 - 2500.0);
  // Far below the scale the formula would leave the player's range.
  if (volume < MediaPlayer::kMinVolume) volume = MediaPlayer::kMinVolume;
  context_.media.SetVolume(static_cast<std::int32_t>(volume));
  Announce(Join({texts::kVolumeAt, argument, texts::kSpaceBullet}));
}

void CommandEngine::Random(const Text&, const Text&) {
  FileList& file1 = context_.file1;
  const int count = file1.ListCount();
  // An empty listing gets no answer at all, and leaves no range to draw from.
  if (count <= 0) return;
  // Every entry, the first included, is equally likely.
  const int index = RandomUpTo(count) - 1;
  // The entry must be selected before FileName is read, since that returns the selected one. With
  // five files the index lies between 0 and 4.
  if (!file1.SetListIndex(index)) return;
  // The selected entry is the bare name the announcement shows; cutting the
  // directory text out of the full path would also cut it out of a name
  // that contains it (a directory "." would take every dot).
  const Text name = file1.FileName();
  if (!context_.media.OpenFile(FullPath(name))) {
    Announce(Join({texts::kCannotOpen, name, texts::kClosingBracket}));
    return;
  }
  // Started explicitly here, while a search or a numbered choice leaves it at OpenFile.
  context_.media.Play();
  Announce(Join({texts::kRandomPlaying, name, texts::kClosingBracket}));
}

// The line goes out before the player stops; PauseMp3 acts first and speaks after. Mute and Unmute
// follow the order used here.
void CommandEngine::StopMp3(const Text&, const Text&) {
  Announce(texts::kStopped);
  context_.media.Stop();
}

void CommandEngine::Sup(const Text&, const Text& argument) {
  Announce(Join({texts::kSupOpen, argument, texts::kSupClose}));
}

void CommandEngine::Mute(const Text&, const Text&) {
  Announce(texts::kMuted);
  context_.media.SetMute(true);
}

void CommandEngine::Unmute(const Text&, const Text&) {
  Announce(texts::kUnmuted);
  context_.media.SetMute(false);
}

void CommandEngine::Dir(const Text&, const Text& argument) {
  // A directory the listing refuses is still stored and announced.
  context_.file1.SetPath(argument);
  // The listing has been given the new directory by now, and a failed save does not undo that:
  // only the stored setting stays behind.
  const auto written = WriteSetting(u"mp3dir", u"dir", argument, context_.ini_path, context_.store);
  if (!written) {
    Announce(Join({texts::kCouldNotSave, written.reason(), texts::kSpaceBullet}));
    return;
  }
  Announce(Join({texts::kDirIs, argument, texts::kSpaceBullet}));
}

void CommandEngine::Total(const Text&, const Text&) {
  // Counts the current listing as it stands, not the matches of a search.
  Announce(Join({texts::kTotal, DecimalText(context_.file1.ListCount()), texts::kClosingBracket}));
}

void CommandEngine::CdMode(const Text&, const Text&) {
  Announce(texts::kCdEnabled);
  // The scanner to go on with comes second. Chat1 leads to the MP3 table and chat2 to the CD
  // table, so this call is the whole change of mode.
  SwitchScanning(context_.chat1, context_.chat2);
}

// Reached from the MP3 table only. The CD table's .mp3 runs CdMp3Mode, which switches the same way
// but announces another text.
void CommandEngine::Mp3Mode(const Text&, const Text&) {
  Announce(texts::kMp3Enabled);
  SwitchScanning(context_.chat2, context_.chat1);
}

// ---- CD mode ----
// A failed CD operation is told in one line and ends the command.

void CommandEngine::CdPlay(const Text&, const Text&) {
  if (CdFailed(context_.cd.CdPlay())) return;
  // Asked after playing has begun, so the line names the track the player reports then.
  const CdReply track = context_.cd.CdCurrentTrack();
  if (CdFailed(track)) return;
  Announce(Join({texts::kCdNowPlayingTrack, *track, texts::kSpaceBullet}));
}

void CommandEngine::CdLength(const Text&, const Text&) {
  const CdReply length = context_.cd.CdLength();
  if (CdFailed(length)) return;
  Announce(Join({texts::kCdLength, *length, texts::kSpaceBullet}));
}

void CommandEngine::CdTrackLength(const Text&, const Text&) {
  // The length is asked for by track, so the current track has to be known first; either step can
  // fail and end the command.
  const CdReply track = context_.cd.CdCurrentTrack();
  if (CdFailed(track)) return;
  const CdReply length = context_.cd.CdTrackLength(*track);
  if (CdFailed(length)) return;
  Announce(Join({texts::kCdLength, *length, texts::kSpaceBullet}));
}

void CommandEngine::CdOpen(const Text&, const Text&) {
  if (CdFailed(context_.cd.CdOpenDoor())) return;
  Announce(texts::kCdOpening);
}

void CommandEngine::AdvertCd(const Text&, const Text&) {
  // Ends with the closing bullet, which the MP3 mode's advert leaves out.
  Announce(Join({texts::kAdvert, context_.date.ShortDate(), texts::kSpaceBullet}));
}

void CommandEngine::CdSkip(const Text& text, const Text& argument) {
  // ".skip" is five characters and has no space, so its argument would be the word itself and not
  // a track.
  if (text.size() == 5) return;  // ".skip" alone
  Pause(0.5);
  // The track is passed on as typed, without being parsed here; if the player reports a failure,
  // CdFailed tells the reason.
  if (CdFailed(context_.cd.CdPlayTrack(argument))) return;
  Announce(Join({texts::kCdSkipPlaying, argument, texts::kSpaceBullet}));
}

void CommandEngine::CdClose(const Text&, const Text&) {
  if (CdFailed(context_.cd.CdCloseDoor())) return;
  Announce(texts::kCdClosing);
}

void CommandEngine::CdStop(const Text&, const Text&) {
  if (CdFailed(context_.cd.CdStop())) return;
  // Read after the stop, so the announcement depends on the player still reporting a track once
  // stopped.
  const CdReply track = context_.cd.CdCurrentTrack();
  if (CdFailed(track)) return;
  Announce(Join({texts::kCdStopped, *track, texts::kSpaceBullet}));
}

void CommandEngine::CdNext(const Text&, const Text&) {
  if (CdFailed(context_.cd.CdNext())) return;
  Pause(0.5);  // lets the player reach the next track before it is read
  const CdReply track = context_.cd.CdCurrentTrack();
  if (CdFailed(track)) return;
  Announce(Join({texts::kCdTrack, *track, texts::kSpaceBullet}));
}

void CommandEngine::CdPrevious(const Text&, const Text&) {
  if (CdFailed(context_.cd.CdPrevious())) return;
  // The same wait as in CdNext, for the same reason.
  Pause(0.5);
  const CdReply track = context_.cd.CdCurrentTrack();
  if (CdFailed(track)) return;
  Announce(Join({texts::kCdNewTrack, *track, texts::kSpaceBullet}));
}

void CommandEngine::CdMp3Mode(const Text&, const Text&) {
  Announce(texts::kCdMp3Enabled);
  SwitchScanning(context_.chat2, context_.chat1);
}

// The same farewell as ExitMp3 with its own texts, but it finishes with EndAtOnce instead of
// unloading the main window. That call has to stay last, or the lines before it might not be sent.
void CommandEngine::ExitCd(const Text&, const Text&) {
  Announce(Join({texts::kCdExitFirst, context_.date.ShortDate(), texts::kSpaceBullet}));
  Pause(0.2);
  Announce(
      Join({texts::kCdExitSecond, LowerCase(context_.chat.OwnScreenName()), texts::kSpaceBullet}));
  context_.window.EndAtOnce();
}

}  // namespace zolva
