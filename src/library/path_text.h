#pragma once
// File-system paths as texts. Windows keeps paths in 16-bit characters, so a
// path crosses unchanged; Linux keeps bytes, taken as UTF-8, with any byte
// that is not UTF-8 kept as a lone surrogate (U+DC80 to U+DCFF) so that the
// path goes back to the file system as the same bytes.
#include <filesystem>

#include "util/text.h"

namespace zolva {

// The separator of full paths: the backslash on Windows, '/' on Linux.
extern const char16_t kPathSeparator;

std::filesystem::path ToFsPath(TextView text);
Text FromFsPath(const std::filesystem::path& path);

}  // namespace zolva
