#pragma once
// The POSIX side of util/regular_file.h, for backends that need the
// descriptor itself (a decoder library reading on its own).
#include <filesystem>
#include <string>

namespace zolva {

// A read-only descriptor of `file` in blocking mode, or -1 with `reason`
// when it cannot be opened or is not a regular file. The open itself never
// waits (O_NONBLOCK, cleared again once the type is known). The caller closes it.
int OpenRegularFd(const std::filesystem::path& file, std::string& reason);

}  // namespace zolva
