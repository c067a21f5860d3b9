// VIF0's and VIF1's routines compiled and run on two threads at once, as VIF1 does on the VU1
// thread while the EE thread serves VIF0: each thread's results equal the interpreted unpack's.
#include "vemux/VIF/VifState.h"
#include "vemux/VIF/VifUnpack.h"
#include "vemux/x86/VIF/VifDynarec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// Seeded masked UNPACKs of every defined kind, each run through both paths; the mismatches.
uint32_t RunMany(uint32_t vif, uint32_t seed)
{
  static constexpr uint32_t kKinds[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15};
  std::mt19937 rng(seed);
  alignas(16) static thread_local uint8_t recompiled[0x4000];
  alignas(16) static thread_local uint8_t interpreted[0x4000];
  const uint32_t size = vif ? 0x4000 : 0x1000;
  std::vector<uint8_t> data(4096 + 16);
  uint32_t mismatches = 0;
  for (uint32_t i = 0; i < 600; i++)
  {
    VifUnitState state{};
    VifRegisters regs{};
    state.cmd = kKinds[i % std::size(kKinds)] | ((i / 13) & 1 ? 0x10 : 0);
    state.usn = (i / 3) & 1;
    state.dataAlignment = 4;
    for (uint32_t k = 0; k < 4; k++)
      state.row[k] = rng(), state.col[k] = rng();
    regs.num.value = 1 + rng() % 64;
    regs.cycle.value = (1 + rng() % 4) | (1 + rng() % 4) << 8;
    regs.mode.value = rng() % 4;
    // A handful of masks, so that routines are both compiled and reused.
    regs.mask.value = 0x1B1B1B1Bu * (1 + rng() % 3);
    for (uint8_t& b : data)
      b = static_cast<uint8_t>(rng());
    for (uint32_t k = 0; k < size; k++)
      recompiled[k] = interpreted[k] = static_cast<uint8_t>(k * 7);
    VifUnitState state2 = state;
    VifRegisters regs2 = regs;
    if (!RunVifUnpackDynarec(vif, state, regs, recompiled, data.data(), static_cast<uint32_t>(data.size()),
                             vifUnpackIsFilling(regs.cycle.value)))
      continue;
    vifUnpack(VifUnpackTarget{vif, &state2, &regs2, interpreted}, data.data(), static_cast<uint32_t>(data.size()));
    if (std::memcmp(recompiled, interpreted, size) != 0 || std::memcmp(state.row, state2.row, 16) != 0)
      mismatches++;
  }
  return mismatches;
}

TEST(VifDynarecThreads, BothVifsCompileAndRunAtOnce)
{
  ResetVifDynarec(0);
  ResetVifDynarec(1);
  uint32_t vif1_mismatches = ~0u;
  std::thread vu1([&] { vif1_mismatches = RunMany(1, 99); });
  const uint32_t vif0_mismatches = RunMany(0, 42);
  vu1.join();
  EXPECT_EQ(vif0_mismatches, 0u);
  EXPECT_EQ(vif1_mismatches, 0u);
}

} // namespace
