#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace launcher {

// Encodes rows of pixels as the PDF renderer hands them (three bytes each: red, green, blue; rows
// `stride` bytes apart) into a PNG file's bytes. False when the encoder fails or runs out of
// memory.
bool encodePng(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride, std::string* png);

}  // namespace launcher
