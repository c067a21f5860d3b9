#include "vemux/USB/OhciController.h"

#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/State/StateWrapper.h"

namespace {

// FSMPS 0x2778 and a frame interval of 11999 bit times.
constexpr uint32_t kFmIntervalReset = 0x27782EDF;
constexpr uint32_t kFrameIntervalMask = 0x3FFF;
constexpr uint32_t kFrameIntervalToggle = 0x80000000;
constexpr uint32_t kLsThresholdReset = 0x628;
// Two downstream ports, always powered (no power switching).
constexpr uint32_t kRhDescriptorAReset = 0x00000202;
constexpr uint32_t kPortNumberMask = 0xFF;
// HcCommandStatus: the software reset, and the list-filled and ownership-change requests.
constexpr uint32_t kCommandReset = 0x1;
constexpr uint32_t kCommandRequests = 0xE;
// The port status change bits, cleared by writing 1.
constexpr uint32_t kPortChangeBits = 0x001F0000;
// Port status writes: clear enable, set enable, set suspend, clear suspend, set reset, set power,
// clear power.
constexpr uint32_t kPortWriteClearEnable = 0x001;
constexpr uint32_t kPortWriteSetEnable = 0x002;
constexpr uint32_t kPortWriteSetSuspend = 0x004;
constexpr uint32_t kPortWriteClearSuspend = 0x008;
constexpr uint32_t kPortWriteSetReset = 0x010;
constexpr uint32_t kPortWriteSetPower = 0x100;

} // namespace

void OhciController::Reset()
{
  m_control = 0;
  m_commandStatus = 0;
  m_interruptStatus = 0;
  m_interruptEnable = 0;
  m_hcca = 0;
  m_controlHead = m_controlCurrent = m_bulkHead = m_bulkCurrent = 0;
  m_fmInterval = kFmIntervalReset;
  m_fmNumber = 0;
  m_periodicStart = 0;
  m_lsThreshold = kLsThresholdReset;
  m_rhDescriptorA = kRhDescriptorAReset;
  m_rhDescriptorB = 0;
  m_rhStatus = 0;
  for (uint32_t& status : m_portStatus)
    status = kOhciPortPowered;
  m_frameToggle = 0;
  m_cyclesIntoFrame = 0;
}

void OhciController::SoftwareReset()
{
  Reset();
  m_control = kOhciStateSuspend;
}

uint32_t OhciController::FrameRemaining() const
{
  const uint32_t interval = m_fmInterval & kFrameIntervalMask;
  const uint64_t elapsed = uint64_t{m_cyclesIntoFrame} * (interval + 1) / kOhciCyclesPerFrame;
  return m_frameToggle | (interval - static_cast<uint32_t>(elapsed < interval ? elapsed : interval));
}

uint32_t OhciController::ReadRegister(uint32_t offset) const
{
  switch (offset)
  {
    case kOhciHcRevision: return kOhciRevision;
    case kOhciHcControl: return m_control;
    case kOhciHcCommandStatus: return m_commandStatus;
    case kOhciHcInterruptStatus: return m_interruptStatus;
    case kOhciHcInterruptEnable:
    case kOhciHcInterruptDisable: return m_interruptEnable;
    case kOhciHcHCCA: return m_hcca;
    case kOhciHcControlHeadED: return m_controlHead;
    case kOhciHcControlCurrentED: return m_controlCurrent;
    case kOhciHcBulkHeadED: return m_bulkHead;
    case kOhciHcBulkCurrentED: return m_bulkCurrent;
    case kOhciHcFmInterval: return m_fmInterval;
    case kOhciHcFmRemaining: return FrameRemaining();
    case kOhciHcFmNumber: return m_fmNumber;
    case kOhciHcPeriodicStart: return m_periodicStart;
    case kOhciHcLSThreshold: return m_lsThreshold;
    case kOhciHcRhDescriptorA: return m_rhDescriptorA;
    case kOhciHcRhDescriptorB: return m_rhDescriptorB;
    case kOhciHcRhStatus: return m_rhStatus;
    case kOhciHcRhPortStatus1: return m_portStatus[0];
    case kOhciHcRhPortStatus2: return m_portStatus[1];
    // No list is ever walked without a device: the period and done pointers stay 0.
    default: return 0;
  }
}

