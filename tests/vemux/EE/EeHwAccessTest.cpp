// The hardware window's accessors: one table of reads and one of writes over every page and width,
// each row on the same freshly set-up machine, then the stateful reads (FIFO ports, SIF2, the
// RDRAM devices, the serial receive FIFO, the spinning INTC_STAT read).
#include "EeMachineFixture.h"
#include "common/LogRecorder.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeHwAccess.h"
#include "vemux/EE/EeTimers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

u128 Quad(uint64_t low, uint64_t high = 0)
{
  return u128::From64(low, high);
}

u128 Read(uint32_t address, int width)
{
  const VtlbAccessorSet set = eeHwAccessorSet((address >> 12) & 0xF, false);
  switch (width)
  {
    case 8: return Quad(set.read8(address));
    case 16: return Quad(set.read16(address));
    case 32: return Quad(set.read32(address));
    case 64: return Quad(set.read64(address));
    default: return set.read128(address);
  }
}

void Write(uint32_t address, int width, u128 value)
{
  const VtlbAccessorSet set = eeHwAccessorSet((address >> 12) & 0xF, false);
  switch (width)
  {
    case 8: set.write8(address, static_cast<uint8_t>(value.u64[0])); break;
    case 16: set.write16(address, static_cast<uint16_t>(value.u64[0])); break;
    case 32: set.write32(address, static_cast<uint32_t>(value.u64[0])); break;
    case 64: set.write64(address, value.u64[0]); break;
    default: set.write128(address, &value); break;
  }
}

class EeHwAccessTest : public EeMachineTest
{
protected:
  // The same machine for every row: known register contents, FIFO data and serial input.
  void SetUpMachine()
  {
    eeResetHardware();
    g_emulator_config.Gamefixes.VIFFIFO = false;
    eeCounters[0] = EeCounter{0x4321, 0x2C3, 0x1234, 0x777, 2, 9, eeCpuRegs.cycle};
    eeCounters[1].hold = 0x888;
    eeHwRegister32(0x10000038) = 0xCAFE;
    eeHwRegister32(0x10001030) = 0xBEEF;
    eeHwRegister32(EeReg::Vif1ChannelMadr) = 0x1000;
    eeHwRegister32(EeReg::Vif1ChannelQwc) = 3;
    eeHwRegister32(0x1000A010) = 0xA0100001;
    eeHwRegister32(0x1000A014) = 0x5555;
    eeHwRegister32(0x1000A020) = 0xA0200002;
    eeHwRegister32(EeReg::SubBusControl) = 0x100;
    eeHwRegister32(0x1000F500) = 0xF500;
    units.vif1_fifo = {Quad(0x1111, 0x1112), Quad(0x2221, 0x2222), Quad(0x3331, 0x3332)};
    units.ipu_out_fifo = {Quad(0x7771, 0x7772), Quad(0x8881, 0x8882)};
    units.sif2_words = {0x11, 0x22, 0x33, 0x44, 0x55};
    eeSioRxQueue = {0x41, 0x42};
    log.clear();
  }
};

struct ReadCase
{
  uint32_t address;
  int width;
  u128 expected;
};

