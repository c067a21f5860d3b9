#pragma once

#include <cstdint>

// The 128-bit GIF tag that starts every run of GIF data.
union GIFPacketTag
{
  __extension__ struct
  {
    uint64_t NLOOP : 15;
    uint64_t EOP : 1;
    uint64_t : 30;
    uint64_t PRE : 1;
    uint64_t PRIM : 11;
    uint64_t FLG : 2;  // 0 PACKED, 1 REGLIST, 2 and 3 IMAGE
    uint64_t NREG : 4; // 0 means 16
    uint64_t REGS : 64;
  };
  uint64_t U64[2];
};
static_assert(sizeof(GIFPacketTag) == 16);

// Register descriptors of PACKED data.
namespace GIFPackedReg
{
constexpr uint8_t PRIM = 0x0;
constexpr uint8_t RGBA = 0x1;
constexpr uint8_t STQ = 0x2;
constexpr uint8_t UV = 0x3;
constexpr uint8_t XYZF2 = 0x4;
constexpr uint8_t XYZ2 = 0x5;
constexpr uint8_t TEX0_1 = 0x6;
constexpr uint8_t TEX0_2 = 0x7;
constexpr uint8_t CLAMP_1 = 0x8;
constexpr uint8_t CLAMP_2 = 0x9;
constexpr uint8_t FOG = 0xA;
constexpr uint8_t XYZF3 = 0xC;
constexpr uint8_t XYZ3 = 0xD;
constexpr uint8_t A_D = 0xE;
constexpr uint8_t NOP = 0xF;
} // namespace GIFPackedReg

// What the walker does with a whole PACKED tag at once.
enum GSGifRun : uint32_t
{
  kGSGifRunGeneral = 0,
  kGSGifRunAddressData = 1,  // every register is A+D
  kGSGifRunXYZF = 2,         // STQ, RGBA, XYZF2 triplets
  kGSGifRunXYZ = 3,          // STQ, RGBA, XYZ2 triplets
};

// The parse state of one GIF path; it survives between calls, so a packet may be split at any
// quadword.
struct GSGifPath
{
  uint64_t tag;  // bits 0-63 of the current tag
  uint64_t reserved0;
  uint32_t nloop;  // loops left; 0 means the next quadword is a tag
  uint32_t nreg;   // registers per loop, 1-16
  uint32_t reg;    // next register inside the loop
  uint32_t run;    // GSGifRun of a PACKED tag
  uint8_t regs[16];  // descriptors; those at and above nreg are 0
  uint8_t reserved1[16];
};
static_assert(sizeof(GSGifPath) == 64);

// Takes a new tag into the path: its bits 0-63, the loop count and, when the loop count is not
// 0, the register list, the register index 0 and how a PACKED tag is walked (common vertex
// layouts as one run). False when the loop count is 0: the tag carries no data.
bool GSDecodeGifTag(GSGifPath& path, const GIFPacketTag& tag);
