#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "settings/file_replace.h"
#include "settings/follow_links.h"
#include "settings/win32/instance_hold.h"
#include "util/regular_file.h"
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

bool ReadAll(HANDLE handle, std::string& out) {
  char buffer[1 << 14];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &read, nullptr)) return false;
    if (read == 0) return true;
    out.append(buffer, read);
  }
}

// Edits the file itself, so its other hard links see the new content. The
// handle is not shared for writing while we read and write: that is the lock.
Result<void> EditInPlace(HANDLE file, const ContentEdit& edit) {
  std::string old;
  if (!ReadAll(file, old)) return LastError();
  Result<std::string> updated = edit(old);
  if (!updated) return updated.failure();
  if (*updated == old) return {};
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !WriteAll(file, *updated) ||
      !SetEndOfFile(file) || !FlushFileBuffers(file)) {
    return LastError();
  }
  return {};
}

// Opens the existing file unshared for writing; another writer holding it
// for a moment is waited for.
// How long a writer waits, in 10 ms steps, for another that holds the
// file: a few writes queued behind each other on a loaded machine take
// longer than a second, and giving up then loses a setting.
constexpr int kLockWaitSteps = 1000;

UniqueWinHandle OpenForEdit(const std::wstring& name) {
  for (int attempt = 0;; ++attempt) {
    UniqueWinHandle h(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h || GetLastError() != ERROR_SHARING_VIOLATION || attempt >= kLockWaitSteps) return h;
    Sleep(10);
  }
}

// One fixed temporary name, not shared for writing: a second writer waits
// for the first instead of taking a name of its own. Reading is shared, as
// the handle still holds the file once it is renamed into place. What is
// left at the name is taken over only when it is a plain file of one name:
// a hard link there would have another file's content overwritten, so that
// name is dropped and a new file made.
UniqueWinHandle OpenTemporary(const std::wstring& temp) {
  for (int attempt = 0;; ++attempt) {
    UniqueWinHandle h(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) {
      if (GetLastError() != ERROR_SHARING_VIOLATION || attempt >= kLockWaitSteps) return h;
      Sleep(10);
      continue;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) return {};
    const bool plain =
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (plain && info.nNumberOfLinks == 1) {
      if (!SetEndOfFile(h.get())) return {};  // opened at 0: now empty
      return h;
    }
    FILE_DISPOSITION_INFO drop{};
    drop.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(h.get(), FileDispositionInfo, &drop, sizeof drop) ||
        attempt >= kLockWaitSteps) {
      return {};
    }
  }
}

// Renames the file open as `handle` to `name`, replacing what is there.
// Fails with the system's error set.
bool RenameOpenFile(HANDLE handle, const std::wstring& name) {
  const std::size_t name_bytes = name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, name.data(), name_bytes);
  // A file cannot be replaced while anyone has it open, even sharing
  // deletion: a reader or a writer looking at it holds it for a moment.
  for (int attempt = 0;; ++attempt) {
    if (SetFileInformationByHandle(handle, FileRenameInfo, info,
                                   static_cast<DWORD>(buffer.size()))) {
      return true;
    }
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 200) {
      return false;
    }
    Sleep(5);
  }
}

}  // namespace

Result<void> UpdateFileContent(const std::filesystem::path& file, const ContentEdit& edit) {
  const Result<std::filesystem::path> linked = FollowLinks(file);
  if (!linked) return linked.failure();
  const std::filesystem::path target = std::filesystem::absolute(*linked);
  const std::wstring target_name = target.wstring();
  DWORD attributes = GetFileAttributesW(target_name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_READONLY) return Failure{"the file is read-only"};
    // Looked at with every sharing allowed: a handle that refused deleting
    // would make another writer's rename over the file fail.
    const UniqueWinHandle look(CreateFileW(target_name.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!look) return LastError();
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(look.get()) != FILE_TYPE_DISK) return Failure{"not a regular file"};
    if (!GetFileInformationByHandle(look.get(), &info)) return LastError();
    if (info.nNumberOfLinks > 1) {
      const UniqueWinHandle old = OpenForEdit(target_name);
      if (!old) return LastError();
      return EditInPlace(old.get(), edit);
    }
  }

  const std::wstring temp = target_name + L".tmp";
  UniqueWinHandle handle = OpenTemporary(temp);
  if (!handle) return LastError();
  const auto abandon = [&](Failure<std::string> why) -> Result<void> {
    handle.Reset();  // an open file cannot be deleted
    DeleteFileW(temp.c_str());
    return why;
  };
  // Under the lock (the unshared temporary file): the file as the last
  // writer left it.
  attributes = GetFileAttributesW(target_name.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  std::optional<std::string> old;
  if (exists) {
    if (attributes & FILE_ATTRIBUTE_READONLY)
      return abandon(Failure{std::string("the file is read-only")});
    Result<std::string> read = ReadRegularFile(target, std::numeric_limits<std::uint64_t>::max());
    if (!read) return abandon(read.failure());
    old = std::move(read).value();
  }
  Result<std::string> updated = edit(old);
  if (!updated) return abandon(updated.failure());
  if (old && *updated == *old) {
    handle.Reset();
    DeleteFileW(temp.c_str());
    return {};
  }
  // The old file's attributes (hidden, archive ...) go over to the new one.
  if (exists) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
    SetFileInformationByHandle(handle.get(), FileBasicInfo, &basic, sizeof basic);
  }
  // One rename, which replaces the file at once (ReplaceFileW is no such
  // step: it moves the old file aside first, and a crash in between, tried
  // with kill -9 under Wine, leaves no settings file at all). It is made on
  // the open handle, so the lock is held until the new file is in place.
  const bool replaced = WriteAll(handle.get(), *updated) && FlushFileBuffers(handle.get()) &&
                        RenameOpenFile(handle.get(), target_name) && handle.Close();
  if (!replaced) return abandon(LastError());
  instance_hold::Refresh(target);
  return {};
}

}  // namespace zolva
