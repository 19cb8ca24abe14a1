#pragma once
// Reading files that must be plain files on disk. A FIFO, device or socket
// put where a file was expected would block a plain open or read for ever
// (or never end), so every function here opens without waiting and checks
// what it opened on the handle itself, not on the name, which could be
// swapped between a check and the open.
#include <cstdint>
#include <filesystem>
#include <string>

namespace zolva {

// The whole content of `file` into `bytes`. False (with a short reason for
// the user in `reason`) when it cannot be opened or read, is not a regular
// file, or is larger than `max_bytes`.
bool ReadRegularFile(const std::filesystem::path& file, std::string& bytes, std::string& reason,
                     std::uint64_t max_bytes);

// The last `count` bytes of `file` (all of it when shorter) into `bytes`.
bool ReadRegularFileTail(const std::filesystem::path& file, std::size_t count, std::string& bytes,
                         std::string& reason);

// The size of `file` in bytes. False as above.
bool RegularFileSize(const std::filesystem::path& file, std::uint64_t& size, std::string& reason);

}  // namespace zolva
