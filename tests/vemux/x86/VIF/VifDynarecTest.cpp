// The recompiled unpack against the interpreted one: a seeded table of kinds, USN, masks, modes,
// write cycles, counts and addresses for both VIFs, compared on VU memory, the row registers and
// the end state; the UNPACKs the recompiled path must decline; and the routine cache.
#include "vemux/VIF/VifState.h"
#include "vemux/VIF/VifUnpack.h"
#include "vemux/x86/VIF/VifDynarec.h"
#include "vemux/x86/VIF/VifUnpackSSE.h"

#include "tests/common/LogRecorder.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

struct Unit
{
  explicit Unit(uint32_t vif) : size(vif ? 0x4000 : 0x1000), vif(vif) {}

  void Setup(uint32_t cmd, bool usn, uint32_t num, uint32_t addr, uint32_t cl, uint32_t wl, uint32_t mode,
             uint32_t mask, std::mt19937& rng)
  {
    state = VifUnitState{};
    regs = VifRegisters{};
    state.cmd = cmd;
    state.usn = usn;
    state.cmdAddr = addr;
    state.dataAlignment = static_cast<uint8_t>(1 + rng() % 4);
    for (uint32_t i = 0; i < 4; i++)
      state.row[i] = rng(), state.col[i] = rng();
    regs.num.value = num;
    regs.cycle.value = cl | wl << 8;
    regs.mode.value = mode;
    regs.mask.value = mask;
    for (uint32_t i = 0; i < size; i++)
      memory[i] = static_cast<uint8_t>(rng());
  }
  std::vector<uint8_t> Memory() const { return {memory, memory + size}; }

  // VU data memory is quadword-aligned.
  alignas(16) uint8_t memory[0x4000];
  uint32_t size;
  VifUnitState state{};
  VifRegisters regs{};
  uint32_t vif;
};

struct Outcome
{
  bool taken;
  std::vector<uint8_t> memory;
  uint32_t row[4];
  uint32_t cmdAddr;
  uint32_t writeCycle;
};

Outcome Recompiled(Unit u, const uint8_t* data, uint32_t readable)
{
  const bool taken = RunVifUnpackDynarec(u.vif, u.state, u.regs, u.memory, data, readable,
                                         vifUnpackIsFilling(u.regs.cycle.value));
  Outcome o{taken, u.Memory(), {}, u.state.cmdAddr, u.state.writeCycle};
  std::memcpy(o.row, u.state.row, sizeof(o.row));
  return o;
}

Outcome Interpreted(Unit u, const uint8_t* data, uint32_t readable)
{
  vifUnpack(VifUnpackTarget{u.vif, &u.state, &u.regs, u.memory}, data, readable);
  Outcome o{true, u.Memory(), {}, u.state.cmdAddr, u.state.writeCycle};
  std::memcpy(o.row, u.state.row, sizeof(o.row));
  return o;
}

constexpr uint32_t kCycles[][2] = {{1, 1}, {4, 4}, {4, 1}, {1, 4}, {2, 3}, {3, 2}, {0, 2}, {4, 0}, {16, 16}, {2, 0}};
constexpr uint32_t kValidKinds[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15};

// Bytes of whole elements the UNPACK consumes, as the command processor counts them.
uint32_t DataBytes(uint32_t kind, uint32_t num, uint32_t cl, uint32_t wl)
{
  static constexpr uint8_t kSize[16] = {4, 2, 1, 0, 8, 4, 2, 0, 12, 6, 3, 0, 16, 8, 4, 2};
  const uint32_t n = num ? num : 256;
  const uint32_t w = wl ? wl : 256;
  const uint32_t elements = w > cl ? cl * (n / w) + std::min(n % w, cl) : n;
  return elements * kSize[kind];
}

