/*
 * Turns one received line into an IrcMessage and holds the rules for comparing and accepting
 * names. ParseIrcMessage consumes a view of the line from front to back: tags, then source,
 * command and parameters, each step leaving the rest for the next. A broken rule at any step
 * refuses the whole line, so a caller gets no half-filled message. The name checks keep no state;
 * a comparison depends on the case mapping passed in.
 */
#include "chatroom/irc/irc_message.h"

#include "util/text.h"

namespace zolva {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsTagKey(std::string_view key) {
  // The '+' is skipped for this check only: ParseTags stores the key with it, so Tag() must be
  // asked for "+key".
  if (!key.empty() && key.front() == '+') key.remove_prefix(1);  // client-only tag
  if (key.empty()) return false;
  for (char c : key) {
    if (!IsLetter(c) && !IsDigit(c) && c != '-' && c != '.' && c != '/') return false;
  }
  return key.back() != '/';
}

std::string UnescapeTagValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out.push_back(value[i]);
      continue;
    }
    // Steps onto the escaped character, so the pair is consumed as one: a\:b becomes a;b.
    if (++i == value.size()) break;  // a lone trailing backslash is dropped
    switch (value[i]) {
      case ':':
        out.push_back(';');
        break;
      case 's':
        out.push_back(' ');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'n':
        out.push_back('\n');
        break;
      default:
        out.push_back(value[i]);  // "\\" and any other escaped character
    }
  }
  return out;
}

bool ParseTags(std::string_view tags, IrcMessage& message) {
  while (!tags.empty()) {
    const std::size_t end = tags.find(';');
    const std::string_view tag = tags.substr(0, end);
    tags = end == std::string_view::npos ? std::string_view() : tags.substr(end + 1);
    if (tag.empty()) continue;
    // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c". A tag without '=' is
    // stored with an empty value, the same as "a=".
    const std::size_t equals = tag.find('=');
    const std::string_view key = tag.substr(0, equals);
    if (!IsTagKey(key)) return false;
    std::string value =
        equals == std::string_view::npos ? std::string() : UnescapeTagValue(tag.substr(equals + 1));
    // A repeated key: the last one counts.
    bool replaced = false;
    for (auto& [old_key, old_value] : message.tags) {
      if (old_key == key) {
        old_value = std::move(value);
        replaced = true;
        break;
      }
    }
    if (!replaced) message.tags.emplace_back(std::string(key), std::move(value));
  }
  return true;
}

// Cuts the first word off `rest` and the run of spaces after it, so "a  b" returns "a" and leaves
// "b". A leading space yields an empty word, which ParseIrcMessage refuses as a source or command.
std::string_view NextWord(std::string_view& rest) {
  const std::size_t space = rest.find(' ');
  const std::string_view word = rest.substr(0, space);
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return word;
}

char FoldChar(char c, IrcCaseMapping mapping) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if (mapping == IrcCaseMapping::kAscii) return c;
  if (c == '[') return '{';
  if (c == ']') return '}';
  if (c == '\\') return '|';
  if (c == '~' && mapping == IrcCaseMapping::kRfc1459) return '^';
  return c;
}

}  // namespace

// The view points into this message's tags, so it must not outlive the message or a change to
// them.
std::optional<std::string_view> IrcMessage::Tag(std::string_view key) const {
  for (const auto& [name, value] : tags) {
    if (name == key) return std::string_view(value);
  }
  return std::nullopt;
}

std::string_view IrcMessage::SourceNick() const {
  const std::string_view source_view = source;
  // Without '!' or '@' the search gives npos and the whole source is returned, as for a server's
  // name.
  return source_view.substr(0, source_view.find_first_of("!@"));
}

std::string_view IrcMessage::Param(std::size_t index) const {
  return index < params.size() ? std::string_view(params[index]) : std::string_view();
}

std::optional<IrcMessage> ParseIrcMessage(std::string_view line) {
  // The length is given because the set begins with NUL; as a plain C string it would be empty and
  // match nothing.
  if (line.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  IrcMessage message;
  std::string_view rest = line;
  if (!rest.empty() && rest.front() == '@') {
    const std::size_t space = rest.find(' ');
    // `space` is an index from the '@', so space + 1 counts both the '@' and the space.
    if (space == std::string_view::npos || space + 1 > kMaxIrcTagBytes) return std::nullopt;
    if (!ParseTags(rest.substr(1, space - 1), message)) return std::nullopt;
    rest.remove_prefix(space);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  // Adds back the CR LF the caller removed: at most 510 bytes may remain here, tags not counted.
  if (rest.size() + 2 > kMaxIrcLineBytes) return std::nullopt;
  if (!rest.empty() && rest.front() == ':') {
    rest.remove_prefix(1);
    message.source = std::string(NextWord(rest));
    if (message.source.empty()) return std::nullopt;
  }
  const std::string_view command = NextWord(rest);
  if (command.empty()) return std::nullopt;
  bool letters = true;
  bool digits = command.size() == 3;
  for (char c : command) {
    letters = letters && IsLetter(c);
    digits = digits && IsDigit(c);
  }
  if (!letters && !digits) return std::nullopt;
  message.command.reserve(command.size());
  for (char c : command) message.command.push_back(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  while (!rest.empty()) {
    // Reached only with text left over, so exactly 15 parameters pass and a 16th refuses the line.
    if (message.params.size() == kMaxIrcParams) return std::nullopt;
    // The last parameter keeps its spaces and may be empty.
    if (rest.front() == ':') {
      message.params.emplace_back(rest.substr(1));
      break;
    }
    message.params.emplace_back(NextWord(rest));
  }
  return message;
}

IrcCaseMapping ParseCaseMapping(std::string_view value) {
  if (value == "ascii") return IrcCaseMapping::kAscii;
  if (value == "strict-rfc1459") return IrcCaseMapping::kStrictRfc1459;
  if (value == "rfc1459") return IrcCaseMapping::kRfc1459;
  // A mapping we do not know (rfc8265, a national one): only ASCII letters
  // are surely the same in any case; "[" and "{" may name two people.
  return IrcCaseMapping::kAscii;
}

bool IrcSameName(std::string_view a, std::string_view b, IrcCaseMapping mapping) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i], mapping) != FoldChar(b[i], mapping)) return false;
  }
  return true;
}

bool IsIrcNick(std::string_view nick) {
  if (nick.empty() || nick.size() > kMaxIrcNickBytes) return false;
  auto special = [](char c) {
    return std::string_view("[]\\`_^{|}").find(c) != std::string_view::npos;
  };
  if (!IsLetter(nick.front()) && !special(nick.front())) return false;
  for (char c : nick) {
    if (!IsLetter(c) && !IsDigit(c) && !special(c) && c != '-') return false;
  }
  return true;
}

bool IsConfirmedNick(std::string_view nick) {
  if (nick.empty() || nick.size() > kMaxIrcLineBytes) return false;
  if (std::string_view("#&:$+~").find(nick.front()) != std::string_view::npos) return false;
  for (char c : nick) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the test against ' ',
    // refusing UTF-8 nicks.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F || c == '!' || c == '@' || c == ',' || c == '*') return false;
  }
  return true;
}

}  // namespace zolva
