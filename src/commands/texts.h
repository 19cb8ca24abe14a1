#pragma once
// Every text the commands send, in one place. Exact to the character: the
// bullet is U+2022, the middle dot U+00B7, and doubled spaces are meant.
// `+ x` in a comment marks where a command joins a value in.
#include "util/text.h"

namespace zolva::texts {

// MP3 mode.
inline constexpr TextView kTrigIsNow = u"• Zolva MP3 D-Ivo - Trig is now [";  // + trig + "]"
inline constexpr TextView kClosingBracket = u"]";
inline constexpr TextView kPaused = u"• Zolva MP3 D-Ivo - MP3 Player paused";
inline constexpr TextView kUnpaused = u"• Zolva MP3 D-Ivo - MP3 Player unpaused";
inline constexpr TextView kAdvert =
    u"• Zolva MP3 D-Ivo • the Zedi at Zølva Prøductiøns • ";  // + date (CD mode: + " •")
inline constexpr TextView kHidden = u"• Zolva MP3 D-Ivo -  Commands Hidden •";
inline constexpr TextView kVisible = u"• Zolva MP3 D-Ivo - Commands Visible •";
inline constexpr TextView kMp3ExitFirst =
    u"• Zolva MP3 D-Ivo • Zolva Productions Zedi • ";           // + date + " •"
inline constexpr TextView kMp3ExitSecond = u"• Unloaded by: ";  // + own name, lower case + " •"
inline constexpr TextView kVolumeRefused = u"• Dumbass set the volume to a number 1-100 •";
inline constexpr TextView kVolumeAt = u"• Zolva MP3 D-Ivo - Mp3 Volume at ";  // + argument + " •"
inline constexpr TextView kRandomPlaying = u"• Zolva MP3 D-Ivo - Playing [";  // + name + "]"
inline constexpr TextView kStopped = u"• Zolva MP3 D-Ivo Now Stopped •";
inline constexpr TextView kSupOpen = u"•  ";  // + argument + kSupClose
inline constexpr TextView kSupClose = u" Sup Dawg •";
inline constexpr TextView kMuted = u"• Zolva MP3 D-Ivo Now Mute •";
inline constexpr TextView kUnmuted = u"• Zolva MP3 D-Ivo mp3 is now unmuted •";
inline constexpr TextView kDirIs = u"• Zolva MP3 D-Ivo dir is ";         // + argument + " •"
inline constexpr TextView kTotal = u"• Zolva MP3 D-Ivo • total mp3s [";  // + count + "]"
inline constexpr TextView kCdEnabled = u"• Zolva MP3 D-Ivo · CD player enabled •";
inline constexpr TextView kMp3Enabled = u"• Zolva MP3 D-Ivo · MP3 player enabled •";
// A setting that could not be stored (".trig", ".dir"), in place of their text.
inline constexpr TextView kCouldNotSave =
    u"• Zolva MP3 D-Ivo · could not save mp3.ini: ";  // + reason + " •"
// A file the player cannot open (".ran", a single search match).
inline constexpr TextView kCannotOpen = u"• Zolva MP3 D-Ivo - cannot play [";  // + name + "]"

// Search and numbered choice.
inline constexpr TextView kSearchPlaying = u"• Zolva MP3 D-Ivo playing -[";    // + name + "]"
inline constexpr TextView kNoMatch = u"• Zolva MP3 D-Ivo [no strings found]";  // plain
inline constexpr TextView kManyMatches = u"• Zolva MP3 D-Ivo  [multiple strings found]";
inline constexpr TextView kNumberedOpen = u"•  [";  // + k + ") " + entry + "]"
inline constexpr TextView kNumberedSeparator = u") ";
// Plain: + (m - 1) + kPromptClose.
inline constexpr TextView kPromptOpen = u"• Zolva MP3 D-Ivo  [type ''.play'' and 0 - ";
inline constexpr TextView kPromptClose = u" or ''.cancel'']";
inline constexpr TextView kChoicePlaying = u"• Zolva MP3 D-Ivo  now playing [";  // + name + "]"
inline constexpr TextView kCancelled = u"• Zolva MP3 D-Ivo  [multiple strings cancelled]";
// Plain. U+00D7 U+00AD U+203A, then a superscript one (U+00B9).
inline constexpr TextView kInvalidNumber =
    u"<font color=#ffffff><font face=\"arial\">\u00D7\u00AD\u203A tavix\u00B9  [invaled number]";
inline constexpr TextView kMp3Extension = u".mp3";  // dropped from announced names, case-sensitive

// CD mode.
inline constexpr TextView kCdNowPlayingTrack =
    u"• Zolva MP3 D-Ivo · now playing track ";                   // + track
inline constexpr TextView kCdLength = u"• Zolva MP3 D-Ivo ·  ";  // + length (disc or track)
inline constexpr TextView kCdOpening = u"• Zolva MP3 D-Ivo · now opening CD door •";
inline constexpr TextView kCdExitFirst =
    u"• Zolva MP3 D-Ivo • the Zedi at Zølva Prøductiøns Members • ";
inline constexpr TextView kCdSkipPlaying = u"• Zolva MP3 D-Ivo · Now playing ";  // + argument
inline constexpr TextView kCdClosing = u"• Zolva MP3 D-Ivo · now closing CD door •";
inline constexpr TextView kCdStopped = u"• Zolva MP3 D-Ivo · stopped playing track ";  // + track
inline constexpr TextView kCdTrack = u"• Zolva MP3 D-Ivo · track ";                    // + track
inline constexpr TextView kCdNewTrack = u"• Zolva MP3 D-Ivo · new track ";             // + track
inline constexpr TextView kCdMp3Enabled = u"• Zolva MP3 D-Ivo · mp3 player enabled •";
inline constexpr TextView kCdExitSecond = u"• unloaded by: ";  // + own name, lower case + " •"
// A CD operation that failed: + the player's reason + " •".
inline constexpr TextView kCdError = u"• Zolva MP3 D-Ivo · CD error: ";

inline constexpr TextView kSpaceBullet = u" •";  // the common tail of many texts

}  // namespace zolva::texts
