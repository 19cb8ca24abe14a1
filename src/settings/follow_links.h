#pragma once
// Where a write to a settings file lands when its name is a symbolic link.
#include <filesystem>

#include "util/result.h"

namespace zolva {

// `file` with its symbolic links followed, a dangling last one too (a new
// file goes where it points). Fails for a loop of links or a link that
// cannot be read.
Result<std::filesystem::path> FollowLinks(std::filesystem::path file);

}  // namespace zolva
