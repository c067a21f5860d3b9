// DMA channel 2: PATH3 from EE memory in normal, chain and MFIFO mode, and the 16-quadword GIF
// FIFO that holds PATH3 data the GIF cannot take yet.
#pragma once

#include <cstdint>

class SaveStateBase;

struct GifDmaState
{
  // 0 ready; kMfifoRingEmpty while the ring was found empty.
  uint32_t ringState;
  uint8_t chainDone;
  uint8_t padding[3];
  uint32_t stepCycles;
  uint32_t stallCycles;
  uint32_t ringCycles;
  uint32_t reserved[2];
};
static_assert(sizeof(GifDmaState) == 28);

class GifFifo
{
public:
  // Stores up to the free room; the quadwords stored.
  uint32_t Write(const uint8_t* source, uint32_t qwc);
  // Offers everything stored to PATH3; the quadwords it took.
  uint32_t Drain();
  // GIF_STAT.FQC and the CSR FIFO field from `count`.
  void UpdateStatus() const;

  alignas(16) uint8_t data[16 * 16];
  uint32_t count;
};

extern GifDmaState gifDmaState;
extern GifFifo gifFifo;

void gifDmaStart();
void gifDmaEvent();
void gifMfifoEvent();
void gifDmaStep();
void gifMfifoStep();
// Hands memory to PATH3 (or the FIFO) and advances MADR and QWC; the quadwords taken.
uint32_t gifDmaWriteQwords(const uint8_t* source, uint32_t qwc);
// The check after PATH3 work: hands the GIF back to VIF1 or the other paths.
void gifReschedulePaths(bool calledFromGif);
// Event 11 with D_CTRL.MFD 3, else event 2, unless already pending with at least that delay.
void gifScheduleDmaEvent(int32_t delay);
void gifResetDma();
// The "GIFdma" section: the DMA state and the FIFO.
bool gifFreezeDmaState(SaveStateBase& state);
// The "Gif Unit" section: GIF_STAT, SIGNAL and FINISH state, and each path with its unread
// bytes. A loaded path that does not fit its buffer refuses the load.
bool gifFreezeUnitState(SaveStateBase& state);
