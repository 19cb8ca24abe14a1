#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "settings/instance_lock.h"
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

struct InstanceLock::Owner {
  UniqueWinHandle mutex;
};

InstanceLock::InstanceLock(const std::filesystem::path& settings_file) {
  const std::string name = "Local\\zolva-mp3-divo-" + InstanceKey(settings_file);
  UniqueWinHandle mutex(CreateMutexA(nullptr, FALSE, name.c_str()));
  if (!mutex) {
    // A name taken by another kind of object: someone keeps us out, or a
    // system without named objects; run rather than refuse.
    return;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) held_ = false;
  owner_ = std::make_unique<Owner>(Owner{std::move(mutex)});
}

InstanceLock::~InstanceLock() = default;

}  // namespace zolva
