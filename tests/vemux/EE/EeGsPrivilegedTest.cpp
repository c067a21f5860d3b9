// The EE side of the GS privileged registers: the CSR/IMR handshake, RESET, the BUSDIR
// turn-around and the reads as one table of cases, then the vsync hand-off through the GS thread
// queue and the save-state section.
#include "EeMachineFixture.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeVideoTiming.h"
#include "vemux/State/SaveState.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint32_t kPmode = 0x12000000;
constexpr uint32_t kDispfb1 = 0x12000070;
constexpr uint32_t kDispfb2 = 0x12000090;
constexpr uint32_t kBgcolor = 0x120000E0;
constexpr uint32_t kCsr = 0x12001000;
constexpr uint32_t kImr = 0x12001010;
constexpr uint32_t kBusdir = 0x12001040;
constexpr uint32_t kSiglblid = 0x12001080;
constexpr uint32_t kGsLine = 1u << 0;

using EeGsPrivilegedTest = EeMachineTest;

struct PrivCase
{
  const char* name;
  void (*run)(std::vector<std::string>& log);
};

const PrivCase kCases[] = {
  {"CSR SIGNAL with none queued clears bit 0; if it was set, the held transfers resume",
   [](std::vector<std::string>& log) {
     eeGsPrivRegs.CSR = 0;
     gsPrivWrite32(kCsr, 1);
     EXPECT_EQ(eeGsPrivRegs.CSR, 0u);
     EXPECT_TRUE(log.empty());
     eeGsPrivRegs.CSR = 1;
     gsPrivWrite32(kCsr, 1);
     EXPECT_EQ(eeGsPrivRegs.CSR, 0u);
     EXPECT_EQ(log, (std::vector<std::string>{"ResumeGifPaths"}));
     EXPECT_EQ(eeHwRegister32(EeReg::IntcStat), 0u);
   }},
  {"a queued SIGNAL stores its id under its mask, raises line 0 and keeps CSR bit 0",
   [](std::vector<std::string>&) {
     eeGsPrivRegs.SIGLBLID = 0x7777777788880000ull;
     gifUnit.signal = GifSignal{0x1234, 0xFFFF, true};
     gsPrivWrite32(kCsr, 1);
     EXPECT_EQ(eeGsPrivRegs.SIGLBLID, 0x7777777788881234ull);
     EXPECT_EQ(eeHwRegister32(EeReg::IntcStat), kGsLine);
     EXPECT_EQ(eeGsPrivRegs.CSR & 1, 1u);
     EXPECT_FALSE(gifUnit.signal.queued);
     // With IMR bit 8 the id is stored but nothing is raised.
     eeHwRegister32(EeReg::IntcStat) = 0;
     eeGsPrivRegs.IMR = 0x100;
     gifUnit.signal = GifSignal{0xAB00, 0xFF00, true};
     gsPrivWrite64Control(kCsr, 1);
     EXPECT_EQ(eeGsPrivRegs.SIGLBLID, 0x777777778888AB34ull);
     EXPECT_EQ(eeHwRegister32(EeReg::IntcStat), 0u);
   }},
  {"CSR 0x201 resets the block first, leaving the reset CSR 0x551B4000",
   [](std::vector<std::string>&) {
     eeGsPrivRegs.PMODE = 5;
     eeGsPrivRegs.SIGLBLID = 9;
     gifUnit.finish = GifFinish{false, true};
     gsPrivWrite32(kCsr, 0x201);
     EXPECT_EQ(eeGsPrivRegs.CSR, 0x551B4000u);
     EXPECT_EQ(eeGsPrivRegs.IMR, 0x7F00u);
     EXPECT_EQ(eeGsPrivRegs.PMODE | eeGsPrivRegs.SIGLBLID, 0u);
     EXPECT_TRUE(gifUnit.finish.fired);
     EXPECT_FALSE(gifUnit.finish.pending);
   }},
  {"an 8-bit 0x02 at 0x12001001 resets; bytes 2 and 3 of CSR change nothing",
   [](std::vector<std::string>&) {
     eeGsPrivRegs.CSR = 0x1F;
     gsPrivWrite8(kCsr + 2, 0xFF);
     gsPrivWrite8(kCsr + 3, 0xFF);
     EXPECT_EQ(eeGsPrivRegs.CSR, 0x1Fu);
     gsPrivWrite8(kCsr + 1, 0x02);
     EXPECT_EQ(eeGsPrivRegs.CSR, 0x551B4000u);
     // The write-one-to-clear flags act through byte 0.
     eeGsPrivRegs.CSR = 0x1E;
     gsPrivWrite8(kCsr, 0x0A);
     EXPECT_EQ(eeGsPrivRegs.CSR, 0x14u);
   }},
  {"IMR 0 over a set VSYNC flag raises line 0; IMR keeps 0x6000 and reads as CSR",
   [](std::vector<std::string>&) {
     eeGsPrivRegs.CSR = 0x8;
     eeGsPrivRegs.IMR = 0x800;
     gsPrivWrite32(kImr, 0);
     EXPECT_EQ(eeHwRegister32(EeReg::IntcStat), kGsLine);
     EXPECT_EQ(eeGsPrivRegs.IMR, 0x6000u);
     EXPECT_EQ(gsPrivRead32(kImr), 0x8u);
     eeHwRegister32(EeReg::IntcStat) = 0;
     gsPrivWrite16(kImr, 0x1F00);
     EXPECT_EQ(eeGsPrivRegs.IMR, 0x7F00u);
     EXPECT_EQ(eeHwRegister32(EeReg::IntcStat), 0u);
   }},
  {"a 32-bit SMODE1 store does not re-time the video; a 64-bit one does",
   [](std::vector<std::string>&) {
     gsPrivWrite32(kSmode1, 2u << 13);
     EXPECT_EQ(eeVideoTiming.framesPerSecond, 30.0);
     eeGsPrivRegs.SYNCV = 1;
     gsVideoMode = 2;
     gsPrivWrite64Display(kSmode1, 3ull << 13);
     EXPECT_EQ(eeVideoTiming.videoMode, 2u);
   }},
  {"reads at 0x12001008: 16 bits give CSR bits 0-15, 32 bits the word at CSR + 8",
   [](std::vector<std::string>&) {
     eeGsPrivRegs.CSR = 0x1122334455667788ull;
     EXPECT_EQ(gsPrivRead16(kCsr + 8), 0x7788u);
     EXPECT_EQ(gsPrivRead32(kCsr + 8), 0u);
     eeGsPrivRegs.pad_csr = 0xAABBCCDD;
     EXPECT_EQ(gsPrivRead32(kCsr + 8), 0xAABBCCDDu);
     EXPECT_EQ(gsPrivRead8(kCsr + 9), 0xCCu);
     EXPECT_EQ(gsPrivRead64(kCsr + 8), 0xAABBCCDDull);
   }},
  {"every register but SIGLBLID reads as CSR: PMODE gives CSR bits 0-31",
   [](std::vector<std::string>&) {
     eeGsPrivRegs.CSR = 0x551B400Cull;
     eeGsPrivRegs.PMODE = 0x66;
     eeGsPrivRegs.SIGLBLID = 0x0000000200000001ull;
     EXPECT_EQ(gsPrivRead32(kPmode), 0x551B400Cu);
     EXPECT_EQ(gsPrivRead64(kBgcolor), 0x551B400Cull);
     EXPECT_EQ(gsPrivRead64(kSiglblid), 0x0000000200000001ull);
     EXPECT_EQ(gsPrivRead32(kSiglblid + 4), 2u);
     EXPECT_EQ(gsPrivRead8(kSiglblid), 1u);
     EXPECT_EQ(eeGsWindowRead128(kPmode + 0x400).u64[0], 0x66u);
   }},
  {"BUSDIR 1 with no active path sets GIF_STAT bits 12 and 9; 0 clears bit 12 only",
   [](std::vector<std::string>&) {
     gsPrivWrite64Control(kBusdir, 1);
     EXPECT_EQ(eeHwRegister32(EeReg::GifStat), (1u << 12) | (1u << 9));
     EXPECT_EQ(eeGsPrivRegs.BUSDIR, 1u);
     gsPrivWrite64Control(kBusdir, 0x100000000ull);
     EXPECT_EQ(eeHwRegister32(EeReg::GifStat), 1u << 9);
     EXPECT_EQ(eeGsPrivRegs.BUSDIR, 0x100000000ull);
   }},
  {"the mirrors at 0x12001400 and above are plain stores",
   [](std::vector<std::string>&) {
     gsPrivWrite32(kCsr + 0x400, 0x201);
     EXPECT_EQ(eeGsPrivRegs.CSR, 0x201u);
     gsPrivWrite64Control(kBusdir + 0x400, 1);
     EXPECT_EQ(eeHwRegister32(EeReg::GifStat), 0u);
     EXPECT_EQ(eeGsPrivRegs.BUSDIR, 1u);
   }},
};

