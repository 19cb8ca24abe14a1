#include "app/tags_command.h"

#include "library/path_text.h"
#include "tags/mp3info.h"

namespace zolva {

std::string ShownTagField(const Text& field) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Encoders pad a short field with NULs: the padding is not part of it, a
  // NUL with text after it is.
  const std::size_t end = field.find_last_not_of(u'\0');
  const TextView text = end == Text::npos ? TextView() : TextView(field).substr(0, end + 1);
  std::string shown;
  for (const char16_t c : text) {
    if (c == 0) {
      shown += "\\0";
    } else if (IsControlCharacter(c)) {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
    } else {
      shown += ToUtf8(Text(1, c));
    }
  }
  return shown;
}

int RunTags(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  int status = 0;
  for (const std::string& name : files) {
    // One read per file: the fields then all come from the same bytes.
    const Result<std::string> block = ReadTagBlockOrWhy(FromFsPath(name));
    if (!block) {
      err << name << ": cannot read: " << block.reason() << "\n";
      status = 1;
      continue;
    }
    out << name << "\n";
    static constexpr std::pair<const char*, TagField> kFields[] = {
        {"  Title:   ", TagField::kSongTitle}, {"  Artist:  ", TagField::kArtist},
        {"  Album:   ", TagField::kAlbumName}, {"  Year:    ", TagField::kYear},
        {"  Comment: ", TagField::kComments},
    };
    for (const auto& [label, field] : kFields) {
      out << label << ShownTagField(TagFieldOfBlock(*block, field)) << "\n";
    }
  }
  out.flush();
  return status;
}

}  // namespace zolva
