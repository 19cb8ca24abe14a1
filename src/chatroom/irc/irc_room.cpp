#include "chatroom/irc/irc_room.h"

#include <ostream>
#include <string_view>

#include "chatroom/irc/irc_message.h"
#include "chatroom/irc/irc_text.h"
#include "chatroom/screen_name.h"

namespace zolva {
namespace {

// A peer's nick as the room shows it: never a control character, nor one
// that reorders or hides what follows.
Text ShownNick(const std::string& nick) {
  Text shown = DecodeIrcBytes(nick);
  for (char16_t& c : shown) {
    if (IsHiddenOrControl(c)) c = u' ';
  }
  return shown;
}

// What begins a channel (#&!+), a message to a channel's ops or voices
// (@%~) or a server mask ($).
constexpr std::string_view kChannelStart = "#&!+@%~$";

// A nick a private message may go to: one word no server reads as a
// channel, a list or the start of the line's text (IsConfirmedNick), and
// no channel after a status prefix.
bool IsMessageTarget(const std::string& nick) {
  return IsConfirmedNick(nick) && nick.find_first_of("#&%") == std::string::npos;
}

// The most bytes of a /quit reason: what servers commonly keep of one.
constexpr std::size_t kMaxQuitReasonBytes = 255;

// The room holds any character and shows the user under the nick itself,
// as IRC allows it, from the start.
IrcSettings Named(SimulatedAol& client, IrcSettings settings) {
  client.SetTextForm(RoomTextForm::kIrcNicks);
  client.SetScreenName(FromUtf8(settings.nick));
  return settings;
}

}  // namespace

IrcRoom::IrcRoom(SimulatedAol& client, WindowHandle room, IrcSettings settings, EventLoop& loop,
                 std::ostream& errors)
    : client_(client),
      room_(room),
      errors_(errors),
      link_(Named(client, std::move(settings)), loop,
            IrcLink::Handlers{[this](const IrcChannelLine& line) { OnLine(line); },
                              [this](const std::string& text) { OnStatus(text); }}) {
  client_.SetEntryHandler([this](WindowHandle, const Text& markup) { Type(markup); });
  link_.Start();
}

IrcRoom::~IrcRoom() { client_.SetEntryHandler(nullptr); }

void IrcRoom::Type(const Text& markup) {
  // The room shows it once it is sent: as the server echoes it, or as the
  // link sent it where the server does not echo.
  if (markup.empty() || markup.front() != u'/') return link_.Say(markup);
  if (markup.size() > 1 && markup[1] == u'/') return link_.Say(markup.substr(1));
  const std::size_t space = markup.find(u' ');
  Text word = markup.substr(1, space == Text::npos ? Text::npos : space - 1);
  for (char16_t& c : word) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  Text rest = space == Text::npos ? Text() : markup.substr(space + 1);
  while (!rest.empty() && rest.back() == u' ') rest.pop_back();
  TypeCommand(word, rest);
}

void IrcRoom::TypeCommand(const Text& word, const Text& rest) {
  if (word == u"me" && !rest.empty()) return link_.SayAction(rest);
  if (word == u"msg") {
    const std::size_t space = rest.find(u' ');
    const std::string nick = ToUtf8(rest.substr(0, space));
    const Text text = space == Text::npos ? Text() : rest.substr(space + 1);
    if (!nick.empty() && !text.empty() && IsMessageTarget(nick)) {
      link_.SayPrivately(nick, text);
      return Notice(u"-> *" + ShownNick(nick) + u"* ", text);
    }
    // What the channel hears is typed as a line, where the program tells
    // the user's commands from what is only said.
    if (!nick.empty() && kChannelStart.find(nick.front()) != std::string_view::npos) {
      return Notice(u"IRC: ",
                    u"/msg sends to a nick, not a channel: type the line itself to "
                    u"say it in the channel; not sent");
    }
    return Notice(u"IRC: ", u"/msg takes a nick and a line: /msg NICK TEXT; not sent");
  }
  if (word == u"nick") {
    if (IsIrcNick(ToUtf8(rest))) return link_.ChangeNick(ToUtf8(rest));
    return Notice(u"IRC: ", u"/nick takes one nick IRC allows: /nick NEW; not sent");
  }
  if (word == u"join") {
    if (rest.empty()) return link_.Join();
    return Notice(u"IRC: ",
                  u"/join goes back into this room's channel and takes nothing more; "
                  u"not sent");
  }
  if (word == u"quit") {
    // Cut to what servers pass on, and nothing that reorders or breaks the
    // peers' lines.
    const std::string reason = IrcTextForTerminal(ToUtf8(rest), kMaxQuitReasonBytes);
    link_.SetQuitReason(reason.find_first_not_of(' ') == std::string::npos
                            ? std::string("Zolva MP3 D-Ivo ended")
                            : reason);
    if (quit_) quit_();
    return;
  }
  Notice(u"IRC: ", u"/" + word + (word == u"me" ? u" takes a line: /me TEXT" : u" is not known") +
                       u" (/me, /msg, /nick, /join, /quit; //TEXT says a line that begins with /); "
                       u"not sent");
}

void IrcRoom::OnLine(const IrcChannelLine& line) {
  const Text nick = ShownNick(line.nick);
  switch (line.kind) {
    case IrcChannelLine::Kind::kOwn:
      // A later piece of a cut line is shown as what it is, and never runs.
      if (line.continued) {
        Notice(u"<" + nick + u"> \u2026", line.text);
      } else {
        client_.SayShown(room_, client_.screen_name(), IrcFormattedText(line.text));
      }
      break;
    case IrcChannelLine::Kind::kOther:
      Notice(u"<" + nick + u"> ", line.text);
      break;
    case IrcChannelLine::Kind::kAction:
      Notice(u"* " + nick + u" ", line.text);
      break;
    case IrcChannelLine::Kind::kNotice:
      Notice(u"-" + nick + u"- ", line.text);
      break;
    case IrcChannelLine::Kind::kPlayback:
      Notice(u"[earlier] <" + nick + u"> ", line.text);
      break;
    case IrcChannelLine::Kind::kPrivate:
      Notice(u"*" + nick + u"* ", line.text);
      break;
  }
}

void IrcRoom::Notice(const Text& prefix, const Text& formatted) {
  StyledText shown = IrcFormattedText(prefix);
  const StyledText text = IrcFormattedText(formatted);
  shown.text += text.text;
  shown.colours.insert(shown.colours.end(), text.colours.begin(), text.colours.end());
  shown.linked.insert(shown.linked.end(), text.linked.begin(), text.linked.end());
  client_.SayShown(room_, Text(), std::move(shown));
}

void IrcRoom::OnStatus(const std::string& text) {
  // Peers' words in it were made safe already; the whole line again, so
  // nothing a server sent (a nick it confirmed too) reaches a terminal as a
  // control, here or through the room.
  const std::string safe = IrcTextForTerminal(text);
  if (reports_ == Reports::kToErrorsAndRoom)
    errors_ << "zolva-mp3-divo: irc: " << safe << std::endl;
  // The room follows the nick the server confirmed.
  const Text nick = FromUtf8(link_.state().nick);
  if (IsSpeakerName(RoomTextForm::kIrcNicks, nick) && nick != client_.screen_name()) {
    client_.SetScreenName(nick);
  }
  client_.SayShown(room_, Text(), IrcFormattedText(u"IRC: " + FromUtf8(safe)));
}

}  // namespace zolva
