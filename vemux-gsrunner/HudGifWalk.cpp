#include "vemux-gsrunner/HudGifWalk.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFlgPacked = 0;
constexpr uint32_t kFlgReglist = 1;
constexpr uint32_t kPackedAddressData = 0xE;

uint32_t Descriptor(const HudGifPathState& state)
{
  return static_cast<uint32_t>(state.regs >> (4 * state.reg_index)) & 0xF;
}

// Counts one register of the current loop; the tag ends with its last loop.
void AdvanceRegister(HudGifPathState& state)
{
  if (++state.reg_index < state.nreg)
    return;
  state.reg_index = 0;
  if (--state.loops == 0)
    state.in_tag = false;
}

void ReadTag(HudGifPathState& state, const uint8_t* tag)
{
  const uint64_t lo = HudLoad64(tag);
  state.loops = lo & 0x7FFF;
  if ((lo >> 46) & 1)
    state.prim = static_cast<uint32_t>(lo >> 47) & 0x7FF;
  state.flg = static_cast<uint32_t>(lo >> 58) & 3;
  const uint32_t nreg = static_cast<uint32_t>(lo >> 60);
  state.nreg = nreg == 0 ? 16 : nreg;
  state.regs = HudLoad64(tag + 8);
  state.reg_index = 0;
  state.in_tag = state.loops != 0;
  state.tag_counter++;
}

void Visit(HudGifPathState& state, const uint8_t* packet, const HudGifWrite& write, HudGifVisitor& visitor)
{
  if (write.reg == kHudPrimReg)
    state.prim = HudLoad32(packet + write.offset) & 0x7FF;
  visitor.OnWrite(state, write);
}

}  // namespace

uint64_t HudLoad64(const uint8_t* p)
{
  uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

uint32_t HudLoad32(const uint8_t* p)
{
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

uint16_t HudLoad16(const uint8_t* p)
{
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

void HudWalkGif(HudGifPathState& state, const uint8_t* packet, size_t size, HudGifVisitor& visitor)
{
  const size_t quadwords = size / 16;
  size_t q = 0;
  while (q < quadwords)
  {
    const size_t offset = q * 16;
    if (!state.in_tag)
    {
      ReadTag(state, packet + offset);
      q++;
      continue;
    }
    if (state.flg == kFlgPacked)
    {
      const uint32_t descriptor = Descriptor(state);
      if (descriptor == kPackedAddressData)
        Visit(state, packet, {packet[offset + 8], HudRegForm::AddressData, offset}, visitor);
      else
        Visit(state, packet, {descriptor, HudRegForm::Packed, offset}, visitor);
      AdvanceRegister(state);
      q++;
    }
    else if (state.flg == kFlgReglist)
    {
      // Two 64-bit values per quadword; when the tag ends on the first, the second is padding.
      for (size_t half = 0; half < 2 && state.in_tag; half++)
      {
        Visit(state, packet, {Descriptor(state), HudRegForm::Reglist, offset + half * 8}, visitor);
        AdvanceRegister(state);
      }
      q++;
    }
    else
    {
      const uint64_t skip = std::min<uint64_t>(quadwords - q, state.loops);
      q += skip;
      state.loops -= skip;
      if (state.loops == 0)
        state.in_tag = false;
    }
  }
}

bool HudReadVertex(const uint8_t* packet, const HudGifWrite& write, HudVertex* vertex)
{
  const uint8_t* data = packet + write.offset;
  bool xyzf;
  switch (write.reg)
  {
    case 0x04:
    case 0x0C:
      xyzf = true;
      break;
    case 0x05:
    case 0x0D:
      xyzf = false;
      break;
    default:
      return false;
  }
  // A REGLIST tag kicks only through XYZF2 and XYZ2.
  if (write.form == HudRegForm::Reglist && write.reg > 0x05)
    return false;
  vertex->x = HudLoad16(data);
  vertex->y = HudLoad16(data + HudVertexYOffset(write.form));
  if (write.form == HudRegForm::Packed)
  {
    const uint32_t z = HudLoad32(data + 8);
    vertex->z = xyzf ? (z >> 4) & 0xFFFFFF : z;
    vertex->mode = xyzf ? 1 : 0;
  }
  else
  {
    const uint32_t z = HudLoad32(data + 4);
    vertex->z = xyzf ? z & 0xFFFFFF : z;
    vertex->mode = xyzf ? 3 : 2;
  }
  return true;
}

size_t HudVertexYOffset(HudRegForm form)
{
  return form == HudRegForm::Packed ? 4 : 2;
}
