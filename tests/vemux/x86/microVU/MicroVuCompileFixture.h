// The block compiler's test machine: programs of lower words and NOP uppers run through the
// recompiler and through the interpreter from one seeded state, with VU1's registers (which VU0
// reaches through its data memory) seeded alike before each run.
#pragma once

#include "MicroVuFixture.h"

#include "tests/vemux/VU/VuDifferential.h"
#include "vemux/VIF/VifState.h"
#include "vemux/x86/microVU/MicroVuCompile.h"

#include <cstring>
#include <xmmintrin.h>
#include <memory>
#include <random>
#include <string>

constexpr uint32_t kNopUpper = 0x000002FF;
constexpr uint32_t kNopLower = 0x8000033C;

inline uint32_t Special(uint32_t funct, uint32_t it, uint32_t is, uint32_t id)
{
  return (0x40u << 25) | (it << 16) | (is << 11) | (id << 6) | funct;
}

// Second-level special words: column 0-3 (funct 0x3C-0x3F), sub-opcode in bits 6-10.
inline uint32_t Group(uint32_t column, uint32_t sub, uint32_t dest, uint32_t t, uint32_t s)
{
  return (0x40u << 25) | (dest << 21) | (t << 16) | (s << 11) | (sub << 6) | (0x3C + column);
}

inline uint32_t Imm15(uint32_t op, uint32_t it, uint32_t is, uint32_t imm)
{
  return (op << 25) | ((imm >> 11) << 21) | (it << 16) | (is << 11) | (imm & 0x7FF);
}

// LQ, SQ, ILW and ISW: the register in bits 16-20 and the base (or, for SQ, the stored VF) in 11-15.
inline uint32_t Imm11(uint32_t op, uint32_t dest, uint32_t t, uint32_t s, int32_t imm)
{
  return (op << 25) | (dest << 21) | (t << 16) | (s << 11) | (static_cast<uint32_t>(imm) & 0x7FF);
}

class MicroVuCompileTest : public MicroVuTest
{
protected:
  void SetUp() override
  {
    MicroVuTest::SetUp();
    mVUSetBlockCompiler(nullptr);
    // The interpreter keeps I constants as they are; the clamp is checked on its own.
    g_emulator_config.Cpu.Recompiler.vu0Overflow = false;
    g_emulator_config.Cpu.Recompiler.vu1Overflow = false;
    m_path1 = std::make_unique<VuPath1Thread>();
  }

  void TearDown() override
  {
    m_path1.reset();
    MicroVuTest::TearDown();
  }

