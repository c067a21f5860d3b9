// VU0 macro mode through the EE's COP2 entry. The MPFR cases of the upper arithmetic run as COP2
// words under their control word, with the flags published at once; a table of COP2 instructions
// assembled by GNU as (cop2-macro.s) runs in order over one register file, each line checked
// after it ran, and the disassembler must name each word as the table does.
#include "VuMachineFixture.h"

#include "vemux/EE/CaseFileLines.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

constexpr uint32_t kCop2Co = 0x4A000000;

class VuMacroTest : public VuCop2Test
{
};

std::vector<uint32_t> ReadWords(const char* path)
{
  std::ifstream in(path, std::ios::binary);
  std::vector<uint32_t> words;
  uint32_t word;
  while (in.read(reinterpret_cast<char*>(&word), 4))
    words.push_back(word);
  return words;
}

// The instruction lines of the source (comments and blank lines left out).
std::vector<std::string> SourceLines(const char* path)
{
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
  {
    if (!line.empty() && line[0] != '#')
      lines.push_back(line);
  }
  return lines;
}

// The mnemonic before its first '.' or blank: objdump spells out the lane suffixes GNU as lets
// the source leave out.
std::string BaseMnemonic(const std::string& text)
{
  return text.substr(0, text.find_first_of(". \t"));
}

// The mnemonics objdump printed, in address order.
std::vector<std::string> Disassembly(const char* path)
{
  std::ifstream in(path);
  std::vector<std::string> mnemonics;
  for (std::string line; std::getline(in, line);)
  {
    std::istringstream fields(line);
    std::string address, word, mnemonic;
    if (fields >> address >> word >> mnemonic && address.back() == ':' && word.size() == 8)
      mnemonics.push_back(BaseMnemonic(mnemonic));
  }
  return mnemonics;
}

uint16_t Vi(int reg)
{
  return vuIntRegister(vu0Regs, reg);
}

uint32_t DataWord(uint32_t byte)
{
  uint32_t value;
  std::memcpy(&value, vu0Regs.dataMem + byte, 4);
  return value;
}

struct Line
{
  const char* mnemonic;
  std::function<void()> check;
};