TEST_F(EeGsPrivilegedTest, RegisterCases)
{
  for (const PrivCase& c : kCases)
  {
    SCOPED_TRACE(c.name);
    eeResetHardware();
    eeGsPrivRegs.CSR = 0;
    log.clear();
    c.run(log);
  }
}

TEST_F(EeGsPrivilegedTest, TurningTheBusAroundHandsTheActivePathsPacketToTheGSThread)
{
  ASSERT_TRUE(gs.StartGSThread());
  for (uint32_t i = 0; i < 32; i++)
    gs.path_buffers[2][0x100 + i] = static_cast<uint8_t>(i);
  GifPath& path3 = gifUnit.paths[2];
  path3.parseOffset = 0x140;
  path3.packet = GifPacket{0x100, 32, 0, 0};
  eeHwRegister32(EeReg::GifStat) = 3u << 10;
  gsPrivWrite64Control(kBusdir, 1);
  EXPECT_EQ(path3.packet.offset, 0x140u);
  EXPECT_EQ(path3.packet.size, 0u);

  // A packet whose tag is still being consumed stays with its path.
  path3.packet = GifPacket{0x140, 16, 0, 0};
  path3.tagActive = true;
  gsPrivWrite64Control(kBusdir, 1);
  EXPECT_EQ(path3.packet.size, 16u);

  // A VU1-thread packet of PATH1 goes as its own command.
  gs.PushVU1Packet(0, 0, 0);
  gifUnit.paths[0].packet = GifPacket{0, kGifVu1ThreadPacket, 0, 0};
  eeHwRegister32(EeReg::GifStat) = 1u << 10;
  gsPrivWrite64Control(kBusdir, 1);
  EXPECT_EQ(gifUnit.paths[0].packet.size, 0u);

  MTGS::WaitGS(false, false, false);
  const auto transfers = gs.Inspect([](FakeMTGSLinks& l) { return l.transfers; });
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0], std::vector<uint8_t>(gs.path_buffers[2].begin() + 0x100, gs.path_buffers[2].begin() + 0x120));
  EXPECT_EQ(gs.VU1PacketsOutstanding(), 0u);
}

