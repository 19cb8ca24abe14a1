#pragma once
// The Windows side of util/regular_file.h, for backends that keep the file
// open and read it as they go.
#include <cstdint>
#include <filesystem>

#include "util/result.h"
#include "util/win32/unique_handle.h"

namespace zolva {

struct RegularFileHandle {
  UniqueWinHandle handle;  // open for reading
  std::uint64_t size = 0;
};

// `file` open for reading, or why not: it cannot be opened or is not a file
// on disk (a pipe, a console or a device is refused before a read could
// wait on it).
Result<RegularFileHandle> OpenRegularFileHandle(const std::filesystem::path& file);

// Reads up to `count` bytes at `offset`, wherever the last read left off;
// the bytes read, 0 at the end of the file or on an error.
std::size_t ReadFileAt(void* handle, std::uint64_t offset, void* into, std::size_t count);

}  // namespace zolva
