// XGKICK in compiled programs against the interpreter: consecutive kicks, kicks among stores with a
// transfer in flight, one longer than the next kick's credit, the wrapped address, a packet across
// the end of memory, a chain larger than VU1 memory, with the "XgKickHack" fix off and on, and VU0,
// which has no XGKICK.
#include "MicroVuCompileFixture.h"

#include "tests/vemux/VU/VuXgkickPackets.h"

#include "vemux/DMA/GifUnit.h"

namespace {

constexpr uint32_t kVif1StatAddress = 0x10003C00;

using MicroVuKickProgramTest = MicroVuCompileTest;

struct KickRow
{
  const char* what;
  int unit;
  bool streamed;
  std::vector<Pair> pairs;
  // GIF packets of n A+D writes at quadword q.
  std::vector<std::pair<uint32_t, size_t>> packets;
  // Quadword of a tag whose chain is larger than VU1 memory (0: none).
  uint32_t oversizeAt = 0;
};

TEST_F(MicroVuKickProgramTest, XgkickEdgeCases)
{
  // The bytes and their order on PATH1 equal the interpreter's, whichever timing the recompiler
  // uses: the whole packet when the delayed kick falls due, or eight bytes a cycle with the fix.
  auto iaddiu = [](uint32_t it, uint32_t imm) { return Pair{kNopUpper, Imm15(0x08, it, 0, imm)}; };
  auto kick = [](uint32_t is) { return Pair{kNopUpper, Group(0, 27, 0, 0, is)}; };
  const Pair nop{kNopUpper, kNopLower};
  const Pair store{kNopUpper, Imm11(0x01, 15, 0, 3, 0x300)}; // SQ.xyzw VF3, 0x300(VI0)
  const std::vector<Pair> twoKicks = {iaddiu(1, 0x10), iaddiu(2, 0x40), kick(1), kick(2), nop, nop, nop, nop};
  const std::vector<Pair> longFirst = {iaddiu(1, 0x10), iaddiu(2, 0x80), kick(1), kick(2), nop, nop};
  const std::vector<Pair> thenOversize = {iaddiu(1, 0x10), iaddiu(2, 0x80), kick(1), nop, nop, kick(2), nop, nop};
  const std::vector<Pair> kicksAndStores = {iaddiu(1, 0x10), iaddiu(2, 0x40), kick(1), store, nop,   store,
                                            nop,             nop,             store,   kick(2), store, nop};
  const KickRow rows[] = {
    {"two kicks in consecutive pairs", 1, false, twoKicks, {{0x10, 5}, {0x40, 3}}},
    {"two kicks in consecutive pairs with the fix", 1, true, twoKicks, {{0x10, 5}, {0x40, 3}}},
    {"a kick with a transfer in flight and stores between", 1, true, kicksAndStores, {{0x10, 30}, {0x40, 2}}},
    {"kicks and stores without the fix", 1, false, kicksAndStores, {{0x10, 30}, {0x40, 2}}},
    {"VI 0x400 starts at quadword 0", 1, false, {iaddiu(1, 0x400), kick(1), nop}, {{0, 4}}},
    {"VI 0x400 with the fix", 1, true, {iaddiu(1, 0x400), kick(1), nop}, {{0, 4}}},
    {"a packet across the end of memory", 1, false, {iaddiu(1, 0x3FD), kick(1), nop}, {{0x3FD, 6}}},
    {"a packet across the end with the fix", 1, true, {iaddiu(1, 0x3FD), kick(1), nop}, {{0x3FD, 6}}},
    {"a transfer longer than the next kick's 98 cycles of credit", 1, true, longFirst, {{0x10, 60}, {0x80, 3}}},
    {"a chain larger than VU1 memory", 1, false, thenOversize, {{0x10, 3}}, 0x80},
    {"a chain larger than VU1 memory with the fix", 1, true, thenOversize, {{0x10, 3}}, 0x80},
    {"XGKICK on VU0 sends nothing", 0, false, {iaddiu(1, 0x10), kick(1), nop}, {{0x10, 2}}},
  };
  for (const KickRow& row : rows)
  {
    // A settings change empties the caches: code compiled under the other timing goes.
    g_emulator_config.Gamefixes.XGKick = row.streamed;
    mVUResetUnit(mvuUnit0);
    mVUResetUnit(mvuUnit1);
    VuProgramImage image = Image(row.unit, row.pairs);
    for (const auto& [quadword, writes] : row.packets)
    {
      const std::vector<uint8_t> packet = XgkickPacket(writes);
      for (size_t i = 0; i < packet.size(); i++)
        image.data[(quadword * 16 + i) % image.data.size()] = packet[i];
    }
    if (row.oversizeAt)
    {
      const std::vector<uint32_t> tag = {0x7FFF | 0x8000u, (2u << 26) | (1u << 28), 0, 0};
      std::memcpy(image.data.data() + row.oversizeAt * 16, tag.data(), 16);
    }
    // VIF1 waits for PATH1; the end of the kick releases it.
    eeHwRegister32(kVif1StatAddress) = kVif1StatVgw;
    const VuOutcome reference = RunToEnd(Interpreter(row.unit), image);
    EXPECT_EQ(eeHwRegister32(kVif1StatAddress) & kVif1StatVgw, row.unit == 1 ? 0u : kVif1StatVgw) << row.what;
    eeHwRegister32(kVif1StatAddress) = kVif1StatVgw;
    const VuOutcome outcome = RunToEnd(Recompiler(row.unit), image);
    EXPECT_EQ(eeHwRegister32(kVif1StatAddress) & kVif1StatVgw, row.unit == 1 ? 0u : kVif1StatVgw) << row.what;
    EXPECT_EQ(VuFirstDifference(reference, outcome), "") << row.what;
    if (row.unit == 1)
    {
      EXPECT_FALSE(outcome.path1.empty()) << row.what;
    }
    else
    {
      EXPECT_TRUE(outcome.path1.empty()) << row.what;
    }
  }
  g_emulator_config.Gamefixes.XGKick = false;
}

} // namespace
