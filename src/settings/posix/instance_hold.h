#pragma once
// The single-instance lock's hold on the settings file itself, shared with
// the writer: a write that renames a new file over the held one moves the
// hold to the new file before it takes the name, so that whatever file the
// name shows is held. Both locks are open-file-description record locks on
// bytes of their own, so that neither waits for the other (flock would be
// one lock per file, and on NFS the two kinds meet).
#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace zolva::instance_hold {

// The byte each lock covers (past the end of the file is allowed).
inline constexpr off_t kWriterByte = 0;
inline constexpr off_t kInstanceByte = 1;

// Whether a lock another holder has is waited for, or fails at once.
enum class Wait { kForHolder, kNo };

// Sets (F_WRLCK) or clears (F_UNLCK) the lock on `byte` of `fd`. False with
// errno set.
bool Lock(int fd, off_t byte, short type, Wait wait);

// Whether this process holds the instance lock on `file` (links followed),
// which is `old`, or does not exist yet.
bool Holds(const std::filesystem::path& file, const std::optional<struct stat>& old);

// After `fd` took the instance lock and was renamed over `file` (`old`, or
// none): the hold is now `fd`'s file (a copy of `fd` is kept), `old`'s is let
// go.
void Move(const std::filesystem::path& file, const std::optional<struct stat>& old, int fd);

}  // namespace zolva::instance_hold
