#pragma once
// Changing the content of a settings file, honouring how the user set the
// file up, so that a crash at any moment leaves either the old or the new
// content, never a mix. The file is read, changed and written under one lock:
// two copies changing different values at once both keep their change.
//
// - A symbolic link is followed: its target is written and the link stays.
// - A file the user made read-only is not written.
// - A file with other hard links is rewritten in place under a lock (a
//   rename would split it from its other names); only this case gives up
//   the crash safety.
// - Otherwise the new content goes to NAME.tmp beside the file (one fixed
//   name, taken under a lock), is flushed to disk, then renamed over the
//   file. A crash leaves at most that one temporary file, which the next
//   write takes over when it is a regular file of ours with no other name
//   (anything else there is removed and a new one made).
// - On Linux a running copy's single-instance lock on the file (see
//   instance_lock.h) moves to the new file before the rename.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/result.h"

namespace zolva {

// The new content made from the old, which is nullopt when the file does not
// exist yet. A failure leaves the file as it was.
using ContentEdit = std::function<Result<std::string>(const std::optional<std::string>& old)>;

// Reads the file, edits and writes it back as one step under the file's
// write lock; a file whose content the edit leaves alone is not written.
// Fails with a short reason for the user when the file could not be read or
// replaced; the old file is then untouched and no temporary file is left.
Result<void> UpdateFileContent(const std::filesystem::path& file, const ContentEdit& edit);

}  // namespace zolva
