#pragma once
// Reading files that must be plain files on disk. A FIFO, device or socket
// put where a file was expected would block a plain open or read for ever
// (or never end), so every function here opens without waiting and checks
// what it opened on the handle itself, not on the name, which could be
// swapped between a check and the open. A failure carries a short reason
// for the user: cannot be opened or read, not a regular file, too large.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "util/result.h"

namespace zolva {

// The whole content of `file`; no larger than `max_bytes`.
Result<std::string> ReadRegularFile(const std::filesystem::path& file, std::uint64_t max_bytes);

// The last `count` bytes of `file` (all of it when shorter).
Result<std::string> ReadRegularFileTail(const std::filesystem::path& file, std::size_t count);

// The size of `file` in bytes.
Result<std::uint64_t> RegularFileSize(const std::filesystem::path& file);

// Moves an open stream to `offset` bytes from its start, past 2 GiB too
// (where long is 32 bits); false when the stream cannot be moved there.
bool SeekFile(std::FILE* file, std::uint64_t offset);

}  // namespace zolva