TEST_F(EeHwAccessTest, ReadsByPageAndWidth)
{
  const ReadCase kReads[] = {
    // Timers: 16 significant bits, the high halfword 0, wider reads repeat the zero-extended word.
    {0x10000010, 32, Quad(0x2C3)},
    {0x10000011, 8, Quad(0x02)},
    {0x10000012, 16, Quad(0)},
    {0x10000020, 64, Quad(0x1234)},
    {0x10000030, 128, Quad(0x777, 0x777)},
    {0x10000830, 32, Quad(0x888)},
    {0x10000038, 32, Quad(0xCAFE)},
    {0x10001030, 32, Quad(0xBEEF)},
    // IPU registers.
    {0x10002010, 32, Quad(0x1B002010)},
    {0x10002012, 16, Quad(0x1B00)},
    {0x10002020, 64, Quad(0x1B64000000002020ull)},
    {0x10002030, 128, Quad(0x1B64000000002030ull, 0x1B64000000002030ull)},
    // GIF, VIF0 and VIF1 registers.
    {0x10003020, 32, Quad(0xD0003020)},
    {0x10003810, 32, Quad(0xF0003810)},
    {0x10003C00, 64, Quad(0xF1003C00)},
    {0x10003C10, 128, Quad(0xF1003C10, 0xF1003C10)},
    // VIF0 and GIF FIFOs and the IPU input port read 0.
    {0x10004000, 128, Quad(0)},
    {0x10006008, 64, Quad(0)},
    {0x10007010, 32, Quad(0)},
    // VIF1 FIFO and IPU output: one quadword each, the addressed part of it.
    {0x10005004, 32, Quad(0)},
    {0x1000500C, 16, Quad(0)},
    {0x10005008, 32, Quad(0x1112)},
    {0x10005008, 64, Quad(0x1112)},
    {0x10005000, 128, Quad(0x1111, 0x1112)},
    {0x10007000, 32, Quad(0x7771)},
    {0x10007008, 64, Quad(0x7772)},
    {0x10007001, 8, Quad(0x77)},
    // DMA channels: the stored word; 64 bits zero-extended, 128 bits the doubleword twice.
    {0x1000A010, 32, Quad(0xA0100001)},
    {0x1000A013, 8, Quad(0xA0)},
    {0x1000A010, 64, Quad(0xA0100001)},
    {0x1000A010, 128, Quad(0xA0100001, 0xA0100001)},
    {0x1000A014, 32, Quad(0x5555)},
    {0x10009010, 32, Quad(0x1000)},
    // Page F.
    {0x1000F130, 32, Quad(0xF00)},
    {0x1000F240, 32, Quad(0xF0000102 | 0x100)},
    {0x1000F260, 32, Quad(0x1D000060)},
    {0x1000F410, 32, Quad(0)},
    {0x1000F430, 32, Quad(0)},
    {0x1000F520, 16, Quad(0x1201)},
    {0x1000F500, 64, Quad(0xF500)},
    {0x1000F304, 32, Quad(0x900F304)},
    {0x1000F306, 16, Quad(0x900)},
    {0x1000F310, 64, Quad(0x900F310)},
    {0x1000F3E0, 64, Quad(0x2200000011ull)},
    {0x1000F3F0, 128, Quad(0x1000F3F0, 0x128)},
    {0x1000F000, 128, Quad(0x0000002200000011ull, 0x0000004400000033ull)},
    {0x1000F1C0, 8, Quad(0x41)},
  };
  for (const ReadCase& c : kReads)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " width " << std::dec << c.width);
    SetUpMachine();
    EXPECT_EQ(Read(c.address, c.width), c.expected);
  }
}

TEST_F(EeHwAccessTest, TheVifFifoFixReadsMadrWhereTheChannelWillHaveGot)
{
  SetUpMachine();
  g_emulator_config.Gamefixes.VIFFIFO = true;
  EXPECT_EQ(Read(0x10009010, 32), Quad(0x1030));
  EXPECT_EQ(Read(0x10009011, 8), Quad(0x10));
  EXPECT_EQ(Read(0x10009010, 64), Quad(0x1030));
  EXPECT_EQ(Read(0x10009010, 128), Quad(0x1030, 0x1030));
  EXPECT_EQ(Read(0x10009020, 32), Quad(3));
}

TEST_F(EeHwAccessTest, FifoPortsTakeOneQuadwordPerAccessOfAnyWidth)
{
  SetUpMachine();
  for (uint32_t offset = 0; offset < 12; offset += 4)
    Read(0x10005000 + offset, 32);
  EXPECT_TRUE(units.vif1_fifo.empty());
  Read(0x10007010, 128);
  EXPECT_EQ(units.ipu_out_fifo.size(), 2u);
  // An 8-bit write to the IPU output port takes a quadword through its read, then is ignored.
  Write(0x10007000, 8, Quad(0xFF));
  EXPECT_EQ(units.ipu_out_fifo.size(), 1u);
  EXPECT_TRUE(log.empty());
}

