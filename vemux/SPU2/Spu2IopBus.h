// The sound unit on the IOP bus, over the IOP links `Base` that a machine builds up from the
// devices it links: the register windows, the DMA of cores 0 and 1, the end of their transfers, and
// the catch-up the root counters drive with its last cycle.
#pragma once

#include "vemux/SPU2/Spu2.h"

#include <cstdint>

template <typename Base>
class Spu2IopBus : public Base
{
public:
  uint64_t Spu2LastCycle() override { return spu2LastCycle(); }
  void Spu2CatchUp() override { spu2CatchUp(); }
  uint16_t Spu2Read(uint32_t address) override { return spu2ReadRegister(address); }
  void Spu2Write(uint32_t address, uint16_t value) override { spu2WriteRegister(address, value); }
  void Spu2DmaRead(uint32_t core, uint16_t* destination, uint32_t halfwords) override
  {
    if (core == 0)
      spu2Dma4Read(destination, halfwords);
    else
      spu2Dma7Read(destination, halfwords);
  }
  void Spu2DmaWrite(uint32_t core, const uint16_t* source, uint32_t halfwords) override
  {
    if (core == 0)
      spu2Dma4Write(source, halfwords);
    else
      spu2Dma7Write(source, halfwords);
  }
  void Spu2DmaDone(uint32_t core) override
  {
    if (core == 0)
      spu2OnDma4Done();
    else
      spu2OnDma7Done();
  }
};
