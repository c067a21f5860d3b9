// The SMAP driven the way the guest's driver drives it: through the register window and IOP DMA.
#pragma once

#include "Dev9TestSupport.h"

#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/NetAdapter.h"
#include "vemux/DEV9/Smap.h"

inline constexpr uint32_t kSpeedDmaCtrl = 0x10000024;

// DEV9 with a recording adapter as the active one.
class SmapFixture : public Dev9Fixture
{
protected:
  void SetUp() override
  {
    Dev9Fixture::SetUp();
    auto adapter = std::make_unique<RecordingAdapter>();
    adapter_ = adapter.get();
    nif = std::move(adapter);
  }

  RecordingAdapter* adapter_ = nullptr;
};

// The EMAC3 register's value: the halfword at its address is bits 31-16.
inline void WriteEmac3(uint32_t reg, uint32_t value)
{
  DEV9RegisterWrite16(reg, static_cast<uint16_t>(value >> 16));
  DEV9RegisterWrite16(reg + 2, static_cast<uint16_t>(value));
}

inline uint32_t ReadEmac3(uint32_t reg)
{
  return static_cast<uint32_t>(DEV9RegisterRead16(reg)) << 16 | DEV9RegisterRead16(reg + 2);
}

// IOP DMA of `bytes` (padded to whole words) into the transmit FIFO at its write pointer.
inline void DmaIntoTxFifo(const Bytes& bytes)
{
  DEV9RegisterWrite16(kSpeedDmaCtrl, 1);
  DEV9RegisterWrite8(kSmapTxFifoCtrl, 0x2);
  Bytes words = bytes;
  words.resize((words.size() + 3) & ~size_t{3});
  DEV9writeDMA8Mem(reinterpret_cast<uint32_t*>(words.data()), static_cast<int32_t>(words.size() * 2));
}

// The transmit pointer of a FIFO offset.
inline uint16_t TxPointer(uint32_t offset)
{
  return static_cast<uint16_t>((offset + 0x1000) & 0x3FFF);
}

inline void DescribeTxFrame(int index, uint16_t length, uint16_t pointer)
{
  const uint32_t descriptor = kSmapTxBdFirst + 8 * static_cast<uint32_t>(index);
  DEV9RegisterWrite16(descriptor + 4, length);
  DEV9RegisterWrite16(descriptor + 6, pointer);
  DEV9RegisterWrite16(descriptor, kSmapBdReady);
  DEV9RegisterWrite8(kSmapTxFifoFrameInc, 1);
}

// SMAP_E3_TX_GNP_0 in SMAP_R_EMAC3_TxMODE0_L, the way the driver asks for a transmission.
inline void StartTransmission()
{
  DEV9RegisterWrite32(kSmapEmac3TxMode0, 0x00008000);
}

inline uint16_t RxDescriptorField(int index, uint32_t offset)
{
  return DEV9RegisterRead16(kSmapRxBdFirst + 8 * static_cast<uint32_t>(index) + offset);
}
