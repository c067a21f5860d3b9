// The DEV9 register window: its decode, the SPEED registers, the mirror behind unknown addresses,
// and the interrupt line as the IOP sees it.
#include "Dev9TestSupport.h"
#include "common/LogRecorder.h"

#include "vemux/Config/Config.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"

namespace {

using Dev9Window = Dev9Fixture;

struct FixedRead
{
  uint32_t address;
  uint16_t withNetwork;
  uint16_t withDiskOnly;
};
constexpr FixedRead kFixedReads[] = {
  {0x10000000, 0, 0},
  {0x10000002, 0x11, 0x11},
  {0x10000004, 0x23, 0x22}, // the network bit
  {0x1000000E, 2, 2},
  {0x10000020, 1, 1},
  {0x1F80146E, 0x32, 0x32}, // the expansion-bay type
};

TEST_F(Dev9Window, FixedRegistersReadTheirValues)
{
  for (const FixedRead& c : kFixedReads)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.address);
    g_emulator_config.DEV9.EthEnable = true;
    EXPECT_EQ(DEV9RegisterRead16(c.address), c.withNetwork);
    EXPECT_EQ(DEV9RegisterRead8(c.address), c.withNetwork & 0xFF);
    g_emulator_config.DEV9.EthEnable = false;
    g_emulator_config.DEV9.HddEnable = true;
    EXPECT_EQ(DEV9RegisterRead16(c.address), c.withDiskOnly);
    g_emulator_config.DEV9.HddEnable = false;
  }
}

TEST_F(Dev9Window, WithNetworkAndDiskOffEveryAccessIsInert)
{
  g_emulator_config.DEV9.EthEnable = false;
  const uint32_t addresses[] = {0x10000002, 0x10000028, 0x10000040, 0x10001000, 0x10003000, 0x10004800, 0x1000FFFC,
                                0x1F80146E};
  for (uint32_t address : addresses)
  {
    SCOPED_TRACE(testing::Message() << std::hex << address);
    DEV9RegisterWrite8(address, 0x5A);
    DEV9RegisterWrite16(address, 0x5A5A);
    DEV9RegisterWrite32(address, 0x5A5A5A5A);
    EXPECT_EQ(DEV9RegisterRead8(address), 0);
    EXPECT_EQ(DEV9RegisterRead16(address), 0);
    EXPECT_EQ(DEV9RegisterRead32(address), 0u);
  }
  g_emulator_config.DEV9.EthEnable = true;
  EXPECT_EQ(dev9.irqCause, 0);
  EXPECT_TRUE(ata->reads.empty());
  EXPECT_TRUE(ata->writes.empty());
  EXPECT_EQ(DEV9RegisterRead32(0x1000FFFC), 0u);
}

TEST_F(Dev9Window, TaskFileGoesToTheDriveAtItsWidth)
{
  EXPECT_EQ(DEV9RegisterRead16(0x1000004E), 0xA04E);
  EXPECT_EQ(DEV9RegisterRead8(0x10000044), 0x44);
  DEV9RegisterWrite16(0x1000005C, 0x1234);
  DEV9RegisterWrite8(0x1000004E, 0xEC);
  LogRecorder log;
  EXPECT_EQ(DEV9RegisterRead32(0x10000040), 0u);
  DEV9RegisterWrite32(0x10000040, 0xFFFFFFFF);
  ASSERT_EQ(ata->reads.size(), 2u);
  EXPECT_EQ(ata->reads[0].width, 16);
  EXPECT_EQ(ata->reads[1].width, 8);
  ASSERT_EQ(ata->writes.size(), 2u);
  EXPECT_EQ(ata->writes[0].address, 0x1000005Cu);
  EXPECT_EQ(ata->writes[0].value, 0x1234u);
  EXPECT_EQ(ata->writes[1].width, 8);
  EXPECT_NE(log.Text().find("DEV9: ATA does not support 32bit reads 10000040"), std::string::npos);
}

// The last bytes of the window: 32-bit accesses there reach past the 64 KiB mirror.
TEST_F(Dev9Window, AccessesAtTheMirrorsEndStayInsideIt)
{
  LogRecorder log;
  for (uint32_t address = 0x1000FFFC; address <= 0x1000FFFF; address++)
  {
    SCOPED_TRACE(testing::Message() << std::hex << address);
    DEV9RegisterWrite32(address, 0xA1B2C3D4);
    EXPECT_EQ(DEV9RegisterRead32(address), 0xA1B2C3D4u);
    DEV9RegisterWrite16(address, 0x5566);
    EXPECT_EQ(DEV9RegisterRead16(address), 0x5566);
    EXPECT_EQ(DEV9RegisterRead8(address), 0x66);
  }
  // 8-bit writes to unknown addresses only log.
  DEV9RegisterWrite8(0x1000FFFF, 0x77);
  EXPECT_EQ(DEV9RegisterRead8(0x1000FFFF), 0x66);
  EXPECT_NE(log.Text().find("DEV9: Unknown 8bit write at address 1000ffff value 77"), std::string::npos);
  EXPECT_NE(log.Text().find("DEV9: *Unknown 16bit write at address 1000fffc value 5566"), std::string::npos);
  EXPECT_NE(log.Text().find("DEV9: Unknown 32bit read at address 1000fffd value a1b2c3d4"), std::string::npos);
}

TEST_F(Dev9Window, ThirtyTwoBitWriteToTheInterruptMaskIsRefused)
{
  LogRecorder log;
  DEV9RegisterWrite32(0x1000002A, 0xFFFF);
  EXPECT_EQ(dev9.irqMask, 0);
  EXPECT_EQ(Dev9Mirror32(0x1000002A), 0u);
  EXPECT_NE(log.Text().find("DEV9: SPD_R_INTR_MASK, WTFH ?"), std::string::npos);
}

