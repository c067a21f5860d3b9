#include "syb/mdebug_section.h"
#include "syb/mdebug_symbols.h"

#include "SymbolFileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using syb::MdebugFileEntry;
using syb::MdebugStabsEntry;
using syb::MdebugSymbolEntry;
using testing::ElementsAre;

namespace {

MdebugSymbolEntry Stab(syb::MdebugStabCode code, const char* text)
{
  MdebugSymbolEntry symbol;
  symbol.kind = syb::MDEBUG_KIND_LABEL;
  symbol.storage = syb::MDEBUG_STORAGE_NIL;
  symbol.index = syb::STAB_INDEX_BASE + code;
  symbol.text = text;
  return symbol;
}

MdebugSymbolEntry Procedure(const char* text)
{
  MdebugSymbolEntry symbol;
  symbol.kind = syb::MDEBUG_KIND_PROC;
  symbol.storage = syb::MDEBUG_STORAGE_TEXT;
  symbol.text = text;
  return symbol;
}

MdebugFileEntry File(std::vector<MdebugSymbolEntry> symbols)
{
  MdebugFileEntry file;
  file.symbols = std::move(symbols);
  return file;
}

// One line per entry: the kind, and for a typed stab its descriptor, name and marks.
std::vector<std::string> Describe(const std::vector<MdebugStabsEntry>& entries)
{
  static const char* const kKinds[] = {"TYPED", "SO", "SOL", "LBRAC", "RBRAC", "FUN_CLOSE", "NON"};
  std::vector<std::string> lines;
  for (const MdebugStabsEntry& entry : entries)
  {
    std::string line = kKinds[entry.kind];
    if (entry.kind == syb::TYPED_STAB)
    {
      line += std::string(" ") + entry.stab.descriptor + " '" + entry.stab.name + "'";
      if (entry.typedef_named)
        line += " typedef";
      if (entry.redundant)
        line += " redundant";
    }
    lines.push_back(line);
  }
  return lines;
}

struct Collected
{
  bool ok = false;
  std::string failure;
  std::vector<std::string> entries;
  std::vector<std::string> warnings;
  syb::ImporterFlags flags = 0;
};

Collected Collect(const MdebugFileEntry& file, syb::ImporterFlags flags)
{
  ReportCollector reports;
  Collected result;
  syb::Outcome<std::vector<MdebugStabsEntry>> entries = syb::collect_stabs_entries(file, &flags);
  result.ok = entries.success();
  if (result.ok)
    result.entries = Describe(*entries);
  else
    result.failure = entries.failure().message;
  result.warnings = reports.warnings();
  result.flags = flags;
  return result;
}

} // namespace

TEST(SybMdebugStabs, StabCodesBecomeEntriesWarningsOrNothing)
{
  const MdebugFileEntry file = File({
    Stab(syb::N_SO, "/work/"),
    Stab(syb::N_SO, "game.c"),
    Stab(syb::N_OPT, "gcc2_compiled."),
    Stab(syb::N_FUN, "main:F1"),
    Stab(syb::N_SLINE, "line"),
    Stab(syb::N_LBRAC, ""),
    Stab(syb::N_PSYM, "argc:p1"),
    Stab(syb::N_RBRAC, ""),
    Stab(syb::N_FUN, ""),
    Stab(syb::N_GSYM, ""),
    Stab(syb::N_SOL, "inc.h"),
    Stab(syb::N_BINCL, "inc.h"),
    Procedure("main"),
    Stab(syb::N_LENG, "12"),
  });
  const Collected collected = Collect(file, syb::FAIL_ON_TYPE_ERRORS);
  ASSERT_TRUE(collected.ok) << collected.failure;
  EXPECT_THAT(collected.entries, ElementsAre("SO", "SO", "TYPED F 'main'", "LBRAC", "TYPED p 'argc'", "RBRAC",
                                             "FUN_CLOSE", "SOL", "NON"));
  EXPECT_THAT(collected.warnings, ElementsAre("Unhandled N_SLINE symbol: line", "Unhandled N_LENG symbol: 12"));
  EXPECT_EQ(collected.flags, syb::FAIL_ON_TYPE_ERRORS);
}

TEST(SybMdebugStabs, ContinuedStringsAreJoinedIntoOneEntryOfTheirLastSymbol)
{
  MdebugFileEntry file = File({
    Stab(syb::N_LSYM, "point:T1=s8x:2=r2;0;1;,0,32;\\"),
    Stab(syb::N_SLINE, "between"), // other codes leave the continuation pending
    Stab(syb::N_LSYM, "y:\\"),
    Stab(syb::N_LSYM, "2,32,32;;"),
    Stab(syb::N_LSYM, "tail:t3=\\"), // still pending at the end: dropped
  });
  syb::ImporterFlags flags = syb::FAIL_ON_TYPE_ERRORS;
  ReportCollector reports;
  syb::Outcome<std::vector<MdebugStabsEntry>> entries = syb::collect_stabs_entries(file, &flags);
  ASSERT_TRUE(entries.success()) << entries.failure().message;
  ASSERT_EQ(entries->size(), 1u);
  const MdebugStabsEntry& point = entries->at(0);
  EXPECT_EQ(point.symbol, &file.symbols[3]);
  const auto& fields = point.stab.type->downcast<syb::StabsStructType>().fields;
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[1].name, "y");
  EXPECT_EQ(fields[1].offset_bits, 32);

  EXPECT_EQ(Collect(File({Stab(syb::N_LSYM, "a:\\"), Stab(syb::N_FUN, "")}), 0).failure,
            "Invalid STABS continuation.");
}

