// The SPEED controller's registers: interrupt status and mask, DMA and transfer control, the ATA
// data FIFO's status, the interface and timing modes, and the serial EEPROM's PIO port.
#include "vemux/DEV9/AtaDevice.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9IopLinks.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/Eeprom.h"

#include "common/Logger.h"
#include "vemux/Config/Config.h"

namespace {

constexpr uint32_t kSpdRev0 = 0x10000000;
constexpr uint32_t kSpdRev1 = 0x10000002;
constexpr uint32_t kSpdRev3 = 0x10000004;
constexpr uint32_t kSpdR0e = 0x1000000E;
constexpr uint32_t kSpdRev8 = 0x10000020;
constexpr uint32_t kSpdDmaCtrl = 0x10000024;
constexpr uint32_t kSpdIntrStat = 0x10000028;
constexpr uint32_t kSpdIntrMask = 0x1000002A;
constexpr uint32_t kSpdPioDir = 0x1000002C;
constexpr uint32_t kSpdPioData = 0x1000002E;
constexpr uint32_t kSpdXfrCtrl = 0x10000032;
constexpr uint32_t kSpdDbufStat = 0x10000038;
constexpr uint32_t kSpdIfCtrl = 0x10000064;
constexpr uint32_t kSpdPioMode = 0x10000070;
constexpr uint32_t kSpdMdmaMode = 0x10000072;
constexpr uint32_t kSpdUdmaMode = 0x10000074;

uint16_t UnknownRead(uint32_t address, int width)
{
  const uint16_t value = Dev9Mirror16(address);
  LogError("DEV9: Unknown %dbit read at address %lx value %x", width, Dev9LogAddress(address), value);
  return value;
}

void UnknownWrite(uint32_t address, uint16_t value, int width)
{
  Dev9SetMirror8(address, static_cast<uint8_t>(value));
  LogError("DEV9: Unknown %dbit write at address %lx value %x", width, Dev9LogAddress(address), value);
}

// Sectors of 512 bytes waiting in the FIFO, 0 to 16.
uint16_t DbufStat()
{
  const uint8_t n = static_cast<uint8_t>(Dev9FifoUnread() / 512);
  if (!(dev9.xfrCtrl & 1))
    return static_cast<uint16_t>((n != 0 ? n : 0x40) | (n < 16 ? 0x20 : 0) | (n == 16 ? 0x80 : 0));
  return static_cast<uint16_t>((16 - n) | (n == 0 ? 0x20 : 0) | (n != 0 ? 0x40 : 0) | (n == 16 ? 0x80 : 0));
}

void WriteIfCtrl(uint16_t value)
{
  const uint16_t old = dev9.ifCtrl;
  dev9.ifCtrl = value;
  if ((old ^ value) & 0x2)
    DEV9PumpFifo();
  if (value & 0x4)
    DEV9PumpFifo();
  if (value & 0x10)
    LogError("DEV9: IF_CTRL Unknown Bit 4 Set");
  if (value & 0x20)
    LogError("DEV9: IF_CTRL Unknown Bit 5 Set");
  if (!(value & 0x40))
    dev9.ata->HardReset();
  if (value & 0x80)
  {
    LogVerbose("DEV9: IF_CTRL ATA Reset");
    dev9.ifCtrl = 0x001A;
    dev9.speedPioMode = 0x0024;
    dev9.speedMdmaMode = 0x0045;
    dev9.speedUdmaMode = 0x0083;
  }
  if (value & 0xFF00)
    LogError("DEV9: IF_CTRL Unknown Bit(s) %x", value & 0xFF00);
}

void WriteMdmaMode(uint16_t value, int width)
{
  LogVerbose("DEV9: SPD_R_MDMA_MODE 16bit write %dbit write %x", width, value);
  dev9.speedMdmaMode = value;
  switch (value)
  {
    case 0x24: LogVerbose("DEV9: SPD_R_MDMA_MODE 2"); break;
    case 0x45: LogVerbose("DEV9: SPD_R_MDMA_MODE 1"); break;
    case 0xFF: LogVerbose("DEV9: SPD_R_MDMA_MODE 0"); break;
    default: LogError("DEV9: SPD_R_MDMA_MODE UNKNOWN MODE %x", value); break;
  }
}

void WriteUdmaMode(uint16_t value, int width)
{
  LogVerbose("DEV9: SPD_R_UDMA_MODE 16bit write %dbit write %x", width, value);
  dev9.speedUdmaMode = value;
  switch (value)
  {
    case 0x61: LogVerbose("DEV9: SPD_R_UDMA_MODE 4"); break;
    case 0x62: LogVerbose("DEV9: SPD_R_UDMA_MODE 3"); break;
    case 0x63: LogVerbose("DEV9: SPD_R_UDMA_MODE 2"); break;
    case 0x85: LogVerbose("DEV9: SPD_R_UDMA_MODE 1"); break;
    case 0xA7: LogVerbose("DEV9: SPD_R_UDMA_MODE 0"); break;
    default: LogError("DEV9: SPD_R_UDMA_MODE UNKNOWN MODE %x", value); break;
  }
}

} // namespace

