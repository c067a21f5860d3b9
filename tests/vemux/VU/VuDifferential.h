// State-for-state comparison of the VU execution providers. A program image holds micro words,
// data and a seed from which every register, flag instance and pending Q/P is set; it runs once
// per provider from the same state, and every register bit, data memory, TPC, VPU-STAT and the
// PATH1 bytes are compared, naming the first field that differs. Generated programs keep unused
// fields zero, loop a bounded number of times and end by their E bit.
#pragma once

#include "VuLowerWords.h"
#include "VuPath1Thread.h"
#include "VuUpperWords.h"

#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuRegisters.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

struct VuProgramImage
{
  int unit = 1;
  // Lower word first in each pair.
  std::vector<uint32_t> micro;
  std::vector<uint8_t> data;
  uint32_t seed = 1;
  uint32_t cycles = 100000;
};

struct VuOutcome
{
  VuRegisters regs;
  std::vector<uint8_t> data;
  uint32_t vpuStat;
  std::vector<uint8_t> path1;
};

// A finite normal float of moderate size, so that short programs neither overflow nor underflow.
inline uint32_t VuSeedFloat(std::mt19937& random)
{
  const uint32_t exponent = 100 + random() % 55;
  return (random() & 0x80000000u) | (exponent << 23) | (random() & 0x7FFFFF);
}

// Every register, flag and pending Q/P of the unit from the seed; VF0 stays (0, 0, 0, 1).
inline void VuSeedState(VuRegisters& regs, uint32_t seed)
{
  std::mt19937 random(seed);
  for (int reg = 1; reg < 32; ++reg)
    for (uint32_t& lane : regs.VF[reg].lane)
      lane = VuSeedFloat(random);
  for (uint32_t& lane : regs.ACC.lane)
    lane = VuSeedFloat(random);
  for (int reg = 1; reg < 16; ++reg)
    vuSetIntRegister(regs, reg, static_cast<uint16_t>(random()));
  vuControl(regs, VuReg::I) = VuSeedFloat(random);
  vuControl(regs, VuReg::Q) = VuSeedFloat(random);
  vuControl(regs, VuReg::P) = VuSeedFloat(random);
  vuControl(regs, VuReg::R) = 0x3F800000u | (random() & 0x7FFFFF);
  regs.pendingQ.lane[0] = VuSeedFloat(random);
  regs.pendingP.lane[0] = VuSeedFloat(random);
  // A program starts with the four instances of each flag equal, as every start sets them. The
  // status is zero: the providers keep their status instances in formats of their own, which
  // agree on that value alone.
  const uint32_t mac = random() & 0xFFFF;
  const uint32_t clip = random() & 0xFFFFFF;
  for (int i = 0; i < 4; ++i)
  {
    regs.microMacFlags[i] = mac;
    regs.microClipFlags[i] = clip;
    regs.microStatusFlags[i] = 0;
  }
  regs.macFlag = mac;
  regs.clipFlag = clip;
  regs.statusFlag = 0;
  vuControl(regs, VuReg::Mac) = regs.macFlag;
  vuControl(regs, VuReg::Clip) = regs.clipFlag;
  vuControl(regs, VuReg::Status) = regs.statusFlag;
}

// Runs the image on the provider from a reset register file; the machine (memory, GIF and the
// GS thread behind `path1`) is the caller's.
inline VuOutcome VuRunImage(BaseVUmicroCPU& provider, const VuProgramImage& image, VuPath1Thread& path1)
{
  VuRegisters& regs = vuRegisterFiles[image.unit];
  const uint32_t size = kVuLimits[image.unit].memorySize;
  uint8_t* const data = regs.dataMem;
  uint8_t* const micro = regs.microMem;
  regs = VuRegisters{};
  regs.dataMem = data;
  regs.microMem = micro;
  vuResetRegisterFiles();
  std::memset(micro, 0, size);
  std::memset(data, 0, size);
  std::memcpy(micro, image.micro.data(), std::min<size_t>(size, image.micro.size() * 4));
  if (!image.data.empty())
    std::memcpy(data, image.data.data(), std::min<size_t>(size, image.data.size()));
  VuSeedState(regs, image.seed);
  provider.ClearPrograms(0, size);
  path1.TakeBytes();
  VuPath1Thread::ResetGif();
  vpuStat() = image.unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
  vuControl(regs, VuReg::Tpc) = 0;
  provider.SetStartAddress(0);
  provider.ExecuteCycles(image.cycles);
  VuOutcome outcome{regs, std::vector<uint8_t>(data, data + size), vpuStat(), path1.TakeBytes()};
  return outcome;
}

// The flag differences microVU makes on purpose, cleared from an outcome before it is compared
// with the interpreter's. The MAC flag and the non-sticky status bits (Z, S, U, O, I, D) are exact
// only where a later instruction reads them, underflow (US) is never computed and overflow (OS)
// only under "VUOverflowHack"; under "vuFlagHack" a status write nothing reads is left out whole, so
// the sticky zero and sign bits (ZS, SS) go as well. The flag instances are each provider's own
// bookkeeping (the recompiler's status instances in a format of its own, its program end setting all
// four instances to the final value); VI16-VI18 are compared.
inline void VuMaskRecompilerFlags(VuOutcome& outcome, bool flagHack)
{
  constexpr uint32_t kStickyZeroSign = 0x0C0;
  constexpr uint32_t kStickyInvalidDivide = 0xC00;
  outcome.regs.VI[VuReg::Status].lane[0] &= flagHack ? kStickyInvalidDivide : kStickyInvalidDivide | kStickyZeroSign;
  outcome.regs.VI[VuReg::Mac].lane[0] = 0;
  for (int i = 0; i < 4; ++i)
  {
    outcome.regs.microMacFlags[i] = 0;
    outcome.regs.microClipFlags[i] = 0;
    outcome.regs.microStatusFlags[i] = 0;
  }
}

