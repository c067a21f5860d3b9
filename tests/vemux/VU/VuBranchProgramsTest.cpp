// Micro programs that branch, on both units: every branch form taken and not taken, the delay
// slot, a branch inside the delay slot of another, the link register, the VI write backup the
// conditional branches read through, and targets past the end of micro memory. Each case lists
// the pairs in the order they must run, the VI registers and TPC afterwards, all worked out by
// hand from the branch rules. A case runs once pair by pair, to see the path, and once as a slice,
// which must end the same way after one cycle per pair.
#include "VuLowerWords.h"
#include "VuMachineFixture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace LowerWord;

// Branch words; a relative offset counts pairs from the delay slot.
constexpr uint32_t Bal(uint32_t it, int32_t offset)
{
  return Primary(0x21, 0, it, 0, offset);
}
constexpr uint32_t Jr(uint32_t is)
{
  return Primary(0x24, 0, 0, is, 0);
}
constexpr uint32_t Jalr(uint32_t it, uint32_t is)
{
  return Primary(0x25, 0, it, is, 0);
}
constexpr uint32_t Ibeq(uint32_t it, uint32_t is, int32_t offset)
{
  return Primary(0x28, 0, it, is, offset);
}
constexpr uint32_t Ibne(uint32_t it, uint32_t is, int32_t offset)
{
  return Primary(0x29, 0, it, is, offset);
}
// IBLTZ 0x2C, IBGTZ 0x2D, IBLEZ 0x2E, IBGEZ 0x2F.
constexpr uint32_t IbSign(uint32_t op, uint32_t is, int32_t offset)
{
  return Primary(op, 0, 0, is, offset);
}
constexpr uint32_t kIbltz = 0x2C, kIbgtz = 0x2D, kIblez = 0x2E, kIbgez = 0x2F;

constexpr bool kEnd = true;
constexpr int kBothUnits = -1;

// A pair of a program: its instruction index, its lower word, and whether its upper word has E.
struct Line
{
  uint32_t index;
  uint32_t lower;
  bool end = false;
};

using ViValues = std::vector<std::pair<int, uint16_t>>;

struct BranchProgram
{
  std::string name;
  int unit; // 0, 1 or kBothUnits
  std::vector<Line> lines; // NOP pairs everywhere else
  ViValues before;
  std::vector<uint32_t> path; // instruction indices in the order the pairs run
  ViValues after;
  uint32_t end_tpc;
};

// One branch at index 0 aimed at index 4 (or, for JR and JALR, at VI5 x 8), E on the pairs at 2
// and 4: taken, the pairs 0, 1 (the delay slot), 4 and 5 run; not taken, 0 to 3.
struct BranchForm
{
  const char* name;
  uint32_t word;
  uint16_t vi5, vi6; // is is VI5, it VI6 where the form has them
  bool taken;
  int link_reg; // 0 when the form does not link
};

constexpr BranchForm kForms[] = {
    {"IBEQ equal", Ibeq(6, 5, 3), 7, 7, true, 0},
    {"IBEQ unequal", Ibeq(6, 5, 3), 7, 8, false, 0},
    {"IBEQ compares all 16 bits", Ibeq(6, 5, 3), 0x8001, 0x0001, false, 0},
    {"IBNE unequal", Ibne(6, 5, 3), 0xFFFF, 0x7FFF, true, 0},
    {"IBNE equal", Ibne(6, 5, 3), 0x8000, 0x8000, false, 0},
    {"IBLTZ -32768", IbSign(kIbltz, 5, 3), 0x8000, 0, true, 0},
    {"IBLTZ 0", IbSign(kIbltz, 5, 3), 0, 0, false, 0},
    {"IBLTZ 32767", IbSign(kIbltz, 5, 3), 0x7FFF, 0, false, 0},
    {"IBGTZ 1", IbSign(kIbgtz, 5, 3), 1, 0, true, 0},
    {"IBGTZ 0", IbSign(kIbgtz, 5, 3), 0, 0, false, 0},
    {"IBGTZ -1", IbSign(kIbgtz, 5, 3), 0xFFFF, 0, false, 0},
    {"IBLEZ 0", IbSign(kIblez, 5, 3), 0, 0, true, 0},
    {"IBLEZ -1", IbSign(kIblez, 5, 3), 0xFFFF, 0, true, 0},
    {"IBLEZ 1", IbSign(kIblez, 5, 3), 1, 0, false, 0},
    {"IBGEZ 0", IbSign(kIbgez, 5, 3), 0, 0, true, 0},
    {"IBGEZ 32767", IbSign(kIbgez, 5, 3), 0x7FFF, 0, true, 0},
    {"IBGEZ -32768", IbSign(kIbgez, 5, 3), 0x8000, 0, false, 0},
    {"B", Lower::B(3), 0, 0, true, 0},
    {"BAL links to the pair after the delay slot", Bal(7, 3), 0, 0, true, 7},
    {"JR jumps to VI x 8", Jr(5), 4, 0, true, 0},
    {"JALR links", Jalr(7, 5), 4, 0, true, 7},
    {"JALR reads its target before it links into the same register", Jalr(5, 5), 4, 0, true, 5},
};

