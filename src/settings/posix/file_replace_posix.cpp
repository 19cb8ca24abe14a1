#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "settings/file_replace.h"

namespace zolva {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports whether the close (which can report a late write
  // error) succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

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

}  // namespace

bool ReplaceFileContent(const std::filesystem::path& file, std::string_view content) {
  // A file the user made read-only stays as it is, as it would on Windows.
  if (::access(file.c_str(), W_OK) != 0 && errno != ENOENT) return false;
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : ".";
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + name + suffix.
  std::string temp_name(".");
  temp_name.append(file.filename().string());
  temp_name.append(".XXXXXX");
  std::string temp = (dir / temp_name).string();
  FileDescriptor fd(::mkstemp(temp.data()));
  if (fd.get() < 0) return false;

  // The new file gets the old one's permissions, or the usual ones for a
  // new file (mkstemp makes it private).
  struct stat old_stat;
  mode_t mode;
  if (::stat(file.c_str(), &old_stat) == 0) {
    mode = old_stat.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const bool written = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), content) &&
                       ::fsync(fd.get()) == 0 && fd.Close();
  if (!written || std::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  FileDescriptor dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY));
  if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
  return true;
}

}  // namespace zolva
