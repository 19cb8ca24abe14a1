#pragma once
// One copy of the program per settings file: two copies on one mp3.ini would
// both answer in the room and overwrite each other's settings. The lock is
// held for the life of the object and let go by the system when the process
// ends in any way.
#include <filesystem>
#include <memory>
#include <string>

namespace zolva {

// The exit code of a copy that found another one running.
inline constexpr int kAlreadyRunningExitCode = 3;

class InstanceLock {
 public:
  // The settings file itself is held, whatever name or link leads to it (a
  // write of ours that replaces it moves the hold to the new file); its full
  // path, links followed, is held too, so that a file not made yet counts.
  // Windows: named mutexes of the session, for the path and for the file's
  // ID. Linux: a record lock on the file, and a lock file in the user's
  // runtime folder (XDG_RUNTIME_DIR, else /tmp) for the path, removed when
  // the lock ends.
  explicit InstanceLock(const std::filesystem::path& settings_file);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // False when another copy holds it. A lock that cannot be made (no runtime
  // folder, something else at the lock file's name) does not keep the
  // program from running; warning() then says so.
  bool held() const { return held_; }

  // One line for the user when a part of the lock could not be had; empty
  // when all is well.
  const std::string& warning() const { return warning_; }

 private:
  struct Owner;  // the platform's lock objects, owned

  bool held_ = true;
  std::string warning_;
  std::unique_ptr<Owner> owner_;
};

// A short name for the key: FNV-1a of the path's bytes, in hex.
std::string InstanceKey(const std::filesystem::path& settings_file);

}  // namespace zolva
