#include "syb/mdebug_section.h"
#include "syb/mdebug_symbols.h"
#include "syb/stabs.h"

#include "StabsTestSupport.h"
#include "SymbolFileTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const std::string kReadDepthMessage = "Call depth greater than 200 in read_stabs_type, probably infinite recursion.";

std::string Repeat(const std::string& text, size_t count)
{
  std::string repeated;
  repeated.reserve(text.size() * count);
  for (size_t i = 0; i < count; i++)
    repeated += text;
  return repeated;
}

// Runs every reader over the text, and registers what parsed.
void ReadWithEveryReader(const char* text)
{
  for (const StabsReader reader : {StabsReader::SYMBOL, StabsReader::TYPE, StabsReader::TYPE_WITH_SUFFIXES,
                                   StabsReader::FIELDS, StabsReader::MEMBER_FUNCTIONS})
    (void)ParseStabs(reader, text);
  const char* cursor = text;
  syb::Outcome<syb::StabsParsedSymbol> symbol = syb::read_stabs_symbol(cursor);
  if (symbol.success())
  {
    syb::StabsTypeMap map;
    symbol->type->register_numbered_types(map);
  }
}

// Characters that steer the grammar, chosen more often than others by the mutations.
constexpr char kGrammar[] = ":;,=()*&#@!~%/'<>-sueakBfrRx0123456789\\\xEE\xEF";

std::string Mutate(std::string text, std::mt19937& random)
{
  const int changes = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < changes; i++)
  {
    const size_t at = text.empty() ? 0 : random() % text.size();
    const char c = random() % 2 ? kGrammar[random() % (sizeof(kGrammar) - 1)] : static_cast<char>(1 + random() % 255);
    switch (random() % 5)
    {
      case 0: text.resize(at); break;
      case 1:
        if (!text.empty())
          text[at] = c;
        break;
      case 2: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
      case 3:
        if (!text.empty())
          text.erase(at, 1);
        break;
      case 4: text.insert(at, text.substr(at, random() % 16)); break; // repeats a piece, nesting deeper
    }
  }
  return text;
}

} // namespace

// Each construct that nests a type, repeated past the bound: the parse fails with the depth
// message instead of running out of stack, and up to the bound it parses.
TEST(SybStabsHostile, NestingBeyondTwoHundredTypesFailsInsteadOfExhaustingTheStack)
{
  struct Nesting
  {
    const char* prefix;
    const char* innermost;
    const char* suffix;
  };
  const Nesting kNestings[] = {
    {"*", "1", ""},          {"&", "1", ""},         {"k", "1", ""},          {"B", "1", ""},
    {"f", "1", ""},          {"a(0,1)", "1", ""},  {"@s8;", "1", ""},       {"@1,", "1", ""},
    {"#1,", "1", ";"},       {"##", "1", ";"},       {"2=", "1", ""},         {"(0,3)=\xEF", "1", ""},
    {"s4a:", "1", ",0,32;;"}, {"u4!:", "1", ",0,32;;"}, {"s4!1,020,", "1", ";;;"}, {"s1f::", "1", ":x;2A.;;"},
    {"s1f::1:x;2A*0;", "1", ";;;"},
  };
  for (const Nesting& n : kNestings)
  {
    SCOPED_TRACE(n.prefix);
    for (const size_t levels : {size_t{100}, size_t{200}, size_t{201}, size_t{100000}})
    {
      SCOPED_TRACE(levels);
      // The outermost type is a symbol's; each prefix reads one nested type more.
      const std::string text = "x:t" + Repeat(n.prefix, levels) + n.innermost + Repeat(n.suffix, levels);
      const ExactText exact(text);
      const char* cursor = exact.get();
      syb::Outcome<syb::StabsParsedSymbol> symbol = syb::read_stabs_symbol(cursor);
      if (levels <= 200)
      {
        EXPECT_TRUE(symbol.success()) << symbol.failure().message;
      }
      else
      {
        ASSERT_FALSE(symbol.success());
        EXPECT_EQ(symbol.failure().message, kReadDepthMessage);
      }
    }
  }
}