TEST_F(EeGsPrivilegedTest, EachVsyncHandsTheDisplayRegistersToTheGSThread)
{
  ASSERT_TRUE(gs.StartGSThread());
  eeGsPrivRegs.CSR = 0x2000;
  gsPrivWrite32(kPmode, 0x11);
  gsPrivWrite64(kBgcolor, 0xBB);
  gsOnVsyncStart();
  for (const uint32_t address : {kPmode, kDispfb1, kDispfb2})
  {
    gsPrivWrite64Display(address, 0x22);
    gsOnVsyncStart();
  }
  gsOnVsyncStart();
  gsPrivWrite64Display(kSmode1, 0);
  gsOnVsyncStart();

  EXPECT_EQ(gs.VsyncsReceived(), 6u);
  const auto vsyncs = gs.Inspect([](FakeMTGSLinks& l) { return l.vsyncs; });
  std::vector<bool> written;
  for (const FakeMTGSLinks::Vsync& v : vsyncs)
    written.push_back(v.registers_written);
  EXPECT_EQ(written, (std::vector<bool>{false, true, true, true, false, false}));
  EXPECT_EQ(vsyncs[0].pmode, 0x11u);
  EXPECT_EQ(vsyncs[0].bgcolor, 0xBBu);
  EXPECT_EQ(vsyncs[1].pmode, 0x22u);
  // CSR's FIELD bit picks the field the GS shows.
  EXPECT_EQ(vsyncs[0].field, 0u);
  EXPECT_EQ(vsyncs[0].csr, 0x2000u);
}

TEST_F(EeGsPrivilegedTest, TheGsResetClearsTheBlockAndTheModeAndRetimesTheVideo)
{
  ASSERT_TRUE(gs.StartGSThread());
  std::memset(&eeGsPrivRegs, 0x5A, sizeof(eeGsPrivRegs));
  gsVideoMode = 3;
  gsResetPrivilegedRegs();
  EXPECT_EQ(gsVideoMode, 0u);
  EXPECT_EQ(eeGsPrivRegs.CSR | eeGsPrivRegs.IMR | eeGsPrivRegs.PMODE, 0u);
  EXPECT_EQ(eeVideoTiming.framesPerSecond, 30.0);
  MTGS::WaitGS(false, false, false);
  const auto calls = gs.Inspect([](FakeMTGSLinks& l) { return l.calls; });
  EXPECT_EQ(calls.back(), "reset hardware");
}

TEST_F(EeGsPrivilegedTest, TheSaveStateSectionHoldsTheBlockAndTheMode)
{
  std::memset(&eeGsPrivRegs, 0x3C, sizeof(eeGsPrivRegs));
  gsVideoMode = 11;
  std::vector<uint8_t> data;
  memSavingState save(data);
  ASSERT_TRUE(eeFreezeGsRegisters(save));
  ASSERT_EQ(data.size(), 8192u + 4);
  EXPECT_EQ(data[8192], 11);

  std::memset(&eeGsPrivRegs, 0, sizeof(eeGsPrivRegs));
  gsVideoMode = 0;
  memLoadingState load(data);
  ASSERT_TRUE(eeFreezeGsRegisters(load));
  EXPECT_EQ(gsVideoMode, 11u);
  EXPECT_EQ(eeGsPrivRegs.CSR, 0x3C3C3C3C3C3C3C3Cull);
  // Loading runs no side effect: the video is re-timed by the loader afterwards.
  EXPECT_EQ(eeVideoTiming.videoMode, 0u);

  // A state that ends early fails.
  data.resize(100);
  memLoadingState short_load(data);
  EXPECT_FALSE(eeFreezeGsRegisters(short_load));
}

} // namespace
