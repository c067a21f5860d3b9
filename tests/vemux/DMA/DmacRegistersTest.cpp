// The DMA controller's register writes (stored values, starts and held starts, causes and masks),
// the "DMABusy" completion, address translation and its bus errors.
#include "GifChannel.h"
#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/DmaUnits.h"
#include "vemux/DMA/DmacRegisters.h"
#include "vemux/DMA/GifDma.h"
#include "vemux/EE/DoNothing.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/State/SaveStateFreezes.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"

#include "common/LogRecorder.h"
#include "vemux/Config/Config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSif1 = 0x1000C400;
constexpr uint32_t kSpr0 = 0x1000D000;

std::vector<int>* g_started = nullptr;

template <int N>
void RecordStart()
{
  g_started->push_back(N);
}

struct Write
{
  uint32_t address;
  uint32_t value;
};

struct Expect
{
  uint32_t address;
  uint32_t value;
};

struct WriteCase
{
  const char* what;
  std::vector<Write> before; // stored directly
  std::vector<Write> writes; // through the hook
  std::vector<Expect> after;
  std::vector<int> started;
  uint16_t held;
};

const WriteCase kWriteCases[] = {
  {"a normal start with QWC 0 moves 0x10000 quadwords", {{0x1000E000, 1}}, {{kGif, 0x100}},
   {{kGif, 0x100}, {kGif + 0x20, 0x10000}}, {2}, 0},
  {"MOD 3 is stored as chain", {{0x1000E000, 1}}, {{kGif, 0x10C}}, {{kGif, 0x104}}, {2}, 0},
  {"a start of a running channel changes nothing", {{0x1000E000, 1}, {kGif, 0x70000145}}, {{kGif, 0x104}},
   {{kGif, 0x70000145}}, {}, 0},
  {"a stop clears STR only", {{0x1000E000, 1}, {kGif, 0x70000145}}, {{kGif, 0}}, {{kGif, 0x70000045}}, {}, 0},
  {"a start while DMAE is 0 is held", {}, {{kGif, 0x104}}, {{kGif, 0x104}}, {}, 1u << 2},
  {"DMAE going to 1 runs the held start", {}, {{kGif, 0x104}, {0x1000E000, 1}}, {}, {2}, 0},
  {"a held start of a channel stopped meanwhile is dropped", {},
   {{kGif, 0x104}, {kGif, 0}, {0x1000E000, 1}}, {{kGif, 0x4}}, {}, 0},
  {"a start while suspended is held", {{0x1000E000, 1}, {0x1000F590, 0x10000}, {0x1000F520, 0x10000}},
   {{kSpr0, 0x104}}, {}, {}, 1u << 8},
  {"D_ENABLEW bit 16 going to 0 runs held starts in channel order",
   {{0x1000E000, 1}, {0x1000F590, 0x10000}, {0x1000F520, 0x10000}},
   {{kSpr0, 0x104}, {kGif, 0x104}, {0x1000F590, 0x1201}}, {{0x1000F520, 0x1201}}, {2, 8}, 0},
  {"D_STAT high half toggles the masks, clears no cause", {{0x1000E010, 0x0001C004}}, {{0x1000E010, 0xFFFF0000}},
   {{0x1000E010, 0xFFFEC004}}, {}, 0},
  {"D_STAT low half clears the causes", {{0x1000E010, 0x4001C004}}, {{0x1000E100, 0x0000FFFF}},
   {{0x1000E010, 0x40010000}}, {}, 0},
  {"QWC keeps 16 bits", {}, {{kGif + 0x20, 0x12345}}, {{kGif + 0x20, 0x2345}}, {}, 0},
  {"SPR0 MADR drops bit 31", {}, {{kSpr0 + 0x10, 0xFFFFFFFF}}, {{kSpr0 + 0x10, 0x7FFFFFFF}}, {}, 0},
  {"SPR0 SADR keeps a quadword address in the scratchpad", {}, {{kSpr0 + 0x80, 0xFFFFFFFF}},
   {{kSpr0 + 0x80, 0x3FF0}}, {}, 0},
};

