#include "vemux/IPU/IpuCommands.h"

#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/IPU/IpuBitstream.h"
#include "vemux/IPU/IpuState.h"
#include "vemux/IPU/IpuVlc.h"

#include "common/Logger.h"

namespace {


// macroblock_address_increment, with stuffing and escape.
constexpr IpuVlcCode kMbaCodes[] = {
  {"1", 1},
  {"011", 2},
  {"010", 3},
  {"0011", 4},
  {"0010", 5},
  {"0001 1", 6},
  {"0001 0", 7},
  {"0000 111", 8},
  {"0000 110", 9},
  {"0000 1011", 10},
  {"0000 1010", 11},
  {"0000 1001", 12},
  {"0000 1000", 13},
  {"0000 0111", 14},
  {"0000 0110", 15},
  {"0000 0101 11", 16},
  {"0000 0101 10", 17},
  {"0000 0101 01", 18},
  {"0000 0101 00", 19},
  {"0000 0100 11", 20},
  {"0000 0100 10", 21},
  {"0000 0100 011", 22},
  {"0000 0100 010", 23},
  {"0000 0100 001", 24},
  {"0000 0100 000", 25},
  {"0000 0011 111", 26},
  {"0000 0011 110", 27},
  {"0000 0011 101", 28},
  {"0000 0011 100", 29},
  {"0000 0011 011", 30},
  {"0000 0011 010", 31},
  {"0000 0011 001", 32},
  {"0000 0011 000", 33},
  {"0000 0001 111", kIpuMbaStuffing},
  {"0000 0001 000", kIpuMbaEscape},
};
constexpr auto kMbaTable = ipuBuildVlcTable<11>(kMbaCodes);

// motion_code magnitudes without the sign bit. The undefined codes below 0000 0011 00 decode as
// magnitude 1 with length 10.
constexpr IpuVlcCode kMotionCodes[] = {
  {"0000 0000", 1},
  {"0000 0001", 1},
  {"0000 0010", 1},
  {"1", 0},
  {"01", 1},
  {"001", 2},
  {"0001", 3},
  {"0000 11", 4},
  {"0000 101", 5},
  {"0000 100", 6},
  {"0000 011", 7},
  {"0000 0101 1", 8},
  {"0000 0101 0", 9},
  {"0000 0100 1", 10},
  {"0000 0100 01", 11},
  {"0000 0100 00", 12},
  {"0000 0011 11", 13},
  {"0000 0011 10", 14},
  {"0000 0011 01", 15},
  {"0000 0011 00", 16},
};
constexpr auto kMotionTable = [] {
  auto table = ipuBuildVlcTable<10>(kMotionCodes);
  for (uint32_t i = 0; i < 12; i++)
    table[i].length = 10;
  return table;
}();

// Macroblock flags.
constexpr int16_t kIntra = 1;
constexpr int16_t kPattern = 2;
constexpr int16_t kBackward = 4;
constexpr int16_t kForward = 8;
constexpr int16_t kQuant = 16;
constexpr uint32_t kFieldDct = 0x20;
constexpr uint32_t kFrameMotion = 0x80;

// Macroblock types of P pictures (all-zero codes give 0).
constexpr IpuVlcCode kPTypeCodes[] = {
  {"1", kForward | kPattern},
  {"01", kPattern},
  {"001", kForward},
  {"0001 1", kIntra},
  {"0001 0", kForward | kPattern | kQuant},
  {"0000 1", kPattern | kQuant},
  {"0000 01", kIntra | kQuant},
};
constexpr auto kPTypeTable = ipuBuildVlcTable<6>(kPTypeCodes);

// Macroblock types of B pictures.
constexpr IpuVlcCode kBTypeCodes[] = {
  {"10", kForward | kBackward},
  {"11", kForward | kBackward | kPattern},
  {"010", kBackward},
  {"011", kBackward | kPattern},
  {"0010", kForward},
  {"0011", kForward | kPattern},
  {"0001 1", kIntra},
  {"0001 0", kForward | kBackward | kPattern | kQuant},
  {"0000 11", kForward | kPattern | kQuant},
  {"0000 10", kBackward | kPattern | kQuant},
  {"0000 01", kIntra | kQuant},
};
constexpr auto kBTypeTable = ipuBuildVlcTable<6>(kBTypeCodes);

uint32_t DecodeAddressIncrement()
{
  const IpuVlcEntry e = ipuLookupAddressIncrement(ipuBitstreamPeek(11));
  if (e.length == 0)
    return 0;
  // Stuffing is an MPEG-1 code only; elsewhere it is left in the stream.
  if (e.value == kIpuMbaStuffing && !ipuDecoder.mpeg1)
    return 0;
  ipuBitstreamAdvance(e.length);
  return static_cast<uint32_t>(e.value) | (static_cast<uint32_t>(e.length) << 16);
}

uint32_t DecodeMotionCode()
{
  if (ipuBitstreamPeek(1))
  {
    ipuBitstreamAdvance(1);
    return 0x00010000;
  }
  const IpuVlcEntry e = kMotionTable[ipuBitstreamPeek(10)];
  ipuBitstreamAdvance(e.length);
  const int32_t m = e.value;
  const int32_t value = ipuBitstreamTake(1) ? -m : m;
  return static_cast<uint32_t>(value) | (static_cast<uint32_t>(e.length) << 16);
}

uint32_t DecodeDmVector()
{
  if (!ipuBitstreamPeek(1))
  {
    ipuBitstreamAdvance(1);
    return 0x00010000;
  }
  const int32_t value = ipuBitstreamPeek(2) == 2 ? 1 : -1;
  ipuBitstreamAdvance(2);
  return static_cast<uint32_t>(value) | 0x00020000;
}

uint32_t DecodeVdecCode(uint32_t table)
{
  switch (table)
  {
    case 0:
      ipuDecoder.mpeg1 = (ipuCtrl() & IpuCtrl::Mp1) ? 1 : 0;
      return DecodeAddressIncrement();
    case 1:
    {
      ipuDecoder.frame_pred_frame_dct = 1;
      const uint32_t pct = (ipuCtrl() & IpuCtrl::PctMask) >> IpuCtrl::PctShift;
      ipuDecoder.coding_type = pct ? static_cast<int32_t>(pct) : 1;
      return ipuDecodeMacroblockModes();
    }
    case 2: return DecodeMotionCode();
    default: return DecodeDmVector();
  }
}

// Every seventh entry into VDEC marks a movie as playing.
void DetectMovie()
{
  if (ipuVdecCount++ >= 6)
  {
    if (!ipuFmvActive)
    {
      ipuFmvStartPending = 1;
      ipuFmvActive = 1;
    }
    ipuVdecCount = 0;
  }
  ipuFmvLastDecodeCycle = eeCpuRegs.cycle;
}

} // namespace

