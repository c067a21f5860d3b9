#include "vemux/SIO/Sio0.h"

#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/State/StateWrapper.h"

Sio0 g_Sio0;

bool Sio0::Initialize()
{
  *this = Sio0();
  return true;
}

bool Sio0::Shutdown()
{
  return true;
}

void Sio0::Interrupt(uint32_t step)
{
  if (step != 0)
    return;
  m_status |= kSio0StatusIrq;
  iopRaiseIrq(kSio0IrqLine);
}

uint8_t Sio0::ReadData()
{
  m_status &= ~kSio0StatusRxReady;
  return m_data;
}

uint16_t Sio0::ReadStatus()
{
  const uint16_t status = m_status;
  m_status &= ~kSio0StatusAck;
  // A pending interrupt keeps its time: a driver polling the status must still see it come.
  if (!(iopCpuRegs.pendingEvents & (1u << kIopEventSio0)))
    iopScheduleEvent(kIopEventSio0, kSio0InterruptDelay);
  return status;
}

void Sio0::SetTxData(uint8_t)
{
  // Nothing is plugged in: the byte goes nowhere, the idle line comes back, no acknowledge.
  m_data = kSio0NoDeviceReply;
  m_status |= kSio0StatusRxReady | kSio0StatusTxReady | kSio0StatusTxDone;
}

void Sio0::WriteControl(uint16_t value)
{
  if (value & kSio0ControlReset)
  {
    m_status = kSio0StatusTxReady | kSio0StatusTxDone;
    m_data = kSio0NoDeviceReply;
  }
  if (value & kSio0ControlAckIrq)
    m_status &= ~kSio0StatusIrq;
  m_control = value & ~(kSio0ControlAckIrq | kSio0ControlReset);
}

bool Sio0::Freeze(StateWrapper& sw)
{
  if (sw.IsReading() && !sw.MarkerIsNext("Sio0"))
    return Initialize() && !sw.HasError();
  if (!sw.CheckMarker("Sio0"))
    return false;
  sw.Transfer(m_status);
  sw.Transfer(m_mode);
  sw.Transfer(m_control);
  sw.Transfer(m_baud);
  sw.Transfer(m_data);
  return !sw.HasError();
}
