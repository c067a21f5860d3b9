#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class RGBA8Image;

// Reads a whole Windows bitmap file held in memory: uncompressed 1, 4, 8, 16, 24 and 32 bits,
// RLE8, RLE4 and bit fields. On failure the image is unchanged and the reason is logged.
bool BMPDecodeBuffer(RGBA8Image& image, const void* data, size_t size);
// Writes a 24-bit uncompressed bottom-up file (alpha is dropped) into `buffer`.
bool BMPEncodeBuffer(const RGBA8Image& image, std::vector<uint8_t>& buffer);
