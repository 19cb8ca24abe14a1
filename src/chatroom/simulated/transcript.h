#pragma once
// The chat room transcript of the simulated chat client: lines as the room
// shows them (markup interpreted, each character with its colour), kept to the
// last N lines as the real client trims its transcript. Portable code, shared
// by the in-memory client and the Win32 stand-in client program.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chatroom/screen_name.h"
#include "util/text.h"

namespace zolva {

// A colour as markup writes it: 0xRRGGBB.
using Colour = std::uint32_t;
inline constexpr Colour kDefaultTextColour = 0x000000;

// What a chat line's markup shows: the text without its tags, and per
// character the colour of the Font tag in force. A "<" that does not open a
// tag (not followed by a letter, "/" or "!", or never closed) shows as typed.
// Entities such as "&amp;" show as typed too: the room never decodes them.
struct StyledText {
  Text text;
  std::vector<Colour> colours;  // one per character of `text`
  std::vector<bool> linked;     // per character: inside an "<a ...>" link
};
// Stops once `max_shown` characters are shown.
StyledText InterpretMarkup(TextView markup, std::size_t max_shown = TextView::npos);
// Whether `markup_start`, the start of a longer said line, decides all that
// the room shows of the whole line: it shows kMaxSaidLineLength characters
// and each "<" in it is followed by a ">" in it, so no tag reaches beyond it.
bool SaidLineSettledBy(TextView markup_start);

class Transcript {
 public:
  static constexpr std::size_t kDefaultLineLimit = 500;

  struct Line {
    bool notice = false;  // a line of the client itself, without "NAME:\t"
    Text speaker;         // empty for notices
    Text text;            // as shown: markup interpreted
    std::vector<Colour> colours;
    std::vector<bool> linked;
    std::string bytes;  // the line as the window's text holds it (see RoomTextForm)
  };

  // Adds a line of `speaker`, its markup interpreted, as the server passes it
  // on: line breaks become spaces and what it shows is cut to
  // kMaxSaidLineLength characters. Returns the line added.
  const Line& Say(TextView speaker, TextView markup);
  const Line& Notice(TextView markup);
  // A line already interpreted (text and colours from elsewhere, such as a
  // network's formatting codes): a speaker's line, or a notice when
  // `speaker` is empty. Line breaks become spaces and it is cut as Say cuts.
  const Line& AddShown(TextView speaker, StyledText shown);

  // Keeps only the last `limit` lines (at least one), trimming at once.
  void SetLineLimit(std::size_t limit);
  std::size_t line_limit() const { return limit_; }
  // The separator between lines in the window's text; "\r\n" unless a test
  // wants another.
  void SetLineBreak(std::string line_break);
  // The form of the window's text (the code page unless set), for the
  // lines held and those to come.
  void SetTextForm(RoomTextForm form);

  // Runs after every change of the window's text: once a line is added and
  // before the trim takes any line away, and again after the trim.
  void SetChangeHook(std::function<void()> hook) { on_change_ = std::move(hook); }

  const std::deque<Line>& lines() const { return lines_; }
  // The window's text: the lines' bytes joined by the line break.
  const std::string& WindowText() const;
  std::size_t WindowTextLength() const { return text_.size() - trimmed_; }

  // Once a line is added and the trim after it is done: the line, the break
  // put before it in the window's text (empty for a room's first line), and
  // the bytes the trim took from the front of the text (line breaks
  // included). The window's text is now the old text with `line_break` and
  // the line's bytes added and `trimmed_bytes` taken from the front.
  struct LineAdded {
    const Line& line;
    std::string_view line_break;
    std::size_t trimmed_bytes;
  };
  void SetLineHook(std::function<void(const LineAdded&)> hook) { on_line_ = std::move(hook); }

 private:
  const Line& Add(Line line);
  void Trim();

  std::deque<Line> lines_;
  std::size_t limit_ = kDefaultLineLimit;
  std::string break_ = "\r\n";
  RoomTextForm form_ = RoomTextForm::kScreenNames;
  // The window's text, kept as lines come and go, after its first `trimmed_`
  // bytes: a trim only moves the start, and the dead front is dropped once
  // it is as long as the rest (or when the whole text is asked for), so a
  // line costs the same however many lines the room keeps.
  mutable std::string text_;
  mutable std::size_t trimmed_ = 0;
  std::function<void()> on_change_;
  std::function<void(const LineAdded&)> on_line_;
};

}  // namespace zolva
