#include "settings/ini/ini_profile_store.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "settings/file_replace.h"
#include "util/regular_file.h"
#include "util/text.h"

namespace zolva {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The blanks the profile functions skip around names and values: the C
// white-space characters and ^Z, the old end-of-file mark.
bool IsBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == ' ' || (u >= 0x09 && u <= 0x0D) || u == 0x1A;
}

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names and values end at a NUL, as the C strings of the profile functions do.
std::string_view CutAtNul(std::string_view s) { return s.substr(0, s.find('\0')); }

bool HasBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The encoding of the file's bytes: the system code page, or UTF-8 when the
// file begins with the UTF-8 byte order mark (as an editor may save it).
struct Encoding {
  bool utf8 = false;

  Text Decode(std::string_view bytes) const { return utf8 ? FromUtf8(bytes) : FromCodePage(bytes); }
  // Code-page text (what callers pass) to the file's bytes, and back.
  std::string FromCaller(std::string_view bytes) const {
    return utf8 ? ToUtf8(FromCodePage(bytes)) : std::string(bytes);
  }
  std::string ToCaller(std::string_view bytes) const {
    return utf8 ? ToCodePage(FromUtf8(bytes)) : std::string(bytes);
  }
};

Text FoldName(std::string_view name, const Encoding& encoding) {
  return LowerCase(encoding.Decode(CutAtNul(Trim(name))));
}

struct Line {
  std::size_t begin;  // first byte
  std::size_t end;    // one past the last byte before the line break
  std::size_t next;   // first byte after the run of line breaks
};

// What a lookup found in the first section of the wanted name.
struct Lookup {
  Encoding encoding;
  std::size_t body_start = 0;  // after the byte order mark
  bool section_found = false;
  std::optional<Line> last_line;  // the section's last non-blank line, header included
  std::optional<Line> key_line;
  std::string_view key_name;  // as the file spells it
  std::optional<std::string_view> key_value;
};

Lookup Find(std::string_view content, std::string_view section, std::string_view key) {
  Lookup found;
  if (content.starts_with(kUtf8Bom)) {
    found.encoding.utf8 = true;
    found.body_start = kUtf8Bom.size();
  }
  const Encoding caller;  // the wanted names come in the code page
  const Text want_section = FoldName(section, caller);
  const Text want_key = FoldName(key, caller);
  // Lines before the first header form a section without a name.
  bool in_section = want_section.empty();
  found.section_found = in_section;

  std::size_t pos = found.body_start;
  const std::size_t size = content.size();
  while (pos < size) {
    Line line{pos, pos, pos};
    while (pos < size && !IsBreak(content[pos])) ++pos;
    line.end = pos;
    while (pos < size && IsBreak(content[pos])) ++pos;
    line.next = pos;

    const std::string_view text = Trim(content.substr(line.begin, line.end - line.begin));
    if (text.empty()) continue;
    const std::size_t close = text.rfind(']');
    if (text.front() == '[' && close != std::string_view::npos) {
      if (in_section) break;  // only the first section of the name counts
      if (FoldName(text.substr(1, close - 1), found.encoding) == want_section) {
        in_section = true;
        found.section_found = true;
        found.last_line = line;
      }
      continue;
    }
    if (!in_section) continue;
    found.last_line = line;
    const std::size_t equals = text.find('=');
    const std::string_view name = Trim(text.substr(0, equals));
    if (FoldName(name, found.encoding) != want_key) continue;
    found.key_line = line;
    found.key_name = name;
    if (equals != std::string_view::npos) found.key_value = TrimLeft(text.substr(equals + 1));
    break;  // the first key of the name counts
  }
  return found;
}

// Copies `value` as the profile functions fill a buffer of `size` bytes: one
// pair of matching quotes is dropped (and, as they do, one character more
// when the quoted value fills the buffer), the rest cut to size - 1.
std::string CopyEntry(std::string_view value, int size) {
  if (size <= 0) return {};
  char quote = 0;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    quote = value.front();
    value.remove_prefix(1);
  }
  const auto limit = static_cast<std::size_t>(size);
  std::string out(value.substr(0, std::min(value.size(), limit - 1)));
  if (quote != 0 && limit >= value.size() && !out.empty()) out.pop_back();
  return out;
}

// The line break the file uses already; CR LF for a file that has none.
std::string_view LineBreakOf(std::string_view content) {
  const std::size_t at = content.find_first_of("\r\n");
  if (at == std::string_view::npos) return "\r\n";
  if (content[at] == '\n') return "\n";
  return content.substr(at + 1).starts_with('\n') ? "\r\n" : "\r";
}

