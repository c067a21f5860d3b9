#include "vemux/DMA/MfifoRing.h"

#include "vemux/EE/EeHwRegisters.h"

namespace {

constexpr uint32_t kDmacRbsr = 0x1000E040;
constexpr uint32_t kDmacRbor = 0x1000E050;
constexpr uint32_t kSpr0Madr = 0x1000D010;

uint32_t SizeMask()
{
  return eeHwRegister32(kDmacRbsr) & 0x7FFFFFFF;
}

} // namespace

uint32_t mfifoRingBase()
{
  return eeHwRegister32(kDmacRbor) & 0x7FFFFFFF;
}

uint32_t mfifoRingBytes()
{
  return SizeMask() + 16;
}

uint32_t mfifoRingWrap(uint32_t address)
{
  return mfifoRingBase() + (address & SizeMask());
}

uint32_t mfifoRingAvailable(uint32_t address)
{
  const uint32_t write = eeHwRegister32(kSpr0Madr);
  uint32_t available = write - address;
  if (write < address)
    available += mfifoRingBytes();
  return available;
}
