#include "syb/elf_symtab.h"

#include "syb/symbol_database.h"
#include "syb/symbol_file.h"

#include "SymbolFileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using syb::u16;
using syb::u32;
using syb::u8;

namespace {

// The string table of the hand-made symbol tables, and the offsets of its names.
const std::string kStrings = std::string("\0main\0gcc2_compiled.\0a.c\0_Z3foov\0.text\0", 39);
constexpr u32 kMain = 1, kMarker = 6, kFile = 21, kMangled = 25, kText = 33;

enum : u8
{
  NOTYPE = 0,
  OBJECT = 1,
  FUNC = 2,
  SECTION = 3,
  FILE_TYPE = 4,
};

struct Entry
{
  u32 name;
  u32 value;
  u32 size;
  u8 type;
  u8 binding = 1;
  u8 visibility = 0;
  u16 section = 1;
};

std::vector<u8> Symtab(const std::vector<Entry>& entries)
{
  std::vector<u8> bytes(16 * entries.size());
  for (size_t i = 0; i < entries.size(); i++)
  {
    const Entry& e = entries[i];
    u8* p = bytes.data() + 16 * i;
    std::memcpy(p, &e.name, 4);
    std::memcpy(p + 4, &e.value, 4);
    std::memcpy(p + 8, &e.size, 4);
    p[12] = static_cast<u8>(e.binding << 4 | e.type);
    p[13] = e.visibility;
    std::memcpy(p + 14, &e.section, 2);
  }
  return bytes;
}

std::span<const u8> Strings()
{
  return {reinterpret_cast<const u8*>(kStrings.data()), kStrings.size()};
}

struct Import
{
  Import() { group.source = *database.find_or_add_source("ELF Symbol Table"); }

  syb::Outcome<void> run(const std::vector<u8>& symtab, syb::ImporterFlags flags = syb::NO_IMPORTER_FLAGS,
                         const syb::DemanglerCallbacks& demanglers = {})
  {
    return syb::import_elf_symbols(database, group, symtab, Strings(), flags, demanglers);
  }

  syb::SymbolDatabase database;
  syb::SourceModulePair group;
};

char* DemangleFoo(const char* mangled, int)
{
  return std::strcmp(mangled, "_Z3foov") == 0 ? strdup("foo()") : nullptr;
}

// The database as the fixture script writes the kept symbols: "<kind> <value> <size> <name>".
std::vector<std::string> Describe(const syb::SymbolDatabase& database)
{
  std::vector<std::string> lines;
  char line[256];
  const auto add = [&](const char* kind, const syb::Symbol& symbol) {
    const u32 value = symbol.m_start_address == 0xFFFFFFFF ? 0 : symbol.m_start_address;
    std::snprintf(line, sizeof(line), "%s %x %u %s", kind, value, symbol.m_byte_size, symbol.m_symbol_name.c_str());
    lines.push_back(line);
  };
  for (const auto& symbol : database.function_list)
    add("function", symbol);
  for (const auto& symbol : database.global_variable_list)
    add("global", symbol);
  for (const auto& symbol : database.label_list)
    add(symbol.m_compiler_marker ? "marker" : "label", symbol);
  for (const auto& symbol : database.source_file_list)
    add("file", symbol);
  std::sort(lines.begin(), lines.end());
  return lines;
}

} // namespace

TEST(SybElfSymtab, ImportKeepsWhatReadelfListsUnderTheImportRules)
{
  syb::Outcome<std::unique_ptr<syb::SymbolFile>> file = syb::parse_symbol_file(ReadFixture("game.elf"), "game.elf");
  ASSERT_TRUE(file.success()) << file.failure().message;
  syb::Outcome<syb::SymbolTables> tables = (*file)->symbol_tables_in_sections({{".symtab", syb::TABLE_FORMAT_SYMTAB}});
  ASSERT_TRUE(tables.success()) << tables.failure().message;
  syb::SymbolDatabase database;
  syb::Outcome<syb::SymbolHandle> module = syb::import_symbol_tables(database, *tables, "game.elf", 0xFFFFFFFF,
                                                                     syb::NO_IMPORTER_FLAGS, {}, nullptr);
  ASSERT_TRUE(module.success()) << module.failure().message;

  std::vector<std::string> kept = ReadFixtureLines("game.elf.symtab-kept.txt");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Describe(database), kept);
  EXPECT_THAT(kept, testing::Contains("marker 100120 0 __gnu_compiled_c"));
  EXPECT_THAT(kept, testing::Contains(testing::StartsWith("label 110164 0 gcc2_compiled.")));
}

