#include "library/file_list.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

namespace zolva {
namespace {

// The entries of `dir`, or nothing when it cannot be listed.
std::optional<std::vector<Text>> ReadEntries(const Text& dir, const Text& pattern) {
  if (dir.empty()) return std::nullopt;
  std::error_code error;
  std::filesystem::directory_iterator it(ToFsPath(dir), error);
  if (error) return std::nullopt;
  std::vector<Text> names;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) return std::nullopt;
    std::error_code type_error;
    // A file that vanishes meanwhile, or a broken link, is simply not a file.
    if (!it->is_regular_file(type_error)) continue;
    Text name = FromFsPath(it->path().filename());
    if (MatchesPattern(name, pattern)) names.push_back(std::move(name));
  }
  if (error) return std::nullopt;
  if (names.size() > static_cast<std::size_t>(FileList::kMaxEntries)) {
    std::nth_element(names.begin(), names.begin() + FileList::kMaxEntries, names.end(),
                     ListingOrder);
    names.resize(FileList::kMaxEntries);
  }
  std::sort(names.begin(), names.end(), ListingOrder);
  return names;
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
    } else if (p < pattern.size() &&
               (pattern[p] == u'?' || LowerChar(pattern[p]) == LowerChar(name[n]))) {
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
  std::optional<std::vector<Text>> entries = ReadEntries(dir, pattern_);
  if (!entries) return false;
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
