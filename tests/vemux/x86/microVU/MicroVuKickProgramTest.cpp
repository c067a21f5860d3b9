// XGKICK in compiled programs against the interpreter: consecutive kicks, kicks among stores with a
// transfer in flight, one longer than the next kick's credit, the wrapped address, a packet across
// the end of memory, a chain larger than VU1 memory, with the "XgKickHack" fix off and on, and VU0,
// which has no XGKICK. With the fix, the cycles VU1 is charged when a kick completes the transfer
// still in flight.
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

struct CreditRow
{
  const char* what;
  // Pairs between the first kick and the second.
  std::vector<Pair> between;
  // VU1 cycles the second kick adds by completing the first packet (two a quadword still unsent).
  uint64_t recompiled;
  uint64_t interpreted;
};

TEST_F(MicroVuKickProgramTest, StreamedKickCompletesTheTransferInFlight)
{
  // With the fix the second kick completes the first packet (62 quadwords) before it starts its
  // own, and VU1 is charged two cycles for each quadword that was still to go. The charge is the
  // difference to the same program whose first kick is a NOP, which has no transfer in flight; the
  // program's end, where the recompiler also charges VU1 for the rest of the second packet and the
  // interpreter (VU1 stopped by then) does not, is the same in both and drops out.
  // The interpreter moves a transfer on at every pair; the recompiler only at instructions that
  // write VU memory (by the cycles since the last such point, less one) and at block ends, so
  // with pairs between the kicks it has more left to complete and charges more.
  auto iaddiu = [](uint32_t it, uint32_t imm) { return Pair{kNopUpper, Imm15(0x08, it, 0, imm)}; };
  auto kick = [](uint32_t is) { return Pair{kNopUpper, Group(0, 27, 0, 0, is)}; };
  const Pair nop{kNopUpper, kNopLower};
  const Pair store{kNopUpper, Imm11(0x01, 15, 0, 3, 0x300)}; // SQ.xyzw VF3, 0x300(VI0)
  std::vector<Pair> longWait(126, nop);
  longWait.push_back(store);
  const CreditRow rows[] = {
    {"consecutive kicks", {}, 124, 124},
    {"five pairs between that write no memory", {nop, nop, nop, nop, nop}, 124, 118},
    {"a store three cycles after the first kick sends one quadword", {nop, store, nop, nop, nop}, 122, 118},
    {"a store that lets the whole first packet go", longWait, 0, 0},
  };
  g_emulator_config.Gamefixes.XGKick = true;
  for (const CreditRow& row : rows)
  {
    std::vector<Pair> pairs = {iaddiu(1, 0x10), iaddiu(2, 0x80), kick(1)};
    pairs.insert(pairs.end(), row.between.begin(), row.between.end());
    pairs.insert(pairs.end(), {kick(2), nop, nop});
    std::vector<Pair> alone = pairs;
    alone[2] = nop;
    auto cycles = [&](BaseVUmicroCPU& provider, const std::vector<Pair>& program) {
      mVUResetUnit(mvuUnit1);
      VuProgramImage image = Image(1, program);
      for (const auto& [quadword, writes] : {std::pair<uint32_t, size_t>{0x10, 60}, {0x80, 3}})
      {
        const std::vector<uint8_t> packet = XgkickPacket(writes);
        std::memcpy(image.data.data() + quadword * 16, packet.data(), packet.size());
      }
      return RunToEnd(provider, image);
    };
    const VuOutcome recompiled = cycles(Recompiler(1), pairs);
    const VuOutcome interpreted = cycles(Interpreter(1), pairs);
    EXPECT_EQ(VuFirstDifference(interpreted, recompiled), "") << row.what;
    EXPECT_EQ(recompiled.regs.cycle - cycles(Recompiler(1), alone).regs.cycle, row.recompiled) << row.what;
    EXPECT_EQ(interpreted.regs.cycle - cycles(Interpreter(1), alone).regs.cycle, row.interpreted) << row.what;
  }
  g_emulator_config.Gamefixes.XGKick = false;
}

} // namespace
