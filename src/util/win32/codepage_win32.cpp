#include <windows.h>

#include "util/text.h"

namespace zolva {

std::string ToCodePage(TextView text) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int n = static_cast<int>(text.size());
  const int len = WideCharToMultiByte(CP_ACP, 0, wide, n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(len > 0 ? len : 0), '\0');
  if (len > 0) WideCharToMultiByte(CP_ACP, 0, wide, n, out.data(), len, nullptr, nullptr);
  return out;
}

Text FromCodePage(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int n = static_cast<int>(bytes.size());
  const int len = MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, nullptr, 0);
  Text out(static_cast<std::size_t>(len > 0 ? len : 0), u'\0');
  if (len > 0) {
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, reinterpret_cast<wchar_t*>(out.data()), len);
  }
  return out;
}

}  // namespace zolva
