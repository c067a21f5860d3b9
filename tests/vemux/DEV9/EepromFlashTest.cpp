// The serial EEPROM as the guest drives it bit by bit through the SPEED's PIO port, and the NAND
// flash's commands, page buffer and ECC through its five registers.
#include "Dev9TestSupport.h"

#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/Eeprom.h"
#include "vemux/DEV9/Flash.h"

#include <fstream>

namespace {

constexpr uint32_t kPioDir = 0x1000002C;
constexpr uint32_t kPioData = 0x1000002E;

// Clocks one bit into the EEPROM (bits 7 and 6 strobe, bit 5 carries the data).
void ClockIn(bool bit)
{
  DEV9RegisterWrite16(kPioData, bit ? 0xE0 : 0xC0);
}

// Start bit, the two command bits and the six address bits.
void StartCommand(int command, int address)
{
  DEV9RegisterWrite16(kPioDir, 0xE0);
  ClockIn(true);
  ClockIn(command & 2);
  ClockIn(command & 1);
  for (int bit = 5; bit >= 0; bit--)
    ClockIn((address >> bit) & 1);
}

uint16_t ClockOutWord()
{
  uint16_t word = 0;
  for (int i = 0; i < 16; i++)
    word = static_cast<uint16_t>(word << 1 | ((DEV9RegisterRead16(kPioData) >> 4) & 1));
  return word;
}

using Eeprom = Dev9Fixture;

TEST_F(Eeprom, ReadRunsThroughAllWordsAndWrapsAfterTheLast)
{
  for (int i = 4; i < kEepromWords; i++)
    dev9.eeprom[i] = static_cast<uint16_t>(0x9000 + i * 0x101);
  StartCommand(2, 0);
  EXPECT_EQ(DEV9RegisterRead16(kPioData), 0); // the dummy bit
  for (int i = 0; i < kEepromWords; i++)
    EXPECT_EQ(ClockOutWord(), dev9.eeprom[i]) << "word " << i;
  EXPECT_EQ(ClockOutWord(), dev9.eeprom[0]);
}

TEST_F(Eeprom, AdapterMacAndChecksumReadBackThroughThePort)
{
  RecordingAdapter adapter;
  const MacAddress mac{{0x00, 0x04, 0x1F, 0x82, 0x30, 0x31}};
  adapter.setMacAddress(&mac);
  StartCommand(2, 0);
  DEV9RegisterRead16(kPioData);
  const uint16_t expected[] = {0x0400, 0x821F, 0x3130, 0xB74F};
  for (uint16_t word : expected)
    EXPECT_EQ(ClockOutWord(), word);
}

TEST_F(Eeprom, WriteCommandStoresEachWordAfterSixteenBits)
{
  StartCommand(1, 62);
  const uint16_t words[] = {0xA55A, 0x1234, 0xBEEF};
  for (uint16_t word : words)
    for (int bit = 15; bit >= 0; bit--)
      ClockIn((word >> bit) & 1);
  EXPECT_EQ(dev9.eeprom[62], 0xA55A);
  EXPECT_EQ(dev9.eeprom[63], 0x1234);
  EXPECT_EQ(dev9.eeprom[0], 0xBEEF); // the address wraps
  // Half a word is not stored.
  StartCommand(1, 5);
  const uint16_t before = dev9.eeprom[5];
  for (int i = 0; i < 8; i++)
    ClockIn(true);
  EXPECT_EQ(dev9.eeprom[5], before);
}

TEST_F(Eeprom, WritesWithoutBothStrobeBitsAreIgnored)
{
  StartCommand(2, 1);
  DEV9RegisterWrite16(kPioData, 0x20);
  DEV9RegisterWrite16(kPioDir, 0x60);
  EXPECT_EQ(dev9.eepromState, 9);
  DEV9RegisterRead16(kPioData);
  EXPECT_EQ(ClockOutWord(), dev9.eeprom[1]);
}

constexpr uint32_t kFlashData = 0x10004800;
constexpr uint32_t kFlashCmd = 0x10004804;
constexpr uint32_t kFlashAddr = 0x10004808;
constexpr uint32_t kFlashCtrl = 0x1000480C;
constexpr uint32_t kFlashId = 0x10004814;

class Flash : public Dev9Fixture
{
protected:
  void SetUp() override
  {
    cwd = std::make_unique<ScratchCurrentDirectory>();
    Dev9Fixture::SetUp();
  }
  void TearDown() override
  {
    Dev9Fixture::TearDown();
    cwd.reset();
  }