// True when the text ends with an empty line (two line breaks with only
// blanks after the last non-blank character).
bool EndsWithBlankLine(std::string_view content) {
  int breaks = 0;
  for (std::size_t i = content.size(); i > 0 && IsBlank(content[i - 1]); --i) {
    const char c = content[i - 1];
    const bool crlf = c == '\r' && i < content.size() && content[i] == '\n';
    if (c == '\n' || (c == '\r' && !crlf)) ++breaks;
  }
  return breaks >= 2;
}

Result<std::string> ReadWholeFile(const std::filesystem::path& file) {
  return ReadRegularFile(file, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace

std::string IniGetString(std::string_view content, std::string_view section, std::string_view key,
                         std::string_view default_value, int buffer_size) {
  const Lookup found = Find(content, CutAtNul(section), CutAtNul(key));
  if (found.key_value) {
    return CopyEntry(CutAtNul(found.encoding.ToCaller(*found.key_value)), buffer_size);
  }
  default_value = CutAtNul(default_value);
  while (!default_value.empty() && default_value.back() == ' ') default_value.remove_suffix(1);
  return CopyEntry(default_value, buffer_size);
}

Result<std::string> IniWriteString(std::string_view content, std::string_view section,
                                   std::string_view key, std::string_view value) {
  section = CutAtNul(section);
  key = CutAtNul(key);
  value = CutAtNul(value);
  if (HasBreak(section) || HasBreak(key) || HasBreak(value)) {
    return Failure{"a line break cannot be stored"};
  }
  section = Trim(section);
  key = Trim(key);
  value = TrimLeft(value);

  const Lookup found = Find(content, section, key);
  const std::string stored_value = found.encoding.FromCaller(value);
  const std::string_view line_break = LineBreakOf(content);
  std::string out(content);

  if (found.key_line) {
    if (found.key_value && *found.key_value == stored_value) {
      return Result<std::string>::Ok(std::move(out));
    }
    // The key keeps its spelling in the file; only its line changes.
    std::string line(found.key_name);
    line += '=';
    line += stored_value;
    out.replace(found.key_line->begin, found.key_line->end - found.key_line->begin, line);
    return Result<std::string>::Ok(std::move(out));
  }

  std::string new_line = found.encoding.FromCaller(key);
  new_line += '=';
  new_line += stored_value;
  if (found.section_found) {
    if (!found.last_line) {
      // A section without a name and without lines: the file's first line.
      new_line += line_break;
      out.insert(found.body_start, new_line);
      return Result<std::string>::Ok(std::move(out));
    }
    std::string insert = std::string(line_break) + new_line;
    if (found.last_line->next == found.last_line->end) insert += line_break;
    out.insert(found.last_line->end, insert);
    return Result<std::string>::Ok(std::move(out));
  }

  // A new section goes at the end, set off by an empty line as Windows does.
  if (!out.empty() && !IsBreak(out.back())) out += line_break;
  const bool has_lines = !Trim(std::string_view(out).substr(found.body_start)).empty();
  if (has_lines && !EndsWithBlankLine(out)) out += line_break;
  out += '[';
  out += found.encoding.FromCaller(section);
  out += ']';
  out += line_break;
  out += new_line;
  out += line_break;
  return Result<std::string>::Ok(std::move(out));
}

std::string IniProfileStore::GetString(std::string_view section, std::string_view key,
                                       std::string_view default_value, int buffer_size,
                                       const std::filesystem::path& file) {
  const Result<std::string> content = ReadWholeFile(file);
  if (!content) {
    // Said once until a read succeeds again: every setting is read from it.
    std::error_code error;
    if (unreadable_listener_ && !unreadable_said_ &&
        std::filesystem::status(file, error).type() != std::filesystem::file_type::not_found) {
      unreadable_said_ = true;
      unreadable_listener_(file, content.reason());
    }
    // No file: the default, cut to the buffer.
    default_value = CutAtNul(default_value);
    if (buffer_size <= 0) return {};
    return std::string(default_value.substr(
        0, std::min(default_value.size(), static_cast<std::size_t>(buffer_size) - 1)));
  }
  unreadable_said_ = false;
  return IniGetString(*content, section, key, default_value, buffer_size);
}

StoreWrite IniProfileStore::WriteString(std::string_view section, std::string_view key,
                                        std::string_view value, const std::filesystem::path& file) {
  // A file that exists but cannot be read is not overwritten: the read
  // fails and so does the update.
  return UpdateFileContent(file, [&](const std::optional<std::string>& old) {
    return IniWriteString(old.value_or(std::string()), section, key, value);
  });
}

}  // namespace zolva
