/*
 * Opens a path without waiting, checks the type on the open descriptor and reads from that same
 * descriptor. OpenRegularFd is the gate for the three functions that take a path; they get the
 * size from fstat, and the two readers have ReadAt fetch exactly that range. The UniqueFd closes
 * the descriptor on every way out. SeekFile stands apart and works on the caller's stdio stream.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/posix/regular_fd.h"
#include "util/posix/unique_fd.h"
#include "util/regular_file.h"

namespace zolva {
namespace {

Failure<std::string> Errno(int error) { return Failure{std::string(std::strerror(error))}; }

// Reads exactly `count` bytes at `offset`; a file that shrank meanwhile is an
// error.
Result<std::string> ReadAt(int fd, std::size_t count, off_t offset) {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  // pread may give fewer bytes than asked, so done moves both the target and the offset on. A
  // count of 0 skips the loop and gives an empty string.
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Errno(errno);
    if (n == 0) return Failure{"the file became shorter while it was read"};
    done += static_cast<std::size_t>(n);
  }
  // Ok is needed because value and reason are both std::string, which makes the converting
  // constructor explicit.
  return Result<std::string>::Ok(std::move(bytes));
}

Result<std::uint64_t> SizeOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Errno(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

Result<UniqueFd> OpenRegularFd(const std::filesystem::path& file) {
  if (file.empty()) return Errno(ENOENT);
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return Errno(errno);
  struct stat st;
  // The reason is built from errno before fd is destroyed, so the close cannot overwrite it.
  if (::fstat(fd.get(), &st) != 0) return Errno(errno);
  if (!S_ISREG(st.st_mode)) {
    return Failure{S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file"};
  }
  // Regular files never block; a library reading on may not expect EAGAIN.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

Result<std::string> ReadRegularFile(const std::filesystem::path& file, std::uint64_t max_bytes) {
  const Result<UniqueFd> fd = OpenRegularFd(file);
  if (!fd) return fd.failure();
  const Result<std::uint64_t> size = SizeOf(fd->get());
  if (!size) return size.failure();
  // Checked before ReadAt allocates the whole size; a file of exactly max_bytes passes.
  if (*size > max_bytes) return Failure{"the file is too large"};
  return ReadAt(fd->get(), static_cast<std::size_t>(*size), 0);
}

Result<std::string> ReadRegularFileTail(const std::filesystem::path& file, std::size_t count) {
  const Result<UniqueFd> fd = OpenRegularFd(file);
  if (!fd) return fd.failure();
  const Result<std::uint64_t> size = SizeOf(fd->get());
  if (!size) return size.failure();
  // The smaller of the two keeps the subtraction below from wrapping: 1000 bytes with a count of
  // 128 reads from offset 872, 100 bytes with the same count from 0.
  const std::uint64_t n = std::min<std::uint64_t>(*size, count);
  return ReadAt(fd->get(), static_cast<std::size_t>(n), static_cast<off_t>(*size - n));
}

Result<std::uint64_t> RegularFileSize(const std::filesystem::path& file) {
  const Result<UniqueFd> fd = OpenRegularFd(file);
  if (!fd) return fd.failure();
  return SizeOf(fd->get());
}

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace zolva
