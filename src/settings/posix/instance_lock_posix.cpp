/*
 * Lets one running copy be detected per user and settings file, through an advisory flock on a
 * file named after the user id and a hash of the settings path. The constructor clears held_ only
 * when the lock is already taken elsewhere; every other failure leaves it as initialised. The
 * descriptor moved into Owner carries the lock, so it lasts as long as that object.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "settings/instance_lock.h"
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

struct InstanceLock::Owner {
  UniqueFd file;
};

InstanceLock::InstanceLock(const std::filesystem::path& settings_file) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = runtime != nullptr && *runtime == '/' ? runtime : "/tmp";
  const std::string name = folder + "/zolva-mp3-divo-" + std::to_string(::getuid()) + "-" +
                           InstanceKey(settings_file) + ".lock";
  // O_NOFOLLOW refuses a symbolic link planted under this name, and O_CLOEXEC stops a program
  // started from here from inheriting the descriptor and keeping the lock alive.
  UniqueFd file(::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (file.get() < 0) return;  // no lock to be had: run
  struct stat own;
  // In a shared /tmp the file may be someone else's, held to keep us out.
  if (::fstat(file.get(), &own) != 0 || own.st_uid != ::getuid() || !S_ISREG(own.st_mode)) {
    return;
  }
  int result;
  do {
    result = ::flock(file.get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno == EWOULDBLOCK) held_ = false;
  owner_ = std::make_unique<Owner>(Owner{std::move(file)});
}

InstanceLock::~InstanceLock() = default;

}  // namespace zolva
