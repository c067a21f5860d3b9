// The six IOP root counters against the plain counter model's case file
// (scripts/fixtures/iop/make-root-counter-cases.py, whose header gives the driving rules followed
// here): every value read, every raise of a counter's line and the final records must equal the
// model's. A case file named on the command line is read instead of the one the build makes.
#include "IopTestMachine.h"

#include "vemux/EE/CaseFileLines.h"
#include "vemux/IOP/IopCounters.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopRegisters.h"

#include <algorithm>
#include <array>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string g_case_file;

struct Access
{
  uint64_t cycle = 0;
  uint32_t counter = 0;
  std::string kind;
  bool write = false;
  uint64_t value = 0;
};

struct CounterState
{
  uint64_t count = 0, target = 0, start = 0;
  uint32_t rate = 0, mode = 0, repeat = 0, toggle = 0;
};

struct CounterCase
{
  std::string name;
  uint64_t end = 0;
  std::array<uint64_t, 4> video{};
  std::vector<Access> accesses;
  std::set<std::pair<uint64_t, uint32_t>> irqs;
  std::array<CounterState, 6> state{};
  uint64_t nextStart = 0;
  int64_t nextDelta = 0;
};

std::vector<CounterCase> ReadCases(const std::string& path, bool* opened)
{
  std::vector<CounterCase> cases;
  for (const std::string& line : CaseFileLines(path, opened))
  {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (word == "case")
    {
      cases.emplace_back();
      fields >> cases.back().name;
      continue;
    }
    if (word == "seed" || word == "end" || cases.empty())
      continue;
    CounterCase& c = cases.back();
    // Every number is read as C reads one with base 0, so the 0x-prefixed ones come out right.
    fields.unsetf(std::ios::basefield);
    if (word == "cycles")
      fields >> c.end;
    else if (word == "video")
      fields >> c.video[0] >> c.video[1] >> c.video[2] >> c.video[3];
    else if (word == "w" || word == "r")
    {
      Access a;
      a.write = word == "w";
      fields >> a.cycle >> a.counter >> a.kind >> a.value;
      c.accesses.push_back(a);
    }
    else if (word == "irq")
    {
      uint64_t cycle = 0;
      uint32_t counter = 0;
      fields >> cycle >> counter;
      c.irqs.emplace(cycle, counter);
    }
    else if (word == "state")
    {
      uint32_t i = 0;
      fields >> i;
      CounterState& s = c.state.at(i);
      fields >> s.count >> s.target >> s.rate >> s.mode >> s.start >> s.repeat >> s.toggle;
    }
    else if (word == "next")
      fields >> c.nextStart >> c.nextDelta;
    EXPECT_TRUE(fields) << "bad line: " << line;
  }
  return cases;
}

// The blank edges of one case in timeline order; within a cycle the horizontal end, vertical end,
// horizontal start and vertical start, as the video timing runs them.
struct Edge
{
  uint64_t cycle;
  int order;
  void (*run)();
};

std::vector<Edge> BlankEdges(const std::array<uint64_t, 4>& video, uint64_t end)
{
  std::vector<Edge> edges;
  struct Blank
  {
    uint64_t render, blank;
    int startOrder, endOrder;
    void (*start)();
    void (*finish)();
  };
  const Blank blanks[] = {
    {video[0], video[1], 2, 0, iopCountersOnHBlankStart, iopCountersOnHBlankEnd},
    {video[2], video[3], 3, 1, iopCountersOnVBlankStart, iopCountersOnVBlankEnd},
  };
  for (const Blank& b : blanks)
  {
    if (b.render == 0 || b.blank == 0)
      continue;
    for (uint64_t begin = b.render; begin <= end; begin += b.render + b.blank)
    {
      edges.push_back({begin, b.startOrder, b.start});
      if (begin + b.blank <= end)
        edges.push_back({begin + b.blank, b.endOrder, b.finish});
    }
  }
  std::sort(edges.begin(), edges.end(),
    [](const Edge& a, const Edge& b) { return a.cycle != b.cycle ? a.cycle < b.cycle : a.order < b.order; });
  return edges;
}

class IopCounterCasesTest : public IopTest
{
protected:
  std::set<std::pair<uint64_t, uint32_t>> raised_;

  // Runs one step with I_STAT cleared first, and notes which counters raised their line in it.
  template <typename Step>
  void Watch(Step step)
  {
    iopHwWrite32(IopHw::IStat, 0);
    step();
    const uint32_t stat = iopHwRead32(IopHw::IStat);
    for (uint32_t i = 0; i < 6; i++)
    {
      if (stat & iopCounters[i].irqMask)
        raised_.emplace(iopCpuRegs.cycle, i);
    }
  }

