// The multimedia instructions against a plain lane model's cases (scripts/fixtures/ee/mmi-cases.py,
// format at its top): every case's instruction is written out in assembler syntax and assembled by
// GNU as for the R5900, so the encodings come from a tool of its own, and each word then runs,
// on the EE interpreter and as a block of its own under the recompiler, from the case's
// registers, HI, LO and SA. rd, HI, LO and SA must equal the model's and every other register
// must keep its value. A case file named on the command line is read instead of the one the
// build makes.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "gs/GSScratchDirectory.h"
#include "gs/Renderers/Common/ToolRun.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include "CaseFileLines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string g_case_file;

constexpr uint32_t kCode = 0x00100000;

struct MmiCase
{
  std::string line, op;
  uint32_t sa = 0, rs = 0, rt = 0, rd = 0, shift = 0, shiftOut = 0;
  u128 rsValue{}, rtValue{}, rdValue{}, hi{}, lo{}, rdOut{}, hiOut{}, loOut{};
};

bool ReadQuad(std::istream& in, u128* value)
{
  std::string digits;
  in >> digits;
  if (digits.size() != 32)
    return false;
  *value = u128::From64(std::stoull(digits.substr(16), nullptr, 16), std::stoull(digits.substr(0, 16), nullptr, 16));
  return true;
}

std::vector<MmiCase> ReadCases(const std::string& path)
{
  std::vector<MmiCase> cases;
  bool opened = false;
  for (const std::string& line : CaseFileLines(path, &opened))
  {
    std::istringstream fields(line);
    MmiCase c;
    c.line = line;
    fields >> c.op >> std::dec >> c.sa >> c.rs >> c.rt >> c.rd >> std::hex >> c.shift;
    bool ok = ReadQuad(fields, &c.rsValue) && ReadQuad(fields, &c.rtValue) && ReadQuad(fields, &c.rdValue) &&
              ReadQuad(fields, &c.hi) && ReadQuad(fields, &c.lo) && ReadQuad(fields, &c.rdOut) &&
              ReadQuad(fields, &c.hiOut) && ReadQuad(fields, &c.loOut);
    fields >> c.shiftOut;
    ok = ok && static_cast<bool>(fields) && c.sa < 32 && c.rs < 32 && c.rt < 32 && c.rd < 32;
    EXPECT_TRUE(ok) << "bad line: " << line.substr(0, 80);
    if (ok)
      cases.push_back(std::move(c));
  }
  EXPECT_TRUE(opened) << "cannot open " << path;
  return cases;
}

// The operands each instruction spells in assembler syntax; the rest are rd, rs, rt.
enum class Operands
{
  DST,  // rd, rs, rt
  DT,   // rd, rt
  DS,   // rd, rs
  DTSA, // rd, rt, sa
  DTS,  // rd, rt, rs
  D,    // rd
  S,    // rs
  ST,   // rs, rt
  ZST,  // $0, rs, rt
};

const std::map<std::string, Operands> kOperands = {
  {"PABSW", Operands::DT},   {"PABSH", Operands::DT},   {"PCPYH", Operands::DT},   {"PEXEH", Operands::DT},
  {"PREVH", Operands::DT},   {"PEXCH", Operands::DT},   {"PEXEW", Operands::DT},   {"PROT3W", Operands::DT},
  {"PEXCW", Operands::DT},   {"PEXT5", Operands::DT},   {"PPAC5", Operands::DT},   {"PLZCW", Operands::DS},
  {"PSLLH", Operands::DTSA}, {"PSRLH", Operands::DTSA}, {"PSRAH", Operands::DTSA}, {"PSLLW", Operands::DTSA},
  {"PSRLW", Operands::DTSA}, {"PSRAW", Operands::DTSA}, {"PSLLVW", Operands::DTS}, {"PSRLVW", Operands::DTS},
  {"PSRAVW", Operands::DTS}, {"PMFHI", Operands::D},    {"PMFLO", Operands::D},    {"MFHI1", Operands::D},
  {"MFLO1", Operands::D},    {"PMFHL", Operands::D},    {"PMTHI", Operands::S},    {"PMTLO", Operands::S},
  {"MTHI1", Operands::S},    {"MTLO1", Operands::S},    {"PMTHL", Operands::S},    {"PDIVW", Operands::ST},
  {"PDIVUW", Operands::ST},  {"PDIVBW", Operands::ST},  {"DIV1", Operands::ZST},   {"DIVU1", Operands::ZST},
};

