// SIO2, the IOP's second serial interface to the pads and memory cards, as its registers at
// 0x1F808200-0x1F808280 and DMA channels 11 and 12 see it. No pad or card protocol is emulated:
// both ports are empty, so a transfer ends at once with the no-device status in RECV1 and nothing
// in the output FIFO.
#pragma once

#include <cstdint>

class StateWrapper;

// RECV1 after a transfer to an empty port: the device-absent and timeout flags the drivers test
// before they look at any reply.
inline constexpr uint32_t kSio2Recv1NoDevice = 0x0001D100;
// RECV2 and RECV3 as the interface leaves them with nothing connected.
inline constexpr uint32_t kSio2Recv2Idle = 0x0000000F;
inline constexpr uint32_t kSio2Recv3Idle = 0;
// A read of the output FIFO when it holds nothing.
inline constexpr uint8_t kSio2EmptyFifo = 0xFF;
// Control bits: start a transfer, reset the FIFOs and the transfer state.
inline constexpr uint32_t kSio2ControlStart = 0x1;
inline constexpr uint32_t kSio2ControlReset = 0xC;
// The IOP interrupt line SIO2 raises when a transfer ends.
inline constexpr uint32_t kSio2IrqLine = 17;

class Sio2
{
public:
  static constexpr uint32_t kSend3Count = 16;
  static constexpr uint32_t kSend12Count = 4;

  // Resets the interface for a new VM; true when ready.
  bool Initialize();
  // Nothing to release.
  bool Shutdown();

  // The output FIFO: a byte, kSio2EmptyFifo when it is empty. An empty port never fills it.
  uint8_t Read();
  // Runs the current SEND3 entry with the byte.
  void Write(uint8_t value);
  // Bit 0 starts a transfer, which ends at once and raises IOP interrupt line 17.
  void WriteControl(uint32_t value);

  // The words at offsets 0x200-0x280 of IOP page 8.
  uint32_t ReadRegister(uint32_t offset) const;
  void WriteRegister(uint32_t offset, uint32_t value);

  void SetDmaBlockSize(uint32_t bytes) { dmaBlockSize = bytes; }

  // Marker "Sio2" and the registers; after a load the memory cards are force-ejected. A state
  // written before the section existed has no marker here: the interface loads as reset and the
  // stream is left as it was.
  bool Freeze(StateWrapper& sw);

  uint32_t send3[kSend3Count] = {};
  uint32_t send1[kSend12Count] = {};
  uint32_t send2[kSend12Count] = {};
  uint32_t control = 0;
  uint32_t recv1 = 0;
  uint32_t recv2 = kSio2Recv2Idle;
  uint32_t recv3 = kSio2Recv3Idle;
  // The two words at 0x278 and 0x27C, kept as written.
  uint32_t unknown1 = 0;
  uint32_t unknown2 = 0;
  // Written as status AND NOT value.
  uint32_t iStat = 0;
  uint32_t dmaBlockSize = 0;

private:
  void RestartTransfer();

  // The SEND3 entry the next byte belongs to, and the bytes of it already sent.
  uint32_t m_send3Position = 0;
  uint32_t m_entryBytesSent = 0;
};

extern Sio2 g_Sio2;
