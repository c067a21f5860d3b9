// Seeded random micro programs over random register files, random overflow settings and control
// words, run under a caller's MXCSR that unmasks every host floating-point exception: every word
// runs (or is an empty entry) without a host trap, VF0 stays constant, the flag words keep to
// their widths, and MXCSR comes back unchanged. With random lower words as well (loads, stores,
// branches, integer and EFU operations, XGKICK) on both units, with a GS thread taking PATH1's
// packets: no access outside the VU memories, the program ends by its E bit or is stopped, every
// packet the GS receives is whole GIF tags with their data, VU0 sends nothing, and a VU1 program
// run again from the same state sends the same packets.
// VEMUX_VU_RANDOM_PAIRS sets how many pairs that test runs in all. The recompiler ends a program
// after its first undefined upper word; the interpreter runs on to the E bit.
#include "VuLowerWords.h"
#include "VuPath1Test.h"

#include <cstdlib>
#include <random>

namespace {

class VuRandomProgramsTest : public VuMachineTest
{
};

// True when the upper word is an instruction: opcodes 0x30-0x3B are none, and of the four
// sub-tables (opcodes 0x3C-0x3F, indexed by bits 6-10) entries 12-31 and entry 10 of the last.
bool DefinedUpper(uint32_t word)
{
  const uint32_t opcode = word & 0x3F;
  const uint32_t sub = (word >> 6) & 31;
  if (opcode < 0x30)
    return true;
  return opcode >= 0x3C && sub < 12 && !(opcode == 0x3F && sub == 10);
}

TEST_F(VuRandomProgramsTest, RandomUpperWordsRunWithoutHostTrapsOrStrayWrites)
{
  std::mt19937 random(0x5EED);
  // The settings change only denormals-are-zero, the rounding field and flush-to-zero.
  const uint32_t controls[] = {0xFFC0, 0x1F80, 0x9FC0, 0x3F80, 0x5F80, 0x7FC0, 0x1FC0, 0x9F80};
  constexpr int kPrograms = 300;
  constexpr int kPairs = 64;
  for (int program = 0; program < kPrograms; ++program)
  {
    const int unit = program & 1;
    SCOPED_TRACE(testing::Message() << "program " << program);
    ResetUnits();
    auto& cpu = g_emulator_config.Cpu;
    cpu.Recompiler.vu0Overflow = random() & 1;
    cpu.Recompiler.vu1Overflow = random() & 1;
    g_emulator_config.Gamefixes.VuAddSub = random() & 1;
    (unit == 0 ? cpu.VU0FPCR : cpu.VU1FPCR) = FPControlWord(controls[random() % std::size(controls)]);
    VuRegisters& regs = Regs(unit);
    for (int reg = 1; reg < 32; ++reg)
    {
      for (uint32_t& lane : regs.VF[reg].lane)
        lane = random();
    }
    for (uint32_t& lane : regs.ACC.lane)
      lane = random();
    vuControl(regs, VuReg::I) = random();
    vuControl(regs, VuReg::Q) = random();
    regs.clipFlag = random() & 0xFFFFFF;
    std::vector<Pair> pairs(kPairs + 2, Pair{Upper::kNop, Lower::kNop});
    for (int i = 0; i < kPairs; ++i)
      pairs[i].upper = random() & 0x07FFFFFF;
    pairs[kPairs].upper |= UpperBits::E;
    uint32_t end = kPairs + 2;
    for (int i = 0; UsesRecompiler() && i < kPairs; ++i)
    {
      if (!DefinedUpper(pairs[i].upper))
      {
        end = i + 1;
        break;
      }
    }
    Load(unit, pairs);
    const unsigned saved = _mm_getcsr();
    // Every exception unmasked: only the unit's own word keeps the arithmetic from trapping.
    _mm_setcsr(0x0000);
    Run(unit, 100000);
    _mm_setcsr(saved);
    EXPECT_EQ(vpuStat() & (VpuStat::Vu0Running | VpuStat::Vu1Running), 0u);
    EXPECT_EQ(vuControl(regs, VuReg::Tpc), end);
    EXPECT_EQ(regs.VF[0].lane[0] | regs.VF[0].lane[1] | regs.VF[0].lane[2], 0u);
    EXPECT_EQ(regs.VF[0].lane[3], Bits(1.0f));
    EXPECT_LT(regs.macFlag, 0x10000u);
    EXPECT_LT(regs.statusFlag, 0x10u);
    EXPECT_LT(regs.clipFlag, 0x1000000u);
    EXPECT_EQ(regs.fmacCount, 0u);
  }
}

// A lower word: mostly the primary opcodes and funct-group members that do something, XGKICK of
// any VI among them, sometimes any word at all.
uint32_t RandomLower(std::mt19937& random)
{
  constexpr uint32_t kPrimary[] = {0x00, 0x01, 0x04, 0x05, 0x08, 0x09, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                   0x16, 0x17, 0x18, 0x1A, 0x1B, 0x1C, 0x20, 0x21, 0x24, 0x25, 0x28, 0x29,
                                   0x2C, 0x2D, 0x2E, 0x2F};
  const uint32_t bits = random();
  switch (random() % 5)
  {
    case 0:
      return bits;
    case 1:
      return (kPrimary[random() % std::size(kPrimary)] << 25) | (bits & 0x01FFFFFF);
    case 2:
      return (0x40u << 25) | (bits & 0x01FFFFC0) | (0x30 + random() % 6);
    case 3:
      return LowerWord::Group(0, 27, 0, 0, bits & 31); // XGKICK
    default:
      return (0x40u << 25) | (bits & 0x01FFF800) | ((12 + random() % 20) << 6) | (0x3C + random() % 4);
  }
}

// A chain of one to three GIF tags with random data, the last with EOP: PACKED without A+D (whose
// writes would reach the EE's own GS registers), REGLIST or IMAGE (FLG 2 or 3), up to three loops
// each; at most 2352 bytes.
std::vector<uint8_t> RandomChain(std::mt19937& random)
{
  std::vector<uint32_t> words;
  const int tags = 1 + static_cast<int>(random() % 3);
  for (int tag = 0; tag < tags; ++tag)
  {
    const uint32_t nloop = random() % 4;
    const uint32_t flg = random() % 4;
    const uint32_t nreg = random() % 16;
    uint64_t regs = 0;
    for (int i = 0; i < 16; ++i)
    {
      const uint64_t reg = random() % 15;
      regs |= (reg == 0xE ? 0xF : reg) << (4 * i);
    }
    const std::vector<uint32_t> tag_words = GifTag(nloop, tag == tags - 1, flg, nreg, regs);
    words.insert(words.end(), tag_words.begin(), tag_words.end());
    const uint32_t regs_per_loop = nreg == 0 ? 16 : nreg;
    const uint32_t quadwords = flg == 0 ? nloop * regs_per_loop : flg == 1 ? (nloop * regs_per_loop + 1) / 2 : nloop;
    for (uint32_t i = 0; i < 4 * quadwords; ++i)
      words.push_back(random());
  }
  return Bytes(words);
}

// The data bytes that follow a GIF tag: PACKED 16 per register and loop, REGLIST 8 per register
// and loop plus 8 rounded down to whole quadwords, IMAGE 16 per loop; NREG 0 means 16.
uint64_t TagDataBytes(const uint8_t* tag)
{
  uint64_t low;
  std::memcpy(&low, tag, sizeof(low));
  const uint64_t nloop = low & 0x7FFF;
  const uint64_t nreg = (low >> 60) == 0 ? 16 : low >> 60;
  switch ((low >> 58) & 3)
  {
    case 0: return 16 * nloop * nreg;
    case 1: return (8 * nloop * nreg + 8) / 16 * 16;
    default: return 16 * nloop;
  }
}

// True when the packet is whole GIF tags, each followed by all its data, and a tag with EOP comes
// only last. (The GIF unit hands on what it has parsed when a path runs out of data, so a packet
// may end without EOP.)
bool WholeTags(const std::vector<uint8_t>& packet)
{
  uint64_t at = 0;
  while (at + 16 <= packet.size())
  {
    const bool eop = packet[at + 1] & 0x80;
    at += 16 + TagDataBytes(packet.data() + at);
    if (eop)
      break;
  }
  return at == packet.size();
}

// The lower programs with a GS thread taking PATH1 and recording every packet it receives.
class VuRandomLowerTest : public VuPath1Test
{
protected:
  // Units and GIF unit reset, after the GS thread has taken what the last program sent.
  void ResetMachine()
  {
    Path1().TakePackets();
    ResetUnits();
    VuPath1Thread::ResetGif();
  }

