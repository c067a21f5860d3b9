// The drive's task file and command set as a guest's driver meets them: addressing, the range
// check, aborts, busy rules, SMART and SET FEATURES, and the data each transfer gives.
#include "AtaHost.h"
#include "common/LogRecorder.h"

#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace {

using namespace AtaHost;

constexpr uint32_t kAtaFeature = 0x10000042;
constexpr uint32_t kAtaNsector = 0x10000044;
constexpr uint32_t kAtaLcyl = 0x10000048;
constexpr uint32_t kAtaHcyl = 0x1000004A;
constexpr uint32_t kAtaSector = 0x10000046;
constexpr uint32_t kAtaControl = 0x1000005C;

constexpr uint64_t kSmallImage = 4 << 20; // 8192 sectors
constexpr uint64_t kLastSector = kSmallImage / 512 - 1;

class AtaCommands : public AtaFixture
{
protected:
  void SetUp() override
  {
    AtaFixture::SetUp();
    OpenImage(kSmallImage);
  }
  // Bytes written straight into the image file.
  void Poke(uint64_t offset, const Bytes& data)
  {
    std::fstream file(ImagePath(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
};

struct Outcome
{
  const char* name;
  void (*setUp)();
  uint8_t command;
  uint8_t status;     // ATA_R_STATUS after the command, BSY/DRQ/ERR/DSC/DRDY
  uint8_t error;
  const char* log;    // a line the command logs, or null
};

void Feature(uint8_t feature)
{
  DEV9RegisterWrite8(kAtaFeature, feature);
}
void SmartSignature()
{
  DEV9RegisterWrite8(kAtaLcyl, 0x4F);
  DEV9RegisterWrite8(kAtaHcyl, 0xC2);
}

const Outcome kOutcomes[] = {
  {"NOP aborts", [] {}, 0x00, kStatusDrdy | kStatusDsc | kStatusErr, kErrorAbrt, nullptr},
  {"unknown command aborts", [] {}, 0x99, kStatusDrdy | kStatusDsc | kStatusErr, kErrorAbrt, "Unknown cmd 99"},
  {"48-bit command on a 28-bit image is unknown", [] { SetTaskFile(0, 1, true); }, 0x25,
   kStatusDrdy | kStatusDsc | kStatusErr, kErrorAbrt, "Unknown cmd 25"},
  {"READ DMA ending on the last sector", [] { SetTaskFile(kLastSector - 7, 8, false); }, 0xC8,
   kStatusDrdy | kStatusDsc | kStatusDrq, 0, nullptr},
  {"READ DMA past the last sector", [] { SetTaskFile(kLastSector + 1, 1, false); }, 0xC8,
   kStatusDrdy | kStatusErr, kErrorIdnf, "Transfer from invalid LBA"},
  {"READ DMA running over the end is cut", [] { SetTaskFile(kLastSector, 2, false); }, 0xC8,
   kStatusDrdy | kStatusDsc | kStatusDrq | kStatusErr, kErrorIdnf, nullptr},
  {"CHS addressing is refused", [] { SetTaskFile(0, 1, false, false); }, 0xC8, kStatusDrdy | kStatusErr,
   kErrorAbrt | kErrorIdnf, "Tried to get LBA address while LBA mode disabled"},
  {"SEEK past the end", [] { SetTaskFile(kLastSector + 1, 0, false); }, 0x70, kStatusDrdy | kStatusErr,
   kErrorIdnf, nullptr},
  {"READ VERIFY inside", [] { SetTaskFile(5, 4, false); }, 0x40, kStatusDrdy | kStatusDsc, 0, nullptr},
  {"READ VERIFY outside", [] { SetTaskFile(kLastSector + 1, 4, false); }, 0x40, kStatusDrdy | kStatusErr,
   0x02 | kErrorIdnf, nullptr},
  {"SMART without its signature", [] { Feature(0xDA); }, 0xB0, kStatusDrdy | kStatusDsc | kStatusErr, kErrorAbrt,
   nullptr},
  {"SMART return status", [] { Feature(0xDA); SmartSignature(); }, 0xB0, kStatusDrdy | kStatusDsc, 0, nullptr},
  {"SMART read data is not there", [] { Feature(0xD0); SmartSignature(); }, 0xB0,
   kStatusDrdy | kStatusDsc | kStatusErr, kErrorAbrt, "SMART_READ_DATA Not Implemented"},
  {"unknown SMART sub-command", [] { Feature(0x77); SmartSignature(); }, 0xB0,
   kStatusDrdy | kStatusDsc | kStatusErr, kErrorAbrt, "Unknown SMART command 77"},
  {"SET FEATURES UDMA 5", [] { Feature(0x03); DEV9RegisterWrite8(kAtaNsector, 0x45); }, 0xEF,
   kStatusDrdy | kStatusDsc, 0, nullptr},
  {"SET FEATURES unknown transfer mode", [] { Feature(0x03); DEV9RegisterWrite8(kAtaNsector, 0x90); }, 0xEF,
   kStatusDrdy | kStatusDsc | kStatusErr, kErrorAbrt, "Unknown transfer mode"},
  {"SET FEATURES unknown feature completes", [] { Feature(0x55); }, 0xEF, kStatusDrdy | kStatusDsc, 0,
   "Unknown feature mode"},
  {"IDLE", [] { DEV9RegisterWrite8(kAtaNsector, 245); }, 0xE3, kStatusDrdy | kStatusDsc, 0, "HDD_Idle for 9000s"},
  {"READ MULTIPLE with multiple mode 0 aborts", [] {
     DEV9RegisterWrite8(kAtaNsector, 0);
     Command(0xC6);
     SetTaskFile(0, 1, false);
   }, 0xC4, kStatusDrdy | kStatusDsc | kStatusErr, kErrorAbrt, nullptr},
};

TEST_F(AtaCommands, EachCommandEndsWithItsStatusAndError)
{
  for (const Outcome& c : kOutcomes)
  {
    SCOPED_TRACE(c.name);
    dev9.ata->HardReset();
    DEV9RegisterWrite8(kAtaControl, 0); // interrupts on
    LogRecorder log(4);
    c.setUp();
    TakeInterrupt();
    Command(c.command);
    EXPECT_EQ(AltStatus(), c.status);
    EXPECT_EQ(Error(), c.error);
    EXPECT_TRUE(TakeInterrupt() || (c.status & kStatusDrq));
    if (c.log)
    {
      EXPECT_NE(log.Text().find(c.log), std::string::npos) << log.Text();
    }
  }
}

TEST_F(AtaCommands, SeekStatusOverrideShowsOnceThroughStatus)
{
  SetTaskFile(kLastSector + 1, 1, false);
  Command(0xC8);
  EXPECT_EQ(AltStatus() & kStatusDsc, 0);
  EXPECT_EQ(AltStatus() & kStatusDsc, 0);
  EXPECT_EQ(Status() & kStatusDsc, 0);
  // The override is used up; the register itself never lost DSC... or set it.
  const uint8_t after = AltStatus();
  EXPECT_EQ(after & kStatusErr, kStatusErr);
}

TEST_F(AtaCommands, PreviousBytesReadBackWithHob)
{
  DEV9RegisterWrite8(kAtaNsector, 0x12);
  DEV9RegisterWrite8(kAtaNsector, 0x34);
  DEV9RegisterWrite8(kAtaSector, 0x56);
  DEV9RegisterWrite8(kAtaSector, 0x78);
  EXPECT_EQ(DEV9RegisterRead8(kAtaNsector), 0x34);
  DEV9RegisterWrite8(kAtaControl, 0x80);
  EXPECT_EQ(DEV9RegisterRead8(kAtaNsector), 0x12);
  EXPECT_EQ(DEV9RegisterRead8(kAtaSector), 0x56);
  // Any task-file write drops HOB again.
  DEV9RegisterWrite8(kAtaLcyl, 0);
  EXPECT_EQ(DEV9RegisterRead8(kAtaNsector), 0x34);
}

TEST_F(AtaCommands, WritesWhileBusyAreDropped)
{
  Identify(); // leaves nothing pending
  Command(0xEC);
  ASSERT_TRUE(AltStatus() & kStatusDrq);
  LogRecorder log;
  DEV9RegisterWrite8(kAtaNsector, 0x77);
  EXPECT_NE(log.Text().find("DEVICE BUSY, DROPPING WRITE"), std::string::npos);
  EXPECT_NE(DEV9RegisterRead8(kAtaNsector), 0x77);
}

TEST_F(AtaCommands, TransfersGiveTheImagesSectors)
{
  const Bytes data = Pattern(16 * 512, 9);
  Poke(100 * 512, data);
  EXPECT_EQ(ReadDma(100, 16, false), data);
  EXPECT_EQ(AltStatus(), kStatusDrdy | kStatusDsc);
  EXPECT_EQ(ReadPio(100, 16), data);
  EXPECT_EQ(AltStatus(), kStatusDrdy | kStatusDsc);
  // READ MULTIPLE interrupts once per block of sectors.
  DEV9RegisterWrite8(kAtaControl, 0);
  DEV9RegisterWrite8(kAtaNsector, 4);
  Command(0xC6);
  SetTaskFile(100, 16, false);
  TakeInterrupt();
  Command(0xC4);
  // One interrupt for each block of four sectors, counted as the guest reads them.
  int interrupts = 0;
  Bytes multiple;
  for (int block = 0; block < 4 && (AltStatus() & kStatusDrq); block++)
  {
    interrupts += TakeInterrupt();
    for (int word = 0; word < 4 * 256; word++)
    {
      const uint16_t value = DEV9RegisterRead16(0x10000040);
      multiple.push_back(static_cast<uint8_t>(value));
      multiple.push_back(static_cast<uint8_t>(value >> 8));
    }
  }
  EXPECT_EQ(multiple, data);
  EXPECT_EQ(interrupts, 4);
  EXPECT_FALSE(AltStatus() & kStatusDrq);
}

TEST_F(AtaCommands, CutTransferEndsWithTheLbaAfterIt)
{
  LogRecorder log;
  const Bytes data = ReadDma(kLastSector, 2, false);
  EXPECT_EQ(AltStatus() & (kStatusErr | kStatusDrq), kStatusErr);
  EXPECT_EQ(TaskFileLba(false), kLastSector + 1 + 1);
  EXPECT_NE(log.Text().find("Transfer from invalid LBA"), std::string::npos);
}

TEST_F(AtaCommands, InitializeDeviceParametersWithZeroSectorsKeepsIdentifySound)
{
  DEV9RegisterWrite8(kAtaNsector, 0);
  Command(0x91);
  const Bytes identify = Identify();
  ASSERT_EQ(identify.size(), 512u);
  EXPECT_EQ(identify[54 * 2], 0); // no cylinders rather than a division by zero
}

class AtaLargeImage : public AtaFixture
{
};

TEST_F(AtaLargeImage, ExtCommandsAddressPastTwentyEightBits)
{
  // One sector more than 28 bits address makes the drive a 48-bit one.
  OpenImage((0x10000000ull + 0x10000) * 512);
  const uint64_t lba = 0x10000000ull + 0x1234; // past 2^28
  const Bytes data = Pattern(3 * 512, 0x40);
  ASSERT_TRUE(WriteDma(lba, data, true));
  EXPECT_EQ(ReadDma(lba, 3, true), data);
  // The same sectors at the 28-bit address they would alias to hold nothing.
  EXPECT_EQ(ReadDma(lba & 0x0FFFFFFF, 3, false), Bytes(3 * 512, 0));
}

} // namespace
