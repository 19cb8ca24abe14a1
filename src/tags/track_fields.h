#pragma once
// What a player's panel shows of a track: its title, artist and album.
#include <functional>

#include "util/text.h"

namespace zolva {

struct TrackFields {
  Text title;  // empty: not tagged
  Text artist;
  Text album;
};

// Reads the fields of the file at `path` from a tag the ID3v1 reader does
// not know (ID3v2); empty ones where the file has none or cannot be read.
// Throws nothing.
using TrackFieldReader = std::function<TrackFields(const Text& path)>;

}  // namespace zolva
