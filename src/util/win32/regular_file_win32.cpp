#include <windows.h>

#include <algorithm>
#include <memory>

#include "util/regular_file.h"
#include "util/win32/regular_handle.h"
#include "util/win32/system_error_text.h"

namespace zolva {

void WinHandleCloser::operator()(void* handle) const { CloseHandle(handle); }

UniqueWinHandle OpenRegularFileHandle(const std::filesystem::path& file, std::uint64_t& size,
                                      std::string& reason) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reason = SystemErrorText(GetLastError());
    return nullptr;
  }
  UniqueWinHandle handle(h);
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    reason = "not a regular file";
  } else if (!GetFileInformationByHandle(h, &info)) {
    reason = SystemErrorText(GetLastError());
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    reason = "is a directory";
  } else {
    size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return handle;
  }
  return nullptr;
}

std::size_t ReadFileAt(void* handle, std::uint64_t offset, void* into, std::size_t count) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1 << 30));
  if (!ReadFile(handle, into, want, &got, &at)) return 0;
  return got;
}

namespace {

bool ReadAt(HANDLE h, std::string& bytes, std::uint64_t offset, std::string& reason) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
    reason = SystemErrorText(GetLastError());
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    DWORD got = 0;
    if (!ReadFile(h, bytes.data() + done, chunk, &got, nullptr)) {
      reason = SystemErrorText(GetLastError());
      return false;
    }
    if (got == 0) {
      reason = "the file became shorter while it was read";
      return false;
    }
    done += got;
  }
  return true;
}

}  // namespace

bool ReadRegularFile(const std::filesystem::path& file, std::string& bytes, std::string& reason,
                     std::uint64_t max_bytes) {
  std::uint64_t size = 0;
  UniqueWinHandle h = OpenRegularFileHandle(file, size, reason);
  if (!h) return false;
  if (size > max_bytes) {
    reason = "the file is too large";
    return false;
  }
  std::string content(static_cast<std::size_t>(size), '\0');
  if (!ReadAt(h.get(), content, 0, reason)) return false;
  bytes = std::move(content);
  return true;
}

bool ReadRegularFileTail(const std::filesystem::path& file, std::size_t count, std::string& bytes,
                         std::string& reason) {
  std::uint64_t size = 0;
  UniqueWinHandle h = OpenRegularFileHandle(file, size, reason);
  if (!h) return false;
  const std::uint64_t n = std::min<std::uint64_t>(size, count);
  std::string content(static_cast<std::size_t>(n), '\0');
  if (!ReadAt(h.get(), content, size - n, reason)) return false;
  bytes = std::move(content);
  return true;
}

bool RegularFileSize(const std::filesystem::path& file, std::uint64_t& size, std::string& reason) {
  return OpenRegularFileHandle(file, size, reason) != nullptr;
}

}  // namespace zolva
