#pragma once
// The POSIX side of util/regular_file.h, for backends that need the
// descriptor itself (a decoder library reading on its own).
#include <filesystem>

#include "util/posix/unique_fd.h"
#include "util/result.h"

namespace zolva {

// A read-only descriptor of `file` in blocking mode, or why not (it cannot
// be opened or is not a regular file). The open itself never waits
// (O_NONBLOCK, cleared again once the type is known).
Result<UniqueFd> OpenRegularFd(const std::filesystem::path& file);

}  // namespace zolva
