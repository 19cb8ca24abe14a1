#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "util/regular_file.h"
#include "util/win32/regular_handle.h"
#include "util/win32/system_error_text.h"

namespace zolva {
namespace {

// Must come right after the failed call, since another API call may overwrite the thread's last
// error.
Failure<std::string> LastError() { return Failure{SystemErrorText(GetLastError())}; }

// Reads exactly `count` bytes at `offset`; a file that shrank meanwhile is an
// error.
Result<std::string> ReadAt(HANDLE h, std::size_t count, std::uint64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return LastError();
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // At most 1 MiB a call, so the count fits a DWORD; 2.5 MiB takes at least three reads.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    DWORD got = 0;
    if (!ReadFile(h, bytes.data() + done, chunk, &got, nullptr)) return LastError();
    if (got == 0) return Failure{"the file became shorter while it was read"};
    done += got;
  }
  return Result<std::string>::Ok(std::move(bytes));
}

}  // namespace

Result<RegularFileHandle> OpenRegularFileHandle(const std::filesystem::path& file) {
  // Full sharing lets other programs write, rename or delete the file while it is open here, so
  // the recorded size can go stale; ReadAt reports a file that has shrunk.
  UniqueWinHandle handle(CreateFileW(file.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) return Failure{"not a regular file"};
  if (!GetFileInformationByHandle(handle.get(), &info)) return LastError();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Failure{"is a directory"};
  // The high half is widened before the shift: high 1 and low 0 give 4294967296 bytes.
  const std::uint64_t size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return RegularFileHandle{std::move(handle), size};
}

std::size_t ReadFileAt(void* handle, std::uint64_t offset, void* into, std::size_t count) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  // A larger request is cut to 1 GiB, so the caller must go by the returned count, not by what it
  // asked for.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1 << 30));
  if (!ReadFile(handle, into, want, &got, &at)) return 0;
  return got;
}

Result<std::string> ReadRegularFile(const std::filesystem::path& file, std::uint64_t max_bytes) {
  const Result<RegularFileHandle> opened = OpenRegularFileHandle(file);
  if (!opened) return opened.failure();
  if (opened->size > max_bytes) return Failure{"the file is too large"};
  return ReadAt(opened->handle.get(), static_cast<std::size_t>(opened->size), 0);
}

Result<std::string> ReadRegularFileTail(const std::filesystem::path& file, std::size_t count) {
  const Result<RegularFileHandle> opened = OpenRegularFileHandle(file);
  if (!opened) return opened.failure();
  const std::uint64_t n = std::min<std::uint64_t>(opened->size, count);
  // n is at most the size, so the offset cannot wrap below 0: size 300 and count 128 read from
  // 172.
  return ReadAt(opened->handle.get(), static_cast<std::size_t>(n), opened->size - n);
}

Result<std::uint64_t> RegularFileSize(const std::filesystem::path& file) {
  const Result<RegularFileHandle> opened = OpenRegularFileHandle(file);
  if (!opened) return opened.failure();
  return opened->size;
}

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

}  // namespace zolva
