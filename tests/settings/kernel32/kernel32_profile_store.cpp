/*
 * Passes INI reads and writes straight to the Windows profile functions and keeps no state of its
 * own. String views are copied into strings first because the calls need NUL-terminated text, and
 * the path goes through the ANSI code page.
 */
#include "settings/kernel32/kernel32_profile_store.h"

#include <windows.h>

#include <string>

#include "util/text.h"
#include "util/win32/system_error_text.h"

namespace zolva {
namespace {

// The 8-bit calls take the path in the ANSI code page, never best fit: a
// lookalike could name another file.
std::string AnsiPath(const std::filesystem::path& file) { return ToCodePage(file.u16string()); }

}  // namespace

std::string Kernel32ProfileStore::GetString(std::string_view section, std::string_view key,
                                            std::string_view default_value, int buffer_size,
                                            const std::filesystem::path& file) {
  // A negative size would become a huge DWORD, and zero would make size() - 1 below wrap around.
  if (buffer_size <= 0) return {};
  std::string buffer(static_cast<std::size_t>(buffer_size), '\0');
  const DWORD n = GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                           std::string(default_value).c_str(), buffer.data(),
                                           static_cast<DWORD>(buffer_size), AnsiPath(file).c_str());
  // The call returns the length without its NUL, so a buffer of 750 gives at most 749 characters.
  buffer.resize(std::min<std::size_t>(n, buffer.size() - 1));
  return buffer;
}

StoreWrite Kernel32ProfileStore::WriteString(std::string_view section, std::string_view key,
                                             std::string_view value,
                                             const std::filesystem::path& file) {
  if (WritePrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                 std::string(value).c_str(), AnsiPath(file).c_str()) != 0) {
    return StoreWrite::Ok();
  }
  return StoreWrite::Fail(SystemErrorText(GetLastError()));
}

}  // namespace zolva
