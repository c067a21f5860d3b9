// The recompiled multimedia instructions against the interpreter where the lane model's cases do
// not reach: every instruction in one block, after 64-bit integer code and known constants wrote
// some sources and before integer code reads the results, with rd = rs = rt, rd = rs, rd = rt,
// rs = rt, a source r0, rd = r0 and distinct registers, each reading the results before it, so
// that registers stay in XMM registers and dying sources hand theirs on; QFSRV with every SA that
// MTSAB and MTSAH set, its sources adjacent in the register file and not; PLZCW of known
// constants.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCode = 0x00100000;
constexpr uint32_t kBreak = 0x0000000D;
constexpr uint64_t kLimit = 100000;

uint32_t MmiWord(uint32_t funct, uint32_t sa, uint32_t rd, uint32_t rs, uint32_t rt)
{
  return 28u << 26 | rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}

// DADDU, DSUBU, OR and the like: rd = rs op rt.
uint32_t Special(uint32_t funct, uint32_t rd, uint32_t rs, uint32_t rt)
{
  return rs << 21 | rt << 16 | rd << 11 | funct;
}

uint32_t Lui(uint32_t rt, uint32_t imm)
{
  return 15u << 26 | rt << 16 | imm;
}

struct MmiForm
{
  uint32_t funct, sa;
};

// Every multimedia instruction the recompiler compiles itself, and the divides it leaves to the
// interpreter; the shifts and PMFHL/PMTHL are listed once per sub-function below.
std::vector<MmiForm> Forms()
{
  std::vector<MmiForm> forms;
  const auto group = [&](uint32_t funct, std::initializer_list<uint32_t> subs) {
    for (uint32_t sa : subs)
      forms.push_back({funct, sa});
  };
  group(0x08, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31});
  group(0x28, {1, 2, 3, 4, 5, 6, 7, 10, 16, 17, 18, 20, 21, 22, 24, 25, 26, 27});
  group(0x09, {0, 2, 3, 4, 8, 9, 10, 12, 13, 14, 16, 17, 18, 19, 20, 21, 26, 27, 28, 29, 30, 31});
  group(0x29, {0, 3, 8, 9, 10, 12, 13, 14, 18, 19, 26, 27, 30});
  // PLZCW, PMFHL and PMTHL by sub-function (PMFHL 5 and 7 undefined, PMTHL 1 undefined), the
  // immediate shifts by counts 0, 1, 15, 16 and 31.
  group(0x04, {0});
  group(0x30, {0, 1, 2, 3, 4, 5, 7});
  group(0x31, {0, 1});
  for (uint32_t funct : {0x34u, 0x36u, 0x37u, 0x3Cu, 0x3Eu, 0x3Fu})
    group(funct, {0, 1, 15, 16, 31});
  return forms;
}

// Registers 1-31 with 128-bit values mixing lane edges and seeded bits; HI, LO and SA set.
std::vector<uint32_t> Prologue(EEProgram* program, uint32_t seed)
{
  static constexpr uint64_t kEdges[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x7FFF7FFF80008000,
                                        0xFFFFFFFF00000001, 0x8000000000000000, 0x00FF00FF7F807F80};
  std::mt19937_64 random(seed);
  for (uint32_t r = 1; r < 32; ++r)
  {
    const uint64_t value = random() % 3 == 0 ? kEdges[random() % std::size(kEdges)] : random();
    program->registers.emplace_back(r, value);
  }
  std::vector<uint32_t> words;
  // rX's upper doubleword from rX+16's lower, then the other way round.
  for (uint32_t r = 1; r < 16; ++r)
    words.push_back(MmiWord(0x09, 14, r, r + 16, r));
  for (uint32_t r = 16; r < 32; ++r)
    words.push_back(MmiWord(0x09, 14, r, r - 15, r));
  words.push_back(MmiWord(0x29, 8, 0, 29, 0)); // PMTHI r29
  words.push_back(MmiWord(0x29, 9, 0, 30, 0)); // PMTLO r30
  words.push_back(1u << 26 | 31u << 21 | 0x18u << 16 | 5); // MTSAB r31, 5
  return words;
}

EEProgram Program(uint32_t seed, const std::vector<uint32_t>& body)
{
  EEProgram program;
  std::vector<uint32_t> words = Prologue(&program, seed);
  words.insert(words.end(), body.begin(), body.end());
  words.push_back(kBreak);
  EEProgram code = EEProgramFromWords(kCode, words);
  code.registers = program.registers;
  return code;
}

// The register triples (rd, rs, rt) of one block, later ones reading earlier results.
constexpr uint32_t kTriples[][3] = {
  {1, 1, 1}, {2, 3, 0}, {4, 0, 5}, {6, 6, 7}, {8, 9, 8}, {0, 10, 11}, {12, 13, 13}, {14, 15, 16},
  {17, 14, 12}, {18, 0, 0}, {19, 17, 19}, {20, 21, 22}, {23, 20, 4},
};