TEST(VifDynarec, EveryKindMaskModeAndCycleWritesWhatTheInterpretedUnpackWrites)
{
  std::mt19937 rng(0x5EED124);
  uint32_t compared = 0;
  for (uint32_t vif = 0; vif < 2; vif++)
  {
    for (uint32_t kind : kValidKinds)
    {
      for (uint32_t variant = 0; variant < 48; variant++)
      {
        const auto& cycle = kCycles[variant % std::size(kCycles)];
        const bool masked = (variant / 3) & 1;
        const bool usn = (variant / 5) & 1;
        const uint32_t mode = (variant / 2) & 3;
        const uint32_t nums[] = {1, 2, 3, 5, 7, 17, 0};
        const uint32_t num = nums[rng() % std::size(nums)];
        // Masks with every field value, and ones that protect or fill whole rows.
        const uint32_t masks[] = {static_cast<uint32_t>(rng()), 0xFF00FF00u, 0x55AAFF00u, 0xE4E4E4E4u, 0};
        const uint32_t mask = masks[rng() % std::size(masks)];
        const uint32_t addr = (rng() % 0x60) * 16;
        Unit unit(vif);
        unit.Setup(kind | (masked ? 0x10 : 0), usn, num, addr, cycle[0], cycle[1], mode, mask, rng);
        // Room for the recompiled routine's widest read behind the data.
        const uint32_t bytes = DataBytes(kind, num, cycle[0], cycle[1]);
        std::vector<uint8_t> data(bytes + 16);
        for (uint8_t& b : data)
          b = static_cast<uint8_t>(rng());
        const Outcome want = Interpreted(unit, data.data(), static_cast<uint32_t>(data.size()));
        const Outcome got = Recompiled(unit, data.data(), static_cast<uint32_t>(data.size()));
        SCOPED_TRACE(testing::Message() << "vif " << vif << " kind " << kind << " masked " << masked << " usn "
                                        << usn << " mode " << mode << " cl " << cycle[0] << " wl " << cycle[1]
                                        << " num " << num << " mask " << std::hex << mask << " addr " << addr);
        if (!got.taken)
        {
          // Only an UNPACK that would pass the end of VU memory is declined here.
          EXPECT_GT(addr + 16 * ((num ? num : 256) + 3 * 256), vif ? 0x4000u : 0x1000u);
          continue;
        }
        compared++;
        ASSERT_EQ(got.memory, want.memory);
        EXPECT_EQ(0, std::memcmp(got.row, want.row, sizeof(got.row)));
        EXPECT_EQ(got.cmdAddr, want.cmdAddr);
        EXPECT_EQ(got.writeCycle, want.writeCycle);
      }
    }
  }
  EXPECT_GT(compared, 1000u);
}

TEST(VifDynarec, DeclinesWhatOnlyTheInterpretedUnpackMayRun)
{
  std::mt19937 rng(7);
  std::vector<uint8_t> data(4096 + 16, 0x11);
  struct Case
  {
    const char* name;
    uint32_t vif, kind, num, addr, cl, wl;
    uint32_t readable;
  };
  const Case cases[] = {
      {"VIF1 destination past the end", 1, 12, 2, 0x3FF0, 1, 1, 4096},
      {"VIF0 destination past the end", 0, 12, 2, 0xFF0, 1, 1, 4096},
      {"NUM 0 skipping from above 0x30", 1, 0, 0, 0x40, 4, 1, 4096},
      {"V3-32 reading one word past the data", 0, 8, 2, 0, 1, 1, 24},
      {"V3-8 reading one byte past the data", 1, 10, 3, 0, 1, 1, 9},
      {"S-32 element cut by the end of the data", 0, 0, 1, 0, 1, 1, 2},
      {"S-32 fill write reading the element after the data", 0, 0, 2, 0, 1, 2, 4},
      {"undefined kind", 0, 3, 1, 0, 1, 1, 4096},
      {"CL 4 WL 1 NUM 2 spans 80 bytes", 1, 12, 2, 0x3FC0, 4, 1, 4096},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Unit unit(c.vif);
    unit.Setup(c.kind, false, c.num, c.addr, c.cl, c.wl, 0, 0, rng);
    EXPECT_FALSE(Recompiled(unit, data.data(), c.readable).taken);
  }
  Unit unit(1);
  unit.Setup(0, false, 0, 0x30, 4, 1, 0, 0, rng);
  EXPECT_TRUE(Recompiled(unit, data.data(), 4096).taken) << "16336 bytes from 0x30 end at the last quadword";
  unit.Setup(12, false, 2, 0x3FB0, 4, 1, 0, 0, rng);
  EXPECT_TRUE(Recompiled(unit, data.data(), 4096).taken) << "80 bytes from 0x3FB0 end at the last quadword";
}

TEST(VifDynarec, ReadExtentCoversTheGroupLoadsAndTheFillElement)
{
  // S-32 reads whole quadwords of four elements but only the words of a last shorter group; V3-16
  // reads two bytes past each element.
  EXPECT_EQ(VifUnpackReadExtent(0, 5, 1, 1, false), 20u);
  EXPECT_EQ(VifUnpackReadExtent(0, 7, 1, 1, false), 28u);
  EXPECT_EQ(VifUnpackReadExtent(1, 5, 1, 1, false), 12u);
  EXPECT_EQ(VifUnpackReadExtent(4, 3, 1, 1, false), 24u);
  EXPECT_EQ(VifUnpackReadExtent(9, 2, 1, 1, false), 14u);
  // CL 1, WL 4, eight writes: elements 0 and 1 consumed, element 2 read by the fill writes.
  EXPECT_EQ(VifUnpackReadExtent(12, 8, 1, 4, true), 48u);
  // CL 0 fills every write from element 0.
  EXPECT_EQ(VifUnpackReadExtent(12, 8, 0, 4, true), 16u);
}

