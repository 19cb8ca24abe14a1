#pragma once
// The two profile-string calls the settings rely on, with 8-bit text in the
// system code page. The program's store: ini/ (our own engine, both
// platforms); the tests check it against the Windows functions themselves
// (tests/settings/kernel32/).
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zolva {

// What a write did: stored, or why not (a short reason for the user).
using StoreWrite = Result<void>;

// Threading: one call at a time, on the loop thread. No call throws: a file
// that cannot be read reads as missing, one that cannot be written is the
// StoreWrite's failure.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  // Copies the value into a buffer of `buffer_size` bytes, cut to
  // buffer_size - 1; `default_value` when the file, section or key is missing.
  virtual std::string GetString(std::string_view section, std::string_view key,
                                std::string_view default_value, int buffer_size,
                                const std::filesystem::path& file) = 0;
  // Creates file and section when missing, replaces the key's value when it
  // exists and adds it otherwise. Fails when the file could not be written.
  virtual StoreWrite WriteString(std::string_view section, std::string_view key,
                                 std::string_view value, const std::filesystem::path& file) = 0;
};

}  // namespace zolva
