#include "vemux/CDVD/CdvdCommands.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdLinks.h"
#include "vemux/CDVD/CdvdNvram.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/Host/HostServices.h"

#include "common/Logger.h"
#include "vemux/CDVD/CdvdBcd.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

uint8_t FromBcd(uint8_t b)
{
  return static_cast<uint8_t>((b & 0x0F) + (b >> 4) * 10);
}

// Result count, read position at 0, results pending; the first bytes as given.
void SetResult(uint8_t count, std::initializer_list<uint8_t> bytes = {})
{
  cdvdState.sCmdResultCount = count;
  cdvdState.sCmdResultReadPos = 0;
  cdvdState.sCmdStatus &= static_cast<uint8_t>(~0x40);
  size_t i = 0;
  for (uint8_t b : bytes)
    cdvdState.sCmdResult[i++] = b;
}

const uint8_t* Params()
{
  return cdvdState.sCmdParams;
}

uint32_t ByBios(uint32_t before146, uint32_t from146)
{
  return cdvdNvmLayout().firstBiosVersion >= 0x146 ? from146 : before146;
}

// Reads `count` NVRAM bytes into the result from byte 1 on, after a 0.
void ResultFromNvram(uint32_t offset, uint8_t count)
{
  SetResult(static_cast<uint8_t>(count + 1), {0});
  cdvdReadNvm(cdvdState.sCmdResult + 1, static_cast<int32_t>(offset), count);
}

void ReadSubchannel()
{
  CdvdSubchannelQ q{};
  const int32_t result = cdvdCurrentSource().readSubchannelQ(cdvdState.curSector, &q);
  SetResult(11, {static_cast<uint8_t>(result == -1 ? 0x80 : result)});
  std::memcpy(cdvdState.sCmdResult + 1, q.bytes, sizeof(q.bytes));
}

void ControllerCommand()
{
  const uint8_t* p = Params();
  switch (p[0])
  {
    case 0x00:
    {
      const uint32_t v = cdvdMechaconVersion;
      SetResult(4, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)});
      break;
    }
    case 0x30:
      SetResult(2, {cdvdState.driveStatus, static_cast<uint8_t>((cdvdState.driveStatus & kCdvdTrayOpen) ? 0x08 : 0)});
      break;
    case 0x44:
      cdvdWriteNvm(p + 1, static_cast<int32_t>(cdvdNvmLayout().consoleId), 8);
      SetResult(1, {0});
      break;
    case 0x45: ResultFromNvram(cdvdNvmLayout().consoleId, 8); break;
    case 0xEF: SetResult(3, {0x00, 0x0F, 0x05}); break;
    case 0xFD: SetResult(6, {0x00, 0x04, 0x12, 0x10, 0x01, 0x30}); break;
    default:
      LogWarning("*Unknown Mecacon Command param Test2 subparams - param[0]=%02X", p[0]);
      SetResult(1, {0x81});
      break;
  }
}

void WriteClock()
{
  // The clock's seven bytes are the last seven written; missing ones, when fewer were written,
  // count as zero.
  uint8_t bytes[7] = {};
  const int32_t count = cdvdState.sCmdParamCount;
  if (count < 7)
    LogWarning("CDVD: clock write with %d parameter bytes, the missing ones taken as 0", count);
  for (int32_t i = 0; i < 7; i++)
  {
    const int32_t from = count - 7 + i;
    if (from >= 0 && from < 16)
      bytes[i] = cdvdState.sCmdParams[from];
  }
  CdvdRtc& rtc = cdvdState.rtc;
  rtc.second = FromBcd(bytes[0]);
  rtc.minute = static_cast<uint8_t>(FromBcd(bytes[1]) % 60);
  rtc.hour = static_cast<uint8_t>(FromBcd(bytes[2]) % 24);
  rtc.day = FromBcd(bytes[4]);
  rtc.month = FromBcd(bytes[5] & 0x7F);
  rtc.year = FromBcd(bytes[6]);
  rtc.zero = 0;
  SetResult(1, {0});
}

void ReadWordCommand()
{
  const uint8_t* p = Params();
  if (p[0] > 1)
  {
    SetResult(1, {0xFF});
    return;
  }
  const int32_t offset = p[0] * 512 + p[1] * 2;
  uint8_t word[2];
  cdvdReadNvm(word, offset, 2);
  SetResult(3, {0, word[1], word[0]});
}

void WriteWordCommand()
{
  const uint8_t* p = Params();
  if (p[0] > 1)
  {
    SetResult(1, {0xFF});
    return;
  }
  const uint8_t word[2] = {p[3], p[2]};
  cdvdWriteNvm(word, p[0] * 512 + p[1] * 2, 2);
  SetResult(1, {0});
}

void ReadIlinkId()
{
  ResultFromNvram(cdvdNvmLayout().ilinkId, 8);
  if (cdvdState.sCmdResult[3] == 0 && cdvdState.sCmdResult[4] == 0)
    SetResult(9, {0x00, 0x00, 0xAC, 0xFF, 0xFF, 0xFF, 0xFF, 0xB9, 0x86});
}