  // Column 0 of `page`, in three address cycles.
  static void Address(uint32_t page)
  {
    DEV9RegisterWrite16(kFlashAddr, 0x100);
    DEV9RegisterWrite16(kFlashAddr, static_cast<uint16_t>(0x100 | (page & 0xFF)));
    DEV9RegisterWrite16(kFlashAddr, static_cast<uint16_t>((page >> 8) & 0x7F));
  }
  // All 528 bytes of `page` by 4-byte reads after READ1.
  static Bytes ReadPage(uint32_t page)
  {
    DEV9RegisterWrite8(kFlashCmd, 0x00);
    Address(page);
    Bytes bytes;
    for (uint32_t i = 0; i < kFlashPageSize; i += 4)
    {
      const uint32_t word = DEV9RegisterRead32(kFlashData);
      for (int b = 0; b < 4; b++)
        bytes.push_back(static_cast<uint8_t>(word >> (8 * b)));
    }
    return bytes;
  }
  static void ProgramPage(uint32_t page, const Bytes& data)
  {
    DEV9RegisterWrite8(kFlashCmd, 0x80);
    Address(page);
    for (uint8_t byte : data)
      DEV9RegisterWrite8(kFlashData, byte);
    DEV9RegisterWrite8(kFlashCmd, 0x10);
  }
  static void WriteFlashFile(const Bytes& image)
  {
    std::ofstream("flash.dat", std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                       static_cast<std::streamsize>(image.size()));
  }

  std::unique_ptr<ScratchCurrentDirectory> cwd;
};

// The spare bytes of a page whose data is all 0xFF.
Bytes ErasedSpare()
{
  Bytes spare;
  for (int q = 0; q < 4; q++)
    spare.insert(spare.end(), {0x77, 0x7F, 0x7F});
  spare.insert(spare.end(), 4, 0);
  return spare;
}

TEST_F(Flash, WithoutAFileAPageReadsErasedWithItsEcc)
{
  const Bytes page = ReadPage(0);
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 512), Bytes(512, 0xFF));
  EXPECT_EQ(Bytes(page.begin() + 512, page.end()), ErasedSpare());
}

TEST_F(Flash, EccIsRecomputedFromTheFilesDataBytes)
{
  // Page 1: one byte 0x01 at index 5 of the first quarter, garbage in the file's spare bytes.
  Bytes image(3 * kFlashPageSize, 0xFF);
  image[kFlashPageSize + 5] = 0x01;
  std::fill(image.begin() + kFlashPageSize + 512, image.begin() + 2 * kFlashPageSize, 0x11);
  WriteFlashFile(image);
  FlashInit();
  const Bytes page = ReadPage(1);
  // cp = 0x87, lp0 = NOT 5, lp1 = 5 for the first quarter.
  const Bytes expectedFirstQuarter = {0x70, 0x05, 0x7A};
  EXPECT_EQ(Bytes(page.begin() + 512, page.begin() + 515), expectedFirstQuarter);
  const Bytes erased = ErasedSpare();
  EXPECT_EQ(Bytes(page.begin() + 515, page.end()), Bytes(erased.begin() + 3, erased.end()));
  // Past the short file's end the flash is erased.
  EXPECT_EQ(ReadPage(7), ReadPage(0));
}

TEST_F(Flash, ProgrammedPageReadsBackUntilReset)
{
  const Bytes data = Pattern(512, 3);
  ProgramPage(2, data);
  Bytes page = ReadPage(2);
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 512), data);
  Bytes reference = data;
  reference.resize(kFlashPageSize);
  FlashCalculateECC(reference.data());
  EXPECT_EQ(page, reference);
  // Reading on past the page's end continues with the next page.
  EXPECT_EQ(static_cast<uint8_t>(DEV9RegisterRead8(kFlashData)), 0xFF);

  // ERASEBLOCK + ERASECONFIRM erases one page only.
  ProgramPage(3, data);
  DEV9RegisterWrite8(kFlashCmd, 0x60);
  DEV9RegisterWrite16(kFlashAddr, 0x100 | 2);
  DEV9RegisterWrite16(kFlashAddr, 0);
  DEV9RegisterWrite8(kFlashCmd, 0xD0);
  page = ReadPage(2);
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 512), Bytes(512, 0xFF));
  page = ReadPage(3);
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 512), data);

  // RESET reloads the (missing) file and drops the changes.
  DEV9RegisterWrite8(kFlashCmd, 0xFF);
  page = ReadPage(3);
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 512), Bytes(512, 0xFF));
}

