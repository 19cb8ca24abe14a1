#include <string>

#include "library/path_text.h"

namespace zolva {

const char16_t kPathSeparator = u'\\';

std::filesystem::path ToFsPath(TextView text) {
  return std::filesystem::path(std::wstring(text.begin(), text.end()));
}

Text FromFsPath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  return Text(wide.begin(), wide.end());
}

}  // namespace zolva
