#include "chatroom/simulated/transcript.h"

#include <algorithm>
#include <utility>

#include "chatroom/screen_name.h"

namespace zolva {
namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  const char16_t l = AsciiLower(c);
  if (l >= u'a' && l <= u'f') return l - u'a' + 10;
  return -1;
}

// What a said line shows, as the server passes it on.
StyledText ShownLine(TextView markup) {
  // The cut comes before the line breaks are replaced. Colours and link flags are left as they
  // are, so they fit the text only while the replacement keeps its length.
  StyledText shown = InterpretMarkup(markup, kMaxSaidLineLength);
  shown.text = WithoutLineBreaks(shown.text);
  return shown;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The colour of a Font tag's Color attribute ("#RRGGBB", quotes optional).
bool ColourAttribute(TextView tag, Colour& colour) {
  // The word is tried at every position of the tag. One without "=" after it is passed over, but
  // the first with "=" decides the result, even if its value is bad.
  for (std::size_t at = 0; at + 5 <= tag.size(); ++at) {
    if (!StartsWithNoCase(tag.substr(at), u"color")) continue;
    std::size_t i = at + 5;
    while (i < tag.size() && IsBlank(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != u'=') continue;
    ++i;
    while (i < tag.size() && IsBlank(tag[i])) ++i;
    if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) ++i;
    if (i < tag.size() && tag[i] == u'#') ++i;
    if (i + 6 > tag.size()) return false;
    Colour value = 0;
    for (std::size_t k = 0; k < 6; ++k) {
      const int digit = HexValue(tag[i + k]);
      if (digit < 0) return false;
      // "FF8000" builds up as 0xF, 0xFF, 0xFF8 and so on to 0xFF8000.
      value = value * 16 + static_cast<Colour>(digit);
    }
    // Written only once all six digits are read: InterpretMarkup ignores the result and relies on
    // a failure leaving its colour as it was.
    colour = value;
    return true;
  }
  return false;
}

}  // namespace

StyledText InterpretMarkup(TextView markup, std::size_t max_shown) {
  StyledText out;
  out.text.reserve(std::min(markup.size(), max_shown));
  out.colours.reserve(std::min(markup.size(), max_shown));
  Colour colour = kDefaultTextColour;
  int open_links = 0;
  std::vector<Colour> outer;  // colours in force outside the open Font tags
  // Past this position no ">" follows: saves rescanning for every "<".
  std::size_t no_close_from = TextView::npos;
  std::size_t i = 0;
  while (i < markup.size() && out.text.size() < max_shown) {
    const char16_t c = markup[i];
    if (c == u'<' && i + 1 < markup.size() && i < no_close_from &&
        (IsAsciiLetter(markup[i + 1]) || markup[i + 1] == u'/' || markup[i + 1] == u'!')) {
      const std::size_t end = markup.find(u'>', i + 1);
      if (end == TextView::npos) {
        // This "<" falls through and shows as typed. Later ones skip the search, since a ">" after
        // them would also have been found from here.
        no_close_from = i;
      } else {
        const TextView tag = markup.substr(i + 1, end - i - 1);
        const bool font_open =
            StartsWithNoCase(tag, u"font") && (tag.size() == 4 || IsBlank(tag[4]));
        const bool font_close =
            StartsWithNoCase(tag, u"/font") && (tag.size() == 5 || IsBlank(tag[5]));
        if (font_open) {
          // Pushed even when the tag names no valid colour, so that each closing tag takes back
          // the colour from before its own opening tag.
          outer.push_back(colour);
          ColourAttribute(tag.substr(4), colour);
        } else if (font_close && !outer.empty()) {
          colour = outer.back();
          outer.pop_back();
        } else if (StartsWithNoCase(tag, u"a") && (tag.size() == 1 || IsBlank(tag[1]))) {
          ++open_links;
        } else if (StartsWithNoCase(tag, u"/a") && (tag.size() == 2 || IsBlank(tag[2])) &&
                   open_links > 0) {
          --open_links;
        }
        // Any closed tag, known or not, is skipped whole and uses up none of `max_shown`.
        i = end + 1;
        continue;
      }
    }
    out.text.push_back(c);
    out.colours.push_back(colour);
    out.linked.push_back(open_links > 0);
    ++i;
  }
  return out;
}

