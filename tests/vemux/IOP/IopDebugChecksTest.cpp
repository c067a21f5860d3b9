// What the IOP recompiler is told about the debugger's breakpoints and memory checks.
#include "IopTestMachine.h"

#include "vemux/IOP/IopDebugChecks.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"

#include <set>

namespace {

// A debugger with a breakpoint list and a memory-check switch.
class FakeDebugger final : public IopLinks
{
public:
  std::set<uint32_t> breakpoints;
  bool memoryChecks = false;
  bool HasBreakpointAt(uint32_t address) override { return breakpoints.count(address) != 0; }
  bool HasMemoryChecks() override { return memoryChecks; }
};

// A little program: each word's address is its index times four.
constexpr uint32_t kBeq = 0x10850003;  // beq a0, a1, +3       at 0x1000
constexpr uint32_t kLw = 0x8C820000;   // lw v0, 0(a0)         at 0x1004
constexpr uint32_t kAddu = 0x00851021; // addu v0, a0, a1      at 0x1008
constexpr uint32_t kJr = 0x03E00008;   // jr ra                at 0x100C
constexpr uint32_t kAdduSlot = kAddu;  //                      at 0x1010
constexpr uint32_t kSb = 0xA0820004;   // sb v0, 4(a0)         at 0x1014
constexpr uint32_t kProgram[] = {kBeq, kLw, kAddu, kJr, kAdduSlot, kSb};

class IopDebugChecksTest : public IopTest
{
protected:
  FakeDebugger debugger;

  void SetUp() override
  {
    IopTest::SetUp();
    for (uint32_t i = 0; i < std::size(kProgram); i++)
      iopWriteMem32(0x1000 + 4 * i, kProgram[i]);
    Iop::SetLinks(&debugger);
  }
};

struct BreakpointCase
{
  const char* what;
  std::set<uint32_t> breakpoints;
  uint32_t address;
  int needed;
};

TEST_F(IopDebugChecksTest, BreakpointNeededAddsTwoForABranchWhoseDelaySlotHasOne)
{
  const BreakpointCase cases[] = {
    {"none set", {}, 0x1000, 0},
    {"on a plain instruction", {0x1008}, 0x1008, 1},
    {"after a plain instruction only", {0x100C}, 0x1008, 0},
    {"on a branch", {0x1000}, 0x1000, 1},
    {"in a branch's delay slot only", {0x1004}, 0x1000, 2},
    {"on a branch and its slot", {0x1000, 0x1004}, 0x1000, 3},
    {"on a register jump and its slot", {0x100C, 0x1010}, 0x100C, 3},
  };
  for (const BreakpointCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    debugger.breakpoints = c.breakpoints;
    EXPECT_EQ(iopBreakpointNeeded(c.address), c.needed);
  }
}

struct MemcheckCase
{
  const char* what;
  bool checks;
  uint32_t pc;
  int needed;
};

TEST_F(IopDebugChecksTest, MemcheckNeededLooksThroughABranchToItsDelaySlot)
{
  const MemcheckCase cases[] = {
    {"a load without checks", false, 0x1004, 0},
    {"a load", true, 0x1004, 1},
    {"a store", true, 0x1014, 1},
    {"arithmetic", true, 0x1008, 0},
    {"a branch with a load in its slot", true, 0x1000, 2},
    {"a branch with a load in its slot, no checks", false, 0x1000, 0},
    {"a jump with arithmetic in its slot", true, 0x100C, 0},
  };
  for (const MemcheckCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    debugger.memoryChecks = c.checks;
    EXPECT_EQ(iopMemcheckNeeded(c.pc), c.needed);
  }
}

} // namespace