BranchProgram FormProgram(const BranchForm& form)
{
  BranchProgram p{form.name, kBothUnits, {{0, form.word}, {2, Lower::kNop, kEnd}, {4, Lower::kNop, kEnd}},
                  {{5, form.vi5}, {6, form.vi6}}, {}, {}, 0};
  p.path = form.taken ? std::vector<uint32_t>{0, 1, 4, 5} : std::vector<uint32_t>{0, 1, 2, 3};
  p.end_tpc = form.taken ? 6 : 4;
  for (const auto& [reg, value] : p.before)
  {
    if (reg != form.link_reg)
      p.after.push_back({reg, value});
  }
  if (form.link_reg)
    p.after.push_back({form.link_reg, 2});
  return p;
}

// A first branch at 0 aimed at 4 and a second in its delay slot aimed at 7; E on the pairs at 2,
// 5 and 7.
BranchProgram DelaySlotProgram(std::string name, uint32_t first, uint32_t second, ViValues before,
                               std::vector<uint32_t> path, ViValues after)
{
  const uint32_t end_tpc = path.back() + 1;
  return {std::move(name), kBothUnits,
          {{0, first}, {1, second}, {2, Lower::kNop, kEnd}, {5, Lower::kNop, kEnd}, {7, Lower::kNop, kEnd}},
          std::move(before), std::move(path), std::move(after), end_tpc};
}

std::vector<BranchProgram> Programs()
{
  std::vector<BranchProgram> programs;
  for (const BranchForm& form : kForms)
    programs.push_back(FormProgram(form));
  // A taken branch in the delay slot of a taken branch runs one pair at the first target, then
  // goes to its own; a link made there points past the first target.
  const std::vector<uint32_t> both_taken = {0, 1, 4, 7, 8};
  programs.push_back(DelaySlotProgram("B in the delay slot of B", Lower::B(3), Lower::B(5), {}, both_taken, {}));
  programs.push_back(DelaySlotProgram("BAL in the delay slot", Lower::B(3), Bal(7, 5), {}, both_taken, {{7, 5}}));
  programs.push_back(DelaySlotProgram("JR in the delay slot", Lower::B(3), Jr(5), {{5, 7}}, both_taken, {{5, 7}}));
  programs.push_back(
      DelaySlotProgram("JALR in the delay slot", Lower::B(3), Jalr(7, 5), {{5, 7}}, both_taken, {{5, 7}, {7, 5}}));
  programs.push_back(DelaySlotProgram("IBEQ taken in the delay slot", Lower::B(3), Ibeq(0, 0, 5), {}, both_taken, {}));
  programs.push_back(DelaySlotProgram("IBNE not taken in the delay slot", Lower::B(3), Ibne(0, 0, 5), {},
                                      {0, 1, 4, 5, 6}, {}));
  programs.push_back(DelaySlotProgram("JR in the delay slot of a branch not taken is a plain jump", Ibne(0, 0, 3),
                                      Jr(5), {{5, 7}}, {0, 1, 2, 7, 8}, {{5, 7}}));
  programs.push_back({"E on a taken branch: the delay slot ends the program and TPC rests at the target",
                      kBothUnits, {{0, Lower::B(3), kEnd}}, {}, {0, 1}, {}, 4});
  programs.push_back({"E in the delay slot: the pair at the target is the last", kBothUnits,
                      {{0, Lower::B(3)}, {1, Lower::kNop, kEnd}}, {}, {0, 1, 4}, {}, 5});
  programs.push_back({"BAL to a subroutine and JR back through the link", kBothUnits,
                      {{0, Bal(15, 4)}, {2, Lower::kNop, kEnd}, {6, Jr(15)}}, {}, {0, 1, 5, 6, 7, 2, 3},
                      {{15, 2}}, 4});
  // IBNE right after ISUBIU compares the count from before the subtraction, so the loop runs once
  // more than the count; one pair between them and it sees the new count.
  programs.push_back({"countdown loop with IBNE right after ISUBIU", kBothUnits,
                      {{0, Iaddiu(1, 0, 2)}, {2, Isubiu(1, 1, 1)}, {3, Ibne(0, 1, -2)}, {5, Lower::kNop, kEnd}},
                      {}, {0, 1, 2, 3, 4, 2, 3, 4, 2, 3, 4, 5, 6}, {{1, 0xFFFF}}, 7});
  programs.push_back({"countdown loop with a pair between ISUBIU and IBNE", kBothUnits,
                      {{0, Iaddiu(1, 0, 2)}, {2, Isubiu(1, 1, 1)}, {4, Ibne(0, 1, -3)}, {6, Lower::kNop, kEnd}},
                      {}, {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 7}, {{1, 0}}, 8});
  // JR is not a conditional branch: it reads the register as just written.
  programs.push_back({"JR right after IADDIU of its register takes the new value", kBothUnits,
                      {{0, Iaddiu(5, 0, 4)}, {1, Jr(5)}, {4, Lower::kNop, kEnd}}, {}, {0, 1, 2, 4, 5}, {{5, 4}},
                      6});
  // Relative targets wrap at the end of micro memory; a JR target is taken as it is and the next
  // fetch wraps it, so TPC itself comes back inside micro memory.
  programs.push_back({"VU0 B before index 0 lands at the last pair", 0, {{1, Lower::B(-3)}, {2, Lower::kNop, kEnd}},
                      {}, {0, 1, 2, 511}, {}, 512});
  programs.push_back({"VU1 B before index 0 lands at the last pair", 1, {{1, Lower::B(-3)}, {2, Lower::kNop, kEnd}},
                      {}, {0, 1, 2, 2047}, {}, 2048});
  programs.push_back({"VU0 JR past the end wraps", 0, {{0, Jr(5)}, {4, Lower::kNop, kEnd}}, {{5, 0x204}},
                      {0, 1, 4, 5}, {{5, 0x204}}, 6});
  programs.push_back({"VU1 JR past the end wraps", 1, {{0, Jr(5)}, {4, Lower::kNop, kEnd}}, {{5, 0x804}},
                      {0, 1, 4, 5}, {{5, 0x804}}, 6});
  return programs;
}

