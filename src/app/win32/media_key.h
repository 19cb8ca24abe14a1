#pragma once
// The keyboard's media keys the program answers; the volume keys stay the
// system's.
namespace zolva {

enum class MediaKey { kPlayPause, kNext, kPrevious, kStop };

}  // namespace zolva
