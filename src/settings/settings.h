#pragma once
// One value of the settings file (mp3.ini): read and written through a
// ProfileStore, texts converted to and from the system code page.
#include <filesystem>

#include "settings/profile_store.h"
#include "util/result.h"
#include "util/text.h"

namespace zolva {

// Longest value a read returns (the profile buffer of 750 bytes less its
// terminating zero).
inline constexpr int kSettingBufferSize = 750;

// The stored value; empty when the file, section or key is missing. Section
// and key match without regard to case.
Text ReadSetting(const Text& section, const Text& key, const std::filesystem::path& file,
                 ProfileStore& store);

// Stores `value` under the upper-cased key, replacing the key's line. A
// section, key or value holding a line break is not written: it would add
// lines (and so other keys) to the file. Fails with why the value was not
// stored (a short reason for the user).
Result<void, Text> WriteSetting(const Text& section, const Text& key, const Text& value,
                                const std::filesystem::path& file, ProfileStore& store);

// Upper case for ASCII and Latin-1 letters (the key as stored).
Text UpperCase(TextView text);

}  // namespace zolva
