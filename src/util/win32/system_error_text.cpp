#include "util/win32/system_error_text.h"

#include <windows.h>

namespace zolva {

std::string SystemErrorText(unsigned long error) {
  char* buffer = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = n > 0 && buffer ? std::string(buffer, n) : "error " + std::to_string(error);
  if (buffer) LocalFree(buffer);
  // The system's texts end in ".\r\n"; a reason is shown inside a sentence.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

}  // namespace zolva
