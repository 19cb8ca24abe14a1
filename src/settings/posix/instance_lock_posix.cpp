#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "settings/follow_links.h"
#include "settings/instance_lock.h"
#include "settings/posix/instance_hold.h"
#include "settings/posix/instance_lock_file.h"
#include "util/posix/unique_fd.h"

namespace zolva {

std::string InstanceKey(const std::filesystem::path& settings_file) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::weakly_canonical(settings_file, error);
  if (error) full = std::filesystem::absolute(settings_file, error);
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : full.string()) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  // Sixteen hex digits and the terminating zero.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

std::filesystem::path InstanceLockFile(const std::filesystem::path& settings_file) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = runtime != nullptr && *runtime == '/' ? runtime : "/tmp";
  return folder + "/zolva-mp3-divo-" + std::to_string(::getuid()) + "-" +
         InstanceKey(settings_file) + ".lock";
}

namespace instance_hold {
namespace {

// The settings file held: its own open file, and which file it is; no file
// while it does not exist yet.
struct Hold {
  UniqueFd fd{-1};
  dev_t dev = 0;
  ino_t ino = 0;
  std::filesystem::path target;  // links followed, absolute

  bool Is(const std::filesystem::path& file, const std::optional<struct stat>& st) const {
    if (!st) return fd.get() < 0 && target == Absolute(file);
    return fd.get() >= 0 && dev == st->st_dev && ino == st->st_ino;
  }
  static std::filesystem::path Absolute(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::absolute(file, error).lexically_normal();
  }
};

std::mutex registry_mutex;
std::vector<Hold*> registry;  // every hold of the process

}  // namespace

bool Lock(int fd, off_t byte, short type, Wait wait) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  while (::fcntl(fd, wait == Wait::kForHolder ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool Holds(const std::filesystem::path& file, const std::optional<struct stat>& old) {
  const std::lock_guard lock(registry_mutex);
  return std::any_of(registry.begin(), registry.end(),
                     [&](const Hold* h) { return h->Is(file, old); });
}

void Move(const std::filesystem::path& file, const std::optional<struct stat>& old, int fd) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return;
  const std::lock_guard lock(registry_mutex);
  for (Hold* h : registry) {
    if (!h->Is(file, old)) continue;
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (copy.get() < 0) return;  // the old file stays held, which is all we can
    h->fd = std::move(copy);     // the old one closed: its lock goes with it
    h->dev = now.st_dev;
    h->ino = now.st_ino;
  }
}

}  // namespace instance_hold

struct InstanceLock::Owner {
  UniqueFd named{-1};  // the lock file kept for the settings file's name
  std::string named_path;
  instance_hold::Hold file;