class DmacRegistersTest : public ::testing::Test
{
protected:
  DmacRegistersTest() : m_saved_config(g_emulator_config)
  {
    std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
    std::memset(&eeCpuRegs, 0, sizeof(eeCpuRegs));
    dmacHeldStarts = 0;
    std::memcpy(m_saved_starts, dmacStartOperations, sizeof(m_saved_starts));
    const DmacStartOperation recorders[10] = {RecordStart<0>, RecordStart<1>, RecordStart<2>, RecordStart<3>,
                                              RecordStart<4>, RecordStart<5>, RecordStart<6>, RecordStart<7>,
                                              RecordStart<8>, RecordStart<9>};
    std::memcpy(dmacStartOperations, recorders, sizeof(recorders));
    g_started = &started;
    m_saved_gif_handler = eeEventHandlers[kEeEventGifDma];
  }
  ~DmacRegistersTest() override
  {
    std::memcpy(dmacStartOperations, m_saved_starts, sizeof(m_saved_starts));
    eeEventHandlers[kEeEventGifDma] = m_saved_gif_handler;
    g_emulator_config = m_saved_config;
    g_started = nullptr;
  }

  static bool WriteThroughHook(uint32_t address, uint32_t value)
  {
    uint32_t stored = value;
    const bool store = dmacRegisterWrite(address, stored);
    if (store)
      eeHwRegister32(address) = stored;
    return store;
  }

  std::vector<int> started;
  LogRecorder log{6};

private:
  VemuxConfig m_saved_config;
  DmacStartOperation m_saved_starts[10];
  EeEventHandler m_saved_gif_handler;
};

TEST_F(DmacRegistersTest, WritesStoreStartAndHoldAsTheRegisterSays)
{
  for (const WriteCase& c : kWriteCases)
  {
    SCOPED_TRACE(c.what);
    std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
    dmacHeldStarts = 0;
    started.clear();
    for (const Write& w : c.before)
      eeHwRegister32(w.address) = w.value;
    for (const Write& w : c.writes)
      EXPECT_FALSE(WriteThroughHook(w.address, w.value));
    for (const Expect& e : c.after)
      EXPECT_EQ(eeHwRegister32(e.address), e.value) << std::hex << e.address;
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(dmacHeldStarts, c.held);
  }
}

TEST_F(DmacRegistersTest, OtherRegistersAreStoredByTheCaller)
{
  for (uint32_t address : {kGif + 0x10, kGif + 0x30, kGif + 0x40, 0x1000E020u, 0x1000E040u, 0x1000E050u, 0x1000E060u})
  {
    uint32_t value = 0x12345678;
    EXPECT_TRUE(dmacRegisterWrite(address, value)) << std::hex << address;
    EXPECT_EQ(value, 0x12345678u);
  }
}

TEST_F(DmacRegistersTest, TheModThreeWarningComesOnce)
{
  dmacMod3Warned = false;
  eeHwRegister32(0x1000E000) = 1;
  WriteThroughHook(kGif, 0xC);
  WriteThroughHook(0x10008000, 0xC);
  const std::string text = log.Text();
  const std::string warning = "CHCR.MOD set to 3, assuming 1 (chain)";
  ASSERT_NE(text.find("GIF " + warning), std::string::npos);
  EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos);
}

// A GIF engine that moves one quadword per pass and stops at QWC 0, and one that never moves.
void MoveOneQuadword()
{
  EeDmaChannelRegs& gif = eeDmaChannel(kGif);
  gif.MADR += 16;
  if (--gif.QWC == 0)
    gif.CHCR &= ~0x100u;
}
void NeverMove() {}

TEST_F(DmacRegistersTest, DmaBusyFinishesTheTransferBeforeTheWrite)
{
  g_emulator_config.Gamefixes.DMABusy = 1;
  eeHwRegister32(0x1000E000) = 1;
  EeDmaChannelRegs& gif = eeDmaChannel(kGif);

  eeEventHandlers[kEeEventGifDma] = MoveOneQuadword;
  gif.CHCR = 0x100;
  gif.MADR = 0x1000;
  gif.QWC = 5;
  EXPECT_TRUE(WriteThroughHook(kGif + 0x10, 0x8000));
  EXPECT_EQ(gif.QWC, 0u);
  EXPECT_EQ(gif.CHCR & 0x100, 0u);
  EXPECT_EQ(gif.MADR, 0x8000u);

  // A transfer that cannot go on gets the write after one pass, with one log line.
  eeEventHandlers[kEeEventGifDma] = NeverMove;
  gif.CHCR = 0x100;
  gif.QWC = 5;
  EXPECT_TRUE(WriteThroughHook(kGif + 0x10, 0x9000));
  EXPECT_EQ(gif.MADR, 0x9000u);
  EXPECT_NE(log.Text().find("DMA busy"), std::string::npos);

  // SIF writes are dropped while the channel runs; IPU keeps QWC writes only.
  eeHwRegister32(kSif1) = 0x100;
  EXPECT_FALSE(WriteThroughHook(kSif1 + 0x10, 0x1234));
  EXPECT_EQ(eeHwRegister32(kSif1 + 0x10), 0u);
  eeHwRegister32(0x1000B000) = 0x100;
  EXPECT_FALSE(WriteThroughHook(0x1000B010, 0x1234));
  EXPECT_FALSE(WriteThroughHook(0x1000B020, 0x12345));
  EXPECT_EQ(eeHwRegister32(0x1000B020), 0x2345u);
}