IpuVlcEntry ipuLookupAddressIncrement(uint32_t next11)
{
  return kMbaTable[next11];
}

uint32_t ipuDecodeMacroblockModes()
{
  const bool fpfd = ipuDecoder.frame_pred_frame_dct != 0;
  switch (ipuDecoder.coding_type)
  {
    case 1:
    {
      const uint32_t bits = ipuBitstreamPeek(2);
      if (bits == 0)
        return 0;
      uint32_t modes = (bits & 2) ? kIntra : kIntra | kQuant;
      ipuBitstreamAdvance((bits & 2) ? 1 : 2);
      if (!fpfd && ipuBitstreamTake(1))
        modes |= kFieldDct;
      return modes;
    }
    case 2:
    {
      const IpuVlcEntry e = kPTypeTable[ipuBitstreamPeek(6)];
      if (e.length == 0)
        return 0;
      ipuBitstreamAdvance(e.length);
      uint32_t modes = static_cast<uint32_t>(e.value);
      if (fpfd)
        return (modes & kForward) ? modes | kFrameMotion : modes;
      if (modes & kForward)
        modes |= ipuBitstreamTake(2) << 6;
      if ((modes & (kIntra | kPattern)) && ipuBitstreamTake(1))
        modes |= kFieldDct;
      return modes;
    }
    case 3:
    {
      const IpuVlcEntry e = kBTypeTable[ipuBitstreamPeek(6)];
      if (e.length == 0)
        return 0;
      ipuBitstreamAdvance(e.length);
      uint32_t modes = static_cast<uint32_t>(e.value) | (static_cast<uint32_t>(e.length) << 16);
      if (fpfd)
        return modes | kFrameMotion;
      if (!(modes & kIntra))
      {
        modes |= ipuBitstreamTake(2) << 6;
        if (!(modes & kPattern))
          return modes;
      }
      if (ipuBitstreamTake(1))
        modes |= kFieldDct;
      return modes;
    }
    case 4:
    {
      const uint32_t bit = ipuBitstreamTake(1);
      LogVerboseWarning(" Rare MPEG command! ");
      return bit ? 0x00010001 : 0;
    }
    default: return 0;
  }
}

void ipuVdec()
{
  DetectMovie();
  if (ipuCommand.resume[0] == 0)
  {
    if (!ipuBitstreamRefill(32))
    {
      ipuWaitingForInput = 1;
      return;
    }
    const uint32_t result = DecodeVdecCode((ipuCommand.command >> 26) & 3);
    ipuRegister32(IpuReg::Cmd) = result;
    ipuCtrl() = result ? ipuCtrl() & ~IpuCtrl::Ecd : ipuCtrl() | IpuCtrl::Ecd;
    ipuCommand.resume[0] = 1;
  }
  ipuFinishWithTop();
}

void ipuFdec()
{
  if (!ipuBitstreamRefill(32))
  {
    ipuWaitingForInput = 1;
    return;
  }
  ipuRegister32(IpuReg::Cmd) = ipuBitstreamPeek(32);
  ipuFinishWithTop();
}

void ipuSetiq()
{
  uint8_t* matrix = (ipuCommand.command & (1u << 27)) ? ipuDecoder.nonIntraQuantMatrix : ipuDecoder.intraQuantMatrix;
  if (ipuReadPieces(matrix, 8))
    ipuEndCommand();
}

void ipuSetvq()
{
  if (ipuReadPieces(reinterpret_cast<uint8_t*>(ipuVqClut), 4))
    ipuEndCommand();
}
