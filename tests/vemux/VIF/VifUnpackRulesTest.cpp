// The quadword rules and the write cycle of UNPACK on an explicit target (state, registers and a
// data memory of the test's own), with the worked values of the hardware rules.
#include "vemux/VIF/VifState.h"
#include "vemux/VIF/VifUnpack.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Quad = std::array<uint32_t, 4>;

struct Unit
{
  explicit Unit(uint32_t vif) : memory((vif ? 0x4000 : 0x1000) / 4, 0xDEADBEEF)
  {
    state.row[0] = 1, state.row[1] = 2, state.row[2] = 3, state.row[3] = 4;
    state.col[0] = 0xC0, state.col[1] = 0xC1, state.col[2] = 0xC2, state.col[3] = 0xC3;
    target = VifUnpackTarget{vif, &state, &regs, reinterpret_cast<uint8_t*>(memory.data())};
  }
  // One UNPACK of command byte `cmd` (with kUsn for USN) at byte address `addr`.
  void Run(uint32_t cmd, uint32_t num, uint32_t addr, const std::vector<uint8_t>& data)
  {
    state.cmd = cmd & 0xFF;
    state.usn = (cmd >> 8) & 1;
    state.cmdAddr = addr;
    state.writeCycle = 0;
    regs.num.value = num;
    vifUnpack(target, data.data(), static_cast<uint32_t>(data.size()));
  }
  Quad At(uint32_t addr) const
  {
    Quad q;
    std::memcpy(q.data(), memory.data() + addr / 4, 16);
    return q;
  }

  VifUnitState state{};
  VifRegisters regs{};
  std::vector<uint32_t> memory;
  VifUnpackTarget target{};
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.begin(), bytes.size());
  return bytes;
}

constexpr uint32_t kUsn = 0x100;
constexpr uint32_t kS32 = 0x60, kS16 = 0x61, kV28 = 0x66, kV332 = 0x68, kV432 = 0x6C, kV45 = 0x6F, kMasked = 0x10;
constexpr uint32_t kOld = 0xDEADBEEF;

struct FormatCase
{
  const char* name;
  uint32_t cmd;
  std::vector<uint8_t> data;
  Quad written;
};

TEST(VifUnpackRules, ElementsConvertToLanesBySizeSignAndColourExpansion)
{
  const FormatCase cases[] = {
      {"S-16 signed", kS16, {0x00, 0x80}, {0xFFFF8000, 0xFFFF8000, 0xFFFF8000, 0xFFFF8000}},
      {"S-16 unsigned", kS16 | kUsn, {0x00, 0x80}, {0x8000, 0x8000, 0x8000, 0x8000}},
      {"V2-8 signed", kV28, {0x01, 0xFF}, {1, 0xFFFFFFFF, 1, 0xFFFFFFFF}},
      {"V3-32 takes the next word as w", kV332, Words({1, 2, 3, 9}), {1, 2, 3, 9}},
      {"V3-32 reads zero past the readable bytes", kV332, Words({1, 2, 3}), {1, 2, 3, 0}},
      {"V4-5 all bits", kV45, {0xFF, 0xFF}, {0xF8, 0xF8, 0xF8, 0x80}},
      {"V4-5 alpha", kV45, {0x00, 0x80}, {0, 0, 0, 0x80}},
      {"V4-5 red", kV45 | kUsn, {0x1F, 0x00}, {0xF8, 0, 0, 0}},
      {"undefined kind writes nothing", 0x63, {1, 2, 3, 4}, {kOld, kOld, kOld, kOld}},
  };
  for (const FormatCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    Unit unit(1);
    unit.regs.cycle.value = 0x0101;
    unit.Run(c.cmd, 1, 0x100, c.data);
    EXPECT_EQ(unit.At(0x100), c.written);
  }
}

struct ModeCase
{
  uint32_t mode;
  uint32_t cmd;
  Quad written;
  Quad row_after;
};

TEST(VifUnpackRules, ModesAddToOrLoadTheRowRegisters)
{
  const ModeCase cases[] = {
      {1, kV432, {11, 22, 33, 44}, {1, 2, 3, 4}},
      {2, kV432, {11, 22, 33, 44}, {11, 22, 33, 44}},
      {3, kV432, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {2, kV45, {0, 0, 0, 0x80}, {1, 2, 3, 4}},
  };
  for (const ModeCase& c : cases)
  {
    SCOPED_TRACE(c.mode);
    Unit unit(0);
    unit.regs.cycle.value = 0x0101;
    unit.regs.mode.value = c.mode;
    unit.Run(c.cmd, 1, 0x20, c.cmd == kV45 ? std::vector<uint8_t>{0x00, 0x80} : Words({10, 20, 30, 40}));
    EXPECT_EQ(unit.At(0x20), c.written);
    EXPECT_EQ((Quad{unit.state.row[0], unit.state.row[1], unit.state.row[2], unit.state.row[3]}), c.row_after);
  }
}

TEST(VifUnpackRules, MaskRowsPickDataRowColumnOrProtectPerCycle)
{
  for (uint32_t mode : {0u, 2u})
  {
    SCOPED_TRACE(mode);
    Unit unit(1);
    // Row 0: data, row, column, protect; row 1: data; row 3 all column.
    unit.regs.mask.value = 0xAA0000E4;
    unit.regs.cycle.value = 0x0606;
    unit.regs.mode.value = mode;
    unit.Run(kV432 | kMasked, 6, 0x3FE0, Words({10, 20, 30, 40, 50, 60, 70, 80, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}));
    const uint32_t r0 = mode == 2 ? 11 : 10;
    EXPECT_EQ(unit.At(0x3FE0), (Quad{r0, 2, 0xC0, kOld}));
    EXPECT_EQ(unit.At(0x3FF0), mode == 2 ? (Quad{61, 62, 73, 84}) : (Quad{50, 60, 70, 80}));
    // The destination wraps to the start of data memory; rows 3 and later use row 3 (C3).
    EXPECT_EQ(unit.At(0x0010), (Quad{0xC3, 0xC3, 0xC3, 0xC3}));
    EXPECT_EQ(unit.At(0x0030), (Quad{0xC3, 0xC3, 0xC3, 0xC3}));
  }
}

TEST(VifUnpackRules, SkippingLeavesGapsAndFillingRepeatsTheElement)
{
  Unit skipping(1);
  skipping.regs.cycle.value = 0x0204;
  skipping.Run(kV432, 4, 0x100, Words({1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}));
  EXPECT_EQ(skipping.At(0x100)[0], 1u);
  EXPECT_EQ(skipping.At(0x110)[0], 2u);
  EXPECT_EQ(skipping.At(0x120)[0], kOld);
  EXPECT_EQ(skipping.At(0x140)[0], 3u);
  EXPECT_EQ(skipping.At(0x150)[0], 4u);
  EXPECT_EQ(skipping.state.cmdAddr, 0x180u);

  // CL 1, WL 4: elements 0, 1, 1, 1, 1, 2, 2, 2, element 2 being the word after the data.
  Unit filling(0);
  filling.regs.cycle.value = 0x0401;
  filling.Run(kS32, 8, 0xFC0, Words({100, 101, 102}));
  const uint32_t expected[8] = {100, 101, 101, 101, 101, 102, 102, 102};
  for (uint32_t i = 0; i < 8; i++)
    EXPECT_EQ(filling.At((0xFC0 + 16 * i) & 0xFF0)[3], expected[i]) << i;
  EXPECT_EQ(filling.regs.num.value, 0u);
}

} // namespace