TEST_F(Dev9Window, UnknownSpeedRegisterKeepsOnlyTheWrittenLowByte)
{
  Dev9SetMirror16(0x10000010, 0xAB00);
  LogRecorder log;
  DEV9RegisterWrite16(0x10000010, 0x1234);
  EXPECT_EQ(DEV9RegisterRead16(0x10000010), 0xAB34);
  EXPECT_NE(log.Text().find("DEV9: Unknown 16bit write at address 10000010 value 1234"), std::string::npos);
  EXPECT_NE(log.Text().find("DEV9: Unknown 16bit read at address 10000010 value ab34"), std::string::npos);
}

TEST_F(Dev9Window, InterruptMaskChangeCoveringAPendingCauseWakesTheIop)
{
  dev9.irqCause = 0x0020;
  DEV9RegisterWrite16(0x1000002A, 0x0020);
  EXPECT_EQ(links.events, std::vector<uint32_t>{1});
  EXPECT_TRUE(DEV9IrqPending());
  DEV9RegisterWrite16(0x1000002A, 0x0020); // unchanged
  DEV9RegisterWrite16(0x1000002A, 0x0040); // changed: the old mask covered the cause
  DEV9RegisterWrite16(0x1000002A, 0x0080); // changed, covering nothing pending
  EXPECT_EQ(links.events, (std::vector<uint32_t>{1, 1}));
  EXPECT_FALSE(DEV9IrqPending());
  EXPECT_EQ(DEV9RegisterRead16(0x1000002A), 0x0080);
}

TEST_F(Dev9Window, RaisedCausesReachTheIopAndClearThroughTheSmap)
{
  DEV9RegisterWrite16(0x1000002A, 0x0034);
  DEV9RaiseIrq(0x0010, 100);
  DEV9RaiseIrq(0x0004, 0);
  EXPECT_EQ(links.events, (std::vector<uint32_t>{100, 1}));
  EXPECT_EQ(DEV9RegisterRead16(0x10000028), 0x0014);
  EXPECT_TRUE(DEV9IrqPending());
  DEV9RegisterWrite16(0x10000128, 0x0010);
  EXPECT_EQ(DEV9RegisterRead16(0x10000028), 0x0004);
  DEV9RegisterWrite16(0x10000128, 0x0004);
  EXPECT_FALSE(DEV9IrqPending());

  LogRecorder log;
  DEV9RegisterWrite16(0x10000028, 0x0020);
  EXPECT_EQ(dev9.irqCause, 0x0020);
  EXPECT_NE(log.Text().find("DEV9: SPD_R_INTR_STAT 16bit write, WTF? 20"), std::string::npos);
}

TEST_F(Dev9Window, InterfaceControlResetsTheDriveAndTheModes)
{
  DEV9RegisterWrite16(0x10000064, 0x0040);
  EXPECT_EQ(ata->hardResets, 0);
  DEV9RegisterWrite16(0x10000064, 0x0000);
  EXPECT_EQ(ata->hardResets, 1);
  LogRecorder log;
  DEV9RegisterWrite16(0x10000064, 0x01C0);
  EXPECT_EQ(DEV9RegisterRead16(0x10000064), 0x001A);
  EXPECT_EQ(dev9.speedPioMode, 0x24);
  EXPECT_EQ(dev9.speedMdmaMode, 0x45);
  EXPECT_EQ(dev9.speedUdmaMode, 0x83);
  EXPECT_EQ(ata->hardResets, 1);
  EXPECT_NE(log.Text().find("DEV9: IF_CTRL Unknown Bit(s) 100"), std::string::npos);
}

struct StoredWrite
{
  uint32_t address;
  uint16_t value;
  uint16_t Dev9Registers::*field;
  const char* error; // null: none
};
constexpr StoredWrite kStoredWrites[] = {
  {0x10000024, 0x0001, &Dev9Registers::dmaCtrl, nullptr},
  {0x10000024, 0x0010, &Dev9Registers::dmaCtrl, "DEV9: SPD_R_DMA_CTRL Pause DMA Not Implemented"},
  {0x10000024, 0x0100, &Dev9Registers::dmaCtrl, "DEV9: SPD_R_DMA_CTRL Unknown value written 100"},
  {0x10000032, 0x0100, &Dev9Registers::xfrCtrl, "DEV9: SPD_R_XFR_CTRL Unknown value written 100"},
  {0x10000070, 0x0092, &Dev9Registers::speedPioMode, nullptr},
  {0x10000070, 0x0055, &Dev9Registers::speedPioMode, "DEV9: SPD_R_PIO_MODE UNKNOWN MODE 55"},
  {0x10000072, 0x0045, &Dev9Registers::speedMdmaMode, nullptr},
  {0x10000072, 0x0011, &Dev9Registers::speedMdmaMode, "DEV9: SPD_R_MDMA_MODE UNKNOWN MODE 11"},
  {0x10000074, 0x00A7, &Dev9Registers::speedUdmaMode, nullptr},
  {0x10000074, 0x0064, &Dev9Registers::speedUdmaMode, "DEV9: SPD_R_UDMA_MODE UNKNOWN MODE 64"},
};

TEST_F(Dev9Window, ControlAndModeWritesStoreTheValueAndReportUnknownBits)
{
  for (const StoredWrite& c : kStoredWrites)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.value);
    LogRecorder errors;
    DEV9RegisterWrite16(c.address, c.value);
    EXPECT_EQ(dev9.*c.field, c.value);
    const std::string text = errors.Text();
    if (c.error)
      EXPECT_NE(text.find(c.error), std::string::npos) << text;
    else
      EXPECT_EQ(text, "");
  }
}

} // namespace
