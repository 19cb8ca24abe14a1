/*
 * Converts paths and lists folders through std::filesystem, copying 16-bit units one for one both
 * ways, so even unpaired surrogates survive the round trip.
 */
#include <string>
#include <system_error>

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

std::optional<std::vector<Text>> RegularFileNames(const Text& dir, std::string* why) {
  std::error_code error;
  const auto failed = [&] {
    if (why != nullptr && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory) {
      *why = error.message();
    }
    return std::nullopt;
  };
  std::filesystem::directory_iterator it(ToFsPath(dir), error);
  if (error) return failed();
  std::vector<Text> names;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) return failed();
    std::error_code type_error;
    // The separate error code keeps one vanished file or broken link from ending the whole
    // listing.
    if (it->is_regular_file(type_error)) names.push_back(FromFsPath(it->path().filename()));
  }
  // A failed increment makes the iterator equal to end, so the loop stops as if finished; this
  // check keeps a partial list from passing as complete.
  if (error) return failed();
  return names;
}

}  // namespace zolva