TEST_F(EeHwAccessTest, Sif2WordsAreConsumedByWideReadsOfPageF)
{
  SetUpMachine();
  LogRecorder recorder(4);
  EXPECT_EQ(Read(0x1000F3E0, 64), Quad(0x2200000011ull));
  EXPECT_EQ(units.sif2_words.size(), 3u);
  EXPECT_EQ(Read(0x1000F000, 128).u32[0], 0x33u);
  // The last of the four words came from an empty FIFO.
  EXPECT_TRUE(units.sif2_words.empty());
  EXPECT_EQ(recorder.Text(), "64bit read from 1000f3e0 wibble\n128bit read from 1000f000 wibble\n");
}

TEST_F(EeHwAccessTest, TheRdramDevicesAnswerTheInitialisationTwice)
{
  SetUpMachine();
  eeRdramDeviceCounter = 0;
  struct Answer
  {
    uint32_t command, answer;
  };
  eeHwRegister32(EeReg::RdramCommand) = 0x00210000;
  EXPECT_EQ(Read(EeReg::RdramData, 32), Quad(0x1F));
  EXPECT_EQ(Read(EeReg::RdramData, 32), Quad(0x1F));
  EXPECT_EQ(Read(EeReg::RdramData, 32), Quad(0));
  // The command write restarts the devices unless the data register's bit 7 is set.
  eeHwRegister32(EeReg::RdramData) = 0x80;
  Write(EeReg::RdramCommand, 32, Quad(0x00210040));
  EXPECT_EQ(eeRdramDeviceCounter, 2u);
  eeHwRegister32(EeReg::RdramData) = 0;
  Write(EeReg::RdramCommand, 32, Quad(0x80210040));
  EXPECT_EQ(eeRdramDeviceCounter, 0u);
  EXPECT_EQ(eeHwRegister32(EeReg::RdramCommand), 0x00210040u);
  for (const Answer a : {Answer{0x00230000, 0x0D0D}, Answer{0x00240000, 0x90}, Answer{0x00400015, 0x15},
                         Answer{0x00210040, 0}, Answer{0x00990000, 0}})
  {
    eeHwRegister32(EeReg::RdramCommand) = a.command;
    EXPECT_EQ(Read(EeReg::RdramData, 32), Quad(a.answer)) << std::hex << a.command;
  }
}

TEST_F(EeHwAccessTest, TheSerialReceiveFifoPopsBytesAndShowsInItsStatus)
{
  SetUpMachine();
  EXPECT_EQ(Read(EeReg::SioReceive, 8), Quad(0x41));
  EXPECT_EQ(Read(EeReg::SioStatus, 32), Quad(0xF00));
  EXPECT_EQ(Read(EeReg::SioReceive, 8), Quad(0x42));
  EXPECT_EQ(Read(EeReg::SioReceive, 8), Quad(0));
  EXPECT_EQ(Read(EeReg::SioStatus, 32), Quad(0));
}

TEST_F(EeHwAccessTest, TheSpinningIntcStatReadMovesTheCycleAtMostOnceBetweenTests)
{
  SetUpMachine();
  const VtlbAccessorSet spin = eeHwAccessorSet(0xF, true);
  eeHwRegister32(EeReg::IntcStat) = 0x204;
  eeEventTest();
  const uint64_t next = eeCpuRegs.nextEventAt;
  eeCpuRegs.cycle += 8;
  EXPECT_EQ(spin.read32(EeReg::IntcStat), 0x204u);
  EXPECT_EQ(eeCpuRegs.cycle, eeCpuRegs.lastEventTestAt + 8); // too soon after the test
  eeCpuRegs.cycle += 1;
  EXPECT_EQ(spin.read16(EeReg::IntcStat + 2), 0u);
  EXPECT_EQ(eeCpuRegs.cycle, next);
  spin.read32(EeReg::IntcStat);
  EXPECT_EQ(eeCpuRegs.cycle, next);
  // Other addresses read as the plain reader does.
  EXPECT_EQ(spin.read32(0x1000F260), 0x1D000060u);

  // Never in PS1 mode.
  eeEventTest();
  iop.hw[0x1F801450] = 8;
  eeCpuRegs.cycle += 20;
  spin.read32(EeReg::IntcStat);
  EXPECT_EQ(eeCpuRegs.cycle, eeCpuRegs.lastEventTestAt + 20);
}