// Data that ends at a page followed by an inaccessible one, so that a routine reading past it
// faults.
class DataAtPageEnd
{
public:
  DataAtPageEnd()
    : m_page(static_cast<uint8_t*>(mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
  {
    if (m_page == MAP_FAILED || mprotect(m_page + kPage, kPage, PROT_NONE) != 0)
      m_page = nullptr;
  }
  ~DataAtPageEnd()
  {
    if (m_page)
      munmap(m_page, 2 * kPage);
  }
  DataAtPageEnd(const DataAtPageEnd&) = delete;
  DataAtPageEnd& operator=(const DataAtPageEnd&) = delete;
  bool Ready() const { return m_page != nullptr; }
  // `bytes` random bytes ending at the inaccessible page.
  const uint8_t* Fill(uint32_t bytes, std::mt19937& rng)
  {
    uint8_t* const data = m_page + kPage - bytes;
    for (uint32_t i = 0; i < bytes; i++)
      data[i] = static_cast<uint8_t>(rng());
    return data;
  }

private:
  static constexpr size_t kPage = 4096;
  uint8_t* m_page;
};

// Runs the UNPACK as the VIF does: the recompiled routine, or the interpreted unpack where it
// declines.
Outcome Either(const Unit& u, const uint8_t* data, uint32_t readable)
{
  const Outcome got = Recompiled(u, data, readable);
  if (got.taken)
    return got;
  Outcome o = Interpreted(u, data, readable);
  o.taken = false;
  return o;
}

// Short scalar and pair UNPACKs with their data cut at every word: the last group loads only the
// words its elements take, so the routine runs once the data holds the elements' words. The data
// ends at an inaccessible page, so a wider read faults.
TEST(VifDynarec, ShortScalarsAndPairsRunCompiledOnDataCutAtEveryWord)
{
  std::mt19937 rng(0x5CA1A);
  DataAtPageEnd page;
  ASSERT_TRUE(page.Ready());
  constexpr uint32_t kCycles4[][2] = {{1, 1}, {4, 1}, {1, 4}, {2, 3}};
  uint32_t compiled = 0;
  for (uint32_t vif = 0; vif < 2; vif++)
  {
    for (uint32_t kind : {0u, 1u, 2u, 4u, 5u, 6u})
    {
      for (uint32_t num = 1; num <= 9; num++)
      {
        for (const auto& cycle : kCycles4)
        {
          const bool fill = vifUnpackIsFilling(cycle[0] | cycle[1] << 8);
          const uint32_t words = (DataBytes(kind, num, cycle[0], cycle[1]) + 3) / 4;
          Unit unit(vif);
          unit.Setup(kind | (num % 3 == 0 ? 0x10 : 0), num & 1, num, 0x100, cycle[0], cycle[1], num & 3,
                     0xE4E4E4E4u, rng);
          for (uint32_t cut = 1; cut <= words + 2; cut++)
          {
            const uint32_t readable = 4 * cut;
            const uint8_t* const data = page.Fill(readable, rng);
            SCOPED_TRACE(testing::Message() << "vif " << vif << " kind " << kind << " num " << num << " cl "
                                            << cycle[0] << " wl " << cycle[1] << " readable " << readable);
            const Outcome got = Either(unit, data, readable);
            const Outcome want = Interpreted(unit, data, readable);
            if (!fill)
            {
              EXPECT_EQ(got.taken, cut >= words);
            }
            compiled += got.taken;
            ASSERT_EQ(got.memory, want.memory);
            EXPECT_EQ(0, std::memcmp(got.row, want.row, sizeof(got.row)));
          }
        }
      }
    }
  }
  EXPECT_GT(compiled, 1000u);
}

// The V3 kinds against the interpreted unpack at every start alignment, from destinations that end
// at the last quadword of VU memory or pass it (the interpreted unpack's), with data cut where the
// last element's over-read fits the readable bytes and where it passes them; both VIFs.
TEST(VifDynarec, V3StartAlignmentAtTheEndOfMemoryAndOfTheData)
{
  std::mt19937 rng(0xA119);
  DataAtPageEnd page;
  ASSERT_TRUE(page.Ready());
  for (uint32_t vif = 0; vif < 2; vif++)
  {
    const uint32_t size = vif ? 0x4000 : 0x1000;
    for (uint32_t kind : {8u, 9u, 10u})
    {
      for (uint32_t alignment = 1; alignment <= 4; alignment++)
      {
        for (uint32_t num : {1u, 2u, 3u, 6u})
        {
          const uint32_t bytes = DataBytes(kind, num, 1, 1);
          const uint32_t extent = VifUnpackReadExtent(kind, num, 1, 1, false);
          for (const uint32_t past : {0u, 16u})
          {
            for (const uint32_t readable : {(bytes + 3) & ~3u, (extent + 3) & ~3u})
            {
              // One quadword fits anywhere: its address wraps to the start of memory.
              const uint32_t addr = (size - 16 * num + past) & (size - 16);
              Unit unit(vif);
              unit.Setup(kind, alignment & 1, num, addr, 1, 1, 0, 0, rng);
              unit.state.dataAlignment = static_cast<uint8_t>(alignment);
              const uint8_t* const data = page.Fill(readable, rng);
              SCOPED_TRACE(testing::Message() << "vif " << vif << " kind " << kind << " alignment " << alignment
                                              << " num " << num << " past " << past << " readable " << readable);
              const Outcome got = Either(unit, data, readable);
              const Outcome want = Interpreted(unit, data, readable);
              EXPECT_EQ(got.taken, addr + 16 * num <= size && extent <= readable);
              ASSERT_EQ(got.memory, want.memory);
              EXPECT_EQ(got.cmdAddr, want.cmdAddr);
            }
          }
        }
      }
    }
  }
  // The start alignment is part of V3-16's key alone: four routines for it, two for V3-32 (the
  // alignment's low bit stays in every kind's key).
  std::vector<uint8_t> data(64);
  ResetVifDynarec(0);
  LogRecorder log(5);
  for (uint32_t kind : {8u, 9u})
  {
    for (uint32_t alignment = 1; alignment <= 4; alignment++)
    {
      Unit unit(0);
      unit.Setup(kind, false, 2, 0, 1, 1, 0, 0, rng);
      unit.state.dataAlignment = static_cast<uint8_t>(alignment);
      ASSERT_TRUE(Recompiled(unit, data.data(), 64).taken);
    }
  }
  const std::string text = log.Text();
  EXPECT_NE(text.find("recVifUnpk: Bucket 0x0902 has 4 micro-programs"), std::string::npos) << text;
  EXPECT_EQ(text.find("recVifUnpk: Bucket 0x0802"), std::string::npos) << text;
}

TEST(VifDynarec, RoutinesAreSharedByEqualSettingsAndEachAreaEmptiesOnlyItsCache)
{
  std::mt19937 rng(11);
  std::vector<uint8_t> data(4096 + 16, 0x22);
  const auto run = [&](uint32_t vif, uint32_t cmd, uint32_t num, uint32_t cl, uint32_t wl, uint32_t mask) {
    Unit unit(vif);
    unit.Setup(cmd, false, num, 0, cl, wl, 0, mask, rng);
    unit.state.dataAlignment = 4;
    return Recompiled(unit, data.data(), 4096).taken;
  };
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      n++;
    return n;
  };
  ResetVifDynarec(0);
  ResetVifDynarec(1);
  {
    LogRecorder log(5);
    // Without the mask bit and without filling, MASK is no part of the key: one routine.
    for (uint32_t mask = 0; mask < 6; mask++)
      ASSERT_TRUE(run(0, 0x0C, 9, 1, 1, mask));
    EXPECT_EQ(count(log.Text(), "micro-programs"), 0u);
    // With it, each MASK is a routine of its own; the fourth in the bucket is reported.
    for (uint32_t mask = 0; mask < 5; mask++)
      ASSERT_TRUE(run(0, 0x1C, 9, 1, 1, mask));
    const std::string text = log.Text();
    EXPECT_NE(text.find("recVifUnpk: Bucket 0x1c09 has 4 micro-programs"), std::string::npos) << text;
    EXPECT_NE(text.find("recVifUnpk: Bucket 0x1c09 has 5 micro-programs"), std::string::npos) << text;
    // Running them again compiles nothing more.
    for (uint32_t mask = 0; mask < 5; mask++)
      ASSERT_TRUE(run(0, 0x1C, 9, 1, 1, mask));
    EXPECT_EQ(count(log.Text(), "micro-programs"), 2u);
  }
  {
    LogRecorder log(5);
    // 256 masked writes a routine fill VIF1's area within a few hundred routines; VIF0's routines
    // stay cached.
    for (uint32_t mask = 0; count(log.Text(), "nVif Recompiler Cache Reset!") == 0 && mask < 4000; mask++)
      ASSERT_TRUE(run(1, 0x1F, 0, 1, 1, 0x9C9C9C9Cu + mask));
    EXPECT_EQ(count(log.Text(), "nVif Recompiler Cache Reset!"), 1u);
    for (uint32_t mask = 0; mask < 5; mask++)
      ASSERT_TRUE(run(0, 0x1C, 9, 1, 1, mask));
    EXPECT_EQ(count(log.Text(), "Bucket 0x1c09"), 0u) << "VIF0's bucket was compiled again";
  }
}

} // namespace
