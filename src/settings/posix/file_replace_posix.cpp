#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "settings/file_replace.h"
#include "settings/follow_links.h"
#include "util/posix/unique_fd.h"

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

int LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

// Rewrites the file itself: every hard link keeps seeing the same file.
Result<void> WriteInPlace(const std::filesystem::path& file, std::string_view content) {
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return Errno(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Errno(errno);
  if (!S_ISREG(st.st_mode)) return Failure{"not a regular file"};
  if (LockExclusive(fd.get()) != 0 || !WriteAll(fd.get(), content) ||
      ::ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0 || ::fsync(fd.get()) != 0 ||
      !fd.Close()) {
    return Errno(errno);
  }
  return {};
}

// Opens and locks DIR/NAME.tmp, the one temporary file of `file`. A writer
// that held the lock may have renamed the file away meanwhile; the lock is
// only ours once the path still names the file we locked.
Result<UniqueFd> TakeTemporary(const std::string& temp, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    UniqueFd fd(
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) return Errno(errno);
    struct stat held, named;
    if (LockExclusive(fd.get()) != 0 || ::fstat(fd.get(), &held) != 0) return Errno(errno);
    if (!S_ISREG(held.st_mode)) return Failure{"its temporary file is not a regular file"};
    if (::lstat(temp.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      return fd;
    }
  }
  return Failure{"its temporary file is busy"};
}

}  // namespace

Result<void> ReplaceFileContent(const std::filesystem::path& link, std::string_view content) {
  const Result<std::filesystem::path> followed = FollowLinks(link);
  if (!followed) return followed.failure();
  const std::filesystem::path& file = *followed;

  struct stat old_stat;
  mode_t mode;
  if (::stat(file.c_str(), &old_stat) == 0) {
    if (!S_ISREG(old_stat.st_mode)) return Failure{"not a regular file"};
    // The owner's write bit is the user's say, also for root (whom access()
    // would let through).
    if ((old_stat.st_mode & S_IWUSR) == 0) return Failure{"the file is read-only"};
    if (::access(file.c_str(), W_OK) != 0) return Errno(errno);
    if (old_stat.st_nlink > 1) return WriteInPlace(file, content);
    mode = old_stat.st_mode & 07777;
  } else if (errno == ENOENT) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  } else {
    return Errno(errno);
  }

  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : ".";
  std::string temp = file.string();
  temp.append(".tmp");
  Result<UniqueFd> taken = TakeTemporary(temp, mode);
  if (!taken) return taken.failure();
  UniqueFd fd = std::move(taken).value();
  const bool written = ::ftruncate(fd.get(), 0) == 0 && ::fchmod(fd.get(), mode) == 0 &&
                       WriteAll(fd.get(), content) && ::fsync(fd.get()) == 0 &&
                       std::rename(temp.c_str(), file.c_str()) == 0;
  if (!written) {
    const int error = errno;
    ::unlink(temp.c_str());  // still ours: we hold its lock
    return Errno(error);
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
