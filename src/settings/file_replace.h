#pragma once
// Replacing a whole file so that a crash at any moment leaves either the old
// or the new content, never a mix: a temporary file in the same directory,
// flushed to disk, then swapped in by the platform's atomic rename.
#include <filesystem>
#include <string_view>

namespace zolva {

// False when the file could not be replaced; the old file is then untouched
// and no temporary file is left behind.
bool ReplaceFileContent(const std::filesystem::path& file, std::string_view content);

}  // namespace zolva
