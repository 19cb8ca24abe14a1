#include <windows.h>

#include "util/text.h"

namespace zolva {
namespace {

// Best fit would turn a fullwidth or accented lookalike into the plain letter
// ("ＺolvaUser" into "ZolvaUser"), so a stranger could pass for the user: a
// character the code page lacks becomes '?'. A UTF-8 ANSI code page takes no
// flags and has every character.
DWORD NoBestFit() { return GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS; }

}  // namespace

std::string ToCodePage(TextView text) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int n = static_cast<int>(text.size());
  const DWORD flags = NoBestFit();
  const int len = WideCharToMultiByte(CP_ACP, flags, wide, n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(len > 0 ? len : 0), '\0');
  if (len > 0) WideCharToMultiByte(CP_ACP, flags, wide, n, out.data(), len, nullptr, nullptr);
  return out;
}

Text FromCodePage(std::string_view bytes) {
  if (bytes.empty()) return {};
  // MB_PRECOMPOSED (the default) only composes; it maps no byte to a
  // lookalike, and bytes the code page lacks become the default character.
  const int n = static_cast<int>(bytes.size());
  const int len = MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, nullptr, 0);
  Text out(static_cast<std::size_t>(len > 0 ? len : 0), u'\0');
  if (len > 0) {
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, reinterpret_cast<wchar_t*>(out.data()), len);
  }
  return out;
}

}  // namespace zolva
