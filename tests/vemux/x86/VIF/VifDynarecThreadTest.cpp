// VIF0's and VIF1's routines compiled and run on two threads at once, as VIF1 does on the VU1
// thread while the EE thread serves VIF0: each thread's results equal the interpreted unpack's.
// Beside them the EE thread compiles and runs EE blocks, and VIF1's VU memory equals what the
// same UNPACKs leave when they run on the EE thread alone.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/VIF/VifState.h"
#include "vemux/VIF/VifUnpack.h"
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/VIF/VifDynarec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// VU memory images of the recompiled and the interpreted unpacks, carried from one UNPACK to the
// next.
struct Images
{
  alignas(16) uint8_t recompiled[0x4000];
  alignas(16) uint8_t interpreted[0x4000];
};

// Seeded masked UNPACKs of every defined kind, each run through both paths; the mismatches.
uint32_t RunMany(uint32_t vif, uint32_t seed, Images& images)
{
  static constexpr uint32_t kKinds[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15};
  std::mt19937 rng(seed);
  const uint32_t size = vif ? 0x4000 : 0x1000;
  std::vector<uint8_t> data(4096 + 16);
  for (uint32_t k = 0; k < size; k++)
    images.recompiled[k] = images.interpreted[k] = static_cast<uint8_t>(k * 7);
  uint32_t mismatches = 0;
  for (uint32_t i = 0; i < 600; i++)
  {
    VifUnitState state{};
    VifRegisters regs{};
    state.cmd = kKinds[i % std::size(kKinds)] | ((i / 13) & 1 ? 0x10 : 0);
    state.usn = (i / 3) & 1;
    state.dataAlignment = 4;
    state.cmdAddr = (rng() % 64) * 16;
    for (uint32_t k = 0; k < 4; k++)
      state.row[k] = rng(), state.col[k] = rng();
    regs.num.value = 1 + rng() % 64;
    regs.cycle.value = (1 + rng() % 4) | (1 + rng() % 4) << 8;
    regs.mode.value = rng() % 4;
    // A handful of masks, so that routines are both compiled and reused.
    regs.mask.value = 0x1B1B1B1Bu * (1 + rng() % 3);
    for (uint8_t& b : data)
      b = static_cast<uint8_t>(rng());
    VifUnitState state2 = state;
    VifRegisters regs2 = regs;
    if (!RunVifUnpackDynarec(vif, state, regs, images.recompiled, data.data(), static_cast<uint32_t>(data.size()),
                             vifUnpackIsFilling(regs.cycle.value)))
    {
      vifUnpack(VifUnpackTarget{vif, &state, &regs, images.recompiled}, data.data(),
                static_cast<uint32_t>(data.size()));
    }
    vifUnpack(VifUnpackTarget{vif, &state2, &regs2, images.interpreted}, data.data(),
              static_cast<uint32_t>(data.size()));
    if (std::memcmp(images.recompiled, images.interpreted, size) != 0 || std::memcmp(state.row, state2.row, 16) != 0)
      mismatches++;
  }
  return mismatches;
}

TEST(VifDynarecThreads, BothVifsCompileAndRunAtOnce)
{
  ResetVifDynarec(0);
  ResetVifDynarec(1);
  static Images vif0, vif1;
  uint32_t vif1_mismatches = ~0u;
  std::thread vu1([&] { vif1_mismatches = RunMany(1, 99, vif1); });
  const uint32_t vif0_mismatches = RunMany(0, 42, vif0);
  vu1.join();
  EXPECT_EQ(vif0_mismatches, 0u);
  EXPECT_EQ(vif1_mismatches, 0u);
}

