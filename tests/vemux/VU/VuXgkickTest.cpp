// VU1's XGKICK into PATH1: a GIF packet kicked from a micro program reaches the GS byte for byte
// as the packet itself, also across the end of VU1 memory; two VU1 cycles per quadword; the size
// walk of the tag chain; the oversize chain; and VIF1's wait for the GIF ending with the chain.
#include "VuLowerWords.h"
#include "VuPath1Test.h"

#include "VuXgkickPackets.h"

#include "vemux/VU/VuXgkick.h"

#include <stddef.h>
#include <stdint.h>

#include "common/LogRecorder.h"

namespace {

using namespace LowerWord;

constexpr uint32_t kVif1Stat = 0x10003C00;

class VuXgkickTest : public VuPath1Test
{
protected:
  // What the GS thread received since the last call.
  std::vector<uint8_t> Received() { return Path1().TakeBytes(); }

  static std::vector<uint8_t> Packet(size_t count) { return XgkickPacket(count); }
  static void Place(const std::vector<uint8_t>& bytes, uint32_t at) { PlaceInVu1(bytes, at); }

  // IADDIU VI1, VI0, quadword; XGKICK VI1; then `pairs` NOPs, the last with E.
  static std::vector<Pair> KickProgram(uint32_t quadword, int pairs)
  {
    std::vector<Pair> program = {{Upper::kNop, Iaddiu(1, 0, quadword)}, {Upper::kNop, Group(0, 27, 0, 0, 1)}};
    for (int i = 0; i < pairs; ++i)
      program.push_back({Upper::kNop | (i == pairs - 1 ? UpperBits::E : 0), Lower::kNop});
    program.push_back({Upper::kNop, Lower::kNop});
    return program;
  }
};

TEST_F(VuXgkickTest, KickedPacketReachesTheGsAsThePacketItselfAcrossTheWrap)
{
  for (const uint32_t quadword : {0x000u, 0x3FFu, 0x3FDu, 0x123u})
  {
    SCOPED_TRACE(quadword);
    ResetUnits();
    VuPath1Thread::ResetGif();
    const std::vector<uint8_t> packet = Packet(5);
    Place(packet, quadword * 16);
    Load(1, KickProgram(quadword, 40));
    Run(1);
    EXPECT_EQ(Received(), packet);
    EXPECT_EQ(vu1Regs.xgkickEnabled, 0u);
    EXPECT_EQ(vpuStat() & VpuStat::Vu1Xgkick, 0u);
  }
}

TEST_F(VuXgkickTest, TransferSendsOneQuadwordPerTwoCyclesAndSplitsAtTheEnd)
{
  // A 64-byte tag at 0x3FE0: with 5 cycles of credit two quadwords go, one cycle is kept.
  Place(Packet(3), 0x3FE0);
  vu1Regs.xgkickAddress = 0x3FE0;
  vu1Regs.xgkickEnabled = 1;
  vu1XgkickTransfer(5, false);
  EXPECT_EQ(vu1Regs.xgkickAddress, 0x0000u); // two quadwords up to the end, then address 0
  EXPECT_EQ(vu1Regs.xgkickSizeRemaining, 32u);
  EXPECT_EQ(vu1Regs.xgkickCycleCount, 1u);
  vu1XgkickTransfer(1, false);
  EXPECT_EQ(vu1Regs.xgkickAddress, 0x0010u);
  EXPECT_EQ(vu1Regs.xgkickCycleCount, 0u);
  vu1XgkickTransfer(2, false);
  EXPECT_EQ(vu1Regs.xgkickEnabled, 1u); // the first tag had no EOP
  vu1XgkickTransfer(2, false);
  EXPECT_EQ(vu1Regs.xgkickEnabled, 0u);
  EXPECT_EQ(vu1Regs.xgkickAddress, 0x0030u);
}

// A flush charges two cycles per quadword to VU1 while it runs (a kick meeting a running one);
// at the program's end VU1 has already stopped and is charged nothing.
TEST_F(VuXgkickTest, FlushChargesARunningVu1Only)
{
  const std::vector<uint8_t> packet = Packet(20); // 22 quadwords
  Place(packet, 0);
  vpuStat() |= VpuStat::Vu1Running;
  vu1Regs.xgkickEnabled = 1;
  vu1XgkickTransfer(0, true);
  EXPECT_EQ(vu1Regs.cycle, 2u * 22);
  EXPECT_EQ(Received(), packet);

  ResetUnits();
  VuPath1Thread::ResetGif();
  Place(packet, 0);
  Load(1, KickProgram(0, 1));
  Run(1);
  // Pairs at cycles 1-4; the kick at 2 sends one quadword by 4, the end's flush the rest.
  EXPECT_EQ(vu1Regs.cycle, 4u);
  EXPECT_EQ(vu1Regs.xgkickEnabled, 0u);
}

TEST_F(VuXgkickTest, ChainEndReleasesVif1WaitingForTheGif)
{
  eeCpuRegs.pendingEvents = 0;
  eeHwRegister32(kVif1Stat) = kVif1StatVgw;
  Place(Packet(1), 0);
  vu1Regs.xgkickEnabled = 1;
  vpuStat() |= VpuStat::Vu1Xgkick;
  vu1XgkickTransfer(0, true);
  EXPECT_EQ(eeHwRegister32(kVif1Stat) & kVif1StatVgw, 0u);
  EXPECT_NE(eeCpuRegs.pendingEvents & (1u << kEeEventVif1Dma), 0u);
  EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventVif1Dma], 8);
  EXPECT_EQ(vpuStat() & VpuStat::Vu1Xgkick, 0u);
}