class DmaTranslateTest : public DmacRegistersTest
{
protected:
  DmaTranslateTest()
  {
    m_memory = static_cast<uint8_t*>(std::calloc(kEeMemorySize, 1));
    eeMemBase = m_memory;
  }
  ~DmaTranslateTest() override
  {
    eeMemBase = nullptr;
    std::free(m_memory);
  }

private:
  uint8_t* m_memory;
};

TEST_F(DmaTranslateTest, AddressesLandInTheirRegions)
{
  uint8_t* const spr = eeMemBase + kEeScratchpadOffset;
  EXPECT_EQ(dmaTranslateAddress(0x80001230, false), spr + 0x1230);
  EXPECT_EQ(dmaTranslateAddress(0x10001230, true), spr + 0x1230);
  EXPECT_EQ(dmaTranslateAddress(0x00123458, false), eeMemBase + 0x123450);
  EXPECT_EQ(dmaTranslateAddress(0x0C000000, false), eeMemBase + kEeZeroReadOffset);
  EXPECT_EQ(dmaTranslateAddress(0x0C000000, true), eeMemBase + kEeZeroWriteOffset);
  EXPECT_EQ(dmaTranslateAddress(0x01FFFFF0, false), eeMemBase + 0x1FFFFF0);
  EXPECT_EQ(dmaTranslateAddress(0x12000000, false), nullptr);
  EXPECT_NE(log.Text().find("*VEMUX*: DMA error: 12000000"), std::string::npos);
}

TEST_F(DmaTranslateTest, ABusErrorStopsTheChannelAndSetsBeis)
{
  EeDmaChannelRegs& gif = eeDmaChannel(kGif);
  gif.CHCR = 0x104;
  gif.QWC = 7;
  EXPECT_EQ(gif.FetchTag(0x12000000, 2), nullptr);
  EXPECT_EQ(eeHwRegister32(0x1000E010), 0x8004u);
  EXPECT_EQ(gif.CHCR, 0x4u);
  EXPECT_EQ(gif.QWC, 7u);
  EXPECT_NE(log.Text().find("dmaGetAddr BUSERR"), std::string::npos);

  std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
  gif.CHCR = 0x104;
  EXPECT_FALSE(gif.LoadTagChecked("Gif", nullptr));
  EXPECT_EQ(eeHwRegister32(0x1000E010), 0x8000u);
  EXPECT_EQ(gif.CHCR, 0x104u);
  EXPECT_NE(log.Text().find("Gif BUSERR"), std::string::npos);

  // A tag loads its upper half into CHCR and its count into QWC.
  const uint32_t words[4] = {0xA5431234, 0x5000, 0, 0};
  std::memcpy(eeMemBase + 0x100, words, sizeof(words));
  ASSERT_NE(gif.FetchTag(0x100, 2), nullptr);
  EXPECT_EQ(gif.CHCR, 0xA5430104u);
  EXPECT_EQ(gif.QWC, 0x1234u);
}

TEST_F(DmacRegistersTest, TheEeReachesTheControllerAndTheGifThroughItsLinks)
{
  dmaInstallUnits();
  EXPECT_EQ(eeEventHandlers[kEeEventGifDma], gifDmaEvent);
  EXPECT_EQ(eeEventHandlers[kEeEventGifMfifo], gifMfifoEvent);
  EXPECT_EQ(SaveStateFreezes().gifUnitState, gifFreezeUnitState);
  EXPECT_EQ(SaveStateFreezes().gifDmaState, gifFreezeDmaState);
  uint32_t value = 0x12345;
  EXPECT_FALSE(Ee::UnitLinks().DmacRegisterWrite(kGif + 0x20, &value));
  EXPECT_EQ(eeHwRegister32(kGif + 0x20), 0x2345u);
  eeHwRegister32(0x10003020) = 0x77;
  EXPECT_EQ(Ee::UnitLinks().DmacRegisterRead(0x10003020), 0x77u);
  Ee::SetUnitLinks(nullptr);
  ResetSaveStateFreezes();
  eeEventHandlers[kEeEventGifMfifo] = DoNothing;
}

} // namespace
