// The page-reset routine of the EE recompiler's generated code.
#include "vemux/x86/EE/EeRecTemplates.h"

#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/VtlbFastmem.h"

uint8_t recManualPageClears[kRecManualPages];

VEMUX_JIT_CALL void recOnProtectedPageWrite(uint32_t address)
{
  const uint32_t page = address & ~0xFFFu;
  if (activeEeCpu)
    activeEeCpu->Clear(page, 1024);
  // The counters cover EE RAM, the only memory whose pages are protected.
  if ((address >> 12) < kRecManualPages)
    recManualPageClears[address >> 12]++;
  vtlbProtectPage(address);
}
