#include "library/file_list.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace zolva {
namespace {

// LowerChar, with the ASCII most names are made of done here.
inline char16_t Fold(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  return LowerChar(c);
}

// A name's sort key: the name in lower case as big-endian 16-bit units, so
// that comparing the bytes (memcmp) orders as comparing the characters does.
std::string SortKey(const Text& name) {
  std::string key(name.size() * 2, '\0');
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t lower = Fold(name[i]);
    key[2 * i] = static_cast<char>(lower >> 8);
    key[2 * i + 1] = static_cast<char>(lower & 0xFF);
  }
  return key;
}

// The entries of `dir`, or nothing when it cannot be listed.
std::optional<std::vector<Text>> ReadEntries(const Text& dir, const Text& pattern,
                                             std::string* why) {
  // A NUL would end the name the system is given: another directory.
  if (dir.empty() || dir.find(u'\0') != Text::npos) return std::nullopt;
  std::optional<std::vector<Text>> all = RegularFileNames(dir, why);
  if (!all) return std::nullopt;
  std::vector<Text> names;
  for (Text& name : *all) {
    if (MatchesPattern(name, pattern)) names.push_back(std::move(name));
  }

  // Each name's sort key is made once, and an
  // order of indexes is sorted: comparisons are plain string comparisons
  // instead of lowering every character of both names each time, and no
  // string moves until the order is known. Equal-length keys compare as
  // ListingOrder does: character by character, then the shorter first;
  // ties by the exact names.
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const Text& name : names) keys.push_back(SortKey(name));
  std::vector<std::uint32_t> order(names.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto in_order = [&](std::uint32_t a, std::uint32_t b) {
    if (const int c = keys[a].compare(keys[b]); c != 0) return c < 0;
    return names[a] < names[b];
  };
  if (order.size() > static_cast<std::size_t>(FileList::kMaxEntries)) {
    std::nth_element(order.begin(), order.begin() + FileList::kMaxEntries, order.end(), in_order);
    order.resize(FileList::kMaxEntries);
  }
  std::sort(order.begin(), order.end(), in_order);
  std::vector<Text> sorted;
  sorted.reserve(order.size());
  for (const std::uint32_t i : order) sorted.push_back(std::move(names[i]));
  return sorted;
}

}  // namespace

bool MatchesPattern(TextView name, TextView pattern) {
  // Greedy matching with one backtrack point: linear enough for file names.
  std::size_t n = 0, p = 0;
  std::size_t star = TextView::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != TextView::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool ListingOrder(const Text& a, const Text& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t la = LowerChar(a[i]), lb = LowerChar(b[i]);
    if (la != lb) return la < lb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

FileList::FileList(Text pattern) : pattern_(std::move(pattern)) {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  const Text start = error ? Text() : FromFsPath(current);
  // An unlistable working directory: "." with nothing in it, never empty.
  const Text here(1, u'.');
  if (!SetPath(start) && !SetPath(here)) path_ = here;
}

bool FileList::SetPath(const Text& dir) {
  std::string why;
  std::optional<std::vector<Text>> entries = ReadEntries(dir, pattern_, &why);
  if (!entries) {
    if (!why.empty() && unreadable_listener_) unreadable_listener_(dir, why);
    return false;
  }
  path_ = dir;
  entries_ = std::move(*entries);
  list_index_ = -1;
  Changed();
  return true;
}

const Text& FileList::List(int index) const {
  static const Text kNone;
  if (index < 0 || index >= static_cast<int>(entries_.size())) return kNone;
  return entries_[static_cast<std::size_t>(index)];
}

bool FileList::SetListIndex(int index) {
  if (index < -1 || index >= static_cast<int>(entries_.size())) return false;
  list_index_ = static_cast<std::int16_t>(index);
  Changed();
  return true;
}

Text FileList::FileName() const { return List(list_index_); }

void FileList::Changed() const {
  if (listener_) listener_();
}

}  // namespace zolva