uint16_t SpeedRegisterRead(uint32_t address, int width)
{
  switch (address)
  {
    case kSpdRev0:
      return 0;
    case kSpdRev1:
      return 0x11;
    case kSpdRev3:
      return g_emulator_config.DEV9.EthEnable ? 0x23 : 0x22;
    case kSpdR0e:
      LogVerbose("DEV9: SPD_R_0e %dbit read %x", width, 2);
      return 2;
    case kSpdRev8:
      return 1;
    case kSpdIntrStat:
      return dev9.irqCause;
    case kSpdIntrMask:
      return dev9.irqMask;
    case kSpdPioData:
      return EepromPioDataRead();
    case kSpdXfrCtrl:
      LogVerbose("DEV9: SPD_R_XFR_CTRL %dbit read %x", width, dev9.xfrCtrl);
      return dev9.xfrCtrl;
    case kSpdDbufStat:
      return DbufStat();
    case kSpdIfCtrl:
      return dev9.ifCtrl;
    default:
      return UnknownRead(address, width);
  }
}

void SpeedRegisterWrite(uint32_t address, uint16_t value, int width)
{
  switch (address)
  {
    case kSpdRev8:
      break;
    case kSpdDmaCtrl:
      dev9.dmaCtrl = value;
      if (value & 0x10)
        LogError("DEV9: SPD_R_DMA_CTRL Pause DMA Not Implemented");
      if (value & 0xFFE8)
        LogError("DEV9: SPD_R_DMA_CTRL Unknown value written %x", value);
      break;
    case kSpdIntrStat:
      LogError("DEV9: SPD_R_INTR_STAT %dbit write, WTF? %x", width, value);
      dev9.irqCause = value;
      break;
    case kSpdIntrMask:
      if (value != dev9.irqMask && (dev9.irqCause & (dev9.irqMask | value)))
        Dev9::ScheduleIopEvent(1);
      dev9.irqMask = value;
      break;
    case kSpdPioDir:
      LogVerbose("DEV9: SPD_R_PIO_DIR %dbit write %x", width, value);
      EepromPioDirWrite(value);
      break;
    case kSpdPioData:
      EepromPioDataWrite(value);
      break;
    case kSpdXfrCtrl:
    {
      const uint16_t old = dev9.xfrCtrl;
      dev9.xfrCtrl = value;
      if ((old ^ value) & 0x1)
        DEV9PumpFifo();
      if (value & 0x80)
        DEV9PumpFifo();
      if (value & 0xFF78)
        LogError("DEV9: SPD_R_XFR_CTRL Unknown value written %x", value);
      break;
    }
    case kSpdDbufStat:
      if (value & 0x1)
        dev9.fifoBytesRead = 0;
      if (value & 0x2)
        dev9.fifoBytesWrite = 0;
      if (value != 0)
        DEV9UpdateFifoStatus();
      if (value != 3)
        LogError("DEV9: SPD_R_DBUF_STAT 16bit write %x Which != 3!!!", value);
      break;
    case kSpdIfCtrl:
      WriteIfCtrl(value);
      break;
    case kSpdPioMode:
      dev9.speedPioMode = value;
      if (value != 0x23 && value != 0x24 && value != 0x32 && value != 0x72 && value != 0x92)
        LogError("DEV9: SPD_R_PIO_MODE UNKNOWN MODE %x", value);
      break;
    case kSpdMdmaMode:
      WriteMdmaMode(value, width);
      break;
    case kSpdUdmaMode:
      WriteUdmaMode(value, width);
      break;
    default:
      UnknownWrite(address, value, width);
      break;
  }
}
