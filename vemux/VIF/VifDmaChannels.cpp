#include "vemux/VIF/VifDma.h"

#include "vemux/DMA/DmacRegisters.h"
#include "vemux/EE/EeScheduler.h"

void vifInstallDmaChannels()
{
  dmacStartOperations[0] = vif0DmaStart;
  dmacStartOperations[1] = vif1DmaStart;
  eeEventHandlers[kEeEventVif0Dma] = vif0DmaEvent;
  eeEventHandlers[kEeEventVif1Dma] = vif1DmaEvent;
  eeEventHandlers[kEeEventVif1Mfifo] = vif1MfifoEvent;
  eeEventHandlers[kEeEventVif0WaitVu] = vif0WaitVuEvent;
  eeEventHandlers[kEeEventVif1WaitVu] = vif1WaitVuEvent;
}
