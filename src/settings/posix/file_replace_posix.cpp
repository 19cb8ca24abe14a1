#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "settings/file_replace.h"
#include "settings/follow_links.h"
#include "settings/posix/instance_hold.h"
#include "util/posix/unique_fd.h"
#include "util/regular_file.h"

namespace zolva {
namespace {

Failure<std::string> Errno(int error) { return Failure{std::string(std::strerror(error))}; }

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The writers' lock: a record lock of the open file on a byte of its own,
// apart from the single-instance lock's byte, so that a running copy's hold
// on its settings file keeps no writer waiting.
int LockExclusive(int fd) {
  return instance_hold::Lock(fd, instance_hold::kWriterByte, F_WRLCK,
                             instance_hold::Wait::kForHolder)
             ? 0
             : -1;
}

bool ReadAll(int fd, std::string& out) {
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Edits the file itself under its own lock: every hard link keeps seeing
// the same file.
Result<void> EditInPlace(const std::filesystem::path& file, const ContentEdit& edit) {
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return Errno(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Errno(errno);
  if (!S_ISREG(st.st_mode)) return Failure{"not a regular file"};
  std::string old;
  if (LockExclusive(fd.get()) != 0 || !ReadAll(fd.get(), old)) return Errno(errno);
  Result<std::string> updated = edit(old);
  if (!updated) return updated.failure();
  if (*updated == old) return {};
  if (::lseek(fd.get(), 0, SEEK_SET) != 0 || !WriteAll(fd.get(), *updated) ||
      ::ftruncate(fd.get(), static_cast<off_t>(updated->size())) != 0 || ::fsync(fd.get()) != 0 ||
      !fd.Close()) {
    return Errno(errno);
  }
  return {};
}

// The file as it stands: nullopt when missing, a failure when it is no
// file we may write.
Result<std::optional<struct stat>> StatWritable(const std::filesystem::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return Result<std::optional<struct stat>>::Ok(std::nullopt);
    return Errno(errno);
  }
  if (!S_ISREG(st.st_mode)) return Failure{"not a regular file"};
  // The owner's write bit is the user's say, also for root (whom access()
  // would let through).
  if ((st.st_mode & S_IWUSR) == 0) return Failure{"the file is read-only"};
  if (::access(file.c_str(), W_OK) != 0) return Errno(errno);
  return Result<std::optional<struct stat>>::Ok(st);
}

// Opens and locks DIR/NAME.tmp, the one temporary file of `file`. A writer
// that held the lock may have renamed the file away meanwhile; the lock is
// only ours once the path still names the file we locked. One left at the
// name by a crash is taken over only when it is ours alone: a hard link to
// another file would get that file overwritten, and another user's file
// would make the settings file theirs. Such a name is removed and made anew.
Result<UniqueFd> TakeTemporary(const std::string& temp, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    UniqueFd fd(
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) return Errno(errno);
    struct stat held, named;
    if (LockExclusive(fd.get()) != 0 || ::fstat(fd.get(), &held) != 0) return Errno(errno);
    if (!S_ISREG(held.st_mode)) return Failure{"its temporary file is not a regular file"};
    if (::lstat(temp.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
      continue;
    }
    if (held.st_uid == ::geteuid() && held.st_nlink == 1) return fd;
    // Not ours to write: only the name goes, under the lock, so that no
    // other writer is using it.
    if (::unlink(temp.c_str()) != 0) {
      return Failure{"its temporary file belongs to someone else (" +
                     std::string(std::strerror(errno)) + ")"};
    }
  }
  return Failure{"its temporary file is busy"};
}

}  // namespace

Result<void> UpdateFileContent(const std::filesystem::path& link, const ContentEdit& edit) {
  const Result<std::filesystem::path> followed = FollowLinks(link);
  if (!followed) return followed.failure();
  const std::filesystem::path& file = *followed;

  // Checked before the lock too, so that a file we may not write costs no
  // temporary file.
  const Result<std::optional<struct stat>> before = StatWritable(file);
  if (!before) return before.failure();
  if (*before && (*before)->st_nlink > 1) return EditInPlace(file, edit);

  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666 & ~mask;
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : ".";
  std::string temp = file.string();
  temp.append(".tmp");
  Result<UniqueFd> taken = TakeTemporary(temp, mode);
  if (!taken) return taken.failure();
  UniqueFd fd = std::move(taken).value();
  // Every way out but the rename drops the temporary file, still ours while
  // we hold its lock.
  const auto abandon = [&](Failure<std::string> why) -> Result<void> {
    ::unlink(temp.c_str());
    return why;
  };

  // Under the lock: the file as the last writer left it.
  const Result<std::optional<struct stat>> now = StatWritable(file);
  if (!now) return abandon(now.failure());
  std::optional<std::string> old;
  if (*now) {
    mode = (*now)->st_mode & 07777;
    Result<std::string> read = ReadRegularFile(file, std::numeric_limits<std::uint64_t>::max());
    if (!read) return abandon(read.failure());
    old = std::move(read).value();
  }
  Result<std::string> updated = edit(old);
  if (!updated) return abandon(updated.failure());
  if (old && *updated == *old) {
    ::unlink(temp.c_str());
    return {};
  }

  // The running copy's lock on the file goes to the new one before it takes
  // the name: a second copy finds the name held at every moment.
  const bool carry = instance_hold::Holds(file, *now) &&
                     instance_hold::Lock(fd.get(), instance_hold::kInstanceByte, F_WRLCK,
                                         instance_hold::Wait::kNo);
  const bool written = ::ftruncate(fd.get(), 0) == 0 && ::fchmod(fd.get(), mode) == 0 &&
                       WriteAll(fd.get(), *updated) && ::fsync(fd.get()) == 0 &&
                       std::rename(temp.c_str(), file.c_str()) == 0;
  if (!written) return abandon(Errno(errno));
  if (carry) {
    // The hold keeps a copy of the open file: the writers' lock is let go
    // here, not by the close.
    instance_hold::Lock(fd.get(), instance_hold::kWriterByte, F_UNLCK, instance_hold::Wait::kNo);
    instance_hold::Move(file, *now, fd.get());
  }
  // Closed (and so unlocked) only after the rename: no other writer takes
  // the name in between.
  fd.Close();
  // Make the rename itself durable.
  UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
  return {};
}

}  // namespace zolva