  std::vector<std::vector<uint8_t>> TakePackets() { return Path1().TakePackets(); }
};

TEST_F(VuRandomLowerTest, RandomPairsStayInsideTheUnitsEndAndKickWholeTags)
{
  const char* setting = std::getenv("VEMUX_VU_RANDOM_PAIRS");
  const long total = setting ? std::atol(setting) : 200000;
  constexpr int kPairs = 128;
  constexpr int kChains = 4;
  std::mt19937 random(0xB10C);
  long ran = 0;
  int stopped = 0;
  int kicked = 0;
  int vu1_programs = 0;
  for (int program = 0; ran < total; ++program)
  {
    const int unit = program & 1;
    VuRegisters& regs = Regs(unit);
    const uint32_t running = unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
    std::vector<std::vector<uint8_t>> sent[2];
    // VU1 programs run twice from the same state.
    const std::mt19937 start = random;
    for (int pass = 0; pass < 1 + unit; ++pass)
    {
      SCOPED_TRACE(testing::Message() << "program " << program << " pass " << pass);
      random = start;
      ResetMachine();
      for (int reg = 1; reg < 32; ++reg)
      {
        for (uint32_t& lane : regs.VF[reg].lane)
          lane = random();
      }
      for (int reg = 1; reg < 16; ++reg)
        vuSetIntRegister(regs, reg, static_cast<uint16_t>(random()));
      const uint32_t size = kVuLimits[unit].memorySize;
      for (uint32_t i = 0; i < size; i += 4)
      {
        const uint32_t word = random();
        std::memcpy(regs.dataMem + i, &word, 4);
      }
      // Whole chains at random quadwords (wrapping at the end of memory), some VI registers
      // pointing at them; the last pairs kick the first chain.
      uint32_t chain_at[kChains];
      for (uint32_t& at : chain_at)
      {
        at = random() % (size / 16);
        const std::vector<uint8_t> chain = RandomChain(random);
        for (size_t i = 0; i < chain.size(); ++i)
          regs.dataMem[(at * 16 + i) % size] = chain[i];
        vuSetIntRegister(regs, 1 + static_cast<int>(random() % 15), static_cast<uint16_t>(at));
      }
      std::vector<Pair> pairs(kPairs + 4, Pair{Upper::kNop, Lower::kNop});
      for (int i = 0; i < kPairs; ++i)
      {
        pairs[i].upper = random() & 0x07FFFFFF;
        pairs[i].lower = RandomLower(random);
      }
      pairs[kPairs].lower = LowerWord::Iaddiu(1, 0, chain_at[0]);
      pairs[kPairs + 1].lower = LowerWord::Group(0, 27, 0, 0, 1);
      pairs[kPairs + 2].upper |= UpperBits::E;
      Load(unit, pairs);
      Run(unit, 20 * kPairs);
      if (vpuStat() & running)
      {
        // A branch loop: stopped as a force stop would.
        vpuStat() &= ~running;
        stopped += pass == 0;
      }
      EXPECT_EQ(regs.VF[0].lane[0] | regs.VF[0].lane[1] | regs.VF[0].lane[2], 0u);
      EXPECT_EQ(regs.VF[0].lane[3], Bits(1.0f));
      EXPECT_EQ(vuIntRegister(regs, 0), 0);
      EXPECT_LT(regs.clipFlag, 0x1000000u);
      sent[pass] = TakePackets();
      for (const std::vector<uint8_t>& packet : sent[pass])
        EXPECT_TRUE(WholeTags(packet)) << "a packet of " << packet.size() << " bytes";
    }
    ran += kPairs;
    if (unit == 0)
    {
      EXPECT_TRUE(sent[0].empty()) << "VU0 has no XGKICK";
    }
    else
    {
      EXPECT_EQ(sent[0], sent[1]) << "program " << program;
      ++vu1_programs;
      kicked += !sent[0].empty();
    }
    if (HasFailure())
      break;
  }
  RecordProperty("stopped", stopped);
  RecordProperty("kicked", kicked);
  if (vu1_programs >= 16)
  {
    EXPECT_GT(kicked, 0);
  }
}

// VU1 programs of XGKICKs only, some right after another, some a few pairs apart, over four
// chains that memory keeps (one of them across the end of VU1 memory): whatever the timing, a kick
// meeting a running transfer first sends the rest of that chain, and the program's end sends the
// rest of the last, so the GS receives every kicked chain whole, in the order of the kicks.
TEST_F(VuRandomLowerTest, RandomKicksSendEachChainWholeInKickOrder)
{
  constexpr int kPrograms = 300;
  constexpr int kChains = 4;
  std::mt19937 random(0x6E7C);
  for (int program = 0; program < kPrograms; ++program)
  {
    SCOPED_TRACE(testing::Message() << "program " << program);
    ResetMachine();
    for (uint32_t i = 0; i < 0x4000; i += 4)
    {
      const uint32_t word = random();
      std::memcpy(vu1Regs.dataMem + i, &word, 4);
    }
    // Chain k starts between 0xA00 and 0xFF0 of the k-th 4 KiB and ends before the next one
    // starts; the last starts in the final 256 bytes and mostly runs on at address 0.
    std::vector<uint8_t> chains[kChains];
    for (int k = 0; k < kChains; ++k)
    {
      chains[k] = RandomChain(random);
      const uint32_t at = k < 3 ? 0x1000 * k + 0xA00 + 16 * (random() % 0x60) : 0x4000 - 16 * (1 + random() % 16);
      for (size_t i = 0; i < chains[k].size(); ++i)
        vu1Regs.dataMem[(at + i) & 0x3FFF] = chains[k][i];
      vuSetIntRegister(vu1Regs, 1 + k, static_cast<uint16_t>(at / 16));
    }
    std::vector<Pair> pairs;
    std::vector<uint8_t> expected;
    const int kicks = 1 + static_cast<int>(random() % 12);
    for (int kick = 0; kick < kicks; ++kick)
    {
      pairs.insert(pairs.end(), random() % 8, Pair{Upper::kNop, Lower::kNop});
      const uint32_t k = random() % kChains;
      pairs.push_back({Upper::kNop, LowerWord::Group(0, 27, 0, 0, 1 + k)});
      expected.insert(expected.end(), chains[k].begin(), chains[k].end());
    }
    pairs.push_back({Upper::kNop | UpperBits::E, Lower::kNop});
    pairs.push_back({Upper::kNop, Lower::kNop});
    Load(1, pairs);
    Run(1, 100000);
    ASSERT_EQ(vpuStat() & VpuStat::Vu1Running, 0u);
    EXPECT_EQ(vu1Regs.xgkickEnabled, 0u);
    std::vector<uint8_t> received;
    for (const std::vector<uint8_t>& packet : TakePackets())
    {
      EXPECT_TRUE(WholeTags(packet)) << "a packet of " << packet.size() << " bytes";
      received.insert(received.end(), packet.begin(), packet.end());
    }
    ASSERT_EQ(received, expected);
  }
}

} // namespace
