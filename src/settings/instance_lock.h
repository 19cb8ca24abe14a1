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
  // Keyed by the settings file's full path, links followed (a file not made
  // yet counts too). Windows: a named mutex of the session. Linux: a lock
  // file in the user's runtime folder (XDG_RUNTIME_DIR, else /tmp).
  explicit InstanceLock(const std::filesystem::path& settings_file);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // False when another copy holds it. A lock that cannot be made at all (no
  // runtime folder) does not keep the program from running.
  bool held() const { return held_; }

 private:
  struct Owner;  // the platform's lock object, owned

  bool held_ = true;
  std::unique_ptr<Owner> owner_;
};

// A short name for the key: FNV-1a of the path's bytes, in hex.
std::string InstanceKey(const std::filesystem::path& settings_file);

}  // namespace zolva