  ~Owner() {
    {
      const std::lock_guard lock(instance_hold::registry_mutex);
      std::erase(instance_hold::registry, &file);
    }
    // The lock file goes while it is still held, so that none piles up: a
    // copy that opened it meanwhile finds the name no longer leads to what
    // it locked, and tries again (LockByName).
    struct stat held, now;
    if (named.get() >= 0 && ::fstat(named.get(), &held) == 0 &&
        ::lstat(named_path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
      ::unlink(named_path.c_str());
    }
  }
};

namespace {

enum class Outcome { kHeld, kTaken, kNone };

struct Attempt {
  Outcome outcome = Outcome::kNone;
  std::string problem;  // why there is no lock, when there should be one
};

bool Busy(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EACCES; }

// One try of LockByName.
Attempt LockByNameOnce(const std::string& name, UniqueFd& out) {
  UniqueFd file(::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (file.get() < 0) {
    const int error = errno;
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return {Outcome::kNone, "is a symbolic link"};
    }
    if (error == EISDIR) return {Outcome::kNone, "is a folder"};
    return {Outcome::kNone, std::string("cannot be opened (") + std::strerror(error) + ")"};
  }
  struct stat own;
  if (::fstat(file.get(), &own) != 0) {
    return {Outcome::kNone, std::string("cannot be read (") + std::strerror(errno) + ")"};
  }
  // In a shared /tmp the file may be someone else's, held to keep us out.
  if (!S_ISREG(own.st_mode)) return {Outcome::kNone, "is not a regular file"};
  if (own.st_uid != ::getuid()) return {Outcome::kNone, "belongs to another user"};
  int result;
  do {
    result = ::flock(file.get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    if (errno == EWOULDBLOCK) return {Outcome::kTaken, ""};
    return {Outcome::kNone, std::string("cannot be locked (") + std::strerror(errno) + ")"};
  }
  out = std::move(file);
  return {Outcome::kHeld, ""};
}

// The lock file named after the settings file's full path, in the user's
// runtime folder: it holds while the settings file does not exist yet, and
// when it is replaced behind the program's back. Its holder removes it at
// the end, so a lock counts only while the name still leads to it.
Attempt LockByName(const std::string& name, UniqueFd& out) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    UniqueFd file(-1);
    Attempt tried = LockByNameOnce(name, file);
    if (tried.outcome != Outcome::kHeld) return tried;
    struct stat held, now;
    if (::fstat(file.get(), &held) == 0 && ::lstat(name.c_str(), &now) == 0 &&
        held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
      out = std::move(file);
      return tried;
    }
  }
  return {Outcome::kNone, "keeps changing"};
}

// A lock on the settings file itself: every name of it (hard links, other
// spellings) and every environment meet there. A file not made yet has none.
Attempt LockSettingsFile(const std::filesystem::path& file, instance_hold::Hold& out) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    bool read_only = false;
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      // A file we may not write is locked as a whole: no writer of ours
      // locks it.
      read_only = true;
      fd = UniqueFd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    }
    if (fd.get() < 0) {
      if (errno == ENOENT) return {Outcome::kNone, ""};
      if (errno == EISDIR) return {Outcome::kNone, "is a folder"};
      return {Outcome::kNone, std::string("cannot be opened (") + std::strerror(errno) + ")"};
    }
    struct stat held, named;
    if (::fstat(fd.get(), &held) != 0) {
      return {Outcome::kNone, std::string("cannot be read (") + std::strerror(errno) + ")"};
    }
    if (!S_ISREG(held.st_mode)) return {Outcome::kNone, "is not a regular file"};
    bool locked;
    if (read_only) {
      int result;
      do {
        result = ::flock(fd.get(), LOCK_EX | LOCK_NB);
      } while (result != 0 && errno == EINTR);
      locked = result == 0;
    } else {
      locked = instance_hold::Lock(fd.get(), instance_hold::kInstanceByte, F_WRLCK,
                                   instance_hold::Wait::kNo);
    }
    if (!locked) {
      if (Busy(errno)) return {Outcome::kTaken, ""};
      return {Outcome::kNone, std::string("cannot be locked (") + std::strerror(errno) + ")"};
    }
    // A copy that held it may have renamed a new file over it meanwhile,
    // moving its lock there: ours only while the name still shows it.
    if (::stat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      out.fd = std::move(fd);
      out.dev = held.st_dev;
      out.ino = held.st_ino;
      return {Outcome::kHeld, ""};
    }
  }
  return {Outcome::kNone, "keeps changing"};
}

}  // namespace

InstanceLock::InstanceLock(const std::filesystem::path& settings_file)
    : owner_(std::make_unique<Owner>()) {
  const std::string lock_file = InstanceLockFile(settings_file).string();
  const Attempt by_name = LockByName(lock_file, owner_->named);
  owner_->named_path = lock_file;
  if (by_name.outcome == Outcome::kTaken) {
    held_ = false;
    return;
  }
  Attempt by_file{Outcome::kNone, "cannot be found"};
  if (const Result<std::filesystem::path> followed = FollowLinks(settings_file)) {
    owner_->file.target = instance_hold::Hold::Absolute(*followed);
    by_file = LockSettingsFile(*followed, owner_->file);
  }
  if (by_file.outcome == Outcome::kTaken) {
    held_ = false;
    return;
  }
  // Held, or not made yet: our first write makes the file and holds it.
  if (by_file.outcome == Outcome::kHeld || by_file.problem.empty()) {
    const std::lock_guard lock(instance_hold::registry_mutex);
    instance_hold::registry.push_back(&owner_->file);
  }
  if (by_name.outcome == Outcome::kNone) {
    warning_ = "the lock file " + lock_file + " " + by_name.problem +
               (by_file.outcome == Outcome::kHeld
                    ? "; a second copy is kept out by the lock on the settings file itself"
                    : "; running without a single-instance lock");
  } else if (by_file.outcome == Outcome::kNone && !by_file.problem.empty()) {
    warning_ = "the settings file " + settings_file.string() + " " + by_file.problem +
               "; a second copy is kept out only under this name";
  }
}

InstanceLock::~InstanceLock() = default;

}  // namespace zolva