TEST(SybMdebugStabs, ParseFailuresAndLeftoverTextFollowTheTruncationModeOfTheFile)
{
  const MdebugFileEntry clean = File({Stab(syb::N_LSYM, "x:1junk")});
  EXPECT_EQ(Collect(clean, syb::FAIL_ON_TYPE_ERRORS).failure, "Unknown data 'junk' at the end of the 'x' stab.");
  const Collected lenient = Collect(clean, 0);
  EXPECT_THAT(lenient.entries, ElementsAre("TYPED _ 'x'"));
  EXPECT_THAT(lenient.warnings, ElementsAre("Unknown data 'junk' at the end of the 'x' stab."));

  // After a truncated symbol, the rest of the file only warns; the caller's next copy of the
  // flags (the next file) fails again.
  const MdebugFileEntry truncated = File({
    Stab(syb::N_LSYM, "bad:t1=xsFoo"),
    Stab(syb::N_LSYM, "x:1junk"),
  });
  const Collected after_truncation = Collect(truncated, syb::FAIL_ON_TYPE_ERRORS | syb::KEEP_MANGLED_NAMES);
  ASSERT_TRUE(after_truncation.ok) << after_truncation.failure;
  EXPECT_THAT(after_truncation.entries, ElementsAre("TYPED _ 'x'"));
  EXPECT_THAT(after_truncation.warnings,
              ElementsAre(std::string(syb::STABS_TRUNCATED_MESSAGE) + " Symbol string: bad:t1=xsFoo",
                          "Unknown data 'junk' at the end of the 'x' stab."));
  EXPECT_EQ(after_truncation.flags, syb::KEEP_MANGLED_NAMES);

  EXPECT_EQ(Collect(File({Stab(syb::N_GSYM, "q:Q1")}), 0).failure,
            "Invalid symbol descriptor 'Q'. Symbol string: q:Q1");
  EXPECT_EQ(Collect(File({Stab(syb::N_GSYM, "q:\\"), Stab(syb::N_GSYM, "(1,2")}), 0).failure,
            "Expected ')' in type number, got ' Symbol string: q:(1,2");
}

TEST(SybMdebugStabs, RepeatedAndRenamedTypesAreMarked)
{
  const MdebugFileEntry file = File({
    Stab(syb::N_LSYM, "A:T1=s4;;"),
    Stab(syb::N_LSYM, "B:T1=s8;;"), // the first definition of 1 wins
    Stab(syb::N_LSYM, "A:t1"),      // repeats A
    Stab(syb::N_LSYM, "B:t1"),      // 1 is A's
    Stab(syb::N_LSYM, "Foo:T2=s4;;"),
    Stab(syb::N_LSYM, "Foo:t3=2"), // a typedef of the struct of the same name
    Stab(syb::N_LSYM, " :T4=s4;;"),
    Stab(syb::N_LSYM, "Bar:t5=4"), // names the anonymous struct
    Stab(syb::N_LSYM, "Other:t6=2"), // another name for Foo: a typedef of its own
    Stab(syb::N_LSYM, "Colour:t7=eRED:0,;"),
    Stab(syb::N_LSYM, "int:t8=r8;0;1;"),
    Stab(syb::N_LSYM, "self:t9=10=*1"), // the aliased number is defined by the entry itself
    Stab(syb::N_LSYM, "lost:t11=12"),   // aliases a number nobody defines
    Stab(syb::N_GSYM, "Foo:G2"),        // only 'T' and 't' entries are looked at
  });
  const Collected collected = Collect(file, syb::FAIL_ON_TYPE_ERRORS);
  ASSERT_TRUE(collected.ok) << collected.failure;
  EXPECT_THAT(collected.entries,
              ElementsAre("TYPED T 'A'", "TYPED T 'B'", "TYPED t 'A' typedef redundant", "TYPED t 'B' typedef",
                          "TYPED T 'Foo' typedef", "TYPED t 'Foo' typedef redundant", "TYPED T 'Bar' typedef",
                          "TYPED t 'Bar' typedef redundant", "TYPED t 'Other' typedef", "TYPED t 'Colour'",
                          "TYPED t 'int' typedef", "TYPED t 'self' typedef", "TYPED t 'lost' typedef",
                          "TYPED G 'Foo'"));
}
