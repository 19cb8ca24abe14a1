#pragma once
// File-system paths as texts. Windows keeps paths in 16-bit characters, so a
// path crosses unchanged; Linux keeps bytes, taken as UTF-8, with any byte
// that is not UTF-8 kept as a lone surrogate (U+DC80 to U+DCFF) so that the
// path goes back to the file system as the same bytes.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/text.h"

namespace zolva {

// The separator of full paths: the backslash on Windows, '/' on Linux.
extern const char16_t kPathSeparator;

std::filesystem::path ToFsPath(TextView text);
Text FromFsPath(const std::filesystem::path& path);

// The names of the regular files in `dir` (hidden ones too; a link to a
// regular file counts as one), in the order the file system gives them;
// nullopt when `dir` cannot be listed, with `why` (when given) set to the
// system's reason, or left empty when `dir` is not there or no folder. A
// file that vanishes meanwhile, or a broken link, is simply not a file.
std::optional<std::vector<Text>> RegularFileNames(const Text& dir, std::string* why = nullptr);

}  // namespace zolva
