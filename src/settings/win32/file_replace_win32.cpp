#include <windows.h>

#include <algorithm>
#include <string>

#include "settings/file_replace.h"
#include "settings/follow_links.h"
#include "util/win32/system_error_text.h"

namespace zolva {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  bool Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

bool Fail(std::string& reason) {
  reason = SystemErrorText(GetLastError());
  return false;
}

bool WriteAll(HANDLE handle, std::string_view content) {
  while (!content.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1 << 20));
    DWORD written = 0;
    if (!WriteFile(handle, content.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    content.remove_prefix(written);
  }
  return true;
}

// Rewrites the file itself, so its other hard links see the new content. The
// handle is not shared for writing while we write: that is the lock.
bool WriteInPlace(HANDLE file, std::string_view content, std::string& reason) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !WriteAll(file, content) ||
      !SetEndOfFile(file) || !FlushFileBuffers(file)) {
    return Fail(reason);
  }
  return true;
}

// One fixed temporary name, opened unshared: a second writer waits for the
// first instead of taking a name of its own.
HANDLE OpenTemporary(const std::wstring& temp) {
  for (int attempt = 0;; ++attempt) {
    const HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION || attempt == 100) {
      return h;
    }
    Sleep(10);
  }
}

}  // namespace

bool ReplaceFileContent(const std::filesystem::path& file, std::string_view content,
                        std::string& reason) {
  std::filesystem::path linked;
  if (!FollowLinks(file, linked, reason)) return false;
  const std::filesystem::path target = std::filesystem::absolute(linked);
  const std::wstring target_name = target.wstring();
  const DWORD attributes = GetFileAttributesW(target_name.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
    reason = "the file is read-only";
    return false;
  }
  if (exists) {
    Handle old(CreateFileW(target_name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (old.get() == INVALID_HANDLE_VALUE) return Fail(reason);
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(old.get()) != FILE_TYPE_DISK) {
      reason = "not a regular file";
      return false;
    }
    if (!GetFileInformationByHandle(old.get(), &info)) return Fail(reason);
    if (info.nNumberOfLinks > 1) return WriteInPlace(old.get(), content, reason);
  }

  const std::wstring temp = target_name + L".tmp";
  Handle handle(OpenTemporary(temp));
  if (handle.get() == INVALID_HANDLE_VALUE) return Fail(reason);
  const bool written =
      WriteAll(handle.get(), content) && FlushFileBuffers(handle.get()) && handle.Close();
  // One rename, which replaces the file at once. ReplaceFileW is no such
  // step: it moves the old file aside first, and a crash in between (tried
  // with kill -9 under Wine) leaves no settings file at all. The old file's
  // attributes (hidden, archive ...) go over to the new one by hand instead.
  if (written && exists) {
    SetFileAttributesW(temp.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  const bool replaced =
      written && MoveFileExW(temp.c_str(), target_name.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!replaced) {
    Fail(reason);
    DeleteFileW(temp.c_str());
  }
  return replaced;
}

}  // namespace zolva
