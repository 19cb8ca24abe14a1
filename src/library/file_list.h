#pragma once
// The MP3 listing: the files of one directory whose names match a pattern,
// with a selection. A model without a window; the window that shows it
// listens for changes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/path_text.h"
#include "util/text.h"

namespace zolva {

// Whether `name` matches `pattern`: '*' stands for any run of characters
// (none included), '?' for one character; letter case does not count.
bool MatchesPattern(TextView name, TextView pattern);

// Listing order: names compared without regard to letter case, ties (names
// that differ in case only) by their exact characters. It is the order the
// user sees and the order searches number their results in.
bool ListingOrder(const Text& a, const Text& b);

class FileList {
 public:
  // At most this many entries: counts and indexes are 16-bit.
  static constexpr int kMaxEntries = 32767;

  // Lists the current directory to begin with.
  explicit FileList(Text pattern = u"*.mp3");

  // The directory listed: the text of the last successful SetPath (or the
  // initial directory); never empty.
  const Text& Path() const { return path_; }
  // Lists `dir` at once: the regular files (hidden ones too; links to files
  // count as files) whose names match the pattern, in listing order; the
  // selection is cleared. The entries are not re-read until the next SetPath. When there are more
  // than kMaxEntries, the first kMaxEntries in listing order are kept. False when `dir` is empty or
  // names no directory that can be listed; nothing changes.
  bool SetPath(const Text& dir);

  const Text& Pattern() const { return pattern_; }

  std::int16_t ListCount() const { return static_cast<std::int16_t>(entries_.size()); }
  // The name of entry `index`; the empty text outside 0 to ListCount - 1.
  const Text& List(int index) const;

  // -1 for none.
  std::int16_t ListIndex() const { return list_index_; }
  // False, and nothing changes, outside -1 to ListCount - 1.
  bool SetListIndex(int index);
  // The selected entry's name; empty when none is selected.
  Text FileName() const;

  // Called after every successful SetPath or SetListIndex.
  void SetChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }
  // Called when SetPath fails on a folder that is there but cannot be read
  // (permissions, out of descriptors), with the system's reason.
  using UnreadableListener = std::function<void(const Text& dir, const std::string& why)>;
  void SetUnreadableListener(UnreadableListener listener) {
    unreadable_listener_ = std::move(listener);
  }

 private:
  void Changed() const;

  Text pattern_;
  Text path_;
  std::vector<Text> entries_;
  std::int16_t list_index_ = -1;
  std::function<void()> listener_;
  UnreadableListener unreadable_listener_;
};

}  // namespace zolva