std::string Lower(std::string text)
{
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The case's instruction as GNU as spells it. PMFHL and PMTHL name their sub-function in the
// mnemonic; the ones without a name are written as words.
std::string AssemblerLine(const MmiCase& c)
{
  const auto r = [](uint32_t n) { return "$" + std::to_string(n); };
  std::string mnemonic = Lower(c.op);
  if (c.op == "PMFHL" || c.op == "PMTHL")
  {
    static const char* const kSuffixes[] = {".lw", ".uw", ".slw", ".lh", ".sh"};
    const bool named = c.op == "PMFHL" ? c.sa < 5 : c.sa == 0;
    if (!named)
    {
      const uint32_t word = 28u << 26 | c.rs << 21 | c.rd << 11 | c.sa << 6 | (c.op == "PMFHL" ? 48 : 49);
      return ".word " + std::to_string(word);
    }
    mnemonic += kSuffixes[c.sa];
  }
  const auto found = kOperands.find(c.op);
  switch (found == kOperands.end() ? Operands::DST : found->second)
  {
    case Operands::DST: return mnemonic + " " + r(c.rd) + ", " + r(c.rs) + ", " + r(c.rt);
    case Operands::DT: return mnemonic + " " + r(c.rd) + ", " + r(c.rt);
    case Operands::DS: return mnemonic + " " + r(c.rd) + ", " + r(c.rs);
    case Operands::DTSA: return mnemonic + " " + r(c.rd) + ", " + r(c.rt) + ", " + std::to_string(c.sa);
    case Operands::DTS: return mnemonic + " " + r(c.rd) + ", " + r(c.rt) + ", " + r(c.rs);
    case Operands::D: return mnemonic + " " + r(c.rd);
    case Operands::S: return mnemonic + " " + r(c.rs);
    case Operands::ST: return mnemonic + " " + r(c.rs) + ", " + r(c.rt);
    case Operands::ZST: return mnemonic + " $0, " + r(c.rs) + ", " + r(c.rt);
  }
  return {};
}

// Each case's instruction followed by a BREAK, assembled; empty when the tools fail.
std::vector<uint32_t> Assemble(const std::vector<MmiCase>& cases)
{
  GSScratchDirectory dir;
  {
    std::ofstream source(dir.File("cases.s"));
    source << ".set noreorder\n";
    for (const MmiCase& c : cases)
      source << AssemblerLine(c) << "\nbreak\n";
  }
  const ToolResult as = RunTool("mipsel-linux-gnu-as -march=r5900 -o " + dir.File("cases.o") + " " +
                                dir.File("cases.s") + " 2>&1");
  EXPECT_EQ(as.status, 0) << as.output.substr(0, 2000);
  const ToolResult copy = RunTool("mipsel-linux-gnu-objcopy -O binary -j .text " + dir.File("cases.o") + " " +
                                  dir.File("cases.bin") + " 2>&1");
  EXPECT_EQ(copy.status, 0) << copy.output;
  if (as.status != 0 || copy.status != 0)
    return {};
  const std::string bytes = GSScratchDirectory::Read(dir.File("cases.bin"));
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

std::string Hex(const u128& value)
{
  char text[40];
  std::snprintf(text, sizeof(text), "%016llx%016llx", static_cast<unsigned long long>(value.u64[1]),
                static_cast<unsigned long long>(value.u64[0]));
  return text;
}

bool Same(const u128& a, const u128& b)
{
  return a.u64[0] == b.u64[0] && a.u64[1] == b.u64[1];
}

// Differences between the interpreter's state after one case and the model's, as text.
std::string Mismatches(const MmiCase& c, const u128 (&before)[32])
{
  std::string out;
  const auto expect = [&out](const char* what, const u128& got, const u128& want) {
    if (!Same(got, want))
      out += std::string(" ") + what + " " + Hex(got) + " (model " + Hex(want) + ")";
  };
  expect("rd", eeCpuRegs.gpr[c.rd], c.rdOut);
  expect("HI", eeCpuRegs.hi, c.hiOut);
  expect("LO", eeCpuRegs.lo, c.loOut);
  if (eeCpuRegs.shiftAmount != c.shiftOut)
    out += " SA " + std::to_string(eeCpuRegs.shiftAmount);
  for (uint32_t i = 0; i < 32; ++i)
  {
    if (i != c.rd && !Same(eeCpuRegs.gpr[i], before[i]))
      out += " r" + std::to_string(i) + " changed to " + Hex(eeCpuRegs.gpr[i]);
  }
  return out;
}

// Runs every case under `provider`; answers how many failed.
size_t RunCases(const EeCpuProvider& provider)
{
  const std::vector<MmiCase> cases = ReadCases(g_case_file.empty() ? EE_MMI_CASES : g_case_file);
  std::vector<uint32_t> words = Assemble(cases);
  // The section is padded to its alignment.
  if (cases.empty() || words.size() < cases.size() * 2)
  {
    ADD_FAILURE() << "no cases, or fewer words than cases";
    return 1;
  }
  words.resize(cases.size() * 2);

  EEProgramMachine machine;
  Error error;
  if (!machine.Load(EEProgramFromWords(kCode, words), &error))
  {
    ADD_FAILURE() << error.description;
    return 1;
  }
  size_t failures = 0;
  for (size_t i = 0; i < cases.size(); ++i)
  {
    const MmiCase& c = cases[i];
    const uint32_t word = words[2 * i];
    // The register fields the assembler wrote are the case's.
    const uint32_t fields[3] = {(word >> 21) & 31, (word >> 16) & 31, (word >> 11) & 31};
    const uint32_t want[3] = {c.rs, c.rt, c.rd};
    std::string wrong;
    if (std::memcmp(fields, want, sizeof(fields)) != 0)
      wrong = " encoded fields differ";

    machine.Prepare(kCode + static_cast<uint32_t>(8 * i), {});
    // Aliased fields carry one value; register 0 stays 0.
    eeCpuRegs.gpr[c.rd] = c.rdValue;
    eeCpuRegs.gpr[c.rt] = c.rtValue;
    eeCpuRegs.gpr[c.rs] = c.rsValue;
    eeCpuRegs.gpr[0] = u128::From64(0);
    for (uint32_t r = 1; r < 32; ++r)
    {
      if (r != c.rs && r != c.rt && r != c.rd)
        eeCpuRegs.gpr[r] = u128::From64(0x5555555500000000 | r, 0xAAAAAAAA00000000 | r);
    }
    eeCpuRegs.hi = c.hi;
    eeCpuRegs.lo = c.lo;
    eeCpuRegs.shiftAmount = c.shift;
    u128 before[32];
    std::memcpy(before, eeCpuRegs.gpr, sizeof(before));

    // The recompiler does not count instructions; its limit is in cycles.
    const bool interpreter = &provider == &EeInterpreterProvider;
    const EEProgramResult run = machine.Run(provider, interpreter ? 10 : 1000, false);
    if (run.stop != EEProgramStop::Break || (interpreter && run.instructions != 2))
      wrong += " did not stop at its BREAK";
    wrong += Mismatches(c, before);
    if (!wrong.empty() && ++failures <= 20)
      ADD_FAILURE() << AssemblerLine(c) << " (" << std::hex << word << "):" << wrong << "\n  case: " << c.line;
  }
  EXPECT_EQ(failures, 0u) << "of " << cases.size() << " cases";
  return failures;
}

TEST(EeMmiCases, InstructionsAssembledByGnuAsComputeWhatTheLaneModelSays)
{
  RunCases(EeInterpreterProvider);
}

// Each case is a block of its own: the instruction's sources come from the register file.
TEST(EeMmiCases, RecompiledInstructionsComputeWhatTheLaneModelSays)
{
  RunCases(EeRecompilerProvider);
}

} // namespace

int main(int argc, char** argv)
{
  return CaseFileTestMain(argc, argv, &g_case_file);
}