TEST_F(Flash, StatusIdAndBusyRules)
{
  DEV9RegisterWrite8(kFlashCmd, 0x90);
  EXPECT_EQ(DEV9RegisterRead8(kFlashId), 0xE6);
  DEV9RegisterWrite8(kFlashCmd, 0x70);
  EXPECT_EQ(DEV9RegisterRead8(kFlashId), 0xC0);
  EXPECT_EQ(DEV9RegisterRead32(kFlashCmd), 0x70u);
  EXPECT_EQ(DEV9RegisterRead32(kFlashAddr), 0u);

  // Only PROGRAMPAGE or RESET may follow WRITEDATA; anything else leaves the flash busy.
  DEV9RegisterWrite8(kFlashCmd, 0x80);
  DEV9RegisterWrite8(kFlashCmd, 0x00);
  EXPECT_EQ(DEV9RegisterRead32(kFlashCtrl) & 1, 0u);
  DEV9RegisterWrite8(kFlashCmd, 0x90); // refused while busy
  EXPECT_EQ(DEV9RegisterRead32(kFlashCmd), 0x80u);
  DEV9RegisterWrite32(kFlashCtrl, 0x1081); // the ready bit is the flash's own
  EXPECT_EQ(DEV9RegisterRead32(kFlashCtrl), 0x1080u);
  DEV9RegisterWrite8(kFlashCmd, 0xFF);
  EXPECT_EQ(DEV9RegisterRead32(kFlashCtrl), 1u);

  // An unknown command makes the flash busy and is not stored.
  DEV9RegisterWrite8(kFlashCmd, 0x90);
  DEV9RegisterWrite8(kFlashCmd, 0x42);
  EXPECT_EQ(DEV9RegisterRead32(kFlashCmd), 0x90u);
  EXPECT_EQ(DEV9RegisterRead32(kFlashCtrl) & 1, 0u);
  // GETSTATUS is taken while busy and shows it.
  DEV9RegisterWrite8(kFlashCmd, 0x70);
  EXPECT_EQ(DEV9RegisterRead8(kFlashId), 0x80);
}

TEST_F(Flash, WideAccessAtTheLastByteStaysInsideThePage)
{
  // Writes: 527 bytes, then 4 bytes of which only the first lands; the counter wraps to 3.
  DEV9RegisterWrite8(kFlashCmd, 0x80);
  Address(4);
  for (int i = 0; i < 527; i++)
    DEV9RegisterWrite8(kFlashData, 0x5A);
  DEV9RegisterWrite32(kFlashData, 0x11223344);
  DEV9RegisterWrite8(kFlashData, 0xAB);
  DEV9RegisterWrite8(kFlashCmd, 0x10);
  const Bytes page = ReadPage(4);
  EXPECT_EQ(page[2], 0x5A);
  EXPECT_EQ(page[3], 0xAB);

  // Reads: the byte at 527 (an ECC byte of 0), then 0xFF for the three past the end.
  DEV9RegisterWrite8(kFlashCmd, 0x50);
  Address(4);
  for (int i = 512; i < 527; i++)
    DEV9RegisterRead8(kFlashData);
  EXPECT_EQ(DEV9RegisterRead32(kFlashData), 0xFFFFFF00u);
  // In the spare area READ3 stays there, on the next page.
  EXPECT_EQ(DEV9RegisterRead8(kFlashData), 0x77);
}

TEST_F(Flash, AddressCyclesBeyondTheDeviceStayInsideTheImage)
{
  DEV9RegisterWrite8(kFlashCmd, 0x00);
  for (int i = 0; i < 6; i++)
    DEV9RegisterWrite16(kFlashAddr, 0x1FF);
  DEV9RegisterWrite16(kFlashAddr, 0xFF);
  EXPECT_EQ(DEV9RegisterRead8(kFlashData), 0xFF);
}

} // namespace
