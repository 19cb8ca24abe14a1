#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "settings/follow_links.h"
#include "settings/instance_lock.h"
#include "settings/win32/instance_hold.h"
#include "util/win32/system_error_text.h"
#include "util/win32/unique_handle.h"

namespace zolva {

std::string InstanceKey(const std::filesystem::path& settings_file) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::weakly_canonical(settings_file, error);
  if (error) full = std::filesystem::absolute(settings_file, error);
  // Names differ in case only: the same file.
  std::wstring text = full.wstring();
  CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t c : text) {
    hash ^= static_cast<std::uint16_t>(c);
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

namespace {

// The mutex name for the file at `target`, from its volume and file ID (the
// same for all its hard links); empty when there is no such file.
std::string FileIdName(const std::filesystem::path& target) {
  const UniqueWinHandle look(CreateFileW(target.wstring().c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!look || GetFileType(look.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(look.get(), &info)) {
    return "";
  }
  char name[80];
  std::snprintf(name, sizeof name, "Local\\zolva-mp3-divo-file-%08lx-%08lx%08lx",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  return name;
}

std::wstring Folded(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

}  // namespace

namespace instance_hold {
namespace {

// The settings file held: the mutex of its ID, and where it is.
struct Hold {
  UniqueWinHandle by_file;
  std::wstring target;  // links followed, case folded
};

std::mutex registry_mutex;
std::vector<Hold*> registry;  // every hold of the process

}  // namespace

void Refresh(const std::filesystem::path& target) {
  const std::wstring folded = Folded(std::filesystem::absolute(target));
  const std::lock_guard lock(registry_mutex);
  for (Hold* hold : registry) {
    if (hold->target != folded) continue;
    const std::string name = FileIdName(target);
    if (name.empty()) continue;
    UniqueWinHandle mutex(CreateMutexA(nullptr, FALSE, name.c_str()));
    if (mutex) hold->by_file = std::move(mutex);  // the old ID's is let go
  }
}

}  // namespace instance_hold

struct InstanceLock::Owner {
  UniqueWinHandle by_name;  // the settings file's full path
  instance_hold::Hold file;

  ~Owner() {
    const std::lock_guard lock(instance_hold::registry_mutex);
    std::erase(instance_hold::registry, &file);
  }
};

InstanceLock::InstanceLock(const std::filesystem::path& settings_file)
    : owner_(std::make_unique<Owner>()) {
  const std::string name = "Local\\zolva-mp3-divo-" + InstanceKey(settings_file);
  owner_->by_name.Reset(CreateMutexA(nullptr, FALSE, name.c_str()));
  if (owner_->by_name && GetLastError() == ERROR_ALREADY_EXISTS) {
    held_ = false;
    return;
  }
  // A name taken by another kind of object: someone keeps us out, or a
  // system without named objects; run rather than refuse.
  const std::string name_problem = owner_->by_name ? ""
                                                   : "the lock " + name + " cannot be made (" +
                                                         SystemErrorText(GetLastError()) + ")";
  const Result<std::filesystem::path> followed = FollowLinks(settings_file);
  if (followed) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::absolute(*followed, error);
    owner_->file.target = Folded(target);
    // A file not made yet has no ID: its first write gives it one.
    const std::string id = FileIdName(target);
    if (!id.empty()) {
      owner_->file.by_file.Reset(CreateMutexA(nullptr, FALSE, id.c_str()));
      if (owner_->file.by_file && GetLastError() == ERROR_ALREADY_EXISTS) {
        held_ = false;
        return;
      }
    }
  }
  {
    const std::lock_guard lock(instance_hold::registry_mutex);
    instance_hold::registry.push_back(&owner_->file);
  }
  if (!name_problem.empty()) {
    warning_ = name_problem + (owner_->file.by_file
                                   ? "; a second copy is kept out by the settings file's ID"
                                   : "; running without a single-instance lock");
  }
}

InstanceLock::~InstanceLock() = default;

}  // namespace zolva