// One machine serves the suite's runs; the suite's end releases the recompiler and the machine's
// memory, which the next suite's machine reserves again.
std::unique_ptr<EEProgramMachine> s_machine;

EEProgramMachine& Machine()
{
  if (!s_machine)
    s_machine = std::make_unique<EEProgramMachine>();
  return *s_machine;
}

class EeRecompilerMmi : public testing::Test
{
protected:
  static void TearDownTestSuite() { s_machine.reset(); }
};

std::string Name(const MmiForm& form)
{
  return eeLookupOpcode(MmiWord(form.funct, form.sa, 1, 2, 3)).name + std::string(" sa ") + std::to_string(form.sa);
}

// One form's instructions: integer code and known constants writing some sources, the triples,
// integer code reading their results, then each triple again first in a block of its own (after
// BEQ r0, r0 to the word after its delay slot), its sources read from the register file.
void AppendForm(const MmiForm& form, std::vector<uint32_t>* body)
{
  body->insert(body->end(), {Special(0x2D, 9, 9, 10), Special(0x2F, 11, 11, 3), Lui(13, 0x8001), Lui(0, 7),
                             13u << 26 | 13u << 21 | 13u << 16 | 0x7FFF}); // ..., ORI r13, r13, 0x7FFF
  for (const auto& triple : kTriples)
    body->push_back(MmiWord(form.funct, form.sa, triple[0], triple[1], triple[2]));
  body->insert(body->end(), {Special(0x2D, 24, 1, 8), Special(0x2F, 25, 12, 14), Special(0x25, 26, 17, 23)});
  for (const auto& triple : kTriples)
  {
    body->insert(body->end(), {0x10000001, 0});
    body->push_back(MmiWord(form.funct, form.sa, triple[0], triple[1], triple[2]));
  }
}

TEST_F(EeRecompilerMmi, AliasedAndZeroRegistersGiveTheInterpretersResults)
{
  // Four forms to a program, one after the other.
  const std::vector<MmiForm> forms = Forms();
  for (size_t first = 0; first < forms.size(); first += 4)
  {
    std::vector<uint32_t> body;
    std::string names;
    for (size_t i = first; i < forms.size() && i < first + 4; ++i)
    {
      AppendForm(forms[i], &body);
      names += Name(forms[i]) + "; ";
    }
    EXPECT_EQ(CompareEEProviders(Machine(), Program(1, body), EeInterpreterProvider, EeRecompilerProvider, kLimit),
              "same")
      << names;
  }
}

TEST_F(EeRecompilerMmi, FunnelShiftTakesEverySaThatMtsabAndMtsahSet)
{
  // rs = rt + 1 (adjacent in the register file), other pairs, rd among the sources, rs = rt.
  constexpr uint32_t kPairs[][3] = {{1, 3, 2}, {5, 5, 4}, {6, 8, 7}, {9, 10, 12}, {13, 13, 13}, {14, 0, 15}, {16, 17, 0}};
  for (uint32_t form = 0; form < 2; ++form)
  {
    for (uint32_t n = 0; n < (form == 0 ? 16u : 8u); ++n)
    {
      // MTSAB r0, n or MTSAH r0, n.
      std::vector<uint32_t> body = {1u << 26 | (form == 0 ? 0x18u : 0x19u) << 16 | n};
      for (const auto& pair : kPairs)
        body.push_back(MmiWord(0x28, 27, pair[0], pair[1], pair[2]));
      EXPECT_EQ(CompareEEProviders(Machine(), Program(3, body), EeInterpreterProvider, EeRecompilerProvider, kLimit),
                "same")
        << (form == 0 ? "MTSAB " : "MTSAH ") << n;
    }
  }
}

TEST_F(EeRecompilerMmi, LeadingBitCountsOfKnownValuesAreTheInterpretersCounts)
{
  constexpr int16_t kValues[] = {0, 1, -1, 0x7FFF, -0x8000, 0x0100};
  for (int16_t value : kValues)
  {
    // DADDIU r2, r0, value; LUI r3, value; PLZCW r4, r2; PLZCW r5, r3; PLZCW r3, r3.
    const uint32_t imm = static_cast<uint16_t>(value);
    const std::vector<uint32_t> body = {25u << 26 | 2u << 16 | imm, 15u << 26 | 3u << 16 | imm, MmiWord(0x04, 0, 4, 2, 0),
                                        MmiWord(0x04, 0, 5, 3, 0), MmiWord(0x04, 0, 3, 3, 0)};
    EXPECT_EQ(CompareEEProviders(Machine(), Program(4, body), EeInterpreterProvider, EeRecompilerProvider, kLimit),
              "same")
      << value;
  }
}

} // namespace
