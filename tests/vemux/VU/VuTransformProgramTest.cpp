// A whole micro program on VU1: a 3D transform of a triangle list (matrix and offset loaded from
// data memory, a MULA/MADDA/MADD chain per vertex, DIV for the perspective divide, FTOI4) whose
// XYZ2 quadwords complete a GIF packet that XGKICK sends to the GS. The numpy model of the same
// program (vu-transform-model.py) writes the corners it expects and the packet a host would submit
// straight; both roads must leave the same GS local memory and the same draws.
#include "VuGsFixture.h"
#include "VuMachineFixture.h"
#include "VuTransformProgram.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace VuTransform;

// The VU machine of the VU tests, set up and torn down by the GS fixture below.
class VuMachine : public VuMachineTest
{
public:
  using VuMachineTest::Load;
  using VuMachineTest::Run;
  using VuMachineTest::SetUp;
  using VuMachineTest::TearDown;

private:
  void TestBody() override {}
};

using VuTransformProgramTest = VuGsTest<VuMachine>;

void PlaceWords(const std::vector<uint32_t>& words, uint32_t quadword)
{
  std::memcpy(vu1Regs.dataMem + quadword * 16, words.data(), words.size() * 4);
}

TEST_F(VuTransformProgramTest, KickedTriangleListDrawsWhatTheModelsPacketDrawsStraight)
{
  const TransformModel model = ReadModel(VU_TRANSFORM_MODEL);
  const uint32_t count = static_cast<uint32_t>(model.vertices.size() / 4);
  ASSERT_GT(count, 0u);
  ASSERT_EQ(model.corners.size(), model.vertices.size());
  const uint32_t header_quadwords = static_cast<uint32_t>(model.header.size() / 2);
  const uint32_t out = kPacket + header_quadwords;

  PlaceWords(model.matrix, kMatrix);
  PlaceWords(model.offset, kOffset);
  PlaceWords(model.vertices, kVertices);
  std::memcpy(vu1Regs.dataMem + kPacket * 16, model.header.data(), model.header.size() * 8);
  m_machine.Load(1, TransformProgram(count, out));
  m_machine.Run(1, 100000);
  ASSERT_EQ(vpuStat() & VpuStat::Vu1Running, 0u) << "the program did not end";
  // The corners after FTOI4, before the GS sees them.
  std::vector<uint32_t> computed(model.corners.size());
  std::memcpy(computed.data(), vu1Regs.dataMem + out * 16, computed.size() * 4);
  EXPECT_EQ(computed, model.corners);
  const VuGsOutcome kicked = Take();

  std::vector<uint8_t> packet(model.header.size() * 8 + model.corners.size() * 4);
  std::memcpy(packet.data(), model.header.data(), model.header.size() * 8);
  std::memcpy(packet.data() + model.header.size() * 8, model.corners.data(), model.corners.size() * 4);
  gs->TransferPackets(packet.data(), static_cast<uint32_t>(packet.size() / 16));
  const VuGsOutcome straight = Take();

  ASSERT_EQ(straight.vertices.size(), count);
  EXPECT_EQ(straight.gs.draws, kicked.gs.draws);
  EXPECT_TRUE(straight.gs.memory == kicked.gs.memory);
  ASSERT_EQ(kicked.vertices.size(), count);
  for (uint32_t i = 0; i < count; ++i)
  {
    SCOPED_TRACE(i);
    EXPECT_EQ(kicked.vertices[i].X, model.corners[4 * i]);
    EXPECT_EQ(kicked.vertices[i].Y, model.corners[4 * i + 1]);
    EXPECT_EQ(kicked.vertices[i].Z, model.corners[4 * i + 2]);
    EXPECT_EQ(std::memcmp(&kicked.vertices[i], &straight.vertices[i], sizeof(GSDrawVertex)), 0);
  }
  for (const uint64_t draw : straight.gs.draws)
    EXPECT_EQ(draw & 7, 3u); // triangles
}

} // namespace
