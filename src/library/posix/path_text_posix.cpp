#include "library/path_text.h"

namespace zolva {

const char16_t kPathSeparator = u'/';

std::filesystem::path ToFsPath(TextView text) { return std::filesystem::path(ToUtf8(text)); }

Text FromFsPath(const std::filesystem::path& path) { return FromUtf8(path.native()); }

}  // namespace zolva
