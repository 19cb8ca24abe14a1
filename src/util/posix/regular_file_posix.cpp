#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/posix/regular_fd.h"
#include "util/posix/unique_fd.h"
#include "util/regular_file.h"

namespace zolva {
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// Reads exactly bytes.size() bytes at `offset`; a file that shrank meanwhile
// is an error.
bool ReadAt(int fd, std::string& bytes, off_t offset, std::string& reason) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = ErrnoText(errno);
      return false;
    }
    if (n == 0) {
      reason = "the file became shorter while it was read";
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool SizeOf(int fd, std::uint64_t& size, std::string& reason) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    reason = ErrnoText(errno);
    return false;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

}  // namespace

int OpenRegularFd(const std::filesystem::path& file, std::string& reason) {
  if (file.empty()) {
    reason = ErrnoText(ENOENT);
    return -1;
  }
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    reason = ErrnoText(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    reason = ErrnoText(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    return -1;
  }
  // Regular files never block; a library reading on may not expect EAGAIN.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd.Release();
}

bool ReadRegularFile(const std::filesystem::path& file, std::string& bytes, std::string& reason,
                     std::uint64_t max_bytes) {
  UniqueFd fd(OpenRegularFd(file, reason));
  if (fd.get() < 0) return false;
  std::uint64_t size = 0;
  if (!SizeOf(fd.get(), size, reason)) return false;
  if (size > max_bytes) {
    reason = "the file is too large";
    return false;
  }
  std::string content(static_cast<std::size_t>(size), '\0');
  if (!ReadAt(fd.get(), content, 0, reason)) return false;
  bytes = std::move(content);
  return true;
}

bool ReadRegularFileTail(const std::filesystem::path& file, std::size_t count, std::string& bytes,
                         std::string& reason) {
  UniqueFd fd(OpenRegularFd(file, reason));
  if (fd.get() < 0) return false;
  std::uint64_t size = 0;
  if (!SizeOf(fd.get(), size, reason)) return false;
  const std::uint64_t n = std::min<std::uint64_t>(size, count);
  std::string content(static_cast<std::size_t>(n), '\0');
  if (!ReadAt(fd.get(), content, static_cast<off_t>(size - n), reason)) return false;
  bytes = std::move(content);
  return true;
}

bool RegularFileSize(const std::filesystem::path& file, std::uint64_t& size, std::string& reason) {
  UniqueFd fd(OpenRegularFd(file, reason));
  return fd.get() >= 0 && SizeOf(fd.get(), size, reason);
}

}  // namespace zolva
