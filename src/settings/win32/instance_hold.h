#pragma once
// The single-instance lock's hold on the settings file's ID, shared with the
// writer: a write that renames a new file into place gives the file a new
// ID, and the hold follows it.
#include <filesystem>

namespace zolva::instance_hold {

// After a write put a new file at `target` (links followed): a running
// copy's hold on that file is moved to the new file's ID.
void Refresh(const std::filesystem::path& target);

}  // namespace zolva::instance_hold
