// The upper FMAC instructions against case files computed with MPFR from the VU's rules
// (scripts/fixtures/vu/vu-float-cases.py, format at its top): every case runs as a one-pair micro
// program ended by its E bit, through the provider VEMUX_VU_PROVIDER names under the unit's control
// word, so that its FMAC entry reaches MACflag, Status and the clip flag; results, flag words and the
// registers around them must match bit for bit, and the caller's control word comes back. The
// interpreter answers to the file's first column, the recompiler to its second. Case files named
// on the command line are read instead of the one the build makes.
#include "VuMachineFixture.h"

#include "vemux/EE/CaseFileLines.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_case_files;

struct FloatCase
{
  std::string line;
  int unit;
  bool vu0_overflow, vu1_overflow;
  uint32_t mxcsr;
  std::string op;
  uint32_t word;
  VuVector fs, ft, fd, acc;
  bool has_fd;
  uint32_t i, q, mac, sflag, status, clip;
  VuVector fd_after, acc_after;
  uint32_t mac_after, sflag_after, status_after, clip_after;
  // The recompiler's column: flags after the program, without and with "VUOverflowHack" (absent
  // where its rules leave them undefined), and VF[ft] after ITOF and FTOI.
  bool has_mvu_flags;
  uint32_t mvu_mac, mvu_status, mvu_mac_fix, mvu_status_fix, mvu_clip;
  VuVector mvu_vf;
  bool has_mvu_vf;
};

bool ReadVector(const std::string& text, VuVector* vector)
{
  std::istringstream lanes(text);
  char comma[3] = {};
  lanes >> std::hex >> vector->lane[0] >> comma[0] >> vector->lane[1] >> comma[1] >> vector->lane[2] >> comma[2] >>
      vector->lane[3];
  return lanes && comma[0] == ',' && comma[1] == ',' && comma[2] == ',';
}

// A vector field, or '-' for none.
bool ReadOptionalVector(const std::string& text, VuVector* vector, bool* present)
{
  *present = text != "-";
  *vector = VuVector{};
  return !*present || ReadVector(text, vector);
}

// Four hexadecimal words, or all four '-'.
bool ReadOptionalWords(std::istream& in, uint32_t* const* words, bool* present)
{
  std::string text[4];
  in >> text[0] >> text[1] >> text[2] >> text[3];
  *present = text[0] != "-";
  for (int k = 0; k < 4; ++k)
  {
    if ((text[k] == "-") == *present)
      return false;
    *words[k] = *present ? static_cast<uint32_t>(std::stoul(text[k], nullptr, 16)) : 0;
  }
  return true;
}

bool ParseCase(const std::string& line, FloatCase* c)
{
  std::istringstream in(line);
  std::string fs, ft, fd, acc, fd_after, acc_after, mvu_vf;
  uint32_t vu0_overflow = 2, vu1_overflow = 2;
  c->line = line;
  in >> c->unit >> vu0_overflow >> vu1_overflow >> std::hex >> c->mxcsr >> c->op >> c->word >> fs >> ft >> fd >> acc >>
      c->i >> c->q >> c->mac >> c->sflag >> c->status >> c->clip >> fd_after >> acc_after >> c->mac_after >>
      c->sflag_after >> c->status_after >> c->clip_after;
  uint32_t* const mvu_flags[4] = {&c->mvu_mac, &c->mvu_status, &c->mvu_mac_fix, &c->mvu_status_fix};
  const bool flags_ok = in && ReadOptionalWords(in, mvu_flags, &c->has_mvu_flags);
  in >> c->mvu_clip >> mvu_vf;
  std::string rest;
  bool fd_after_present = false;
  const bool ok = flags_ok && in && !(in >> rest) && (c->unit == 0 || c->unit == 1) && vu0_overflow <= 1 &&
                  vu1_overflow <= 1 && (c->word >> 25) == 0 && ReadVector(fs, &c->fs) && ReadVector(ft, &c->ft) &&
                  ReadOptionalVector(fd, &c->fd, &c->has_fd) && ReadVector(acc, &c->acc) &&
                  ReadOptionalVector(fd_after, &c->fd_after, &fd_after_present) && ReadVector(acc_after, &c->acc_after) &&
                  ReadOptionalVector(mvu_vf, &c->mvu_vf, &c->has_mvu_vf) && fd_after_present == c->has_fd &&
                  c->has_fd == ((c->word & 63) < 60);
  c->vu0_overflow = vu0_overflow == 1;
  c->vu1_overflow = vu1_overflow == 1;
  return ok;
}

std::string Hex(const VuVector& v)
{
  std::ostringstream out;
  out << std::hex << v.lane[0] << ',' << v.lane[1] << ',' << v.lane[2] << ',' << v.lane[3];
  return out.str();
}

