// A whole VIF1 packet, fed by hand through the FIFO port and as a DMA chain in EE memory:
// STCYCL, UNPACKs of the transform's matrix, offset, vertices and GIF packet header, MPG of the
// VU1 transform program, MSCAL, FLUSH (which waits for the program and its XGKICK), and DIRECT
// with a GIF register packet drawing a sprite. The GS must end with the same local memory and draws as when the model's triangle
// packet and the sprite packet are sent straight.
#include "VifDmaFixture.h"

#include "../DMA/ChainLayout.h"

#include "vemux/VU/VuGsFixture.h"
#include "vemux/VU/VuProgramControl.h"
#include "vemux/VU/VuTransformProgram.h"

namespace {

using namespace VuTransform;

constexpr uint32_t kStcycl = 0x01000000, kMscal = 0x14000000, kFlush = 0x11000000, kNop = 0;

using VifDmaTesting::UnpackV4;

class VifMachine : public VifMachineTest
{
public:
  using VifMachineTest::SetUp;
  using VifMachineTest::TearDown;

private:
  void TestBody() override {}
};

// The whole VIF1 packet, and the GS data the same picture takes when sent straight.
struct Scene
{
  std::vector<uint32_t> packet;
  std::vector<uint8_t> straight;
};

class VifEndToEndTest : public VuGsTest<VifMachine>
{
protected:
  void SetUp() override
  {
    VuGsTest::SetUp();
    g_emulator_config.Speedhacks.vu1Instant = false;
  }

  // The GS held the same memory and draws as it holds after the scene's straight data.
  void ExpectSameAsSentStraight(const GSOutcome& through_vif, const Scene& scene)
  {
    gs->TransferPackets(scene.straight.data(), static_cast<uint32_t>(scene.straight.size() / 16));
    const GSOutcome sent_straight = Take().gs;
    ASSERT_EQ(sent_straight.draws.size(), 2u);
    EXPECT_EQ(through_vif.draws, sent_straight.draws);
    EXPECT_TRUE(through_vif.memory == sent_straight.memory);
  }
};

void Append(std::vector<uint32_t>& out, const void* data, size_t bytes)
{
  const size_t at = out.size();
  out.resize(at + bytes / 4);
  std::memcpy(out.data() + at, data, bytes);
}

// A PACKED GIF packet of A+D writes: PRIM sprite, a colour and two corners.
std::vector<uint64_t> SpritePacket()
{
  return {4 | (1ull << 15) | (1ull << 60), 0xE, 6, 0x00, 0x80204060, 0x01, 0x01000100, 0x05, 0x02000300, 0x05};
}

Scene BuildScene()
{
  const TransformModel model = ReadModel(VU_TRANSFORM_MODEL);
  const uint32_t count = static_cast<uint32_t>(model.vertices.size() / 4);
  EXPECT_GT(count, 0u);
  const uint32_t header_quadwords = static_cast<uint32_t>(model.header.size() / 2);
  const std::vector<Pair> program = TransformProgram(count, kPacket + header_quadwords);
  const std::vector<uint64_t> sprite = SpritePacket();

  Scene scene;
  std::vector<uint32_t>& packet = scene.packet;
  packet = {kStcycl | 0x0404, UnpackV4(4, kMatrix)};
  Append(packet, model.matrix.data(), model.matrix.size() * 4);
  packet.push_back(UnpackV4(1, kOffset));
  Append(packet, model.offset.data(), model.offset.size() * 4);
  packet.push_back(UnpackV4(count, kVertices));
  Append(packet, model.vertices.data(), model.vertices.size() * 4);
  packet.push_back(UnpackV4(header_quadwords, kPacket));
  Append(packet, model.header.data(), model.header.size() * 8);
  packet.push_back(0x4A000000 | static_cast<uint32_t>(program.size() << 16));
  for (const Pair& pair : program)
    packet.insert(packet.end(), {pair.lower, pair.upper});
  packet.insert(packet.end(), {kMscal, kFlush});
  // DIRECT's data starts on a quadword.
  while (packet.size() % 4 != 3)
    packet.push_back(kNop);
  packet.push_back(0x50000000 | static_cast<uint32_t>(sprite.size() / 2));
  Append(packet, sprite.data(), sprite.size() * 8);
  EXPECT_EQ(packet.size() % 4, 0u);

  std::vector<uint8_t>& straight = scene.straight;
  straight.resize(model.header.size() * 8 + model.corners.size() * 4);
  std::memcpy(straight.data(), model.header.data(), model.header.size() * 8);
  std::memcpy(straight.data() + model.header.size() * 8, model.corners.data(), model.corners.size() * 4);
  straight.insert(straight.end(), reinterpret_cast<const uint8_t*>(sprite.data()),
                  reinterpret_cast<const uint8_t*>(sprite.data() + sprite.size()));
  return scene;
}

TEST_F(VifEndToEndTest, Vif1PacketDrawsWhatTheTrianglesAndTheSpriteSentStraightDraw)
{
  const Scene scene = BuildScene();
  const std::vector<uint32_t>& packet = scene.packet;
  for (size_t i = 0; i < packet.size(); i += 4)
    vif1FifoWrite(&packet[i]);
  // FLUSH holds the rest of the packet in the port while the program runs.
  EXPECT_GT(vifFifoHeldWords(1), 0u);
  vu1FinishMicroProgram(false);
  vifResumeFifo(1);
  EXPECT_EQ(vifFifoHeldWords(1), 0u);
  EXPECT_EQ(vif1State.cmd, 0u);
  ExpectSameAsSentStraight(Take().gs, scene);
}

// The same packet as a VIF1 DMA chain in EE memory: the channel waits at FLUSH through the VU
// wait event while VU1 runs as the EE's cycles pass, and the GS ends with the same picture.
TEST_F(VifEndToEndTest, Vif1ChainInMemoryDrawsTheSamePicture)
{
  const Scene scene = BuildScene();
  eeHwRegister32(EeReg::DmacCtrl) = 1;
  VifDmaTesting::StartChain(1, LayOutChain(Bytes(scene.packet), 21));
  VifDmaTesting::RunEvents();
  EXPECT_EQ(VifDmaTesting::Channel(1).CHCR & VifDmaTesting::kStr, 0u);
  EXPECT_EQ(vif1State.cmd, 0u);
  EXPECT_EQ(vpuStat() & VpuStat::Vu1Running, 0u);
  ExpectSameAsSentStraight(Take().gs, scene);
}

} // namespace