TEST_F(VuMacroTest, AssembledInstructionsRunInOrderOnVu0)
{
  const std::vector<std::string> source = SourceLines(VU_COP2_SOURCE);
  const std::vector<uint32_t> words = ReadWords(VU_COP2_WORDS);
  const std::vector<std::string> printed = Disassembly(VU_COP2_LISTING);
  SetVf(0, 2, 3.0f, 4.0f, -1.0f, 4.0f);
  SetVf(0, 3, 3.0f, -4.0f, 2.0f, -2.0f);
  SetVf(0, 4, 1.0f, 2.0f, 3.0f, 4.0f);
  SetVf(0, 5, 2.0f, 0.0f, 0.0f, 0.0f);
  SetVf(0, 6, 9.0f, 9.0f, 9.0f, 9.0f);
  vuSetIntRegister(vu0Regs, 2, 0x10);
  vuSetIntRegister(vu0Regs, 3, 0x20);
  vuSetIntRegister(vu0Regs, 5, 0x1234);
  vuSetIntRegister(vu0Regs, 7, 5);
  vuSetIntRegister(vu0Regs, 9, 7);
  std::memset(vu0Regs.dataMem + 0x200, 0xFF, 16);
  eeCpuRegs.gpr[9] = u128::From64(0x1111222233334444ull, 0x5555666677778888ull);
  const std::vector<Line> lines = {
      {"vadd", [] {
         EXPECT_EQ(vu0Regs.VF[1].lane[0], Bits(6.0f));
         EXPECT_EQ(vu0Regs.VF[1].lane[1], 0u);
         EXPECT_EQ(vuControl(vu0Regs, VuReg::Mac), 0x0004u);
         EXPECT_EQ(vuControl(vu0Regs, VuReg::Status), 0x041u);
       }},
      {"vmaddax", [] {
         EXPECT_EQ(vu0Regs.ACC.lane[2], Bits(6.0f));
         EXPECT_EQ(vu0Regs.ACC.lane[3], 0u);
         EXPECT_EQ(vuControl(vu0Regs, VuReg::Mac), 0u);
         EXPECT_EQ(vuControl(vu0Regs, VuReg::Status), 0x040u);
       }},
      {"vdiv", [] { EXPECT_EQ(vuControl(vu0Regs, VuReg::Q), Bits(1.5f)); }},
      {"vsqrt", [] { EXPECT_EQ(vuControl(vu0Regs, VuReg::Q), Bits(2.0f)); }},
      {"vrsqrt", [] { EXPECT_EQ(vuControl(vu0Regs, VuReg::Q), Bits(3.0f)); }},
      {"vsqi", [] {
         EXPECT_EQ(DataWord(0x100), Bits(6.0f));
         EXPECT_EQ(Vi(2), 0x11);
       }},
      {"vlqd", [] {
         EXPECT_EQ(Vi(2), 0x10);
         EXPECT_EQ(vu0Regs.VF[6].lane[1], 0u);
         EXPECT_EQ(vu0Regs.VF[6].lane[0], Bits(9.0f));
       }},
      {"vilwr", [] { EXPECT_EQ(Vi(5), 0); }},
      {"viswr", [] { EXPECT_EQ(DataWord(0x200), 0u); EXPECT_EQ(DataWord(0x204), 0xFFFFFFFFu); }},
      {"vrinit", [] { EXPECT_EQ(vuControl(vu0Regs, VuReg::R), 0x3F800000u); }},
      {"vrnext", [] { EXPECT_EQ(vu0Regs.VF[3].lane[3], 0x3F800000u); }},
      {"vrxor", [] { EXPECT_EQ(vuControl(vu0Regs, VuReg::R), 0x3FC00000u); }},
      {"vrget", [] { EXPECT_EQ(vu0Regs.VF[4].lane[3], 0x3FC00000u); }},
      {"viadd", [] { EXPECT_EQ(Vi(1), 0x30); }},
      {"visub", [] { EXPECT_EQ(Vi(4), 0xFFF0); }},
      {"viaddi", [] { EXPECT_EQ(Vi(6), 0x0D); }},
      {"viand", [] { EXPECT_EQ(Vi(7), 0); }},
      {"vior", [] { EXPECT_EQ(Vi(8), 0x30); }},
      {"vmtir", [] { EXPECT_EQ(Vi(9), 0); }},
      {"vmfir", [] {
         EXPECT_EQ(vu0Regs.VF[7].lane[1], 0xFFFFFFF0u);
         EXPECT_EQ(vu0Regs.VF[7].lane[2], 0u);
       }},
      {"vmove", [] {
         EXPECT_EQ(vu0Regs.VF[8].lane[0], Bits(6.0f));
         EXPECT_EQ(vu0Regs.VF[8].lane[1], 0u);
         EXPECT_EQ(vu0Regs.VF[8].lane[2], Bits(1.0f));
       }},
      {"vmr32", [] {
         EXPECT_EQ(vu0Regs.VF[9].lane[0], Bits(4.0f));
         EXPECT_EQ(vu0Regs.VF[9].lane[3], Bits(3.0f));
       }},
      {"vclipw", [] { EXPECT_EQ(vuControl(vu0Regs, VuReg::Clip), 0x5u); }},
      {"vftoi4", [] {
         EXPECT_EQ(vu0Regs.VF[10].lane[0], 48u);
         EXPECT_EQ(vu0Regs.VF[10].lane[2], static_cast<uint32_t>(-16));
       }},
      {"vnop", [] { EXPECT_EQ(vu0Regs.code & 0x7FF, 0x2FFu); }},
      {"qmfc2", [] { EXPECT_EQ(eeCpuRegs.gpr[8].u32[0], Bits(6.0f)); }},
      {"qmtc2", [] { EXPECT_EQ(vu0Regs.VF[11].lane[3], 0x55556666u); }},
      {"cfc2", [] { EXPECT_EQ(eeCpuRegs.gpr[10].u64[0], 0x400000u); }},
      {"ctc2", [] {
         EXPECT_EQ(vuControl(vu0Regs, VuReg::Clip), 0x33334444u);
         EXPECT_EQ(vu0Regs.clipFlag, 0x33334444u);
       }},
  };
  ASSERT_EQ(source.size(), lines.size());
  // The section is padded with zero words beyond the table.
  ASSERT_GE(words.size(), lines.size());
  ASSERT_GE(printed.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
  {
    SCOPED_TRACE(source[i]);
    EXPECT_EQ(BaseMnemonic(source[i]), lines[i].mnemonic);
    EXPECT_EQ(printed[i], lines[i].mnemonic);
    Cop2(words[i]);
    lines[i].check();
  }
}

// One case of the MPFR file (format in vu-float-cases.py): VU0 cases only, as macro mode has VU0
// alone; the fields after the first column are not read here.
struct FloatCase
{
  std::string line, op;
  int unit;
  uint32_t vu0_overflow, vu1_overflow, mxcsr, word;
  VuVector fs, ft, fd, acc, fd_after, acc_after;
  bool has_fd;
  uint32_t i, q, mac, sflag, status, clip, mac_after, sflag_after, status_after, clip_after;
};

bool ReadVector(const std::string& text, VuVector* v, bool* present = nullptr)
{
  if (present)
    *present = text != "-";
  *v = VuVector{};
  if (text == "-")
    return present != nullptr;
  std::istringstream lanes(text);
  char c[3] = {};
  lanes >> std::hex >> v->lane[0] >> c[0] >> v->lane[1] >> c[1] >> v->lane[2] >> c[2] >> v->lane[3];
  return lanes && c[0] == ',' && c[1] == ',' && c[2] == ',';
}

bool ParseCase(const std::string& line, FloatCase* c)
{
  std::istringstream in(line);
  std::string fs, ft, fd, acc, fd_after, acc_after;
  bool after_present = false;
  c->line = line;
  in >> c->unit >> c->vu0_overflow >> c->vu1_overflow >> std::hex >> c->mxcsr >> c->op >> c->word >> fs >> ft >> fd >>
      acc >> c->i >> c->q >> c->mac >> c->sflag >> c->status >> c->clip >> fd_after >> acc_after >> c->mac_after >>
      c->sflag_after >> c->status_after >> c->clip_after;
  return in && ReadVector(fs, &c->fs) && ReadVector(ft, &c->ft) && ReadVector(fd, &c->fd, &c->has_fd) &&
         ReadVector(acc, &c->acc) && ReadVector(fd_after, &c->fd_after, &after_present) &&
         ReadVector(acc_after, &c->acc_after) && after_present == c->has_fd;
}

bool Same(const VuVector& a, const VuVector& b)
{
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// What macro mode publishes that micro mode leaves to its pipeline: MAC and Status at once, I and
// D of Status cleared by the flag-setting forms; MAX, MINI and CLIP leave both as they were.
TEST_F(VuMacroTest, UpperArithmeticMatchesTheMpfrCasesThroughTheCop2Entry)
{
  bool opened = false;
  const std::vector<std::string> lines = CaseFileLines(VU_FLOAT_CASES, &opened);
  ASSERT_TRUE(opened);
  size_t total = 0, failures = 0;
  for (const std::string& line : lines)
  {
    FloatCase c;
    ASSERT_TRUE(ParseCase(line, &c)) << line;
    // The conversions' rows carry their results in the second column only; the micro-mode test
    // reads them.
    if (c.unit != 0 || c.op.starts_with("ITOF") || c.op.starts_with("FTOI"))
      continue;
    ++total;
    ResetUnits();
    g_emulator_config.Cpu.Recompiler.vu0Overflow = c.vu0_overflow != 0;
    g_emulator_config.Cpu.Recompiler.vu1Overflow = c.vu1_overflow != 0;
    const uint32_t fs = (c.word >> 11) & 31, ft = (c.word >> 16) & 31, fd = (c.word >> 6) & 31;
    VuRegisters& regs = vu0Regs;
    regs.VF[fs] = c.fs;
    regs.VF[ft] = c.ft;
    if (c.has_fd)
      regs.VF[fd] = c.fd;
    regs.ACC = c.acc;
    vuControl(regs, VuReg::I) = c.i;
    vuControl(regs, VuReg::Q) = c.q;
    regs.macFlag = c.mac;
    vuControl(regs, VuReg::Mac) = c.mac;
    regs.statusFlag = c.sflag;
    vuControl(regs, VuReg::Status) = c.status;
    regs.clipFlag = c.clip;
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(c.mxcsr);
    Cop2(kCop2Co | c.word);
    _mm_setcsr(saved);
    const std::string base = c.op.substr(0, 3);
    const bool plain = base == "MAX" || base == "MIN" || c.op == "CLIP";
    const uint32_t status = plain ? c.status : (c.status_after & ~0x30u);
    const bool ok = (!c.has_fd || Same(regs.VF[fd], c.fd_after)) && Same(regs.ACC, c.acc_after) &&
                    regs.macFlag == c.mac_after && vuControl(regs, VuReg::Mac) == c.mac_after &&
                    regs.statusFlag == c.sflag_after && vuControl(regs, VuReg::Status) == status &&
                    regs.clipFlag == c.clip_after && (c.op != "CLIP" || vuControl(regs, VuReg::Clip) == c.clip_after);
    if (!ok && ++failures <= 20)
      ADD_FAILURE() << std::hex << "status " << vuControl(regs, VuReg::Status) << " mac " << regs.macFlag
                    << "\n  case: " << line;
  }
  EXPECT_GT(total, 0u);
  EXPECT_EQ(failures, 0u) << "of " << total;
}

} // namespace
