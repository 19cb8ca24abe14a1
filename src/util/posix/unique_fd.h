#pragma once
// The owner of one POSIX file descriptor: closed when the owner goes.
#include <unistd.h>

#include <utility>

namespace zolva {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  // Closes now and reports whether the close (which can report a late write
  // error) succeeded.
  bool Close() { return ::close(Release()) == 0; }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(Release());
  }

  int fd_;
};

}  // namespace zolva