// 48 blocks, each adding its number to r1 and a single to f2, then branching to the next.
EEProgram BlockChain()
{
  constexpr uint32_t kCode = 0x00100000;
  std::vector<uint32_t> words = {
    15u << 26 | 1u << 16 | 0x3F80,                   // LUI r1, 0x3F80 (1.0f)
    17u << 26 | 4u << 21 | 1u << 16 | 1u << 11,      // MTC1 r1, f1
    17u << 26 | 4u << 21 | 0u << 16 | 2u << 11,      // MTC1 r0, f2
    0x00000825,                                      // OR r1, r0, r0
  };
  for (uint32_t k = 1; k <= 48; k++)
  {
    words.push_back(9u << 26 | 1u << 21 | 1u << 16 | k);         // ADDIU r1, r1, k
    words.push_back(17u << 26 | 16u << 21 | 1u << 16 | 2u << 11 | 2u << 6); // ADD.S f2, f2, f1
    words.push_back(4u << 26 | 1);                               // BEQ r0, r0, next block
    words.push_back(0);                                          // NOP
  }
  return EEProgramFromWords(kCode, words);
}

TEST(VifDynarecThreads, Vif1OnItsThreadBesideEeBlocksAndVif0EqualsVif1OnTheEeThread)
{
  ResetVifDynarec(0);
  ResetVifDynarec(1);
  static Images threaded, alone, vif0;
  const EEProgram program = BlockChain();
  EEProgramMachine machine;
  Error error;
  ASSERT_TRUE(machine.Load(program, &error)) << error.description;

  // VIF1's thread runs batches of UNPACKs until the EE thread is through; the EE thread compiles
  // its blocks afresh on every restart, with VIF0's routines between them, for at least two
  // rounds and until VIF1 has finished a batch, so the two overlap. VIF1 starts a batch only once
  // the EE thread has begun a round since its last: the first round, which sets up the
  // recompiler, takes seconds under ThreadSanitizer, and batches beyond it were run again below.
  std::atomic<uint32_t> vif1_batches{0};
  std::atomic<uint32_t> ee_rounds{0};
  std::atomic<bool> ee_done{false};
  uint32_t vif1_mismatches = 0;
  std::thread vu1([&] {
    do
    {
      const uint32_t round = ee_rounds.load(std::memory_order_acquire);
      vif1_mismatches += RunMany(1, 7 + vif1_batches.load(std::memory_order_relaxed), threaded);
      vif1_batches.fetch_add(1, std::memory_order_release);
      ee_rounds.wait(round, std::memory_order_acquire);
    } while (!ee_done.load(std::memory_order_acquire));
  });
  const auto next_round = [&] {
    ee_rounds.fetch_add(1, std::memory_order_release);
    ee_rounds.notify_one();
  };
  uint32_t rounds = 0;
  uint32_t ee_wrong = 0, vif0_mismatches = 0;
  while (rounds < 2 || vif1_batches.load(std::memory_order_acquire) == 0)
  {
    next_round();
    machine.Restart(program);
    const EEProgramResult run = machine.Run(EeRecompilerProvider, 100000, false);
    if (run.stop != EEProgramStop::Break || eeCpuRegs.gpr[1].Low() != 48 * 49 / 2 ||
        eeFpuRegs.fpr[2] != 0x42400000u)
      ee_wrong++;
    vif0_mismatches += RunMany(0, 100 + rounds, vif0);
    rounds++;
  }
  ee_done.store(true, std::memory_order_release);
  next_round();
  vu1.join();
  EXPECT_EQ(ee_wrong, 0u) << "of " << rounds << " rounds";
  EXPECT_EQ(vif0_mismatches, 0u);
  EXPECT_EQ(vif1_mismatches, 0u);

  // The same UNPACKs with VIF1 on the EE thread, compiled afresh: the last batch leaves the same
  // VU memory.
  ResetVifDynarec(1);
  const uint32_t batches = vif1_batches.load();
  for (uint32_t b = 0; b < batches; b++)
    EXPECT_EQ(RunMany(1, 7 + b, alone), 0u);
  EXPECT_EQ(0, std::memcmp(threaded.recompiled, alone.recompiled, sizeof(alone.recompiled)));
}

} // namespace
