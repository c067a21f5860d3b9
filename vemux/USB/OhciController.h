// The IOP's USB host controller: the OHCI register block at 0x1F801600 with a root hub of two
// ports. No USB device is emulated, so both ports read as nothing connected; the frame timer runs
// while the controller is operational and raises the start-of-frame interrupt.
#pragma once

#include <cstdint>

class StateWrapper;

// The IOP interrupt line of the USB controller.
inline constexpr uint32_t kOhciIrqLine = 22;
// OHCI release 1.0.
inline constexpr uint32_t kOhciRevision = 0x10;
// One 1 ms frame of the 36.864 MHz IOP clock.
inline constexpr uint32_t kOhciCyclesPerFrame = 36864;

// Register offsets.
enum OhciRegister : uint32_t
{
  kOhciHcRevision = 0x00,
  kOhciHcControl = 0x04,
  kOhciHcCommandStatus = 0x08,
  kOhciHcInterruptStatus = 0x0C,
  kOhciHcInterruptEnable = 0x10,
  kOhciHcInterruptDisable = 0x14,
  kOhciHcHCCA = 0x18,
  kOhciHcPeriodCurrentED = 0x1C,
  kOhciHcControlHeadED = 0x20,
  kOhciHcControlCurrentED = 0x24,
  kOhciHcBulkHeadED = 0x28,
  kOhciHcBulkCurrentED = 0x2C,
  kOhciHcDoneHead = 0x30,
  kOhciHcFmInterval = 0x34,
  kOhciHcFmRemaining = 0x38,
  kOhciHcFmNumber = 0x3C,
  kOhciHcPeriodicStart = 0x40,
  kOhciHcLSThreshold = 0x44,
  kOhciHcRhDescriptorA = 0x48,
  kOhciHcRhDescriptorB = 0x4C,
  kOhciHcRhStatus = 0x50,
  kOhciHcRhPortStatus1 = 0x54,
  kOhciHcRhPortStatus2 = 0x58,
};

// HcControl's functional state (bits 6-7) and the interrupt bits used here.
inline constexpr uint32_t kOhciStateMask = 0xC0;
inline constexpr uint32_t kOhciStateOperational = 0x80;
inline constexpr uint32_t kOhciStateSuspend = 0xC0;
inline constexpr uint32_t kOhciIntStartOfFrame = 0x04;
inline constexpr uint32_t kOhciIntFrameNumberOverflow = 0x20;
inline constexpr uint32_t kOhciIntMaster = 0x80000000;
// Root-hub port status: connected, enabled, suspended, reset, powered, connect status changed.
inline constexpr uint32_t kOhciPortConnected = 0x00000001;
inline constexpr uint32_t kOhciPortEnabled = 0x00000002;
inline constexpr uint32_t kOhciPortSuspended = 0x00000004;
inline constexpr uint32_t kOhciPortReset = 0x00000010;
inline constexpr uint32_t kOhciPortPowered = 0x00000100;
inline constexpr uint32_t kOhciPortConnectChanged = 0x00010000;

class OhciController
{
public:
  static constexpr uint32_t kPortCount = 2;

  OhciController() { Reset(); }

  // The hardware reset: every register to its power-on value, the controller in USBRESET.
  void Reset();

  // By offset in the block; an offset past the ports reads 0 and ignores writes.
  uint32_t ReadRegister(uint32_t offset) const;
  void WriteRegister(uint32_t offset, uint32_t value);
  // Moves the frame timer by the elapsed IOP cycles while the controller is operational.
  void AdvanceClock(uint32_t cycles);

  bool Freeze(StateWrapper& sw);

private:
  // The software reset of HcCommandStatus: the hardware reset ending in USBSUSPEND.
  void SoftwareReset();
  void WritePortStatus(uint32_t port, uint32_t value);
  void StartFrame();
  void UpdateInterrupt() const;
  uint32_t FrameRemaining() const;

  uint32_t m_control;
  uint32_t m_commandStatus;
  uint32_t m_interruptStatus;
  uint32_t m_interruptEnable;
  uint32_t m_hcca;
  uint32_t m_controlHead;
  uint32_t m_controlCurrent;
  uint32_t m_bulkHead;
  uint32_t m_bulkCurrent;
  uint32_t m_fmInterval;
  uint32_t m_fmNumber;
  uint32_t m_periodicStart;
  uint32_t m_lsThreshold;
  uint32_t m_rhDescriptorA;
  uint32_t m_rhDescriptorB;
  uint32_t m_rhStatus;
  uint32_t m_portStatus[kPortCount];
  // The frame remaining toggle and the IOP cycles into the current frame.
  uint32_t m_frameToggle;
  uint32_t m_cyclesIntoFrame;
};
