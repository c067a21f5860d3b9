// The MDEC's macroblock decoder: run-length codes to six 8x8 blocks, the integer inverse DCT,
// and the colour conversion to 15-bit or 24-bit pixels.
#pragma once

#include <cstdint>

struct MdecTables
{
  int32_t luminance[64];
  int32_t chrominance[64];
};

// Where the codes are read: `size` u16 codes from `codes`, the next at `*position`. Codes past
// the end read as the end of the block, so a stream without end codes stops there.
struct MdecCodeStream
{
  const uint16_t* codes;
  uint32_t size;
  uint32_t* position;
};

// The quantisation tables from the 128 table bytes (luminance first).
void mdecBuildTables(const uint8_t* bytes, MdecTables* tables);
void mdecBuildClampTable();
// Decodes one macroblock into `out`: 512 bytes of 15-bit pixels or 768 bytes of 24-bit ones.
void mdecDecodeMacroblock(const MdecCodeStream& stream, const MdecTables& tables, bool form15, uint8_t* out);
