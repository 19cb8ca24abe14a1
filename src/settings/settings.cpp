/*
 * Passes settings to and from a ProfileStore, converting between UTF-16 text and code page bytes
 * on the way. WriteSetting refuses line breaks before the store is touched and upper-cases the
 * key; ReadSetting hands the key over as given, so matching without case is left to the store.
 */
#include "settings/settings.h"

namespace zolva {
namespace {

bool HasLineBreak(const Text& text) { return text.find_first_of(u"\r\n") != Text::npos; }

}  // namespace

Text UpperCase(TextView text) {
  Text out(text);
  for (char16_t& c : out) {
    // 0xF7 is the division sign amid the lower-case letters; 0xE9 becomes 0xC9.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
      c = static_cast<char16_t>(c - 0x20);
    } else if (c == 0xFF) {
      // The capital of this letter lies outside Latin-1.
      c = 0x178;
    }
  }
  return out;
}

Text ReadSetting(const Text& section, const Text& key, const std::filesystem::path& file,
                 ProfileStore& store) {
  return FromCodePage(
      store.GetString(ToCodePage(section), ToCodePage(key), "", kSettingBufferSize, file));
}

Result<void, Text> WriteSetting(const Text& section, const Text& key, const Text& value,
                                const std::filesystem::path& file, ProfileStore& store) {
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
    return Failure{u"a line break cannot be stored"};
  }
  const std::string section_bytes = ToCodePage(section);
  const std::string value_bytes = ToCodePage(value);
  const StoreWrite written =
      store.WriteString(section_bytes, ToCodePage(UpperCase(key)), value_bytes, file);
  if (!written) return Failure{FromCodePage(written.reason())};
  return {};
}

}  // namespace zolva