void OhciController::WriteRegister(uint32_t offset, uint32_t value)
{
  switch (offset)
  {
    case kOhciHcControl: m_control = value & 0x7FF; break;
    case kOhciHcCommandStatus:
      if (value & kCommandReset)
        SoftwareReset();
      m_commandStatus |= value & kCommandRequests;
      break;
    case kOhciHcInterruptStatus: m_interruptStatus &= ~value; break;
    case kOhciHcInterruptEnable: m_interruptEnable |= value; break;
    case kOhciHcInterruptDisable: m_interruptEnable &= ~value; break;
    case kOhciHcHCCA: m_hcca = value & ~0xFFu; break;
    case kOhciHcControlHeadED: m_controlHead = value & ~0xFu; break;
    case kOhciHcControlCurrentED: m_controlCurrent = value & ~0xFu; break;
    case kOhciHcBulkHeadED: m_bulkHead = value & ~0xFu; break;
    case kOhciHcBulkCurrentED: m_bulkCurrent = value & ~0xFu; break;
    case kOhciHcFmInterval: m_fmInterval = value; break;
    case kOhciHcPeriodicStart: m_periodicStart = value & kFrameIntervalMask; break;
    case kOhciHcLSThreshold: m_lsThreshold = value & 0xFFF; break;
    case kOhciHcRhDescriptorA: m_rhDescriptorA = (value & ~kPortNumberMask) | kPortCount; break;
    case kOhciHcRhDescriptorB: m_rhDescriptorB = value; break;
    case kOhciHcRhPortStatus1: WritePortStatus(0, value); break;
    case kOhciHcRhPortStatus2: WritePortStatus(1, value); break;
    default: break;
  }
  UpdateInterrupt();
}

void OhciController::WritePortStatus(uint32_t port, uint32_t value)
{
  uint32_t& status = m_portStatus[port];
  status &= ~(value & kPortChangeBits);
  if (value & kPortWriteClearEnable)
    status &= ~kOhciPortEnabled;
  if (value & kPortWriteClearSuspend)
    status &= ~kOhciPortSuspended;
  if (value & kPortWriteSetPower)
    status |= kOhciPortPowered;
  // Enabling, suspending or resetting a port with nothing connected only reports that nothing is.
  if ((value & (kPortWriteSetEnable | kPortWriteSetSuspend | kPortWriteSetReset)) && !(status & kOhciPortConnected))
    status |= kOhciPortConnectChanged;
}

void OhciController::AdvanceClock(uint32_t cycles)
{
  if ((m_control & kOhciStateMask) != kOhciStateOperational)
    return;
  m_cyclesIntoFrame += cycles;
  while (m_cyclesIntoFrame >= kOhciCyclesPerFrame)
  {
    m_cyclesIntoFrame -= kOhciCyclesPerFrame;
    StartFrame();
  }
}

void OhciController::StartFrame()
{
  m_fmNumber = (m_fmNumber + 1) & 0xFFFF;
  m_frameToggle = m_fmInterval & kFrameIntervalToggle;
  m_interruptStatus |= kOhciIntStartOfFrame;
  if ((m_fmNumber & 0x7FFF) == 0)
    m_interruptStatus |= kOhciIntFrameNumberOverflow;
  UpdateInterrupt();
}

void OhciController::UpdateInterrupt() const
{
  if ((m_interruptEnable & kOhciIntMaster) && (m_interruptStatus & m_interruptEnable & ~kOhciIntMaster))
    iopRaiseIrq(kOhciIrqLine);
}

bool OhciController::Freeze(StateWrapper& sw)
{
  if (!sw.CheckMarker("OHCI"))
    return false;
  for (uint32_t* word :
       {&m_control, &m_commandStatus, &m_interruptStatus, &m_interruptEnable, &m_hcca, &m_controlHead,
        &m_controlCurrent, &m_bulkHead, &m_bulkCurrent, &m_fmInterval, &m_fmNumber, &m_periodicStart,
        &m_lsThreshold, &m_rhDescriptorA, &m_rhDescriptorB, &m_rhStatus, &m_frameToggle, &m_cyclesIntoFrame})
    sw.Transfer(*word);
  for (uint32_t port = 0; port < kPortCount; port++)
  {
    if (!sw.CheckMarker("USBPort"))
      return false;
    sw.Transfer(m_portStatus[port]);
  }
  if (sw.IsReading())
    m_cyclesIntoFrame %= kOhciCyclesPerFrame;
  return !sw.HasError();
}
