#include "vemux/SIO/Sio2.h"

#include "common/Logger.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/SIO/MemoryCardServices.h"
#include "vemux/State/StateWrapper.h"

Sio2 g_Sio2;

namespace {

// A SEND3 entry: the port in bits 0-1, the bytes sent in bits 8-16.
uint32_t EntryBytes(uint32_t entry)
{
  return (entry >> 8) & 0x1FF;
}

} // namespace

bool Sio2::Initialize()
{
  *this = Sio2();
  return true;
}

bool Sio2::Shutdown()
{
  return true;
}

uint8_t Sio2::Read()
{
  return kSio2EmptyFifo;
}

void Sio2::Write(uint8_t)
{
  // The byte goes to the entry's port, where nothing answers; the entry ends when all its bytes
  // are sent, and the table at an empty entry or its end.
  if (m_send3Position >= kSend3Count || EntryBytes(send3[m_send3Position]) == 0)
    return;
  recv1 = kSio2Recv1NoDevice;
  if (++m_entryBytesSent >= EntryBytes(send3[m_send3Position]))
  {
    m_send3Position++;
    m_entryBytesSent = 0;
  }
}

void Sio2::WriteControl(uint32_t value)
{
  if (value & kSio2ControlReset)
    RestartTransfer();
  control = value & ~kSio2ControlStart;
  if (!(value & kSio2ControlStart))
    return;
  recv1 = kSio2Recv1NoDevice;
  recv2 = kSio2Recv2Idle;
  recv3 = kSio2Recv3Idle;
  iStat |= 1;
  iopRaiseIrq(kSio2IrqLine);
}

uint32_t Sio2::ReadRegister(uint32_t offset) const
{
  if (offset >= 0x200 && offset < 0x240)
    return send3[(offset - 0x200) / 4];
  if (offset >= 0x240 && offset < 0x260)
  {
    const uint32_t index = (offset - 0x240) / 8;
    return (offset & 4) ? send2[index] : send1[index];
  }
  switch (offset)
  {
    case 0x268: return control;
    case 0x26C: return recv1;
    case 0x270: return recv2;
    case 0x274: return recv3;
    case 0x278: return unknown1;
    case 0x27C: return unknown2;
    case 0x280: return iStat;
    default: return 0;
  }
}

void Sio2::WriteRegister(uint32_t offset, uint32_t value)
{
  if (offset >= 0x200 && offset < 0x240)
  {
    const uint32_t index = (offset - 0x200) / 4;
    send3[index] = value;
    if (index == 0)
      RestartTransfer();
    return;
  }
  if (offset >= 0x240 && offset < 0x260)
  {
    const uint32_t index = (offset - 0x240) / 8;
    ((offset & 4) ? send2 : send1)[index] = value;
    return;
  }
  switch (offset)
  {
    case 0x268: WriteControl(value); break;
    case 0x278: unknown1 = value; break;
    case 0x27C: unknown2 = value; break;
    case 0x280: iStat &= ~value; break;
    default: LogVerboseWarning("SIO2: write of %08X to read-only register %03X", value, offset); break;
  }
}

void Sio2::RestartTransfer()
{
  m_send3Position = 0;
  m_entryBytesSent = 0;
}

bool Sio2::Freeze(StateWrapper& sw)
{
  if (sw.IsReading() && !sw.MarkerIsNext("Sio2"))
  {
    Initialize();
    mcdForceEjectAll();
    return !sw.HasError();
  }
  if (!sw.CheckMarker("Sio2"))
    return false;
  sw.TransferBytes(send3, sizeof(send3));
  sw.TransferBytes(send1, sizeof(send1));
  sw.TransferBytes(send2, sizeof(send2));
  for (uint32_t* word : {&control, &recv1, &recv2, &recv3, &unknown1, &unknown2, &iStat, &dmaBlockSize,
                         &m_send3Position, &m_entryBytesSent})
    sw.Transfer(*word);
  if (sw.HasError())
    return false;
  if (sw.IsReading())
  {
    // A damaged state must not index past the table.
    m_send3Position = m_send3Position > kSend3Count ? kSend3Count : m_send3Position;
    mcdForceEjectAll();
  }
  return true;
}
