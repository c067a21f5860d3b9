// Every slot of every EE opcode table, with its free fields zero, all ones and random: the usage
// rules never need more room in a record's lists than it has (a record that would overflow stops
// the program), undefined encodings touch no register, and words with bits set that the
// instruction does not use get the record of the same word without them, as the interpreter reads
// it.
#include "EeAnalysisSupport.h"

#include "common/LogRecorder.h"
#include "vemux/EE/EeOpcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

bool IsUndefined(uint32_t word)
{
  return std::strstr(eeLookupOpcode(word).name, "Unknown") != nullptr;
}

// Undefined words the rules read as instructions, with the reason.
struct Named
{
  uint32_t mask, value;
  const char* reason;
};
const Named kNamed[] = {
  {kOp | kRs, Op(16) | 2u << 21, "the COP0 rule moves rt for rs 2 and 6 as for rs 0 and 4 (MFC0, MTC0); the "
                                  "EE has no COP0 control registers, and the interpreter leaves the words alone"},
  {kOp | kRs, Op(16) | 6u << 21, "the same"},
};

EeInstUsage Cleared()
{
  EeInstUsage record;
  recInstUsageClear(&record);
  return record;
}

struct Analysed
{
  EeInstUsage before, own;
};

Analysed Analyse(uint32_t word)
{
  Analysed a{Cleared(), Cleared()};
  recUsageStandard(word, &a.before, &a.own);
  return a;
}

bool Same(const EeInstUsage& a, const EeInstUsage& b)
{
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace

TEST(EeUsageBadInput, NoWordOfAnyTableOverflowsTheListsAndUndefinedOnesTouchNothing)
{
  std::mt19937 random(5900);
  const EeInstUsage cleared = Cleared();
  int undefined = 0;
  std::vector<int> namedUses(std::size(kNamed));
  for (const Slot& slot : Slots())
  {
    std::vector<uint32_t> words = {slot.value, slot.value | ~slot.mask};
    for (int i = 0; i < 8; i++)
      words.push_back(slot.value | (static_cast<uint32_t>(random()) & ~slot.mask));
    for (uint32_t word : words)
    {
      const Analysed a = Analyse(word);
      if (!IsUndefined(word))
        continue;
      undefined++;
      const auto named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                      [&](const Named& n) { return (word & n.mask) == n.value; });
      if (named != std::end(kNamed))
      {
        namedUses[named - std::begin(kNamed)]++;
        continue;
      }
      EXPECT_TRUE(Same(a.before, cleared) && Same(a.own, cleared))
        << std::hex << word << " (" << eeLookupOpcode(word).name << ") touches registers";
    }
  }
  EXPECT_GT(undefined, 1000);
  for (int uses : namedUses)
    EXPECT_GT(uses, 0);
}

TEST(EeUsageBadInput, AllOnesReadsOnlyTheRegisterItsFieldsName)
{
  // SD r31, -1(r31).
  const Analysed a = Analyse(0xFFFFFFFF);
  EXPECT_EQ(ReadNames(a.own), std::set<std::string>{"r31"});
  EXPECT_TRUE(WrittenNames(a.own).empty());
}

TEST(EeUsageBadInput, Cop2WordsWithUnusedBitsSetGetTheRecordWithoutThem)
{
  struct Case
  {
    uint32_t word, unused;
  };
  const Case cases[] = {
    {0x48221800, 0x7FE}, // QMFC2 r2, vf3: bits 1-10 are not looked at (bit 0 is the interlock)
    {0x48422800, 0x7FE}, // CFC2 r2, vi5
    {0x48A23000, 0x7FE}, // QMTC2 r2, vf6
    {0x48C23800, 0x7FE}, // CTC2 r2, vi7
    {0x49000000, 0x1FFFF}, // BC2F: the offset is no register
    {0x4A0002FF, 0x1FFF800}, // VNOP: no operands at all
    {0x4A0003BF, 0x1FFF800}, // VWAITQ
    {0x48000000, 0x1FFFFF}, // COP2 transfers that do not exist (rs 0, 3, 4, 7, 9-15)
    {0x48600000, 0x1FFFFF},
    {0x48800000, 0x1FFFFF},
    {0x48E00000, 0x1FFFFF},
    {0x49200000, 0x1FFFFF},
    {0x49E00000, 0x1FFFFF},
  };
  std::mt19937 random(1);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    const Analysed plain = Analyse(c.word);
    for (uint32_t bits : {c.unused, static_cast<uint32_t>(random()) & c.unused, static_cast<uint32_t>(random()) & c.unused})
    {
      const Analysed noisy = Analyse(c.word | bits);
      EXPECT_TRUE(Same(noisy.before, plain.before) && Same(noisy.own, plain.own)) << std::hex << (c.word | bits);
    }
  }
}

TEST(EeUsageBadInput, UnknownEncodingsAreReported)
{
  struct Case
  {
    uint32_t word;
    const char* message;
  };
  const Case cases[] = {
    {0x4C000000, "Unknown R5900 Standard: 4C000000"},
    {0x000000C1, "Unknown R5900 SPECIAL: 000000C1"},
    {0x040D0000, "Unknown R5900 REGIMM: 040D0000"},
    {0x040F0000, "Unknown R5900 REGIMM: 040F0000"},
    {0x42200000, "Unknown R5900 COP0: 42200000"},
    {0x46000008, "Unknown R5900 COP1: 46000008"},
    {0x46800021, "Unknown R5900 COP1: 46800021"},
    {0x70000002, "Unknown R5900 MMI: 70000002"},
    {0x700002C8, "Unknown R5900 MMI0: 700002C8"},
    {0x70000028, "Unknown R5900 MMI1: 70000028"},
    {0x70000049, "Unknown R5900 MMI2: 70000049"},
    {0x70000069, "Unknown R5900 MMI3: 70000069"},
    {0x4A000033, "Unknown R5900 COP2 SPEC1: 4A000033"},
    {0x4A0006FF, "Unknown R5900 COP2 SPEC2: 4A0006FF"},
  };
  for (const Case& c : cases)
  {
    LogRecorder log;
    Analyse(c.word);
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.message << " in " << log.Text();
  }
  // The register traps of REGIMM (TEQI 12, TNEI 14) are known and read rs.
  for (uint32_t word : {0x04AC0003u, 0x04AE0003u})
    EXPECT_EQ(ReadNames(Analyse(word).own), std::set<std::string>{"r5"});
}