bool SaidLineSettledBy(TextView markup_start) {
  // Checking the last "<" is enough: a ">" after it also follows every earlier one.
  const std::size_t open = markup_start.rfind(u'<');
  if (open != TextView::npos && markup_start.find(u'>', open) == TextView::npos) return false;
  return InterpretMarkup(markup_start, kMaxSaidLineLength).text.size() == kMaxSaidLineLength;
}

const Transcript::Line& Transcript::Say(TextView speaker, TextView markup) {
  Line line;
  StyledText shown = ShownLine(markup);
  line.speaker = Text(speaker);
  line.text = std::move(shown.text);
  line.colours = std::move(shown.colours);
  line.linked = std::move(shown.linked);
  line.bytes = ToRoomBytes(form_, line.speaker);
  line.bytes += ":\t";
  line.bytes += ToRoomBytes(form_, line.text);
  return Add(std::move(line));
}

const Transcript::Line& Transcript::Notice(TextView markup) {
  Line line;
  StyledText shown = ShownLine(markup);
  line.notice = true;
  line.text = std::move(shown.text);
  line.colours = std::move(shown.colours);
  line.linked = std::move(shown.linked);
  line.bytes = ToRoomBytes(form_, line.text);
  return Add(std::move(line));
}

const Transcript::Line& Transcript::AddShown(TextView speaker, StyledText shown) {
  if (shown.text.size() > kMaxSaidLineLength) shown.text.resize(kMaxSaidLineLength);
  shown.colours.resize(shown.text.size(), kDefaultTextColour);
  shown.linked.resize(shown.text.size(), false);
  Line line;
  line.notice = speaker.empty();
  line.speaker = Text(speaker);
  line.text = WithoutLineBreaks(shown.text);
  line.colours = std::move(shown.colours);
  line.linked = std::move(shown.linked);
  if (!line.notice) {
    line.bytes = ToRoomBytes(form_, line.speaker);
    line.bytes += ":\t";
  }
  line.bytes += ToRoomBytes(form_, line.text);
  return Add(std::move(line));
}

const Transcript::Line& Transcript::Add(Line line) {
  const bool first = lines_.empty();
  if (!first) text_ += break_;
  text_ += line.bytes;
  lines_.push_back(std::move(line));
  if (on_change_) on_change_();
  const std::size_t count = lines_.size();
  const std::size_t length = WindowTextLength();
  Trim();
  if (on_change_ && lines_.size() != count) on_change_();
  if (on_line_) {
    on_line_(LineAdded{lines_.back(), first ? std::string_view() : std::string_view(break_),
                       length - WindowTextLength()});
  }
  return lines_.back();
}

void Transcript::SetLineLimit(std::size_t limit) {
  limit_ = limit < 1 ? 1 : limit;
  Trim();
}

void Transcript::SetTextForm(RoomTextForm form) {
  form_ = form;
  for (Line& line : lines_) {
    line.bytes = line.notice ? std::string() : ToRoomBytes(form_, line.speaker) + ":\t";
    line.bytes += ToRoomBytes(form_, line.text);
  }
  SetLineBreak(break_);
}

void Transcript::SetLineBreak(std::string line_break) {
  break_ = std::move(line_break);
  text_.clear();
  trimmed_ = 0;
  for (const Line& line : lines_) {
    if (&line != &lines_.front()) text_ += break_;
    text_ += line.bytes;
  }
}

void Transcript::Trim() {
  while (lines_.size() > limit_) {
    trimmed_ += lines_.front().bytes.size() + break_.size();
    lines_.pop_front();
  }
  if (trimmed_ > 0 && trimmed_ >= text_.size() - trimmed_) {
    text_.erase(0, trimmed_);
    trimmed_ = 0;
  }
}

const std::string& Transcript::WindowText() const {
  if (trimmed_ > 0) {
    text_.erase(0, trimmed_);
    trimmed_ = 0;
  }
  return text_;
}

}  // namespace zolva