bool Same(const VuVector& a, const VuVector& b)
{
  return std::memcmp(a.lane, b.lane, sizeof(a.lane)) == 0;
}

// Status (VI16) in the working form the recompiler keeps in its flag instances.
uint32_t WorkingStatus(uint32_t status)
{
  return ((status >> 3) & 0x18) | ((status << 11) & 0x1800) | ((status << 14) & 0x3CF0000);
}

bool NormalOrZero(uint32_t bits)
{
  const uint32_t exponent = (bits >> 23) & 0xFF;
  return (exponent != 0 && exponent != 255) || (bits & 0x7FFFFFFF) == 0;
}

// Whether every value the instruction reads is a normal number or a zero, and its lanes are the
// ones both units' rules write (OPMULA and OPMSUB as .xyz): there the recompiler's results are the
// first column's, unless that column shows an underflow or overflow.
bool ResultsShared(const FloatCase& c)
{
  const uint32_t dest = (c.word >> 21) & 15;
  const bool cross = c.op.starts_with("OP");
  if ((cross && dest != 0xE) || (c.mac_after & 0xFF00) != 0)
    return false;
  const bool reads_acc = c.op.starts_with("MADD") || c.op.starts_with("MSUB") || c.op == "OPMSUB";
  const char form = c.op.back();
  for (int lane = 0; lane < 4; ++lane)
  {
    if (!cross && !(dest & (8 >> lane)))
      continue;
    uint32_t second = c.ft.lane[lane];
    if (form == 'q' || form == 'i')
      second = form == 'q' ? c.q : c.i;
    else if (form >= 'w' && form <= 'z')
      second = c.ft.lane[form == 'w' ? 3 : form - 'x'];
    if (!NormalOrZero(c.fs.lane[lane]) || !NormalOrZero(second) || (reads_acc && !NormalOrZero(c.acc.lane[lane])))
      return false;
  }
  return true;
}

