// The GIF tag walk the two HUD passes share: PACKED, REGLIST and IMAGE tags, one parse state per
// GIF path that continues from one packet of the path to the next.
#pragma once

#include <cstddef>
#include <cstdint>

// Where a register value stands in the packet.
enum class HudRegForm : uint8_t
{
  Packed,   // a PACKED descriptor's whole quadword
  Reglist,  // one 64-bit value of a REGLIST tag
  AddressData,  // the low 64 bits of a PACKED A+D quadword
};

struct HudGifPathState
{
  uint64_t loops = 0;  // loops left in the current tag
  uint32_t nreg = 0;
  uint32_t reg_index = 0;
  uint32_t flg = 0;
  uint64_t regs = 0;
  uint32_t prim = 0;  // 11 bits, from a tag with PRE or a PRIM write
  bool in_tag = false;
  uint64_t tag_counter = 0;
};

// One register write found by the walk. `offset` is the byte offset of its data in the packet;
// there are 16 bytes for the Packed form and 8 for the other two.
struct HudGifWrite
{
  uint32_t reg;  // PACKED descriptor or GS register address
  HudRegForm form;
  size_t offset;
};

class HudGifVisitor
{
public:
  // The path state's PRIM already holds a PRIM write when this is called.
  virtual ~HudGifVisitor() = default;
  virtual void OnWrite(const HudGifPathState& state, const HudGifWrite& write) = 0;
};

// Walks `size` bytes (whole quadwords; a trailing part is ignored). Reads nothing outside them.
void HudWalkGif(HudGifPathState& state, const uint8_t* packet, size_t size, HudGifVisitor& visitor);

// Little-endian loads within a packet.
uint64_t HudLoad64(const uint8_t* p);
uint32_t HudLoad32(const uint8_t* p);
uint16_t HudLoad16(const uint8_t* p);

// The parts of one vertex kick: X and Y (12.4), the depth and the vertex mode (0 PACKED XYZ,
// 1 PACKED XYZF, 2 REGLIST or A+D XYZ, 3 REGLIST or A+D XYZF). False when the write is no kick.
struct HudVertex
{
  uint32_t x;
  uint32_t y;
  uint32_t z;
  uint32_t mode;
};
bool HudReadVertex(const uint8_t* packet, const HudGifWrite& write, HudVertex* vertex);
// Byte offset of Y within a vertex's data: bits 32-47 of a PACKED quadword, 16-31 of a 64-bit value.
size_t HudVertexYOffset(HudRegForm form);

constexpr uint32_t kHudPrimReg = 0x00;
constexpr uint32_t kHudStReg = 0x02;
constexpr uint32_t kHudUvReg = 0x03;
