// The tables of block coefficient decoding: the coefficient codes of both VLC tables, the DC size
// codes and the two scans, all in the storage order the inverse DCT reads.
#pragma once

#include <array>
#include <cstdint>

// One coefficient code: run 64 marks end of block and run 65 an escape (both level 0); the length
// does not count the sign bit.
struct IpuDctCode
{
  uint8_t run;
  uint8_t level;
  uint8_t length;
};

inline constexpr uint8_t kIpuDctEndOfBlock = 64;
inline constexpr uint8_t kIpuDctEscape = 65;

// The entry of the code that `c`, the next 16 bits, begins with; null when c is below 0x0010 (end
// of block, nothing taken). `table_one` selects the intra table of intra_vlc_format 1; `first`
// the first coefficient of a non-intra block, where 1s is run 0, level 1.
const IpuDctCode* ipuLookupDctCode(uint32_t c, bool table_one, bool first);

// The DC size and code length for the next 10 bits (luminance or chrominance codes); every bit
// pattern decodes to some size.
struct IpuDcSize
{
  uint8_t size;
  uint8_t length;
};
IpuDcSize ipuLookupDcSize(uint32_t next10, bool chrominance);

// Scan position to storage index.
extern const std::array<uint8_t, 64> ipuScanZigzag;
extern const std::array<uint8_t, 64> ipuScanAlternate;

// The entry of the code last read, so that its value can be read after a suspension. Never null.
extern const IpuDctCode* ipuDctEntry;