TEST_F(VuXgkickTest, OversizeChainIsLoggedSendsNothingAndEndsTheKick)
{
  const std::vector<uint8_t> image = Bytes(GifTag(0x7FFF, true, 2, 1, 0)); // 0x7FFF0 data bytes
  Place(image, 0);
  eeHwRegister32(kVif1Stat) = kVif1StatVgw;
  const LogRecorder log(4);
  Load(1, KickProgram(0, 4));
  Run(1);
  EXPECT_NE(log.Text().find("Gif Unit - GS packet size exceeded VU memory size!"), std::string::npos);
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(vpuStat() & VpuStat::Vu1Xgkick, 0u);
  EXPECT_EQ(eeHwRegister32(kVif1Stat) & kVif1StatVgw, 0u);
}

TEST_F(VuXgkickTest, PacketSizeWalksOneTagOrTheChainBySettings)
{
  // REGLIST 1 x 3 is 32 data bytes, PACKED 1 x 3 48, REGLIST 1 x 2 16 (24 rounded down).
  constexpr struct
  {
    uint32_t flg, nreg, bytes;
  } kSingle[] = {{1, 3, 16 + 32}, {0, 3, 16 + 48}, {1, 2, 16 + 16}, {2, 0, 16 + 16}, {0, 0, 16 + 256}};
  for (const auto& c : kSingle)
  {
    SCOPED_TRACE(testing::Message() << "flg " << c.flg << " nreg " << c.nreg);
    Place(Bytes(GifTag(1, true, c.flg, c.nreg, 0)), 0x3FF0);
    EXPECT_EQ(gifUnit.Path1PacketSize(0, vu1Regs.dataMem, 0x3FF0, 0xFFFFFFFF, false), c.bytes | 0x80000000u);
  }
  // Two tags: 16 + 16 bytes without EOP, then 16 + 16 with EOP.
  std::vector<uint8_t> chain = Bytes(GifTag(1, false, 2, 0, 0));
  chain.resize(32);
  const std::vector<uint8_t> last = Bytes(GifTag(1, true, 2, 0, 0));
  chain.insert(chain.end(), last.begin(), last.end());
  Place(chain, 0x100);
  struct Row
  {
    bool fix, flush, recompiler;
    uint32_t answer;
  };
  constexpr Row kRows[] = {
      {true, true, false, 64 | 0x80000000u}, {true, false, true, 32},          {false, true, false, 64 | 0x80000000u},
      {false, true, true, 64},               {false, false, true, 64},         {false, false, false, 32},
  };
  for (const Row& r : kRows)
  {
    SCOPED_TRACE(testing::Message() << r.fix << r.flush << r.recompiler);
    g_emulator_config.Gamefixes.XGKick = r.fix;
    g_emulator_config.Cpu.Recompiler.EnableVU1 = r.recompiler;
    EXPECT_EQ(gifUnit.Path1PacketSize(0, vu1Regs.dataMem, 0x100, 0xFFFFFFFF, r.flush), r.answer);
  }
}

// A flush whose chain answer does not mark the end still ends the kick after that chain.
TEST_F(VuXgkickTest, FlushEndsAfterOneChainWhenTheAnswerCarriesNoEnd)
{
  g_emulator_config.Cpu.Recompiler.EnableVU1 = true;
  const std::vector<uint8_t> packet = Packet(2);
  Place(packet, 0);
  Place(packet, 0x40);
  vu1Regs.xgkickEnabled = 1;
  vu1XgkickTransfer(0, true);
  EXPECT_EQ(vu1Regs.xgkickEnabled, 0u);
  EXPECT_EQ(vu1Regs.xgkickAddress, 0x40u);
}

// A flush that finds a tag under way, measured one tag at a time while VU1 ran, sends that tag's
// rest and then the rest of its chain.
TEST_F(VuXgkickTest, FlushAfterATagUnderWaySendsTheRestOfTheChain)
{
  const std::vector<uint8_t> packet = Packet(3); // a tag of three writes, then the EOP tag
  Place(packet, 0);
  vu1Regs.xgkickEnabled = 1;
  vu1XgkickTransfer(2, false);
  EXPECT_EQ(vu1Regs.xgkickSizeRemaining, 48u);
  vu1XgkickTransfer(0, true);
  EXPECT_EQ(Received(), packet);
  EXPECT_EQ(vu1Regs.xgkickEnabled, 0u);
}

} // namespace
