#include "common/emitter/simd/SimdMaskMoves.h"

#include "common/emitter/simd/SimdForms.h"
#include "common/emitter/simd/SimdRecords.h"

using namespace x86Emitter;

namespace {

MemOperand At(const MemOperand& mem, int offset, int size)
{
  MemOperand lane = mem;
  lane.displacement += offset;
  lane.access_size = size;
  return lane;
}

// The byte offset of a single lane.
int LaneOffset(int xyzw)
{
  return xyzw == 8 ? 0 : xyzw == 4 ? 4 : xyzw == 2 ? 8 : 12;
}

void Broadcast(RegOperand reg, uint8_t pattern, bool laneXForm)
{
  if (!laneXForm)
    EmitSimdRegRegImm(kPshuf.d, reg, reg, pattern);
}

void StoreLane(RegOperand src, const MemOperand& dest, int offset)
{
  EmitMovssStore(At(dest, offset, 4), src);
}

void ExtractLane(RegOperand src, const MemOperand& dest, int element)
{
  EmitExtractpsStore(At(dest, 4 * element, 4), src, static_cast<uint8_t>(element));
}

void StoreHigh(RegOperand src, const MemOperand& dest)
{
  EmitSimdStoreForm(kMovh, At(dest, 8, 8), src);
}

void StoreLow(RegOperand src, const MemOperand& dest, int offset)
{
  EmitSimdStoreForm(kMovl, At(dest, offset, 8), src);
}

} // namespace

void mVULoadByMask(RegOperand dest, const MemOperand& src, int xyzw)
{
  if (xyzw == 8 || xyzw == 4 || xyzw == 2 || xyzw == 1)
    EmitMovssLoad(dest, At(src, LaneOffset(xyzw), 4));
  else
    EmitSimdLoad(kMovapsMovups, dest, At(src, 0, 16));
}

void mVUStoreByMask(RegOperand src, const MemOperand& dest, int xyzw, bool laneXForm)
{
  switch (xyzw)
  {
    case 1:
      Broadcast(src, 0xFF, laneXForm);
      StoreLane(src, dest, 12);
      break;
    case 2:
      Broadcast(src, 0xAA, laneXForm);
      StoreLane(src, dest, 8);
      break;
    case 3:
      StoreHigh(src, dest);
      break;
    case 4:
      Broadcast(src, 0x55, laneXForm);
      StoreLane(src, dest, 4);
      break;
    case 5:
      ExtractLane(src, dest, 1);
      ExtractLane(src, dest, 3);
      break;
    case 6:
      EmitSimdRegRegImm(kPshuf.d, src, src, 0xC9);
      StoreLow(src, dest, 4);
      break;
    case 7:
      StoreHigh(src, dest);
      ExtractLane(src, dest, 1);
      break;
    case 8:
      StoreLane(src, dest, 0);
      break;
    case 9:
      StoreLane(src, dest, 0);
      ExtractLane(src, dest, 3);
      break;
    case 10:
      StoreLane(src, dest, 0);
      ExtractLane(src, dest, 2);
      break;
    case 11:
      StoreLane(src, dest, 0);
      StoreHigh(src, dest);
      break;
    case 12:
      StoreLow(src, dest, 0);
      break;
    case 13:
      StoreLow(src, dest, 0);
      ExtractLane(src, dest, 3);
      break;
    case 14:
      StoreLow(src, dest, 0);
      ExtractLane(src, dest, 2);
      break;
    default:
      EmitSimdStore(kMovapsMovups, At(dest, 0, 16), src);
      break;
  }
}

void mVUBlendByMask(RegOperand dest, RegOperand src, int xyzw, bool laneXForm)
{
  const int m = xyzw & 15;
  if (m == 0 || SameRegister(dest, src))
    return;
  if (m == 15)
  {
    EmitSimdMove(kMovaps, dest, src);
    return;
  }
  if (m == 8)
  {
    EmitMovssRegs(dest, dest, src);
    return;
  }
  if (laneXForm && (m == 1 || m == 2 || m == 4))
  {
    EmitInsertps(dest, dest, src, m == 1 ? 0x30 : m == 2 ? 0x20 : 0x10);
    return;
  }
  const uint8_t elements = static_cast<uint8_t>(((m & 1) << 3) | ((m & 2) << 1) | ((m & 4) >> 1) | ((m & 8) >> 3));
  EmitSimd3RegImm(kBlend.ps, dest, dest, src, elements);
}
