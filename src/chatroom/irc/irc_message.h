#pragma once
// One IRC protocol line (RFC 1459/2812 with IRCv3 message tags), parsed from
// bytes a network peer sent: strict, bounded, and never trusting the peer.
// Portable code: no OS or network calls.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolva {

// The most bytes of tags a line may carry ('@' and the space included) and
// the most of the rest (CR LF included), as IRCv3 bounds them.
inline constexpr std::size_t kMaxIrcTagBytes = 8191;
inline constexpr std::size_t kMaxIrcLineBytes = 512;
inline constexpr std::size_t kMaxIrcParams = 15;

struct IrcMessage {
  std::vector<std::pair<std::string, std::string>> tags;  // values unescaped
  std::string source;                                     // the prefix without ':'
  std::string command;                                    // letters upper-cased, or 3 digits
  std::vector<std::string> params;                        // the trailing one included

  // The tag's value; nullopt when the line lacks it.
  std::optional<std::string_view> Tag(std::string_view key) const;
  // The nick of the source ("nick!user@host"), empty for none.
  std::string_view SourceNick() const;
  // The parameter at `index`, empty when there are fewer.
  std::string_view Param(std::size_t index) const;
};

// Parses a line without its CR LF. nullopt for anything malformed: NUL, CR or
// LF inside, no command, a bad command, too many parameters, tags or rest too
// long, a bad tag key.
std::optional<IrcMessage> ParseIrcMessage(std::string_view line);

// How the server compares nicks and channel names (ISUPPORT CASEMAPPING).
enum class IrcCaseMapping { kAscii, kRfc1459, kStrictRfc1459 };
IrcCaseMapping ParseCaseMapping(std::string_view value);  // unknown: kAscii
bool IrcSameName(std::string_view a, std::string_view b, IrcCaseMapping mapping);

// The longest nick we ask for: a NICK line holds it with room for the
// fallbacks' underscores. The server may cut it to its own NICKLEN.
inline constexpr std::size_t kMaxIrcNickBytes = 400;

// A nick we may ask the server for: 1 to kMaxIrcNickBytes characters, the
// first a letter or one of "[]\`_^{|}", the rest those, digits or '-'.
bool IsIrcNick(std::string_view nick);

// A nick the server confirmed as ours (welcome, NICK): whatever it allows,
// of any length, so long as it is one word that can only name a user: no
// space or control, none of "!@" (they end a nick in a source), ',' or '*',
// and not a channel's or a parameter's first character.
bool IsConfirmedNick(std::string_view nick);

}  // namespace zolva
