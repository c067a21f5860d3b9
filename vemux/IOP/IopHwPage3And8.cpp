#include "vemux/IOP/IopHwPages.h"

#include "vemux/IOP/IopConsole.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopLinks.h"

#include "common/Logger.h"
#include "common/ShiftJis.h"
#include "common/TraceChannels.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kConsoleByte = 0x1F80380C;
constexpr size_t kConsoleLineBytes = 1024;

// The console byte register's line: a carriage return ends the line, and a line feed right after
// it is dropped.
struct ConsoleLine
{
  std::string bytes;
  bool after_return = false;
};

ConsoleLine s_console;

void ConsoleByte(uint8_t value)
{
  if (value == 0x0D)
  {
    s_console.after_return = true;
    value = 0x0A;
  }
  else if (value == 0x0A && s_console.after_return)
  {
    return;
  }
  else
  {
    s_console.after_return = false;
  }
  s_console.bytes.push_back(static_cast<char>(value));
  if (s_console.bytes.size() >= kConsoleLineBytes - 1 || s_console.bytes.back() == '\n')
  {
    iopConsoleLog(ShiftJisToUtf8(s_console.bytes.c_str()));
    s_console.bytes.clear();
  }
}

// The FireWire stub's register buffer, with four spare zero bytes so that a word at its last
// offsets stays inside, and its PHY register file.
struct Firewire
{
  uint8_t registers[0x10000 + 4];
  uint8_t phy[16];
};

std::unique_ptr<Firewire> s_firewire;

uint32_t FwLoad(uint32_t address)
{
  uint32_t value;
  std::memcpy(&value, s_firewire->registers + (address & 0xFFFF), sizeof(value));
  return value;
}

void FwStore(uint32_t address, uint32_t value)
{
  std::memcpy(s_firewire->registers + (address & 0xFFFF), &value, sizeof(value));
}

void PhyRead()
{
  const uint32_t access = FwLoad(0x1F808414);
  const uint32_t reg = (access >> 24) & 0xF;
  FwStore(0x1F808414, (access & 0x7FFFFFFF) | (reg << 8) | s_firewire->phy[reg]);
  if (FwLoad(0x1F808424) & (1u << 30))
  {
    FwStore(0x1F808420, FwLoad(0x1F808420) | (1u << 30));
    iopRaiseIrq(24);
  }
}

uint32_t Page8Offset(uint32_t address)
{
  return address & 0xFFF;
}

// The SEND3, SEND1 and SEND2 tables, the control, receive and further words, the interrupt status.
bool IsSio2Word(uint32_t offset)
{
  return (offset >= 0x200 && offset <= 0x25F) || (offset >= 0x268 && offset <= 0x27C && (offset & 3) == 0) ||
         offset == 0x280;
}

} // namespace

VEMUX_JIT_CALL uint8_t iopHwReadPage3_8(uint32_t address)
{
  switch (address & 0xFFFF)
  {
    case 0x3100: return 0;
    case 0x3204: return 0x7C;
    default: return iopHwRegs[address & 0xFFFF];
  }
}

VEMUX_JIT_CALL void iopHwWritePage3_8(uint32_t address, uint8_t value)
{
  if (address == kConsoleByte && g_ConsoleChannels.iop_out.enabled)
    ConsoleByte(value);
  iopHwRegs[address & 0xFFFF] = value;
}

VEMUX_JIT_CALL uint8_t iopHwReadPage8_8(uint32_t address)
{
  if (address == 0x1F808264)
    return Iop::Links().Sio2Read8();
  return iopHwRegs[address & 0xFFFF];
}

VEMUX_JIT_CALL uint32_t iopHwReadPage8_32(uint32_t address)
{
  const uint32_t offset = Page8Offset(address);
  if (IsSio2Word(offset))
    return Iop::Links().Sio2Read32(offset);
  if (offset >= 0x400 && offset <= 0x550)
    return fwRead32(address);
  uint32_t value;
  std::memcpy(&value, iopHwRegs + (address & 0xFFFF), sizeof(value));
  return value;
}

VEMUX_JIT_CALL void iopHwWritePage8_8(uint32_t address, uint8_t value)
{
  if (address == 0x1F808260)
    Iop::Links().Sio2Write8(value);
  else
    iopHwRegs[address & 0xFFFF] = value;
}

VEMUX_JIT_CALL void iopHwWritePage8_32(uint32_t address, uint32_t value)
{
  const uint32_t offset = Page8Offset(address);
  if (offset == 0x260 || offset == 0x264 || (offset > 0x280 && offset < 0x400) || offset > 0x550)
    return;
  if (IsSio2Word(offset))
    Iop::Links().Sio2Write32(offset, value);
  else if (offset >= 0x400)
    fwWrite32(address, value);
  else
    std::memcpy(iopHwRegs + (address & 0xFFFF), &value, sizeof(value));
}

int fwOpen()
{
  s_firewire.reset(new (std::nothrow) Firewire{});
  if (!s_firewire)
  {
    LogError("FW: Error allocating Memory");
    return -1;
  }
  return 0;
}

void fwClose()
{
  s_firewire.reset();
}

uint32_t fwRead32(uint32_t address)
{
  uint32_t value = 0;
  if (address == 0x1F808400)
    value = 0xFFC00001;
  else if (address == 0x1F80847C)
    value = 0x10000001;
  else if (s_firewire)
    value = FwLoad(address);
  LogVerbose("FW: read mem 0x%x: 0x%x", address, value);
  return value;
}

void fwWrite32(uint32_t address, uint32_t value)
{
  LogVerbose("FW: write mem 0x%x: 0x%x", address, value);
  if (!s_firewire)
    return;
  switch (address)
  {
    case 0x1F808408: FwStore(address, value & 0xFF7FFFFF); break;
    case 0x1F808410: FwStore(address, 8); break;
    case 0x1F808414:
      if (value & (1u << 30))
      {
        s_firewire->phy[(value >> 8) & 0xF] = static_cast<uint8_t>(value);
        FwStore(address, value & 0xBFFF0000);
      }
      else
      {
        FwStore(address, value);
        if (value & (1u << 31))
          PhyRead();
      }
      break;
    case 0x1F808420:
    case 0x1F808428:
    case 0x1F808430: FwStore(address, FwLoad(address) & ~value); break;
    default: FwStore(address, value); break;
  }
}
