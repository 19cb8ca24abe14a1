#pragma once
// The Windows side of util/regular_file.h, for backends that keep the file
// open and read it as they go.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace zolva {

struct WinHandleCloser {
  void operator()(void* handle) const;
};
// An owned HANDLE, closed when the owner goes.
using UniqueWinHandle = std::unique_ptr<void, WinHandleCloser>;

// A handle of `file` open for reading, with its size; null with `reason`
// when it cannot be opened or is not a file on disk (a pipe, a console or a
// device is refused before a read could wait on it).
UniqueWinHandle OpenRegularFileHandle(const std::filesystem::path& file, std::uint64_t& size,
                                      std::string& reason);

// Reads up to `count` bytes at `offset`, wherever the last read left off;
// the bytes read, 0 at the end of the file or on an error.
std::size_t ReadFileAt(void* handle, std::uint64_t offset, void* into, std::size_t count);

}  // namespace zolva
