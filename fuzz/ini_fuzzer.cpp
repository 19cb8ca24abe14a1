// The INI engine from memory. Input: section, key and value, each ended by a
// \x01 byte, then the file's content.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/ini/ini_profile_store.h"

namespace {

std::string_view NextPart(std::string_view& input) {
  const std::size_t end = input.find('\x01');
  const std::string_view part = input.substr(0, end);
  input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  return part;
}

bool IsPlainName(std::string_view text) {
  if (text.empty() || text.size() > 200) return false;
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view section = NextPart(input);
  const std::string_view key = NextPart(input);
  const std::string_view value = NextPart(input);
  const std::string_view content = input;

  if (zolva::IniGetString(content, section, key, "", 750).size() > 749) std::abort();
  const auto written = zolva::IniWriteString(content, section, key, value);
  if (!written) return 0;
  // What was written reads back, whatever the file held before.
  if (IsPlainName(section) && IsPlainName(key) && IsPlainName(value) &&
      zolva::IniGetString(*written, section, key, "", 750) != value) {
    std::abort();
  }
  // Writing the same again changes nothing.
  const auto again = zolva::IniWriteString(*written, section, key, value);
  if (IsPlainName(section) && IsPlainName(key) && IsPlainName(value) && again != written) {
    std::abort();
  }
  return 0;
}