class VuFloatCasesTest : public VuMachineTest
{
protected:
  // Runs the case; an empty answer when everything matches, else what differs. The interpreter is
  // held to the first column; the recompiler to the second column's flags and converted vectors,
  // and to the first column's results where ResultsShared says the rules agree.
  std::string Check(const FloatCase& c, bool overflow_fix = false)
  {
    ResetUnits();
    auto& cpu = g_emulator_config.Cpu;
    cpu.Recompiler.vu0Overflow = c.vu0_overflow;
    cpu.Recompiler.vu1Overflow = c.vu1_overflow;
    cpu.Recompiler.vu0ExtraOverflow = cpu.Recompiler.vu1ExtraOverflow = false;
    cpu.Recompiler.vu0SignOverflow = cpu.Recompiler.vu1SignOverflow = false;
    g_emulator_config.Speedhacks.vuFlagHack = false;
    g_emulator_config.Gamefixes.VuAddSub = g_emulator_config.Gamefixes.Ibit = false;
    g_emulator_config.Gamefixes.VUOverflow = overflow_fix;
    (c.unit == 0 ? cpu.VU0FPCR : cpu.VU1FPCR) = FPControlWord(c.mxcsr);
    VuRegisters& regs = Regs(c.unit);
    const uint32_t fs = (c.word >> 11) & 31, ft = (c.word >> 16) & 31, fd = (c.word >> 6) & 31;
    // Registers named twice carry the same vector; VF0 carries its constant.
    regs.VF[fs] = c.fs;
    regs.VF[ft] = c.ft;
    if (c.has_fd)
      regs.VF[fd] = c.fd;
    regs.ACC = c.acc;
    vuControl(regs, VuReg::I) = c.i;
    vuControl(regs, VuReg::Q) = c.q;
    regs.macFlag = c.mac;
    regs.statusFlag = c.sflag;
    vuControl(regs, VuReg::Status) = c.status;
    regs.clipFlag = c.clip;
    for (int k = 0; k < 4; ++k)
    {
      regs.microMacFlags[k] = c.mac;
      regs.microStatusFlags[k] = WorkingStatus(c.status);
      regs.microClipFlags[k] = c.clip;
    }
    const VuRegisters before = regs;
    const bool recompiler = UsesRecompiler();
    if (recompiler)
    {
      // The recompiler reads the clamp and fix settings when it compiles: drop what the unit holds.
      // Its flags are exact where a reader asks for them: FMOR VI1, VI0 four pairs on reads the MAC.
      Provider(c.unit).ResetUnit();
      constexpr uint32_t kFmorVi1 = LowerWord::Primary(0x1B, 0, 1, 0, 0);
      Load(c.unit, {{c.word, Lower::kNop},
                    {Upper::kNop, Lower::kNop},
                    {Upper::kNop, Lower::kNop},
                    {Upper::kNop, Lower::kNop},
                    {Upper::kNop | UpperBits::E, kFmorVi1},
                    {Upper::kNop, Lower::kNop}});
    }
    else
    {
      Load(c.unit, {{c.word | UpperBits::E, Lower::kNop}, {Upper::kNop, Lower::kNop}});
    }
    Run(c.unit);

    std::ostringstream diff;
    diff << std::hex;
    if (!recompiler || ResultsShared(c))
    {
      if (c.has_fd && !Same(regs.VF[fd], c.fd_after))
        diff << " fd " << Hex(regs.VF[fd]) << " (expected " << Hex(c.fd_after) << ")";
      if (!Same(regs.ACC, c.acc_after))
        diff << " acc " << Hex(regs.ACC) << " (expected " << Hex(c.acc_after) << ")";
    }
    if (recompiler)
    {
      const uint32_t mac = overflow_fix ? c.mvu_mac_fix : c.mvu_mac;
      const uint32_t status = overflow_fix ? c.mvu_status_fix : c.mvu_status;
      if (c.has_mvu_flags && (vuControl(regs, VuReg::Mac) != mac || (regs.VI[1].lane[0] & 0xFFFF) != mac))
        diff << " mac " << vuControl(regs, VuReg::Mac) << ", read " << regs.VI[1].lane[0] << " (expected " << mac << ")";
      if (c.has_mvu_flags && vuControl(regs, VuReg::Status) != status)
        diff << " status " << vuControl(regs, VuReg::Status) << " (expected " << status << ")";
      if (vuControl(regs, VuReg::Clip) != c.mvu_clip)
        diff << " clip " << vuControl(regs, VuReg::Clip) << " (expected " << c.mvu_clip << ")";
    }
    else
    {
      if (regs.macFlag != c.mac_after || vuControl(regs, VuReg::Mac) != c.mac_after)
        diff << " mac " << regs.macFlag << "/" << vuControl(regs, VuReg::Mac) << " (expected " << c.mac_after << ")";
      if (regs.statusFlag != c.sflag_after)
        diff << " sflag " << regs.statusFlag << " (expected " << c.sflag_after << ")";
      if (vuControl(regs, VuReg::Status) != c.status_after)
        diff << " status " << vuControl(regs, VuReg::Status) << " (expected " << c.status_after << ")";
      if (regs.clipFlag != c.clip_after)
        diff << " clip " << regs.clipFlag << " (expected " << c.clip_after << ")";
    }
    // ITOF and FTOI write VF[ft]; the rows that carry them give the converted vector.
    if (c.has_mvu_vf && !Same(regs.VF[ft], c.mvu_vf))
      diff << " ft " << Hex(regs.VF[ft]) << " (expected " << Hex(c.mvu_vf) << ")";
    for (uint32_t reg = 0; reg < 32; ++reg)
    {
      if (!(c.has_fd && reg == fd) && !(c.has_mvu_vf && reg == ft) && !Same(regs.VF[reg], before.VF[reg]))
        diff << " VF" << std::dec << reg << std::hex << " written";
    }
    // The overflow fix changes only the cases whose two flag columns differ; those run again with it.
    if (recompiler && !overflow_fix && c.has_mvu_flags &&
        (c.mvu_mac != c.mvu_mac_fix || c.mvu_status != c.mvu_status_fix))
    {
      const std::string with_fix = Check(c, true);
      if (!with_fix.empty())
        diff << " | with VUOverflowHack:" << with_fix;
    }
    return diff.str();
  }
};

TEST_F(VuFloatCasesTest, UpperArithmeticMatchesTheMpfrCasesBitForBit)
{
  const std::vector<std::string> files =
      g_case_files.empty() ? std::vector<std::string>{VU_FLOAT_CASES} : g_case_files;
  size_t failures = 0, total = 0;
  for (const std::string& path : files)
  {
    bool opened = false;
    const std::vector<std::string> lines = CaseFileLines(path, &opened);
    ASSERT_TRUE(opened) << "cannot open " << path;
    EXPECT_FALSE(lines.empty()) << path;
    for (const std::string& line : lines)
    {
      FloatCase c;
      if (!ParseCase(line, &c))
      {
        ADD_FAILURE() << "bad line: " << line;
        continue;
      }
      ++total;
      const std::string diff = Check(c);
      if (!diff.empty() && ++failures <= 20)
        ADD_FAILURE() << c.op << ":" << diff << "\n  case: " << line;
    }
  }
  EXPECT_EQ(failures, 0u) << "of " << total << " cases";
}

} // namespace

int main(int argc, char** argv)
{
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    g_case_files.emplace_back(argv[i]);
  return RUN_ALL_TESTS();
}