TEST(SybStabsHostile, HugeNumbersAreClampedAndNeverSizeAnAllocation)
{
  const StabsCase kCases[] = {
    {StabsReader::TYPE, "(99999999999999999999999,2147483648)", true, "(-1,-2147483648)"},
    {StabsReader::TYPE, "(-5,-7)=*1", true, "(-5,-7)=*((-1,1))"},
    {StabsReader::TYPE, "-99999999999999999999;", true, "-(9223372036854775807)"},
    {StabsReader::TYPE, "--99999999999999999999;", true, "-(-9223372036854775808)"},
    {StabsReader::TYPE, "s99999999999999999999;", true, "s(9223372036854775807|||)"},
    {StabsReader::TYPE, "s4!2147483647,020,1;", false, "Failed to parse base class (virtual character)."},
    {StabsReader::TYPE, "s4!2147483647,020,1;0", false, "Failed to parse visibility character."},
    {StabsReader::TYPE, "eA:4294967296,B:-4294967297,;", true, "e(0 A,-1 B)"},
    {StabsReader::TYPE, "@s-1;1", true, "@(-1,(-1,1))"},
  };
  ExpectStabsCases({std::begin(kCases), std::end(kCases)});

  // Negative and clamped numbers define nothing.
  const char* text = "(-5,-7)=*(0,-1)=k1";
  auto type = syb::read_stabs_type(text);
  ASSERT_TRUE(type.success());
  syb::StabsTypeMap map;
  (*type)->register_numbered_types(map);
  EXPECT_TRUE(map.empty());
}

// Every prefix of every case of the grammar's tables, read by every reader from a block that ends
// with the text's NUL: AddressSanitizer stops a read past the end.
TEST(SybStabsHostile, EveryPrefixOfTheCasesIsReadWithinItsText)
{
  for (const std::vector<StabsCase>* table : {&kStabsSymbolAndTypeCases, &kStabsStructureCases})
  {
    for (const StabsCase& c : *table)
    {
      const std::string input = c.input;
      for (size_t length = 0; length <= input.size(); length++)
      {
        SCOPED_TRACE(input.substr(0, length));
        const ExactText prefix(input.substr(0, length));
        ReadWithEveryReader(prefix.get());
      }
    }
  }
}

// Seeded, so a failing run can be repeated. Every corpus string is damaged once per seed and read
// alone, and the damaged strings of the corpus go through the .mdebug entry list together, as
// the symbols of one file. SYB_MUTATION_SEEDS and SYB_MUTATION_FIRST_SEED make a long run.
TEST(SybStabsHostile, DamagedCompilerStringsAreReadWithoutHarm)
{
  std::vector<std::string> corpus;
  for (auto& [unit, strings] : ReadStabsCorpus())
    corpus.insert(corpus.end(), strings.begin(), strings.end());
  ASSERT_FALSE(corpus.empty());
  const syb::u32 first_seed = EnvironmentNumber("SYB_MUTATION_FIRST_SEED", 0);
  const syb::u32 seeds = EnvironmentNumber("SYB_MUTATION_SEEDS", 100);
  ReportCollector reports;
  size_t parsed = 0, failed = 0;
  for (syb::u32 seed = first_seed; seed - first_seed < seeds; seed++)
  {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::vector<std::string> damaged;
    for (const std::string& text : corpus)
    {
      damaged.push_back(Mutate(text, random));
      const ExactText exact(damaged.back());
      const char* cursor = exact.get();
      syb::Outcome<syb::StabsParsedSymbol> symbol = syb::read_stabs_symbol(cursor);
      if (symbol.success())
      {
        syb::StabsTypeMap map;
        symbol->type->register_numbered_types(map);
      }
      (symbol.success() ? parsed : failed)++;
    }

    syb::MdebugFileEntry file;
    for (const std::string& text : damaged)
    {
      syb::MdebugSymbolEntry& symbol = file.symbols.emplace_back();
      symbol.index = syb::STAB_INDEX_BASE + syb::N_LSYM;
      symbol.text = text.c_str();
    }
    syb::ImporterFlags flags = seed % 2 ? syb::FAIL_ON_TYPE_ERRORS : 0;
    (void)syb::collect_stabs_entries(file, &flags);
  }
  // The mutations reach both ends of the grammar.
  EXPECT_GT(parsed, 0u);
  EXPECT_GT(failed, 0u);
}
