#include "AtaHost.h"

#include "vemux/Config/Config.h"
#include "vemux/DEV9/AtaDevice.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

constexpr uint32_t kAtaData = 0x10000040;
constexpr uint32_t kAtaFeature = 0x10000042;
constexpr uint32_t kAtaNsector = 0x10000044;
constexpr uint32_t kAtaSector = 0x10000046;
constexpr uint32_t kAtaLcyl = 0x10000048;
constexpr uint32_t kAtaHcyl = 0x1000004A;
constexpr uint32_t kAtaSelect = 0x1000004C;
constexpr uint32_t kAtaCommand = 0x1000004E;
constexpr uint32_t kAtaControl = 0x1000005C;
constexpr uint32_t kIfCtrl = 0x10000064;
constexpr uint32_t kXfrCtrl = 0x10000032;
constexpr uint32_t kDmaCtrl = 0x10000024;
constexpr size_t kDmaBlock = 8192;

void Write8(uint32_t address, uint8_t value)
{
  DEV9RegisterWrite8(address, value);
}

} // namespace

namespace AtaHost {

void SetTaskFile(uint64_t lba, uint32_t count, bool ext, bool lbaMode)
{
  if (ext)
  {
    Write8(kAtaNsector, static_cast<uint8_t>(count >> 8));
    Write8(kAtaSector, static_cast<uint8_t>(lba >> 24));
    Write8(kAtaLcyl, static_cast<uint8_t>(lba >> 32));
    Write8(kAtaHcyl, static_cast<uint8_t>(lba >> 40));
  }
  Write8(kAtaNsector, static_cast<uint8_t>(count));
  Write8(kAtaSector, static_cast<uint8_t>(lba));
  Write8(kAtaLcyl, static_cast<uint8_t>(lba >> 8));
  Write8(kAtaHcyl, static_cast<uint8_t>(lba >> 16));
  Write8(kAtaSelect, static_cast<uint8_t>((lbaMode ? 0x40 : 0) | (ext ? 0 : (lba >> 24) & 0x0F)));
}

void Command(uint8_t command)
{
  Write8(kAtaCommand, command);
}

uint8_t Status()
{
  return DEV9RegisterRead8(kAtaCommand);
}

uint8_t AltStatus()
{
  return DEV9RegisterRead8(kAtaControl);
}

uint8_t Error()
{
  return DEV9RegisterRead8(kAtaFeature);
}

bool TakeInterrupt()
{
  const bool raised = (dev9.irqCause & kIrqAta) != 0;
  dev9.irqCause &= static_cast<uint16_t>(~kIrqAta);
  return raised;
}

uint64_t TaskFileLba(bool ext)
{
  uint64_t lba = DEV9RegisterRead8(kAtaSector) | DEV9RegisterRead8(kAtaLcyl) << 8 |
                 static_cast<uint64_t>(DEV9RegisterRead8(kAtaHcyl)) << 16;
  if (!ext)
    return lba | static_cast<uint64_t>(DEV9RegisterRead8(kAtaSelect) & 0x0F) << 24;
  DEV9RegisterWrite8(kAtaControl, 0x80);
  lba |= static_cast<uint64_t>(DEV9RegisterRead8(kAtaSector)) << 24 |
         static_cast<uint64_t>(DEV9RegisterRead8(kAtaLcyl)) << 32 |
         static_cast<uint64_t>(DEV9RegisterRead8(kAtaHcyl)) << 40;
  DEV9RegisterWrite8(kAtaControl, 0);
  return lba;
}

bool StartReadDma(uint64_t lba, uint32_t count, bool ext)
{
  DEV9RegisterWrite16(kDmaCtrl, 0);
  DEV9RegisterWrite16(kIfCtrl, 0x46);
  DEV9RegisterWrite16(kXfrCtrl, 0x80);
  SetTaskFile(lba, count, ext);
  Command(ext ? 0x25 : 0xC8);
  return !(AltStatus() & kStatusErr) || (AltStatus() & kStatusDrq);
}

size_t ReadDmaInto(uint64_t lba, uint32_t count, bool ext, uint8_t* out, size_t dmaBlock)
{
  if (!StartReadDma(lba, count, ext))
    return 0;
  return MoveReadDma(out, static_cast<size_t>(count ? count : (ext ? 65536 : 256)) * 512, dmaBlock);
}

size_t MoveReadDma(uint8_t* out, size_t bytes, size_t dmaBlock)
{
  size_t done = 0;
  while (done < bytes)
  {
    const size_t block = std::min(dmaBlock, bytes - done);
    DEV9readDMA8Mem(reinterpret_cast<uint32_t*>(out + done), static_cast<int32_t>(block * 2));
    if (dev9.dmaIopPointer)
    {
      dev9.dmaIopPointer = nullptr;
      break;
    }
    done += block;
  }
  return done;
}

Bytes ReadDma(uint64_t lba, uint32_t count, bool ext)
{
  Bytes data(static_cast<size_t>(count ? count : (ext ? 65536 : 256)) * 512);
  data.resize(ReadDmaInto(lba, count, ext, data.data()));
  return data;
}

bool WriteDma(uint64_t lba, const Bytes& data, bool ext)
{
  DEV9RegisterWrite16(kDmaCtrl, 0);
  DEV9RegisterWrite16(kIfCtrl, 0x44);
  DEV9RegisterWrite16(kXfrCtrl, 0x81);
  SetTaskFile(lba, static_cast<uint32_t>(data.size() / 512), ext);
  Command(ext ? 0x35 : 0xCA);
  if (!(AltStatus() & kStatusDrq))
    return false;
  // The channel only reads IOP memory in this direction.
  uint8_t* source = const_cast<uint8_t*>(data.data());
  for (size_t done = 0; done < data.size();)
  {
    const size_t block = std::min(kDmaBlock, data.size() - done);
    DEV9writeDMA8Mem(reinterpret_cast<uint32_t*>(source + done), static_cast<int32_t>(block * 2));
    done += block;
  }
  return !(AltStatus() & (kStatusErr | kStatusDrq));
}

// The data register's words while the drive offers them.
Bytes ReadDataWords()
{
  Bytes data;
  while (AltStatus() & kStatusDrq)
  {
    const uint16_t word = DEV9RegisterRead16(kAtaData);
    data.push_back(static_cast<uint8_t>(word));
    data.push_back(static_cast<uint8_t>(word >> 8));
  }
  return data;
}

Bytes ReadPio(uint64_t lba, uint32_t count)
{
  SetTaskFile(lba, count, false);
  Command(0x20);
  return ReadDataWords();
}

Bytes Identify()
{
  Command(0xEC);
  return ReadDataWords();
}

void WaitNotBusy(int rounds)
{
  for (int i = 0; i < rounds && (AltStatus() & kStatusBsy); i++)
  {
    DEV9CatchUp(1);
    usleep(10);
  }
}

bool WaitForInterrupt(int rounds)
{
  for (int i = 0; i < rounds; i++)
  {
    if (TakeInterrupt())
      return true;
    DEV9CatchUp(1);
    usleep(10);
  }
  return false;
}

} // namespace AtaHost

void AtaFixture::SetUp()
{
  g_emulator_config.DEV9 = {};
  g_emulator_config.DEV9.HddEnable = true;
  Dev9::SetIopLinks(&links);
  DEV9init();
  char dir[] = "/tmp/vemux-ata-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  scratch = dir;
}

void AtaFixture::TearDown()
{
  dev9.ata->Close();
  DEV9shutdown();
  Dev9::SetIopLinks(nullptr);
  g_emulator_config.DEV9 = {};
  std::filesystem::remove_all(scratch);
}

void AtaFixture::OpenImage(uint64_t bytes, const char* name)
{
  const std::string path = ImagePath(name);
  std::ofstream(path, std::ios::binary | std::ios::trunc).close();
  std::filesystem::resize_file(path, bytes);
  ASSERT_EQ(dev9.ata->Open(path), 0);
}
