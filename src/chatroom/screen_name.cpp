/*
 * Decides which names can stand as a speaker in the room and converts room text to and from bytes.
 * The form picks the rules: screen names go through the strict letter test and the code page, IRC
 * nicks through a looser test and UTF-8. Both name tests work on 16-bit units, not whole
 * characters.
 */
#include "chatroom/screen_name.h"

namespace zolva {

bool IsNameLetter(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  // Below 0xC0 just the ASCII letters count; 0xD7 and 0xF7 are the signs × and ÷ amid accented
  // letters.
  if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
  struct Range {
    char16_t first;
    char16_t last;
  };
  // Modifier letters and combining marks, general punctuation up to the
  // miscellaneous symbols, CJK punctuation, surrogates, private use,
  // variation selectors and presentation forms, fullwidth punctuation,
  // specials.
  static constexpr Range kNotLetters[] = {
      {0x02B0, 0x036F}, {0x2000, 0x2BFF}, {0x2E00, 0x2E7F}, {0x3000, 0x303F}, {0xD800, 0xF8FF},
      {0xFE00, 0xFE6F}, {0xFF00, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65}, {0xFFF0, 0xFFFF},
  };
  // Whatever no range names is a letter: fullwidth A (0xFF21) falls between two ranges and passes,
  // fullwidth zero (0xFF10) does not.
  for (const Range& range : kNotLetters) {
    if (c >= range.first && c <= range.last) return false;
  }
  return true;
}

bool IsScreenName(TextView name) {
  if (name.size() < kMinScreenNameLength || name.size() > kMaxScreenNameLength) return false;
  if (!IsNameLetter(name.front())) return false;
  for (char16_t c : name) {
    if (!IsNameLetter(c) && !IsDigit(c) && c != u' ') return false;
  }
  return true;
}

bool IsSpeakerName(RoomTextForm form, TextView name) {
  if (form == RoomTextForm::kScreenNames) return IsScreenName(name);
  if (name.empty() || name.size() > kMaxRoomNickLength) return false;
  for (char16_t c : name) {
    if (c <= u' ' || c == 0xA0 || IsHiddenOrControl(c)) return false;
  }
  return true;
}

std::size_t MaxSpeakerBytes(RoomTextForm form) {
  // Three bytes for each 16-bit character in UTF-8, two in a double-byte
  // code page.
  return (form == RoomTextForm::kScreenNames ? kMaxScreenNameLength : kMaxRoomNickLength) * 3;
}

std::string ToRoomBytes(RoomTextForm form, TextView text) {
  return form == RoomTextForm::kIrcNicks ? ToUtf8(text) : ToCodePage(text);
}

Text FromRoomBytes(RoomTextForm form, std::string_view bytes) {
  return form == RoomTextForm::kIrcNicks ? FromUtf8(bytes) : FromCodePage(bytes);
}

Result<void> ScreenNameProblem(std::string_view utf8) {
  const Text name = FromUtf8(utf8);
  // An empty name passes as no problem, though IsScreenName refuses it.
  if (name.empty() || IsScreenName(name)) return Result<void>::Ok();
  Text shown = name;
  for (char16_t& c : shown) {
    // Blanked so that the quoted name cannot disturb the message it appears in.
    if (IsHiddenOrControl(c)) c = u' ';
  }
  return Failure{"not a screen name: \"" + ToUtf8(shown) +
                 "\" (3 to 16 letters, digits and spaces, beginning with a letter)"};
}

// Replaces one for one, so the length stays: "\r\n" becomes two spaces.
Text WithoutLineBreaks(TextView text) {
  Text out(text);
  for (char16_t& c : out) {
    if (c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
        c == 0x2029) {
      c = u' ';
    }
  }
  return out;
}

}  // namespace zolva