TEST(SybElfSymtab, EntriesAreImportedByTypeVisibilityAndAddress)
{
  Import import;
  const std::vector<u8> symtab = Symtab({
    {0, 0, 0, NOTYPE, 0},                          // the null symbol: value 0
    {kMain, 0x1000, 0x20, FUNC},                   // a function
    {kMain, 0x1000, 0x20, FUNC},                   // a second function at the same address
    {kMarker, 0x2000, 4, OBJECT},                  // a global named like a marker
    {kMarker, 0x2004, 0, OBJECT},                  // a size-0 object is a label without the marker test
    {kMarker, 0x2008, 0, NOTYPE},                  // a marker
    {kMain, 0x3000, 8, FUNC, 1, 2},                // hidden
    {kMain, 0x3010, 8, FUNC, 1, 3},                // protected
    {kFile, 0, 0, FILE_TYPE},                      // a file with value 0
    {kFile, 0x100, 0, FILE_TYPE},                  // a file: no address
    {kText, 0x1000, 0, SECTION},                   // sections create nothing
    {kMain, 0xFFFFFFFF, 4, FUNC},                  // no address
    {kMain, 0x4000, 4, 6},                         // TLS creates nothing
    {kMain, 0x2008, 16, FUNC},                     // a label does not hide a function
  });
  ASSERT_TRUE(import.run(symtab).success());
  EXPECT_THAT(Describe(import.database),
              testing::ElementsAre("file 0 0 a.c", "function 1000 32 main", "function 2008 16 main",
                                   "global 2000 4 gcc2_compiled.", "label 2004 0 gcc2_compiled.",
                                   "marker 2008 0 gcc2_compiled."));
  EXPECT_EQ(import.database.source_file_list.at(0).m_start_address, 0xFFFFFFFF);
}

TEST(SybElfSymtab, DuplicatesAreKeptOnlyWhenAskedFor)
{
  const std::vector<u8> symtab = Symtab({{kMarker, 0x2000, 4, OBJECT}, {kMain, 0x2000, 8, FUNC}});
  Import plain;
  ASSERT_TRUE(plain.run(symtab).success());
  EXPECT_EQ(plain.database.function_list.size(), 0u);
  Import keeping;
  ASSERT_TRUE(keeping.run(symtab, syb::KEEP_DUPLICATE_SYMBOLS).success());
  EXPECT_EQ(keeping.database.function_list.size(), 1u);
}

TEST(SybElfSymtab, ShortTablesImportTheirWholeEntriesOnly)
{
  Import short_table;
  std::vector<u8> symtab = Symtab({{kMain, 0x1000, 4, FUNC}});
  symtab.resize(15);
  ASSERT_TRUE(short_table.run(symtab).success());
  EXPECT_EQ(short_table.database.function_list.size(), 0u);

  Import partial;
  symtab = Symtab({{kMain, 0x1000, 4, FUNC}, {kMain, 0x1010, 4, FUNC}, {kMain, 0x1020, 4, FUNC}});
  symtab.resize(40);
  ASSERT_TRUE(partial.run(symtab).success());
  EXPECT_EQ(partial.database.function_list.size(), 2u);
}

TEST(SybElfSymtab, FunctionsAndGlobalsAreDemangledButLabelsAreNot)
{
  Import import;
  const std::vector<u8> symtab = Symtab({{kMangled, 0x1000, 4, FUNC}, {kMangled, 0x2000, 0, NOTYPE}});
  ASSERT_TRUE(import.run(symtab, syb::NO_IMPORTER_FLAGS, {DemangleFoo, nullptr}).success());
  const syb::FunctionSymbol& function = import.database.function_list.at(0);
  EXPECT_EQ(function.m_symbol_name, "foo()");
  EXPECT_EQ(function.raw_name_or_name(), "_Z3foov");
  EXPECT_EQ(import.database.label_list.at(0).m_symbol_name, "_Z3foov");

  Import kept_mangled;
  ASSERT_TRUE(kept_mangled.run(symtab, syb::KEEP_MANGLED_NAMES, {DemangleFoo, nullptr}).success());
  EXPECT_EQ(kept_mangled.database.function_list.at(0).m_symbol_name, "_Z3foov");
}