struct WriteCase
{
  const char* name;
  uint32_t address;
  int width;
  u128 value;
  // Checks the machine after the write; the log holds what reached the units.
  void (*check)(const std::vector<std::string>& log);
};

using Log = std::vector<std::string>;

const WriteCase kWrites[] = {
  {"a byte to a timer register merges into the word the timer reads", 0x10000021, 8, Quad(0x56),
   [](const Log&) { EXPECT_EQ(eeCounters[0].target & 0xFFFF, 0x5634u); }},
  {"a halfword to the timer count", 0x10000000, 16, Quad(0x77),
   [](const Log&) { EXPECT_EQ(eeCounters[0].count, 0x77u); }},
  {"a timer page word outside the registers is stored", 0x10000808, 32, Quad(0xABCD),
   [](const Log&) { EXPECT_EQ(eeHwRegister32(0x10000808), 0xABCDu); }},
  {"128 bits to a timer write its low word", 0x10000820, 128, Quad(0xFFFF00000042ull, 0x99),
   [](const Log&) { EXPECT_EQ(eeCounters[1].target, 0x42u); }},
  {"an IPU register the unit keeps is stored", 0x10002010, 32, Quad(0x31),
   [](const Log& log) {
     EXPECT_EQ(log, (Log{"IpuWrite 10002010 31"}));
     EXPECT_EQ(eeHwRegister32(0x10002010), 0x31u);
   }},
  {"64 bits to the IPU are stored whole", 0x10002020, 64, Quad(0x1122334455667788ull),
   [](const Log&) { EXPECT_EQ(eeHwRegister64(0x10002020), 0x1122334455667788ull); }},
  {"128 bits to the IPU go as their low doubleword", 0x10002030, 128, Quad(0x5, 0x6),
   [](const Log& log) {
     EXPECT_EQ(log, (Log{"IpuWrite64 10002030 5"}));
     EXPECT_EQ(eeHwRegister64(0x10002030), 5u);
     EXPECT_EQ(eeHwRegister32(0x10002038), 0u);
   }},
  {"GIF_CTRL 0x9 resets the GIF unit and leaves the pause off", EeReg::GifCtrl, 32, Quad(0x9),
   [](const Log&) {
     EXPECT_EQ(eeHwRegister32(EeReg::GifCtrl), 0u);
     EXPECT_EQ(eeHwRegister32(EeReg::GifStat), 0u);
     EXPECT_EQ(gifUnit.paths[2].packet.size, 0u);
   }},
  {"GIF_CTRL 0x8 pauses; other bits are dropped", EeReg::GifCtrl, 32, Quad(0xFE),
   [](const Log&) {
     EXPECT_EQ(eeHwRegister32(EeReg::GifCtrl), 0x8u);
     EXPECT_EQ(eeHwRegister32(EeReg::GifStat), 0x1F000009u);
     EXPECT_EQ(gifUnit.paths[2].packet.size, 0x40u);
   }},
  {"GIF_MODE unmasks PATH3 of an idle GIF without restarting it", EeReg::GifMode, 32, Quad(0x4),
   [](const Log&) {
     EXPECT_EQ(eeHwRegister32(EeReg::GifMode), 0x4u);
     EXPECT_EQ(eeHwRegister32(EeReg::GifStat), 0x1F000004u);
     EXPECT_EQ(eeCpuRegs.pendingEvents, 0u);
   }},
  {"GIF_STAT and the further GIF registers are stored", 0x10003030, 32, Quad(0x123),
   [](const Log&) { EXPECT_EQ(eeHwRegister32(0x10003030), 0x123u); }},
  {"VIF0 keeps what its unit accepts, VIF1 what it does not refuse", 0x10003810, 64, Quad(0x900000007ull),
   [](const Log& log) {
     EXPECT_EQ(log, (Log{"Vif0Write 10003810 7"}));
     EXPECT_EQ(eeHwRegister32(0x10003810), 7u);
     Write(0x10003C10, 32, Quad(8));
     EXPECT_EQ(eeHwRegister32(0x10003C10), 0u);
   }},
  {"a word to the VIF0 FIFO goes as a zeroed quadword with the word in its lane", 0x10004008, 32, Quad(0xAA),
   [](const Log& log) { EXPECT_EQ(log, (Log{"Vif0Fifo aa:0"})); }},
  {"a doubleword to the VIF1 FIFO", 0x10005008, 64, Quad(0xBB),
   [](const Log& log) { EXPECT_EQ(log, (Log{"Vif1Fifo bb:0"})); }},
  {"a quadword to the GIF FIFO", 0x10006000, 128, Quad(0xC1, 0xC2),
   [](const Log& log) { EXPECT_EQ(log, (Log{"GifFifo c2:c1"})); }},
  {"the IPU input port takes words; the output port ignores writes", 0x10007014, 32, Quad(0xD),
   [](const Log& log) {
     Write(0x10007004, 32, Quad(0xE));
     EXPECT_EQ(log, (Log{"IpuInFifo 0:d00000000"}));
   }},
  {"64 bits to a DMA register write its low word, as the controller leaves it", 0x1000A020, 64,
   Quad(0x77777777000000F0ull),
   [](const Log& log) {
     EXPECT_EQ(log, (Log{"DmacWrite 1000a020 f0"}));
     EXPECT_EQ(eeHwRegister32(0x1000A020), 0xF0u ^ 0x3u);
     EXPECT_EQ(eeHwRegister32(0x1000A024), 0u);
   }},
  {"a byte to DMAC_STAT acts alone, shifted to its lane", EeReg::DmacStat + 2, 8, Quad(0x40),
   [](const Log& log) { EXPECT_EQ(log, (Log{"DmacWrite 1000e010 400000"})); }},
  {"a byte to INTC_STAT clears only its own bits", EeReg::IntcStat, 8, Quad(0x04),
   [](const Log&) { EXPECT_EQ(eeHwRegister32(EeReg::IntcStat), 0xFFFFFFFBu); }},
  {"a word to 0x1000F004 acts as INTC_STAT", 0x1000F004, 32, Quad(0xFF00),
   [](const Log&) { EXPECT_EQ(eeHwRegister32(EeReg::IntcStat), 0xFFFF00FFu); }},
  {"INTC_MASK toggles the low 16 bits written as 1 and runs the INTC test", EeReg::IntcMask, 32, Quad(0x30005),
   [](const Log&) {
     EXPECT_EQ(eeHwRegister32(EeReg::IntcMask), 0x6u);
     EXPECT_EQ(eeCpuRegs.nextEventAt, eeCpuRegs.cycle + 4);
   }},
  {"bytes 2 and 3 of INTC_MASK toggle nothing, yet the INTC test runs", EeReg::IntcMask + 2, 8, Quad(0xFF),
   [](const Log&) {
     EXPECT_EQ(eeHwRegister32(EeReg::IntcMask), 0x3u);
     EXPECT_EQ(eeCpuRegs.nextEventAt, eeCpuRegs.cycle + 4);
   }},
  {"0x1000F220 sets and 0x1000F230 clears bits of their words", 0x1000F220, 32, Quad(0x0F0),
   [](const Log&) {
     EXPECT_EQ(eeHwRegister32(0x1000F220), 0xFF0u);
     Write(0x1000F230, 32, Quad(0x30));
     EXPECT_EQ(eeHwRegister32(0x1000F230), 0xCCu);
   }},
  {"the sub-bus control interrupts the IOP and keeps bit 8 only", EeReg::SubBusControl, 32, Quad(0x40000),
   [](const Log& log) {
     EXPECT_EQ(log, (Log{"RaiseIrq 1"}));
     EXPECT_EQ(eeHwRegister32(EeReg::SubBusControl), 0u);
   }},
  {"sub-bus bit 19 switches the IOP into PS1 mode, keeping its cycle count", EeReg::SubBusControl, 32,
   Quad(0x80100),
   [](const Log& log) {
     EXPECT_EQ(log, (Log{"ResetCpu", "SetClockRate 33868800", "ResetSpu2 ps1", "SetCdromSectorPeriod",
                         "SetHwRegister 528487504 8", "SetHwRegister 528486520 1"}));
     EXPECT_EQ(Ee::IopLinks().Cycle(), 5000u);
     EXPECT_EQ(eeHwRegister32(EeReg::SubBusControl), 0x100u);
   }},
  {"DMAC_ENABLEW stores what the controller leaves", EeReg::DmacEnableW, 32, Quad(0x11201),
   [](const Log& log) {
     EXPECT_EQ(log, (Log{"DmacWrite 1000f590 11201"}));
     EXPECT_EQ(eeHwRegister32(EeReg::DmacEnableW), 0x11202u);
   }},
  {"the PS1 graphics window goes to the IOP side and stores nothing", 0x1000F3C4, 32, Quad(0x99),
   [](const Log& log) {
     EXPECT_EQ(log, (Log{"PgifWrite32 268497860 153"}));
     EXPECT_EQ(eeHwRegister32(0x1000F3C4), 0u);
   }},
  {"128 bits to the PS1 graphics window go whole", 0x1000F3C0, 128, Quad(0x98, 0x97),
   [](const Log& log) { EXPECT_EQ(log, (Log{"PgifWrite128 268497856 152"})); }},
  {"any other page-F word is stored", 0x1000F504, 64, Quad(0x1234567800000042ull),
   [](const Log&) { EXPECT_EQ(eeHwRegister64(0x1000F500), 0x420000F500ull); }},
};

