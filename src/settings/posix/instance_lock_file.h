#pragma once
// Where the POSIX instance lock keeps its lock file.
#include <filesystem>

namespace zolva {

// The lock file for the settings file's path: in XDG_RUNTIME_DIR (/tmp
// without one), named for the user and InstanceKey.
std::filesystem::path InstanceLockFile(const std::filesystem::path& settings_file);

}  // namespace zolva
