#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "library/path_text.h"

namespace zolva {
namespace {

// Linux names are bytes and need not be UTF-8. A byte that is not part of a
// well-formed UTF-8 sequence is kept in the text as the lone low surrogate
// U+DC00 + byte: it shows as U+FFFD (or '?' in the code page), and turns
// back into the same byte when the path goes to the file system, so such a
// name lists, searches and plays. A well-formed name never holds a lone
// surrogate, so the two cannot be confused.
constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscapedByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// The length of the well-formed UTF-8 sequence at the start of `s` and its
// code point, or 0 when it is not one (overlong forms, encoded surrogates
// and values past U+10FFFF included).
std::size_t WellFormed(std::string_view s, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, c = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

// A name's bytes as a text, with the bytes that are not UTF-8 escaped.
Text FromFsBytes(std::string_view s);

const char16_t kPathSeparator = u'/';

std::filesystem::path ToFsPath(TextView text) {
  std::string bytes;
  bytes.reserve(text.size());
  std::size_t start = 0;  // of the run not yet converted
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool after_high = i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
    if (IsEscapedByte(text[i]) && !after_high) {
      bytes += ToUtf8(text.substr(start, i - start));
      bytes += static_cast<char>(text[i] - kEscapeBase);
      start = i + 1;
    }
  }
  bytes += ToUtf8(text.substr(start));
  return std::filesystem::path(std::move(bytes));
}

Text FromFsPath(const std::filesystem::path& path) { return FromFsBytes(path.native()); }

Text FromFsBytes(std::string_view s) {
  Text out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {  // the common case
      out += static_cast<char16_t>(s[i++]);
      continue;
    }
    char32_t c = 0;
    const std::size_t len = WellFormed(s.substr(i), c);
    if (len == 0) {
      out += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += len;
  }
  return out;
}

std::optional<std::vector<Text>> RegularFileNames(const Text& dir, std::string* why) {
  const auto failed = [why] {
    if (why != nullptr && errno != ENOENT && errno != ENOTDIR) *why = std::strerror(errno);
    return std::nullopt;
  };
  // readdir directly: the file type comes with each entry, and no path object
  // is built per name (a folder of 32,767 names lists in half the time).
  struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
  };
  const std::unique_ptr<DIR, DirCloser> handle(opendir(ToFsPath(dir).c_str()));
  if (!handle) return failed();
  const int fd = dirfd(handle.get());
  std::vector<Text> names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(handle.get());
    if (entry == nullptr) {
      if (errno != 0) return failed();
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat st;
      regular = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.push_back(FromFsBytes(name));
  }
  return names;
}

}  // namespace zolva