void DiscSerial()
{
  const std::string serial = Cdvd::Links().CurrentDiscSerial();
  SetResult(13, {0});
  int out = 1;
  for (size_t i = 0; i < 13; i++)
  {
    if (i == 8)
      continue;
    cdvdState.sCmdResult[out++] = i < serial.size() ? static_cast<uint8_t>(serial[i]) : 0;
  }
}

void RegionParams()
{
  constexpr const char* kRegions[8] = {"Japan", "USA", "Europe", "Oceania", "Asia", "Russia", "China", "Mexico"};
  SetResult(15, {0, static_cast<uint8_t>(1u << (cdvdMechaconVersion & 0x1F)), 0});
  cdvdReadNvm(cdvdState.sCmdResult + 3, static_cast<int32_t>(cdvdNvmLayout().regionParams), 8);
  char text[9] = {};
  std::memcpy(text, cdvdState.sCmdResult + 3, 8);
  LogVerbose("REGION PARAMS = %s %s", kRegions[cdvdMechaconVersion & 7], text);
}

} // namespace

void cdvdWriteSParam(uint8_t value)
{
  cdvdPushParam(cdvdState.sCmdParams, cdvdState.sCmdParamWritePos, cdvdState.sCmdParamCount, value,
                "CDVD: SCMD Overflow");
}

void cdvdIssueSCommand(uint8_t code)
{
  cdvdState.sCmdCode = code;
  std::memset(cdvdState.sCmdResult, 0, sizeof(cdvdState.sCmdResult));
  const uint8_t* p = Params();
  const NvmLayout& layout = cdvdNvmLayout();
  switch (code)
  {
    case 0x02: ReadSubchannel(); break;
    case 0x03: ControllerCommand(); break;
    case 0x05:
      cdvdState.driveStatusLatch = static_cast<uint8_t>(cdvdState.driveStatus & kCdvdTrayOpen);
      SetResult(1, {0});
      break;
    case 0x06: SetResult(1, {p[0] ? cdvdCtrlTrayClose() : cdvdCtrlTrayOpen()}); break;
    case 0x08:
    {
      const CdvdRtc& rtc = cdvdState.rtc;
      SetResult(8, {0, cdvdToBcd(rtc.second), cdvdToBcd(rtc.minute), cdvdToBcd(rtc.hour), 0, cdvdToBcd(rtc.day), cdvdToBcd(rtc.month),
                    cdvdToBcd(rtc.year)});
      break;
    }
    case 0x09: WriteClock(); break;
    case 0x0A: ReadWordCommand(); break;
    case 0x0B: WriteWordCommand(); break;
    case 0x0F:
      LogInfoColoured(11, "sceCdPowerOff called. Shutting down VM.");
      Host::RequestVMStop();
      break;
    case 0x12: ReadIlinkId(); break;
    case 0x13:
      cdvdWriteNvm(p + 1, static_cast<int32_t>(layout.ilinkId), 8);
      SetResult(1, {0});
      break;
    case 0x14:
    case 0x16:
    case 0x1B:
    case 0x1C:
    case 0x24:
    case 0x29:
    case 0x31: SetResult(1, {0}); break;
    case 0x15: SetResult(1, {5}); break;
    case 0x17: ResultFromNvram(ByBios(0x1A0, 0x1B0) + p[0], 8); break;
    case 0x18:
      cdvdWriteNvm(p + 1, static_cast<int32_t>(ByBios(0x1A0, 0x1B0) + p[0]), 8);
      SetResult(1, {0});
      break;
    case 0x1E: SetResult(5, {0x00, 0x14, 0x00, 0x00, 0x00}); break;
    case 0x20: SetResult(3, {0x00, 0x01, 0x00}); break;
    case 0x22: SetResult(10); break;
    case 0x27: DiscSerial(); break;
    case 0x32: SetResult(2, {0x00, 0x00}); break;
    case 0x36: RegionParams(); break;
    case 0x37: ResultFromNvram(layout.mac, 8); break;
    case 0x38:
      cdvdWriteNvm(p, static_cast<int32_t>(layout.mac), 8);
      SetResult(1, {0});
      break;
    case 0x3E:
      cdvdWriteNvm(p + 2, static_cast<int32_t>(layout.regionParams), 8);
      SetResult(1, {0});
      break;
    case 0x40:
      cdvdState.cfgWriteMode = p[0];
      cdvdState.cfgArea = p[1];
      cdvdState.cfgBlockCount = p[2];
      cdvdState.cfgBlockIndex = 0;
      SetResult(1, {0});
      break;
    case 0x41:
    {
      uint8_t block[16] = {};
      cdvdReadConfigBlock(block);
      SetResult(16);
      std::memcpy(cdvdState.sCmdResult, block, sizeof(block));
      break;
    }
    case 0x42:
      cdvdWriteConfigBlock(p);
      SetResult(1, {0});
      break;
    case 0x43:
      cdvdState.cfgBlockIndex = 0;
      cdvdState.cfgArea = 0;
      cdvdState.cfgWriteMode = 0;
      cdvdState.cfgBlockCount = 0;
      SetResult(1, {0});
      break;
    default:
      LogInfo("SCMD Unknown %x", code);
      SetResult(1, {0x80});
      break;
  }
  cdvdState.sCmdParamCount = 0;
  cdvdState.sCmdParamWritePos = 0;
}
