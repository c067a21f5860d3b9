// The recompiler's XGKICK callbacks against the interpreter's transfer: the same fields and GIF
// chains send the same bytes to the recording GS.
#include "tests/vemux/VU/VuPath1Test.h"
#include "tests/vemux/VU/VuXgkickPackets.h"

#include "vemux/VU/VuXgkick.h"
#include "vemux/x86/microVU/MicroVuCallbacks.h"

#include "common/LogRecorder.h"

#include <functional>

namespace {

constexpr uint32_t kVif1Stat = 0x10003C00;

class MicroVuXgkickTest : public VuPath1Test
{
protected:
  std::vector<uint8_t> Received() { return Path1().TakeBytes(); }

  // Runs `send` on fresh units with `image` placed at byte `at` and a kick in flight from there;
  // returns what the GS received.
  std::vector<uint8_t> Kick(const std::vector<uint8_t>& image, uint32_t at, const std::function<void()>& send)
  {
    ResetUnits();
    VuPath1Thread::ResetGif();
    PlaceInVu1(image, at);
    vu1Regs.xgkickAddress = at;
    vu1Regs.xgkickEnabled = 1;
    send();
    return Received();
  }
};

TEST_F(MicroVuXgkickTest, TransferSendsThePacketAsTheInterpreterDoes)
{
  for (const uint32_t quadword : {0x000u, 0x3FFu, 0x3FDu, 0x123u})
  {
    SCOPED_TRACE(quadword);
    const std::vector<uint8_t> packet = XgkickPacket(5);
    const std::vector<uint8_t> recompiler = Kick(packet, quadword * 16, [quadword] { mVUXgkickTransfer(quadword); });
    const std::vector<uint8_t> interpreter = Kick(packet, quadword * 16, [] { vu1XgkickTransfer(0, true); });
    EXPECT_EQ(recompiler, packet);
    EXPECT_EQ(interpreter, packet);
  }
}

TEST_F(MicroVuXgkickTest, StepMovesEightBytesPerCreditCycle)
{
  // A 64-byte tag 16 bytes before the end of memory, then its EOP tag from address 0.
  const std::vector<uint8_t> packet = XgkickPacket(3);
  const std::vector<uint8_t> interpreter = Kick(packet, 0x3FF0, [] { vu1XgkickTransfer(0, true); });
  ResetUnits();
  VuPath1Thread::ResetGif();
  PlaceInVu1(packet, 0x3FF0);
  vu1Regs.xgkickAddress = 0x3FF0;
  vu1Regs.xgkickEnabled = 1;
  vu1Regs.xgkickCycleCount = 1;
  mVUXgkickStep(false);
  EXPECT_EQ(vu1Regs.xgkickAddress, 0x3FF0u) << "nothing below 2 cycles of credit";
  EXPECT_EQ(vu1Regs.xgkickSizeRemaining, 0u);
  vu1Regs.xgkickCycleCount = 5;
  mVUXgkickStep(false);
  // 40 bytes of credit: the 16 bytes up to the end of memory, then 24 from address 0.
  EXPECT_EQ(vu1Regs.xgkickAddress, 24u);
  EXPECT_EQ(vu1Regs.xgkickSizeRemaining, 40u); // the recompiler measures the whole chain
  EXPECT_EQ(vu1Regs.xgkickCycleCount, 0u);
  vu1Regs.xgkickCycleCount = 100;
  mVUXgkickStep(false);
  EXPECT_EQ(vu1Regs.xgkickEnabled, 0u);
  EXPECT_EQ(Received(), interpreter);
  EXPECT_EQ(interpreter, packet);
}

TEST_F(MicroVuXgkickTest, FlushSendsTheChainAndChargesVu1)
{
  const std::vector<uint8_t> packet = XgkickPacket(20); // 22 quadwords
  const std::vector<uint8_t> recompiler = Kick(packet, 0, [] { mVUXgkickStep(true); });
  EXPECT_EQ(vu1Regs.cycle, 22u * 2);
  EXPECT_EQ(vu1Regs.xgkickEnabled, 0u);
  const std::vector<uint8_t> interpreter = Kick(packet, 0, [] {
    vpuStat() |= VpuStat::Vu1Running;
    vu1XgkickTransfer(0, true);
  });
  EXPECT_EQ(recompiler, interpreter);
  EXPECT_EQ(recompiler, packet);
}

TEST_F(MicroVuXgkickTest, OversizeChainEndsTheKickAndReleasesVif1)
{
  const std::vector<uint8_t> image = Bytes(GifTag(0x7FFF, true, 2, 1, 0));
  const LogRecorder log(4);
  const std::vector<uint8_t> sent = Kick(image, 0, [] {
    eeHwRegister32(kVif1Stat) = kVif1StatVgw;
    vpuStat() |= VpuStat::Vu1Xgkick;
    vu1Regs.xgkickCycleCount = 8;
    mVUXgkickStep(false);
  });
  EXPECT_TRUE(sent.empty());
  EXPECT_NE(log.Text().find("Gif Unit - GS packet size exceeded VU memory size!"), std::string::npos);
  EXPECT_EQ(vu1Regs.xgkickEnabled, 0u);
  EXPECT_EQ(vpuStat() & VpuStat::Vu1Xgkick, 0u);
  EXPECT_EQ(eeHwRegister32(kVif1Stat) & kVif1StatVgw, 0u);
}

} // namespace
