#pragma once
// The ID3v2 tag of an MP3 file through TagLib.
#include "tags/track_fields.h"

namespace zolva {

// The ID3v2 tag's title, artist and album of the file at `path` (a
// TrackFieldReader); each empty where the file has no such tag or field.
TrackFields ReadId3v2Fields(const Text& path);

}  // namespace zolva
