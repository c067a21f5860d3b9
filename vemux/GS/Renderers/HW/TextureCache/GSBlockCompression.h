#pragma once

#include <cstdint>

// Decoders of the block-compressed formats BC1, BC2, BC3 and BC7 into RGBA8 pixels (R, G, B, A
// bytes). Replacement textures stay compressed on the GPU; the CPU decodes them only to learn
// their alpha range. Pure functions: no state, no allocation, any thread.

// The colour half shared by BC1 and BC2: 8 bytes of endpoints and indices, written as four rows
// `pitch` bytes apart from `dest`, each pixel taking its alpha from `alpha` (16 bytes, row order).
void DecodeBC1ColorBlock(const uint8_t* block, uint8_t* dest, uint32_t pitch, const uint8_t* alpha);

// The block's 4 x 4 pixels land at pixel (x, y) of a destination of `pitch` bytes per row.
void DecodeBC1Block(uint32_t x, uint32_t y, uint32_t pitch, const uint8_t* block, uint8_t* dest);
void DecodeBC2Block(uint32_t x, uint32_t y, uint32_t pitch, const uint8_t* block, uint8_t* dest);
void DecodeBC3Block(uint32_t x, uint32_t y, uint32_t pitch, const uint8_t* block, uint8_t* dest);

// Writes 64 consecutive bytes. A block with no valid mode gives transparent black and false.
bool DecodeBC7Block(const uint8_t* block, uint8_t* dest);

// The mode decoders the block decoder dispatches to, each over the 16 block bytes.
void DecodeBC7ThreeSubsetBlock(const uint8_t* block, uint8_t* dest);
void DecodeBC7TwoSubsetBlock(const uint8_t* block, uint8_t* dest);
void DecodeBC7RotatedAlphaBlock(const uint8_t* block, uint8_t* dest);
void DecodeBC7Mode6Block(const uint8_t* block, uint8_t* dest);
