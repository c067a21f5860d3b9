#include "vemux/x86/VIF/VifUnpackSSE.h"

#include "common/emitter/Emitter.h"
#include "common/emitter/simd/SimdMaskMoves.h"

#include <algorithm>

using namespace x86Emitter;

const uint8_t kVifUnpackStride[16] = {4, 2, 1, 0, 8, 4, 2, 0, 12, 6, 3, 0, 16, 8, 4, 2};

namespace {

// Elements per load and the bytes of a whole load, by kind. V3 loads read past the element.
constexpr uint8_t kGroup[16] = {4, 4, 4, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr uint8_t kLoad[16] = {16, 8, 4, 0, 16, 8, 4, 0, 16, 8, 4, 0, 16, 8, 4, 4};

// Bytes loaded for a group of which `elements` are read: the words they take, at most a whole load.
uint32_t GroupLoadBytes(uint32_t kind, uint32_t elements)
{
  if (elements >= kGroup[kind])
    return kLoad[kind];
  return std::min<uint32_t>(kLoad[kind], (elements * kVifUnpackStride[kind] + 3) & ~3u);
}

constexpr RegOperand kDest = XMM0;
constexpr RegOperand kWork = XMM1;
constexpr RegOperand kState = R8;

RegOperand Xmm(int n)
{
  return RegOperand{16, n};
}

MemOperand At(RegOperand base, int32_t displacement, int32_t size)
{
  MemOperand mem = MakeMemOperand(base, NoRegister, 0, displacement);
  mem.access_size = size;
  return mem;
}

void Pshufd(RegOperand dst, RegOperand src, uint8_t imm)
{
  EmitSimdRegRegImm(kPshuf.d, dst, src, imm);
}

} // namespace

uint32_t VifUnpackElementsRead(uint32_t count, uint32_t cycleSize, uint32_t blockSize, bool fill)
{
  if (!fill)
    return count;
  const uint32_t whole = count / blockSize;
  const uint32_t rest = count % blockSize;
  const uint32_t consumed = whole * cycleSize + std::min(rest, cycleSize);
  const bool fills = cycleSize < blockSize && (whole > 0 || rest > cycleSize);
  return consumed + (fills ? 1 : 0);
}

uint32_t VifUnpackReadExtent(uint32_t kind, uint32_t count, uint32_t cycleSize, uint32_t blockSize, bool fill)
{
  const uint32_t read = VifUnpackElementsRead(count, cycleSize, blockSize, fill);
  if (kLoad[kind] == 0 || read == 0)
    return 0;
  const uint32_t first = (read - 1) / kGroup[kind] * kGroup[kind];
  return first * kVifUnpackStride[kind] + GroupLoadBytes(kind, read - first);
}

VifUnpackSSE_Dynarec::VifUnpackSSE_Dynarec(const VifUnpackRecord& record, bool fill)
  : m_kind((record.key >> 8) & 0xF), m_unsigned((record.key >> 13) & 1), m_masked((record.key >> 12) & 1),
    m_fill(fill), m_mode(record.settings & 3), m_mask(record.mask)
{
  const uint32_t cl = (record.settings >> 16) & 0xFF;
  const uint32_t wl = ((record.settings >> 24) & 0xFF) ? (record.settings >> 24) & 0xFF : 256;
  m_cycleSize = fill ? cl : wl;
  m_blockSize = fill ? wl : cl;
  m_count = (record.key & 0xFF) ? record.key & 0xFF : 256;
  m_elementsRead = VifUnpackElementsRead(m_count, m_cycleSize, m_blockSize, fill);
  if (m_kind == 15)
    m_mode = 0;
}

int VifUnpackSSE_Dynarec::Lanes(uint32_t value) const
{
  const uint32_t m = (m_mask >> (8 * std::min<uint32_t>(m_position, 3))) & 0xFF;
  int lanes = 0;
  for (int k = 0; k < 4; k++)
  {
    if (((m >> (2 * k)) & 3) == value)
      lanes |= 8 >> k;
  }
  return lanes;
}

void VifUnpackSSE_Dynarec::AssignRegisters()
{
  // Every cycle row the routine writes, for the column and row registers it needs.
  const uint32_t rows = std::min<uint32_t>(m_fill ? m_blockSize : m_cycleSize, 4);
  bool any_row = false;
  bool any_field = false;
  for (uint32_t c = 0; c < rows && m_masked; c++)
  {
    const uint32_t m = (m_mask >> (8 * c)) & 0xFF;
    for (int k = 0; k < 4; k++)
    {
      const uint32_t f = (m >> (2 * k)) & 3;
      any_row |= f == 1;
      any_field |= f != 0;
      if (f == 2 && m_colRegs[c] < 0)
        m_colRegs[c] = 0;
    }
  }
  for (int& col : m_colRegs)
  {
    if (col == 0)
      col = m_nextReg++;
  }
  if (any_row || m_mode != 0)
    m_rowReg = m_nextReg++;
  if ((m_mode == 1 || m_mode == 2) && m_masked && any_field)
    m_tempReg = m_nextReg++;
}

void VifUnpackSSE_Dynarec::Shift(bool left, RegOperand reg, uint8_t count)
{
  EmitSimdShiftImm(left ? kPsll.d : kPsrl.d, reg, reg, count);
}

void VifUnpackSSE_Dynarec::WidenBytes(RegOperand dst, int32_t displacement)
{
  EmitPmovExtBDMem(m_unsigned ? kPmovzx : kPmovsx, dst, At(RDX, displacement, 4));
}

void VifUnpackSSE_Dynarec::WidenWords(RegOperand dst, int32_t displacement)
{
  EmitPmovExtWDMem(m_unsigned ? kPmovzx : kPmovsx, dst, At(RDX, displacement, 8));
}

void VifUnpackSSE_Dynarec::LoadSource(RegOperand dst)
{
  // 32-bit components load whole; 16- and 8-bit ones widen 8 or 4 bytes into four lanes. A last
  // group of fewer elements loads 4, 8 or 12 bytes, the lanes past them zero.
  const uint32_t bytes = GroupLoadBytes(m_kind, m_elementsRead - std::min(m_element, m_elementsRead));
  if ((m_kind & 3) == 0)
  {
    if (bytes == 16)
      EmitSimdLoad(kMovapsMovups, dst, At(RDX, m_srcDisp, 16));
    else
      EmitMovdLoad(dst, At(RDX, m_srcDisp, bytes == 4 ? 4 : 8));
    if (bytes == 12)
      EmitPinsrdMem(dst, dst, At(RDX, m_srcDisp + 8, 4), 2);
  }
  else if ((m_kind & 3) == 1)
  {
    if (bytes == 8)
    {
      WidenWords(dst, m_srcDisp);
    }
    else
    {
      EmitMovdLoad(dst, At(RDX, m_srcDisp, 4));
      EmitPmovExtWD(m_unsigned ? kPmovzx : kPmovsx, dst, dst);
    }
  }
  else
  {
    WidenBytes(dst, m_srcDisp);
  }
}

void VifUnpackSSE_Dynarec::UnpackElement()
{
  static constexpr uint8_t kScalarShuffle[4] = {0x00, 0x55, 0xAA, 0xFF};
  switch (m_kind)
  {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
      // Scalars and pairs share one load per quadword group; each element picks its lanes.
      if (m_iteration == 0)
        LoadSource(kWork);
      if (!m_fullyMasked)
        Pshufd(kDest, kWork, m_kind <= 2 ? kScalarShuffle[m_iteration & 3] : (m_iteration ? 0xEE : 0x44));
      break;
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 14:
      if (!m_fullyMasked)
        LoadSource(kDest);
      break;
    case 15:
      if (!m_fullyMasked)
      {
        // One 5:5:5:1 colour: each field moved to the top of its byte, then cut to 8 bits.
        EmitMovssLoad(kWork, At(RDX, m_srcDisp, 4));
        Pshufd(kWork, kWork, 0);
        Shift(true, kWork, 3);
        EmitSimdMove(kMovaps, kDest, kWork);
        Shift(false, kWork, 8);
        Shift(true, kWork, 3);
        mVUBlendByMask(kDest, kWork, 4, false);
        Shift(false, kWork, 8);
        Shift(true, kWork, 3);
        mVUBlendByMask(kDest, kWork, 2, false);
        Shift(false, kWork, 8);
        Shift(true, kWork, 7);
        mVUBlendByMask(kDest, kWork, 1, false);
        Shift(true, kDest, 24);
        Shift(false, kDest, 24);
      }
      break;
    default:
      break;
  }
}

void VifUnpackSSE_Dynarec::MaskedWrite()
{
  const int row_lanes = m_masked ? Lanes(1) : 0;
  const int col_lanes = m_masked ? Lanes(2) : 0;
  const int prot_lanes = m_masked ? Lanes(3) : 0;
  const uint32_t c = std::min<uint32_t>(m_position, 3);
  if (row_lanes)
    mVUBlendByMask(kDest, Xmm(m_rowReg), row_lanes, false);
  if (col_lanes)
    mVUBlendByMask(kDest, Xmm(m_colRegs[c]), col_lanes, false);
  if (m_mode != 0)
  {
    const RegOperand row = Xmm(m_rowReg);
    const int others = row_lanes | col_lanes | prot_lanes;
    const int data = others ^ 0xF;
    if (others)
    {
      if (m_mode == 3)
      {
        mVUBlendByMask(row, kDest, data, false);
      }
      else
      {
        const RegOperand temp = Xmm(m_tempReg);
        EmitSimdRegReg(kPxor, temp, temp);
        mVUBlendByMask(temp, row, data, false);
        EmitSimdRegReg(kPadd.d, kDest, temp);
        if (m_mode == 2)
          mVUBlendByMask(row, kDest, data, false);
      }
    }
    else if (m_mode == 3)
    {
      EmitSimdMove(kMovaps, row, kDest);
    }
    else
    {
      EmitSimdRegReg(kPadd.d, kDest, row);
      if (m_mode == 2)
        EmitSimdMove(kMovaps, row, kDest);
    }
  }
  if (prot_lanes)
    mVUStoreByMask(kDest, At(RCX, m_destDisp, 16), prot_lanes ^ 0xF, false);
  else
    EmitSimdStore(kMovaps, At(RCX, m_destDisp, 16), kDest);
}

void VifUnpackSSE_Dynarec::Store()
{
  if (m_protected)
    return;
  if (!m_masked && m_mode == 0)
    EmitSimdStore(kMovaps, At(RCX, m_destDisp, 16), kDest);
  else
    MaskedWrite();
}

void VifUnpackSSE_Dynarec::CompileRoutine()
{
  AssignRegisters();
  const int saved = std::max(0, m_nextReg - 6);
  const int32_t frame = saved ? 16 * saved + 8 : 0;
  if (frame)
    EmitAluRegImm(kSub, RSP, frame);
  for (int i = 0; i < saved; i++)
    EmitSimdStore(kMovaps, At(RSP, 16 * i, 16), Xmm(6 + i));

  if (m_rowReg >= 0)
    EmitSimdLoad(kMovapsMovups, Xmm(m_rowReg), At(kState, 0, 16));
  int first_col = -1;
  for (int col : m_colRegs)
  {
    if (col >= 0 && first_col < 0)
      first_col = col;
  }
  if (first_col >= 0)
  {
    EmitSimdLoad(kMovapsMovups, Xmm(first_col), At(kState, 16, 16));
    static constexpr uint8_t kLane[4] = {0x00, 0x55, 0xAA, 0xFF};
    for (int c = 3; c >= 0; c--)
    {
      if (m_colRegs[c] >= 0)
        Pshufd(Xmm(m_colRegs[c]), Xmm(first_col), kLane[c]);
    }
  }

  const bool invalid = kVifUnpackStride[m_kind] == 0;
  const uint32_t stride = kVifUnpackStride[m_kind];
  uint32_t count = m_count;
  while (count > 0)
  {
    if (m_destDisp >= 0x80)
    {
      EmitAluRegImm(kAdd, RCX, m_destDisp);
      m_destDisp = 0;
    }
    if (m_srcDisp >= 0x80)
    {
      EmitAluRegImm(kAdd, RDX, m_srcDisp);
      m_srcDisp = 0;
    }
    if (m_masked)
    {
      const uint32_t m = (m_mask >> (8 * std::min<uint32_t>(m_position, 3))) & 0xFF;
      m_protected = m == 0xFF;
      m_fullyMasked = (m & 0x03) && (m & 0x0C) && (m & 0x30) && (m & 0xC0);
    }
    if (m_position < m_cycleSize)
    {
      if (!invalid)
      {
        UnpackElement();
        Store();
      }
      if (m_kind <= 2)
        m_iteration = (m_iteration + 1) & 3;
      else if (m_kind >= 4 && m_kind <= 6)
        m_iteration = (m_iteration + 1) & 1;
      m_destDisp += 16;
      m_srcDisp += stride;
      m_element++;
      count--;
      if (++m_position >= m_blockSize)
        m_position = 0;
    }
    else if (m_fill)
    {
      if (!invalid)
      {
        UnpackElement();
        Store();
      }
      m_destDisp += 16;
      count--;
      if (++m_position >= m_blockSize)
        m_position = 0;
    }
    else
    {
      m_destDisp += 16 * (m_blockSize - m_cycleSize);
      m_position = 0;
    }
  }

  if (m_mode >= 2)
    EmitSimdStore(kMovapsMovups, At(kState, 0, 16), Xmm(m_rowReg));
  for (int i = 0; i < saved; i++)
    EmitSimdLoad(kMovaps, Xmm(6 + i), At(RSP, 16 * i, 16));
  if (frame)
    EmitAluRegImm(kAdd, RSP, frame);
  EmitRet();
}
