#pragma once
// Replacing the whole content of a settings file, honouring how the user set
// the file up, so that a crash at any moment leaves either the old or the new
// content, never a mix.
//
// - A symbolic link is followed: its target is written and the link stays.
// - A file the user made read-only is not written.
// - A file with other hard links is rewritten in place under a lock (a
//   rename would split it from its other names); only this case gives up
//   the crash safety.
// - Otherwise the new content goes to NAME.tmp beside the file (one fixed
//   name, taken under a lock), is flushed to disk, then renamed over the
//   file. A crash leaves at most that one temporary file, which the next
//   write takes over.
#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace zolva {

// Fails with a short reason for the user when the file could not be
// replaced; the old file is then untouched and no temporary file is left.
Result<void> ReplaceFileContent(const std::filesystem::path& file, std::string_view content);

}  // namespace zolva