// The first field that differs, "" when none: registers in file order, then data memory, VPU-STAT
// and the PATH1 bytes. Pipeline bookkeeping and cycle counts are the providers' own.
inline std::string VuFirstDifference(const VuOutcome& a, const VuOutcome& b)
{
  char text[160];
  auto lanes = [&](const char* name, int index, const VuVector& x, const VuVector& y) {
    for (int lane = 0; lane < 4; ++lane)
    {
      if (x.lane[lane] != y.lane[lane])
      {
        std::snprintf(text, sizeof(text), "%s%d.%c: %08X against %08X", name, index, "xyzw"[lane], x.lane[lane],
                      y.lane[lane]);
        return true;
      }
    }
    return false;
  };
  auto word = [&](const char* name, int index, uint32_t x, uint32_t y) {
    if (x == y)
      return false;
    std::snprintf(text, sizeof(text), "%s%d: %08X against %08X", name, index, x, y);
    return true;
  };
  for (int reg = 0; reg < 32; ++reg)
    if (lanes("VF", reg, a.regs.VF[reg], b.regs.VF[reg]))
      return text;
  for (int reg = 0; reg < 32; ++reg)
    if (word("VI", reg, a.regs.VI[reg].lane[0], b.regs.VI[reg].lane[0]))
      return text;
  if (lanes("ACC", 0, a.regs.ACC, b.regs.ACC) || word("pending Q", 0, a.regs.pendingQ.lane[0], b.regs.pendingQ.lane[0]) ||
      word("pending P", 0, a.regs.pendingP.lane[0], b.regs.pendingP.lane[0]))
    return text;
  for (int i = 0; i < 4; ++i)
  {
    if (word("MAC flag instance ", i, a.regs.microMacFlags[i], b.regs.microMacFlags[i]) ||
        word("clip flag instance ", i, a.regs.microClipFlags[i], b.regs.microClipFlags[i]) ||
        word("status flag instance ", i, a.regs.microStatusFlags[i], b.regs.microStatusFlags[i]))
      return text;
  }
  for (size_t i = 0; i < std::min(a.data.size(), b.data.size()); ++i)
  {
    if (a.data[i] != b.data[i])
    {
      std::snprintf(text, sizeof(text), "data byte %04zX: %02X against %02X", i, a.data[i], b.data[i]);
      return text;
    }
  }
  if (word("VPU-STAT", 0, a.vpuStat, b.vpuStat))
    return text;
  if (a.path1 != b.path1)
  {
    size_t i = 0;
    while (i < a.path1.size() && i < b.path1.size() && a.path1[i] == b.path1[i])
      ++i;
    std::snprintf(text, sizeof(text), "PATH1 byte %zu (of %zu against %zu)", i, a.path1.size(), b.path1.size());
    return text;
  }
  return "";
}

// A program of `body` random pairs (FMAC upper words; integer, load, store and no-op lower words)
// run `loops` times through a VI15 count, then the E bit.
inline std::vector<uint32_t> VuGenerateProgram(std::mt19937& random, int unit, int body, int loops)
{
  using namespace LowerWord;
  static constexpr const char* kUpper[] = {"ADD",  "SUB",  "MUL",  "MADD", "MSUB", "MAX",  "MINI", "ADDx", "SUBy",
                                           "MULz", "MAXw", "ADDq", "MULi", "ADDA", "MULA", "MADDA", "CLIP"};
  const uint32_t quadwords = kVuLimits[unit].memorySize / 16;
  const uint32_t nop_lower = Group(0, 12, 0, 0, 0);
  const uint32_t nop_upper = 0x000002FF;
  std::vector<uint32_t> words;
  auto pair = [&](uint32_t lower, uint32_t upper) {
    words.push_back(lower);
    words.push_back(upper);
  };
  pair(Iaddiu(15, 0, static_cast<uint32_t>(loops)), nop_upper);
  for (int i = 0; i < body; ++i)
  {
    const char* mnemonic = kUpper[random() % std::size(kUpper)];
    const uint32_t upper = *VuUpperWords::Word(mnemonic, 1 + random() % 15, random() % 32, random() % 32, random() % 32);
    uint32_t lower = nop_lower;
    switch (random() % 5)
    {
      case 0: lower = Iaddiu(1 + random() % 14, random() % 15, random() & 0x7FFF); break;
      case 1: lower = Special(0x30, 0, random() % 15, random() % 15, 1 + random() % 14); break; // IADD
      case 2: lower = Primary(0x00, 1 + random() % 15, 1 + random() % 31, 0, random() % quadwords); break; // LQ
      case 3: lower = Primary(0x01, 1 + random() % 15, 0, random() % 32, random() % quadwords); break; // SQ
      default: break;
    }
    pair(lower, upper);
  }
  pair(Isubiu(15, 15, 1), nop_upper);
  pair(nop_lower, nop_upper);
  pair(Primary(0x29, 0, 0, 15, -(body + 3)), nop_upper); // IBNE VI15, VI0 back to the body
  pair(nop_lower, nop_upper);
  pair(nop_lower, nop_upper | (1u << 30));
  pair(nop_lower, nop_upper);
  return words;
}
