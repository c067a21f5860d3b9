// An IOP test machine with the sound unit on its bus, and the guest programs that drive the unit
// (scripts/fixtures/spu2): one DMA started and waited for, and registers written and read back.
#pragma once

#include "vemux/IOP/IopTestMachine.h"
#include "vemux/SPU2/Spu2IopBus.h"

#include <cstdint>
#include <string>
#include <vector>

struct IopCpuProvider;

class Spu2Test : public IopTest
{
protected:
  void SetUp() override;
  // A reset IOP with the unit freshly initialised on its bus.
  void Reset();

  Spu2IopBus<IopLinks> bus;
};

// Both IOP providers, named for traces.
struct NamedProvider
{
  const char* name;
  const IopCpuProvider* provider;
};
std::vector<NamedProvider> BothIopProviders();

std::vector<uint8_t> Spu2Program(const char* name);

// What the DMA program is told and what it leaves (scripts/fixtures/spu2/spu2-dma.S).
struct GuestDma
{
  uint32_t channel;
  uint32_t madr;
  uint32_t bcr;
  uint32_t chcr;
  uint32_t transferAddress;
  bool byInterrupt;
};

struct GuestDmaResult
{
  uint32_t chcr, icr, interrupts, istatInHandler, icrInHandler, waitLoops, status, transferHigh, transferLow;
};

// Fills the program's table for `dma` on channel 4 or 7.
void PlaceGuestDma(const GuestDma& dma);
GuestDmaResult ReadGuestDmaResult();
