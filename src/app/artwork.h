#pragma once
// The window pictures, built into the program: each is a whole 24-bit
// uncompressed bitmap file.
#include <cstdint>
#include <span>

namespace zolva {

std::span<const std::uint8_t> IntroPicture();  // 384 x 192
std::span<const std::uint8_t> MainPicture();   // 336 x 192
std::span<const std::uint8_t> OutroPicture();  // 384 x 240

}  // namespace zolva