  static BaseVUmicroCPU& Interpreter(int unit)
  {
    return unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Interpreter) : vu1Interpreter;
  }
  static BaseVUmicroCPU& Recompiler(int unit)
  {
    return unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Recompiler) : vu1Recompiler;
  }

  // Pairs (lower, upper) followed by the E-bit pair and its delay slot, over data memory filled
  // from the seed.
  static VuProgramImage Image(int unit, const std::vector<Pair>& pairs, uint32_t seed = 1)
  {
    VuProgramImage image;
    image.unit = unit;
    image.seed = seed;
    std::mt19937 random(seed ^ 0x5EED);
    image.data.resize(kVuLimits[unit].memorySize);
    for (uint8_t& byte : image.data)
      byte = static_cast<uint8_t>(random());
    for (const Pair& pair : pairs)
    {
      image.micro.push_back(pair.lower);
      image.micro.push_back(pair.upper);
    }
    for (const uint32_t upper : {kNopUpper | UpperBits::E, kNopUpper})
    {
      image.micro.push_back(kNopLower);
      image.micro.push_back(upper);
    }
    return image;
  }

  // Runs the image on the provider, and again while it is still running (an M-bit stop). The
  // calling thread holds the EE's control word, as the EE's thread does.
  VuOutcome RunToEnd(BaseVUmicroCPU& provider, const VuProgramImage& image, int* runs = nullptr)
  {
    const unsigned host = _mm_getcsr();
    _mm_setcsr(g_emulator_config.Cpu.FPUFPCR.bitmask);
    if (image.unit == 0)
      VuSeedState(vu1Regs, image.seed + 1000);
    std::mt19937 random(image.seed);
    vifRegisters(0).itop.value = random() & 0xFF;
    vifRegisters(1).itop.value = random() & 0x3FF;
    vifRegisters(1).top.value = random() & 0x3FF;
    VuOutcome outcome = VuRunImage(provider, image, *m_path1);
    const uint32_t running = image.unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
    int count = 1;
    while ((vpuStat() & running) && count < 100)
    {
      provider.ExecuteCycles(image.cycles);
      count++;
    }
    if (runs)
      *runs = count;
    _mm_setcsr(host);
    const uint8_t* const data = Regs(image.unit).dataMem;
    std::vector<uint8_t> path1 = outcome.path1;
    const std::vector<uint8_t> later = m_path1->TakeBytes();
    path1.insert(path1.end(), later.begin(), later.end());
    return {Regs(image.unit), std::vector<uint8_t>(data, data + outcome.data.size()), vpuStat(), path1};
  }

  // The first difference of the unit's outcome, then of VU1's VF and VI registers, which VU0's
  // stores reach.
  std::string Compare(const VuProgramImage& image)
  {
    const VuOutcome reference = RunToEnd(Interpreter(image.unit), image);
    const VuRegisters vu1Reference = vu1Regs;
    const VuOutcome outcome = RunToEnd(Recompiler(image.unit), image);
    EXPECT_EQ(reference.vpuStat & (VpuStat::Vu0Running | VpuStat::Vu1Running), 0u) << "the program ended";
    const std::string difference = VuFirstDifference(reference, outcome);
    if (!difference.empty() || image.unit == 1)
      return difference;
    if (std::memcmp(vu1Reference.VF, vu1Regs.VF, sizeof(vu1Regs.VF)) != 0 ||
        std::memcmp(vu1Reference.VI, vu1Regs.VI, sizeof(vu1Regs.VI)) != 0)
      return "VU1's registers";
    return "";
  }

  // Straight-line integer, move and memory words with NOP uppers; now and then an I-bit pair. ILW
  // and ILWR read one lane and LQD and SQD step a register other than VI0, where the two providers
  // agree (the named differences are checked on their own).
  static std::vector<Pair> Generate(std::mt19937& random, int length)
  {
    std::vector<Pair> pairs;
    for (int i = 0; i < length; i++)
    {
      const uint32_t it = random() % 16, is = random() % 16, id = random() % 16;
      static constexpr uint32_t kThreeOps[] = {0x30, 0x31, 0x34, 0x35};
      const uint32_t dest = random() % 16, ft = random() % 32, fs = random() % 32;
      const uint32_t lane = 8u >> (random() % 4), step = 1 + random() % 15;
      const int32_t imm = static_cast<int32_t>(random() % 2048) - 1024;
      switch (random() % 22)
      {
        case 10: pairs.push_back({kNopUpper, Imm11(0x00, dest, ft, is, imm)}); break; // LQ
        case 11: pairs.push_back({kNopUpper, Imm11(0x01, dest, it, fs, imm)}); break; // SQ
        case 12: pairs.push_back({kNopUpper, Imm11(0x04, lane, it, is, imm)}); break; // ILW
        case 13: pairs.push_back({kNopUpper, Imm11(0x05, dest, it, is, imm)}); break; // ISW
        case 14: pairs.push_back({kNopUpper, Group(0, 13, dest, ft, is)}); break; // LQI
        case 15: pairs.push_back({kNopUpper, Group(1, 13, dest, it, fs)}); break; // SQI
        case 16: pairs.push_back({kNopUpper, Group(2, 13, dest, ft, step)}); break; // LQD
        case 17: pairs.push_back({kNopUpper, Group(3, 13, dest, step, fs)}); break; // SQD
        case 18: pairs.push_back({kNopUpper, Group(2, 15, lane, it, is)}); break; // ILWR
        case 19: pairs.push_back({kNopUpper, Group(3, 15, dest, it, is)}); break; // ISWR
        case 20: pairs.push_back({kNopUpper, Group(0, 26, 0, it, 0)}); break; // XTOP
        case 21: pairs.push_back({kNopUpper, Group(1, 26, 0, it, 0)}); break; // XITOP
        case 6: pairs.push_back({kNopUpper, Group(0, 12, dest, ft, fs)}); break; // MOVE
        case 7: pairs.push_back({kNopUpper, Group(1, 12, dest, ft, fs)}); break; // MR32
        case 8: pairs.push_back({kNopUpper, Group(0, 15, dest & 3, it, fs)}); break; // MTIR
        case 9: pairs.push_back({kNopUpper, Group(1, 15, dest, ft, is)}); break; // MFIR
        case 0: pairs.push_back({kNopUpper, Special(kThreeOps[random() % 4], it, is, id)}); break;
        case 1: pairs.push_back({kNopUpper, Special(0x32, it, is, random() % 32)}); break;
        case 2: pairs.push_back({kNopUpper, Imm15(0x08, it, is, random() & 0x7FFF)}); break;
        case 3: pairs.push_back({kNopUpper, Imm15(0x09, it, is, random() & 0x7FFF)}); break;
        case 4: pairs.push_back({kNopUpper | UpperBits::I, static_cast<uint32_t>(random())}); break;
        default: pairs.push_back({kNopUpper, kNopLower}); break;
      }
    }
    return pairs;
  }

  std::unique_ptr<VuPath1Thread> m_path1;
};