TEST_F(EeHwAccessTest, WritesByPageAndWidth)
{
  for (const WriteCase& c : kWrites)
  {
    SCOPED_TRACE(c.name);
    SetUpMachine();
    units.dmac_write_xor = 0x3;
    iop.cycle = 5000;
    for (GifPath& path : gifUnit.paths)
      path.packet = GifPacket{0, 0x40, 0, 0};
    eeHwRegister32(EeReg::GifStat) = 0x1F000001;
    eeHwRegister32(EeReg::IntcStat) = 0xFFFFFFFF;
    eeHwRegister32(EeReg::IntcMask) = 0x3;
    eeHwRegister32(0x1000F220) = 0xF00;
    eeHwRegister32(0x1000F230) = 0xFC;
    eeCpuRegs.cop0[Cop0::Status] = 0x10401;
    eeCpuRegs.nextEventAt = eeCpuRegs.cycle + 1000;
    Write(c.address, c.width, c.value);
    c.check(log);
  }
}

TEST_F(EeHwAccessTest, NarrowWritesToClearAndToggleRegistersLog)
{
  SetUpMachine();
  LogRecorder recorder(4);
  Write(EeReg::IntcMask + 3, 8, Quad(0x80));
  Write(EeReg::DmacStatAlias + 2, 16, Quad(0x8001));
  EXPECT_EQ(recorder.Text(), "8bit write mem = 1000f013 value 80\n16bit write mem = 1000e102 value 8001\n");
  EXPECT_EQ(log, (Log{"DmacWrite 1000e100 80010000"}));
}

TEST_F(EeHwAccessTest, UnmaskingPath3WhileTheGifWaitsRestartsItsDma)
{
  for (const bool channel_running : {true, false})
  {
    SCOPED_TRACE(channel_running);
    SetUpMachine();
    LogRecorder recorder(4);
    eeHwRegister32(EeReg::GifStat) = 1;
    eeHwRegister32(EeReg::GifChannelChcr) = channel_running ? 0x100 : 0;
    units.gif_fifo_has_data = !channel_running;
    Write(EeReg::GifMode, 32, Quad(0));
    EXPECT_EQ(recorder.Text(), "GIF Mode cancelling P3 Disable\n");
    EXPECT_EQ(eeCpuRegs.pendingEvents, 1u << kEeEventGifDma);
    EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventGifDma], 8);
    EXPECT_EQ(eeHwRegister32(EeReg::GifStat), 0u);
    eeCancelEvent(kEeEventGifDma);
  }
}

} // namespace
