// One 8 × 8 block's coefficients from the bitstream into ipuDecoder.dctBlock, dequantised and
// saturated, then handed to the inverse DCT and its store. The procedures suspend when the input
// runs dry and continue from the block positions in ipuCommand.resume: resume[3] (intra: the DC
// differential is still to read), resume[4] (the coefficient index) and resume[5] (a code was read
// and its value is still to read).
#include "vemux/IPU/IpuBitstream.h"
#include "vemux/IPU/IpuDctTables.h"
#include "vemux/IPU/IpuState.h"
#include "vemux/IPU/IpuWorker.h"

#include <algorithm>
#include <cstring>

namespace VEMUX_ISA {

namespace {

int32_t& DcPending()
{
  return ipuCommand.resume[3];
}
int32_t& CoefficientIndex()
{
  return ipuCommand.resume[4];
}
int32_t& ValuePending()
{
  return ipuCommand.resume[5];
}

int32_t SignExtend(uint32_t value, uint32_t bits)
{
  const uint32_t shift = 32 - bits;
  return static_cast<int32_t>(value << shift) >> shift;
}

int16_t SaturateCoefficient(int32_t value)
{
  return static_cast<int16_t>(std::clamp(value, -2048, 2047));
}

const uint8_t* Scan()
{
  return ipuDecoder.alternate_scan ? ipuScanAlternate.data() : ipuScanZigzag.data();
}

// The DC differential with its prediction. The code and its differential (up to 21 bits) are
// made sure of before any bit is taken, so a block that suspends here takes nothing and decodes
// the same when it is resumed.
bool DecodeDc(uint32_t component)
{
  DcPending() = 0;
  if (!ipuBitstreamRefill(16))
  {
    ipuWaitingForInput = 1;
    DcPending() = 1;
    return false;
  }
  const IpuDcSize dc = ipuLookupDcSize(ipuBitstreamPeek(10), component != 0);
  if (!ipuBitstreamRefill(dc.length + dc.size))
  {
    ipuWaitingForInput = 1;
    DcPending() = 1;
    return false;
  }
  ipuBitstreamAdvance(dc.length);
  int32_t differential = 0;
  if (dc.size)
  {
    const auto v = static_cast<int32_t>(ipuBitstreamPeek(dc.size));
    ipuBitstreamAdvance(dc.size);
    differential = (v >> (dc.size - 1)) ? v : v - ((1 << dc.size) - 1);
  }
  int16_t& pred = ipuDecoder.dc_dct_pred[component];
  pred = static_cast<int16_t>(pred + differential);
  ipuDecoder.dctBlock[0] = static_cast<int16_t>(pred << (3 - ipuDecoder.intra_dc_precision));
  return true;
}

// The MPEG-1 escape level: 8 bits, or 16 when the first 8 are 0 or -128.
int32_t Mpeg1EscapeLevel()
{
  int32_t level = SignExtend(ipuBitstreamPeek(8), 8);
  ipuBitstreamAdvance(8);
  if ((level & 0x7F) == 0)
    level = static_cast<int32_t>(ipuBitstreamTake(8)) + 2 * level;
  return level;
}

int32_t IntraValue(const IpuDctCode& entry, int32_t q, int32_t w)
{
  if (entry.run == kIpuDctEscape)
  {
    if (!ipuDecoder.mpeg1)
    {
      const int32_t level = SignExtend(ipuBitstreamPeek(12), 12);
      ipuBitstreamAdvance(12);
      return (level * q * w) >> 4;
    }
    const int32_t p = Mpeg1EscapeLevel() * q * w;
    return ((p >> 4) - (p >= 0 ? 1 : 0)) | 1;
  }
  int32_t m = (entry.level * q * w) >> 4;
  if (ipuDecoder.mpeg1)
    m = (m - 1) | 1;
  return ipuBitstreamTake(1) ? -m : m;
}

int32_t NonIntraValue(const IpuDctCode& entry, int32_t q, int32_t w)
{
  if (entry.run == kIpuDctEscape)
  {
    if (!ipuDecoder.mpeg1)
    {
      const int32_t level = SignExtend(ipuBitstreamPeek(12), 12);
      ipuBitstreamAdvance(12);
      return ((2 * level + (level >= 0 ? 1 : -1)) * q * w) >> 5;
    }
    const int32_t level = Mpeg1EscapeLevel();
    const int32_t r = (2 * level + (level >= 0 ? 1 : -1)) * q * w / 32;
    return (r - (r >= 0 ? 1 : 0)) | 1;
  }
  int32_t m = ((2 * entry.level + 1) * q * w) >> 5;
  if (ipuDecoder.mpeg1)
    m = (m - 1) | 1;
  return ipuBitstreamTake(1) ? -m : m;
}

// The AC loop shared by both block kinds, from coefficient index `i` in the stored phase. False
// when it suspended: the index is stored less `stored_offset` (intra blocks keep the index less
// one).
template <bool Intra>
bool DecodeCoefficients(int32_t i, int32_t stored_offset)
{
  const bool table_one = Intra && ipuDecoder.intra_vlc_format && !ipuDecoder.mpeg1;
  const uint8_t* scan = Scan();
  const uint8_t* matrix = Intra ? ipuDecoder.intraQuantMatrix : ipuDecoder.nonIntraQuantMatrix;
  const int32_t q = ipuDecoder.quantizer_scale;
  for (;;)
  {
    if (!ValuePending())
    {
      if (!ipuBitstreamRefill(16))
      {
        ipuWaitingForInput = 1;
        CoefficientIndex() = i - stored_offset;
        return false;
      }
      const IpuDctCode* entry = ipuLookupDctCode(ipuBitstreamPeek(16), table_one, !Intra && i == 0);
      if (!entry)
        return true;
      ipuDctEntry = entry;
      ipuBitstreamAdvance(entry->length);
      if (entry->run == kIpuDctEndOfBlock)
        return true;
      i += entry->run == kIpuDctEscape ? static_cast<int32_t>(ipuBitstreamTake(6)) : entry->run;
      if (i > 63)
        return true;
      ValuePending() = 1;
    }
    if (!ipuBitstreamRefill(16))
    {
      ipuWaitingForInput = 1;
      CoefficientIndex() = i - stored_offset;
      return false;
    }
    const int32_t w = matrix[i];
    const int32_t value = Intra ? IntraValue(*ipuDctEntry, q, w) : NonIntraValue(*ipuDctEntry, q, w);
    ipuDecoder.dctBlock[scan[i]] = SaturateCoefficient(value);
    ValuePending() = 0;
    i++;
  }
}

} // namespace

bool ipuDecodeIntraCoefficients(uint32_t component, bool resumed)
{
  if (!resumed || DcPending())
  {
    if (!DecodeDc(component))
      return false;
  }
  if (!DecodeCoefficients<true>(CoefficientIndex() + 1, 1))
    return false;
  CoefficientIndex() = 0;
  ValuePending() = 0;
  return true;
}

bool ipuDecodeNonIntraCoefficients(bool resumed)
{
  if (!resumed)
    std::memset(ipuDecoder.dctBlock, 0, sizeof(ipuDecoder.dctBlock));
  if (!DecodeCoefficients<false>(CoefficientIndex(), 0))
    return false;
  CoefficientIndex() = 0;
  ValuePending() = 0;
  return true;
}

bool ipuDecodeIntraBlock(uint32_t component, uint8_t* destination, uint32_t stride, bool resumed)
{
  if (!ipuDecodeIntraCoefficients(component, resumed))
    return false;
  ipuIdctStoreBytes(destination, stride);
  return true;
}

bool ipuDecodeNonIntraBlock(int16_t* destination, uint32_t stride, bool resumed)
{
  if (!ipuDecodeNonIntraCoefficients(resumed))
    return false;
  ipuIdctStoreWords(destination, stride);
  return true;
}

} // namespace VEMUX_ISA
