#include "tags/taglib/taglib_fields.h"

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tstring.h>

#include <string>

#include "library/path_text.h"

namespace zolva {
namespace {

Text Field(const TagLib::String& value) {
  // TagLib holds the text decoded already, whatever the tag's encoding.
  return FromUtf8(value.stripWhiteSpace().to8Bit(/*unicode=*/true));
}

}  // namespace

TrackFields ReadId3v2Fields(const Text& path) {
  TrackFields fields;
  try {
    const std::string name = ToFsPath(path).string();
    // The tags only: the audio's properties take a scan of the file.
    TagLib::MPEG::File file(name.c_str(), /*readProperties=*/false);
    if (!file.isValid() || !file.hasID3v2Tag()) return fields;
    const TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    fields.title = Field(tag->title());
    fields.artist = Field(tag->artist());
    fields.album = Field(tag->album());
  } catch (...) {
    return TrackFields{};  // unreadable: as untagged
  }
  return fields;
}

}  // namespace zolva