  static uint64_t Read(uint32_t i, const std::string& kind)
  {
    const bool wide = i >= 3;
    if (kind == "count")
      return wide ? iopCounterReadCount32(i) : iopCounterReadCount16(i);
    if (kind == "target")
      return wide ? static_cast<uint32_t>(iopCounters[i].target) : static_cast<uint16_t>(iopCounters[i].target);
    const uint32_t mode = iopCounters[i].mode;
    iopCounterModeRead(i);
    return mode;
  }

  static void Write(uint32_t i, const std::string& kind, uint64_t value)
  {
    const bool wide = i >= 3;
    if (kind == "count")
      wide ? iopCounterWriteCount32(i, static_cast<uint32_t>(value))
           : iopCounterWriteCount16(i, static_cast<uint16_t>(value));
    else if (kind == "target")
      wide ? iopCounterWriteTarget32(i, static_cast<uint32_t>(value))
           : iopCounterWriteTarget16(i, static_cast<uint16_t>(value));
    else
      wide ? iopCounterWriteMode32(i, static_cast<uint32_t>(value)) : iopCounterWriteMode16(i, static_cast<uint32_t>(value));
  }

  void Run(const CounterCase& c)
  {
    iopCpuRegs.cycle = 0;
    iopHBlank = iopVBlank = false;
    iopCountersReset();
    raised_.clear();
    const std::vector<Edge> edges = BlankEdges(c.video, c.end);
    size_t edge = 0, access = 0;
    bool visited = false;
    uint64_t previous = 0;
    for (;;)
    {
      uint64_t cycle = iopCounterNextStart + static_cast<uint64_t>(static_cast<int64_t>(iopCounterNextDelta));
      if (visited && cycle <= previous)
        cycle = previous + 1;
      if (edge < edges.size())
        cycle = std::min(cycle, edges[edge].cycle);
      if (access < c.accesses.size())
        cycle = std::min(cycle, c.accesses[access].cycle);
      if (cycle > c.end)
        break;
      iopCpuRegs.cycle = cycle;
      previous = cycle;
      visited = true;
      if (static_cast<int32_t>(static_cast<uint32_t>(cycle - iopCounterNextStart)) >= iopCounterNextDelta)
        Watch(iopCountersUpdate);
      for (; edge < edges.size() && edges[edge].cycle == cycle; edge++)
        Watch(edges[edge].run);
      for (; access < c.accesses.size() && c.accesses[access].cycle == cycle; access++)
      {
        const Access& a = c.accesses[access];
        Watch([&] {
          if (a.write)
            Write(a.counter, a.kind, a.value);
          else
            EXPECT_EQ(Read(a.counter, a.kind), a.value) << a.kind << " of counter " << a.counter << " at " << cycle;
        });
      }
    }
  }
};

TEST_F(IopCounterCasesTest, CountersMeetTheModelsReadsInterruptsAndFinalState)
{
  const std::string path = g_case_file.empty() ? IOP_ROOT_COUNTER_CASES : g_case_file;
  bool opened = false;
  const std::vector<CounterCase> cases = ReadCases(path, &opened);
  ASSERT_TRUE(opened) << "cannot open " << path;
  ASSERT_FALSE(cases.empty());
  for (const CounterCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    Run(c);
    std::vector<std::pair<uint64_t, uint32_t>> missing, extra;
    std::set_difference(c.irqs.begin(), c.irqs.end(), raised_.begin(), raised_.end(), std::back_inserter(missing));
    std::set_difference(raised_.begin(), raised_.end(), c.irqs.begin(), c.irqs.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << missing.size() << " raises missing, first at cycle " << missing.front().first
                                 << " on counter " << missing.front().second;
    EXPECT_TRUE(extra.empty()) << extra.size() << " raises extra, first at cycle " << extra.front().first
                               << " on counter " << extra.front().second;
    for (uint32_t i = 0; i < 6; i++)
    {
      SCOPED_TRACE(i);
      const IopCounter& got = iopCounters[i];
      const CounterState& want = c.state[i];
      EXPECT_EQ(got.count, want.count);
      EXPECT_EQ(got.target, want.target);
      EXPECT_EQ(got.rate, want.rate);
      EXPECT_EQ(got.mode, want.mode);
      EXPECT_EQ(got.startCycle, want.start);
      EXPECT_EQ(got.irqRepeat, want.repeat);
      EXPECT_EQ(got.irqToggle, want.toggle);
    }
    EXPECT_EQ(iopCounterNextStart, c.nextStart);
    EXPECT_EQ(iopCounterNextDelta, c.nextDelta);
  }
}

} // namespace

int main(int argc, char** argv)
{
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1)
    g_case_file = argv[1];
  return RUN_ALL_TESTS();
}
