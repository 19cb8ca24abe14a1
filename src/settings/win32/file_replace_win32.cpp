#include <windows.h>

#include <algorithm>
#include <string>

#include "settings/file_replace.h"
#include "settings/follow_links.h"
#include "util/win32/system_error_text.h"
#include "util/win32/unique_handle.h"

namespace zolva {
namespace {

Failure<std::string> LastError() { return Failure{SystemErrorText(GetLastError())}; }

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
Result<void> WriteInPlace(HANDLE file, std::string_view content) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !WriteAll(file, content) ||
      !SetEndOfFile(file) || !FlushFileBuffers(file)) {
    return LastError();
  }
  return {};
}

// One fixed temporary name, opened unshared: a second writer waits for the
// first instead of taking a name of its own.
UniqueWinHandle OpenTemporary(const std::wstring& temp) {
  for (int attempt = 0;; ++attempt) {
    UniqueWinHandle h(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h || GetLastError() != ERROR_SHARING_VIOLATION || attempt == 100) return h;
    Sleep(10);
  }
}

}  // namespace

Result<void> ReplaceFileContent(const std::filesystem::path& file, std::string_view content) {
  const Result<std::filesystem::path> linked = FollowLinks(file);
  if (!linked) return linked.failure();
  const std::filesystem::path target = std::filesystem::absolute(*linked);
  const std::wstring target_name = target.wstring();
  const DWORD attributes = GetFileAttributesW(target_name.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) return Failure{"the file is read-only"};
  if (exists) {
    const UniqueWinHandle old(CreateFileW(target_name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!old) return LastError();
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(old.get()) != FILE_TYPE_DISK) return Failure{"not a regular file"};
    if (!GetFileInformationByHandle(old.get(), &info)) return LastError();
    if (info.nNumberOfLinks > 1) return WriteInPlace(old.get(), content);
  }

  const std::wstring temp = target_name + L".tmp";
  UniqueWinHandle handle = OpenTemporary(temp);
  if (!handle) return LastError();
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
    const Failure<std::string> why = LastError();
    handle.Reset();  // an open file cannot be deleted
    DeleteFileW(temp.c_str());
    return why;
  }
  return {};
}

}  // namespace zolva