class VuBranchProgramsTest : public VuMachineTest
{
protected:
  static constexpr uint32_t kMicroMemoryBytes[2] = {0x1000, 0x4000};

  // Every pair that runs is one of the program's lines or a NOP pair.
  void Prepare(int unit, const BranchProgram& program)
  {
    ResetUnits();
    uint32_t last = *std::max_element(program.path.begin(), program.path.end());
    for (const Line& line : program.lines)
      last = std::max(last, line.index);
    std::vector<Pair> pairs(std::min(last + 2, kMicroMemoryBytes[unit] / 8), Pair{Upper::kNop, Lower::kNop});
    for (const Line& line : program.lines)
      pairs[line.index] = {Upper::kNop | (line.end ? UpperBits::E : 0), line.lower};
    Load(unit, pairs);
    for (const auto& [reg, value] : program.before)
      vuSetIntRegister(Regs(unit), reg, value);
  }

  // Steps pair by pair until the unit stops (or a runaway is cut short); the indices that ran.
  static std::vector<uint32_t> StepPath(int unit)
  {
    constexpr size_t kLimit = 64;
    BaseVUmicroCPU& cpu = unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Interpreter) : vu1Interpreter;
    const uint32_t running = unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
    std::vector<uint32_t> path;
    while ((vpuStat() & running) && path.size() < kLimit)
    {
      path.push_back((vuControl(Regs(unit), VuReg::Tpc) % kMicroMemoryBytes[unit]) / 8);
      cpu.StepOnce();
    }
    return path;
  }

  static void ExpectVi(int unit, const ViValues& values)
  {
    for (const auto& [reg, value] : values)
      EXPECT_EQ(vuIntRegister(Regs(unit), reg), value) << "VI" << reg;
  }
};

// Programs in which the recompiler differs on purpose: a branch past the last pair leaves TPC at
// 0 where the interpreter keeps the index past the end; an E-bit on the pair run in the delay slot
// of a branch in a delay slot ends the program at that branch's target without running it.
bool DiffersUnderTheRecompiler(const std::string& name)
{
  static const char* const kNames[] = {"VU0 B before index 0 lands at the last pair",
                                       "VU1 B before index 0 lands at the last pair",
                                       "JR in the delay slot of a branch not taken is a plain jump"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

TEST_F(VuBranchProgramsTest, ProgramsFollowTheBranchRules)
{
  for (const BranchProgram& program : Programs())
  {
    for (int unit = 0; unit < 2; ++unit)
    {
      if (program.unit != kBothUnits && program.unit != unit)
        continue;
      if (UsesRecompiler() && DiffersUnderTheRecompiler(program.name))
        continue;
      SCOPED_TRACE(testing::Message() << program.name << ", VU" << unit);
      Prepare(unit, program);
      vuControl(Regs(unit), VuReg::Tpc) = 0; // a byte address, as inside a slice
      EXPECT_EQ(StepPath(unit), program.path);
      ExpectVi(unit, program.after);

      Prepare(unit, program);
      Run(unit);
      EXPECT_EQ(vpuStat() & (VpuStat::Vu0Running | VpuStat::Vu1Running), 0u);
      EXPECT_EQ(Regs(unit).cycle, program.path.size());
      EXPECT_EQ(vuControl(Regs(unit), VuReg::Tpc), program.end_tpc);
      EXPECT_EQ(Regs(unit).branchCountdown, 0u);
      ExpectVi(unit, program.after);
    }
  }
}

} // namespace
