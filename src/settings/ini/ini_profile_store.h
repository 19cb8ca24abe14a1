#pragma once
// Our own INI engine: the profile-string rules over the bytes of a file, used
// by the program on every platform. Parsing and editing work on memory; the
// store adds reading the file and replacing it crash-safe.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "settings/profile_store.h"
#include "util/result.h"

namespace zolva {

// The value of `key` in `section` of the INI text `content`, cut to
// buffer_size - 1 bytes; `default_value` when the section or key is missing.
// Rules: lines end at CR or LF; blanks around names, "=" and values do not
// count; names match without regard to case; the first section of a name and
// the first key of a name win; a key line without "=" has no value; one pair
// of matching quotes around a value is dropped.
std::string IniGetString(std::string_view content, std::string_view section, std::string_view key,
                         std::string_view default_value, int buffer_size);

// `content` with `key` of `section` set to `value`: the key's line is rewritten
// in place, a missing key is added after the last line of its section, a
// missing section is added at the end; every other byte stays as it was.
// Fails when the section, key or value holds a line break (it would add
// lines to the file).
Result<std::string> IniWriteString(std::string_view content, std::string_view section,
                                   std::string_view key, std::string_view value);

class IniProfileStore final : public ProfileStore {
 public:
  // Called when a read finds the file there but cannot read it (out of
  // descriptors, permissions, a folder in its place), once until a read
  // succeeds again; the read then gives the default, as for a missing file.
  using UnreadableListener =
      std::function<void(const std::filesystem::path& file, const std::string& why)>;
  void SetUnreadableListener(UnreadableListener listener) {
    unreadable_listener_ = std::move(listener);
  }

  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view default_value, int buffer_size,
                        const std::filesystem::path& file) override;
  // The new file is written beside the old one and swapped in, so a crash
  // leaves either the old or the new file. Fails when nothing was written.
  StoreWrite WriteString(std::string_view section, std::string_view key, std::string_view value,
                         const std::filesystem::path& file) override;

 private:
  UnreadableListener unreadable_listener_;
  bool unreadable_said_ = false;
};

}  // namespace zolva