TEST(SybElfSymtab, AModuleAddressMovesSymbolsButNotTheDuplicateTest)
{
  Import import;
  syb::ModuleSymbol* module = *import.database.module_list.add_symbol("module", 0x100000, import.group.source, nullptr);
  import.group.module_symbol = module;
  // A global already starts at 0x1000, the unrelocated address of the function.
  ASSERT_TRUE(import.database.global_variable_list.add_symbol("before", 0x1000, import.group.source, nullptr).success());
  const std::vector<u8> symtab = Symtab({{kMain, 0x1000, 4, FUNC}, {kMain, 0x1010, 4, FUNC}});
  ASSERT_TRUE(import.run(symtab).success());
  ASSERT_EQ(import.database.function_list.size(), 1u);
  EXPECT_EQ(import.database.function_list.at(0).m_start_address, 0x101010u);
}

TEST(SybElfSymtab, ANameOutsideTheStringTableStopsImportAndListing)
{
  for (const u32 name : {static_cast<u32>(kStrings.size()), 0xFFFFFFFFu})
  {
    Import import;
    const std::vector<u8> symtab = Symtab({{kMain, 0x1000, 4, FUNC}, {name, 0x1010, 4, FUNC}});
    syb::Outcome<void> imported = import.run(symtab);
    ASSERT_FALSE(imported.success());
    EXPECT_EQ(imported.failure().message, "Symbol string out of range.");
    EXPECT_THAT(imported.failure().source_file, testing::EndsWith("syb/elf_symtab.cpp"));
    EXPECT_EQ(import.database.function_list.size(), 1u); // the driver removes it with the module

    std::string message;
    const std::string listing = CaptureOutput([&](FILE* out) {
      syb::Outcome<void> printed = syb::print_elf_symbols(out, symtab, Strings());
      message = printed.success() ? "" : printed.failure().message;
    });
    EXPECT_EQ(message, "Symbol string out of range.");
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 3);
  }
  // A name that runs to the table's end without a NUL.
  Import import;
  const std::string unterminated = "\0main";
  const std::vector<u8> symtab = Symtab({{1, 0x1000, 4, FUNC}});
  syb::Outcome<void> imported = syb::import_elf_symbols(
    import.database, import.group, symtab,
    {reinterpret_cast<const u8*>(unterminated.data()), unterminated.size()}, 0, {});
  ASSERT_FALSE(imported.success());
}

TEST(SybElfSymtab, ListingNamesTypesBindingsAndVisibilities)
{
  const std::vector<u8> symtab = Symtab({
    {0, 0, 0, NOTYPE, 0, 0, 0},
    {kMain, 0x1000, 32, FUNC, 1, 2, 1},
    {kText, 0x1000, 0, SECTION, 0, 0, 1},
    {kMarker, 0x2000, 4, OBJECT, 11, 1, 0xFFF1},
    {kFile, 0, 0, FILE_TYPE, 2, 3, 0},
    {kMain, 0, 0, 10, 10, 0, 2},
    {kMain, 0, 0, 15, 3, 0, 2},
  });
  const std::string listing = CaptureOutput([&](FILE* out) { EXPECT_TRUE(syb::print_elf_symbols(out, symtab, Strings()).success()); });
  EXPECT_EQ(listing, "ELF SYMBOLS:\n"
                     "   Num:    Value  Size Type    Bind   Vis      Ndx Name\n"
                     "     0: 00000000     0 NOTYPE  LOCAL   DEFAULT   0 \n"
                     "     1: 00001000    32 FUNC    GLOBAL  HIDDEN    1 main\n"
                     "     2: 00001000     0 SECTION LOCAL   DEFAULT   1 .text\n"
                     "     3: 00002000     4 OBJECT  ERROR   INTERNAL 65521 gcc2_compiled.\n"
                     "     4: 00000000     0 FILE    WEAK    PROTECTED   0 a.c\n"
                     "     5: 00000000     0 GNU_IFUNC GNU_UNIQUE DEFAULT   2 main\n"
                     "     6: 00000000     0 ERROR   NUM     DEFAULT   2 main\n");
}
