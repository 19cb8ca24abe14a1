#include <windows.h>

#include <algorithm>
#include <string>

#include "settings/file_replace.h"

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

}  // namespace

bool ReplaceFileContent(const std::filesystem::path& file, std::string_view content) {
  const std::filesystem::path target = std::filesystem::absolute(file);
  const std::wstring dir = target.parent_path().wstring();
  wchar_t temp[MAX_PATH + 16];
  if (GetTempFileNameW(dir.c_str(), L"ini", 0, temp) == 0) return false;

  Handle handle(
      CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  const bool written = handle.get() != INVALID_HANDLE_VALUE && WriteAll(handle.get(), content) &&
                       FlushFileBuffers(handle.get()) && handle.Close();
  bool replaced = false;
  if (written) {
    const std::wstring target_name = target.wstring();
    if (GetFileAttributesW(target_name.c_str()) != INVALID_FILE_ATTRIBUTES) {
      replaced = ReplaceFileW(target_name.c_str(), temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                              nullptr, nullptr) != 0;
    }
    if (!replaced) {
      replaced = MoveFileExW(temp, target_name.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
  }
  if (!replaced) DeleteFileW(temp);
  return replaced;
}

}  // namespace zolva
