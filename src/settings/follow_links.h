#pragma once
// Where a write to a settings file lands when its name is a symbolic link.
#include <filesystem>
#include <string>

namespace zolva {

// `file` with its symbolic links followed, a dangling last one too (a new
// file goes where it points). False with a reason for a loop of links or a
// link that cannot be read.
bool FollowLinks(std::filesystem::path file, std::filesystem::path& out, std::string& reason);

}  // namespace zolva
