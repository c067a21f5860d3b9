#include "syb/sndll.h"

#include "syb/symbol_database.h"
#include "syb/symbol_file.h"

#include "SymbolFileTestSupport.h"
#include "SymbolTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using syb::u32;
using syb::u8;

namespace {

// A header of the given version with the symbol table at 0x40 and room for `entries` entries.
std::vector<u8> Image(char version, u32 count, u32 entries = 0, u32 table_address = 0x40)
{
  std::vector<u8> bytes(0x40 + 12 * entries);
  std::memcpy(bytes.data(), "SNR", 3);
  bytes[3] = static_cast<u8>(version);
  Put32(bytes, 12, table_address);
  Put32(bytes, 16, count);
  return bytes;
}

std::string ParseFailure(const std::vector<u8>& bytes, u32 address = 0xFFFFFFFF)
{
  syb::Outcome<syb::SNDLLFile> sndll = syb::parse_sndll_file(bytes, address, syb::SNDLL_ORIGIN_FILE);
  return sndll.success() ? "" : sndll.failure().message;
}

// The listing the writer's table of what it wrote stands for.
std::string ExpectedListing(const std::string& fixture)
{
  static constexpr const char* kTypes[] = {"NIL", "EXTERNAL", "RELATIVE", "WEAK", "ABSOLUTE"};
  std::string listing = "SNDLL SYMBOLS:\n";
  for (const std::string& line : ReadFixtureLines(fixture + ".expected"))
  {
    std::istringstream fields(line);
    unsigned type = 0;
    u32 value = 0;
    std::string name;
    fields >> type >> std::hex >> value >> name;
    char text[256];
    std::snprintf(text, sizeof(text), "%8s %08x %s\n", type <= 4 ? kTypes[type] : "invalid", value,
                  name.empty() ? "(no string)" : name.c_str());
    listing += text;
  }
  return listing;
}

std::string Listing(const syb::SymbolFile& file)
{
  syb::Outcome<syb::SymbolTables> tables = file.symbol_tables();
  EXPECT_TRUE(tables.success());
  std::string listing;
  for (const auto& table : *tables)
    listing += CaptureOutput([&](FILE* out) { EXPECT_TRUE(table->print_symbols(out, 0).success()); });
  return listing;
}

std::unique_ptr<syb::SymbolFile> Parse(const std::string& fixture)
{
  syb::Outcome<std::unique_ptr<syb::SymbolFile>> file = syb::parse_symbol_file(ReadFixture(fixture), fixture);
  EXPECT_TRUE(file.success()) << file.failure().message;
  return file.success() ? std::move(*file) : nullptr;
}

syb::SymbolHandle ImportAll(syb::SymbolDatabase& database, const syb::SymbolFile& file, u32 module_address = 0xFFFFFFFF)
{
  syb::Outcome<syb::SymbolTables> tables = file.symbol_tables();
  EXPECT_TRUE(tables.success());
  syb::Outcome<syb::SymbolHandle> module =
    syb::import_symbol_tables(database, *tables, file.file_name(), module_address, 0, {}, nullptr);
  EXPECT_TRUE(module.success()) << module.failure().message;
  return module.success() ? *module : syb::SymbolHandle();
}

template <typename List>
const syb::Symbol* Named(const List& list, const std::string& name)
{
  const auto handles = list.handles_named(name);
  return handles.empty() ? nullptr : list.find_by_handle(handles.begin()->second);
}

} // namespace

TEST(SybSndll, HeadersAreCheckedBeforeAnySymbol)
{
  struct Case
  {
    const char* what;
    std::vector<u8> bytes;
    u32 address;
    const char* message;
  };
  std::vector<u8> path_at_end = Image('2', 0);
  path_at_end.back() = 'x';
  Put32(path_at_end, 20, static_cast<u32>(path_at_end.size() - 1));
  std::vector<u8> v2_cut = Image('2', 0);
  v2_cut.resize(59);
  std::vector<u8> path_outside = Image('1', 0);
  Put32(path_outside, 20, 0xFFFFFFFF);
  const Case cases[] = {
    {"3 bytes", {'S', 'N', 'R'}, 0xFFFFFFFF, "Failed to read SNDLL header."},
    {"file without magic", {'S', 'N', 'X', '1'}, 0xFFFFFFFF, "Not a SNDLL file."},
    {"section without magic", {'E', 'L', 'F', '1'}, 0x100000, "Not a SNDLL section."},
    {"V1 in 4 bytes", {'S', 'N', 'R', '1'}, 0xFFFFFFFF, "File too small to contain SNDLL V1 header."},
    {"V2 in 59 bytes", v2_cut, 0xFFFFFFFF, "File too small to contain SNDLL V2 header."},
    {"version X", Image('X', 0), 0xFFFFFFFF, "Unknown SNDLL version 'X'."},
    {"ELF path without NUL", path_at_end, 0xFFFFFFFF, "SNDLL header has invalid ELF path field."},
    {"ELF path outside", path_outside, 0xFFFFFFFF, "SNDLL header has invalid ELF path field."},
    {"count 838860", Image('1', 838860), 0xFFFFFFFF, "SNDLL symbol count is too high."},
    {"count 838859", Image('1', 838859), 0xFFFFFFFF, "SNDLL symbol out of range."},
    {"count 0xFFFFFFFF", Image('1', 0xFFFFFFFF), 0xFFFFFFFF, "SNDLL symbol count is too high."},
    {"a table that ends early", Image('1', 3, 2), 0xFFFFFFFF, "SNDLL symbol out of range."},
    {"a table below the load address", Image('1', 1, 1, 0xFC0), 0x1000, "SNDLL symbol out of range."},
    {"a table at 0xFFFFFFFF", Image('1', 1, 1, 0xFFFFFFFF), 0xFFFFFFFF, "SNDLL symbol out of range."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseFailure(c.bytes, c.address), c.message);
  }
  EXPECT_EQ(ParseFailure(Image('2', 0)), "");
}

TEST(SybSndll, EntriesAreFoundFromTheLoadAddress)
{
  // Loaded at 0x00100000 with the table at 0x00100040: the entry lies at offset 0x40.
  std::vector<u8> bytes = Image('1', 2, 2, 0x00100040);
  Put32(bytes, 0x40, 0x00100030); // the name "ab" at offset 0x30
  Put32(bytes, 0x44, 0x1234);
  bytes[0x4A] = 3;
  Put32(bytes, 0x4C, 0x000FFFF0); // a name below the load address: none
  std::memcpy(bytes.data() + 0x30, "ab", 3);
  syb::Outcome<syb::SNDLLFile> sndll = syb::parse_sndll_file(bytes, 0x00100000, syb::SNDLL_ORIGIN_SECTION);
  ASSERT_TRUE(sndll.success()) << sndll.failure().message;
  EXPECT_EQ(sndll->version, syb::SNDLL_V1);
  EXPECT_EQ(sndll->address, 0x00100000u);
  ASSERT_EQ(sndll->symbols.size(), 2u);
  EXPECT_EQ(sndll->symbols[0].string, "ab");
  EXPECT_EQ(sndll->symbols[0].value, 0x1234u);
  EXPECT_EQ(sndll->symbols[0].type, syb::SNDLL_SYMBOL_WEAK);
  EXPECT_EQ(sndll->symbols[1].string, "");
}

TEST(SybSndll, ListingsShowWhatTheWriterWrote)
{
  for (const char* fixture : {"module-v1.sndll", "module-v2.sndll", "game-sndata.elf", "game-sndata0.elf"})
  {
    SCOPED_TRACE(fixture);
    const std::unique_ptr<syb::SymbolFile> file = Parse(fixture);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Listing(*file), ExpectedListing(fixture));
  }
  EXPECT_EQ(Parse("module-v1.sndll")->file_name(), "host:/modules/module-v1.elf");
  EXPECT_EQ(Parse("module-v2.sndll")->file_name(), "");
}

TEST(SybSndll, SectionsDecideWhetherASymbolIsAFunctionAGlobalOrALabel)
{
  const syb::ElfImage game = *syb::parse_elf_file(ReadFixture("game.elf"));
  const auto address_of = [&](const char* name) -> u32 {
    for (const std::string& line : ReadFixtureLines("game.elf.symtab-kept.txt"))
    {
      std::istringstream fields(line);
      std::string kind, symbol;
      u32 value = 0, size = 0;
      fields >> kind >> std::hex >> value >> std::dec >> size >> symbol;
      if (symbol == name)
        return value;
    }
    ADD_FAILURE() << name;
    return 0;
  };

  for (const char* fixture : {"game-sndata.elf", "game-sndata0.elf"})
  {
    SCOPED_TRACE(fixture);
    syb::SymbolDatabase database;
    ImportAll(database, *Parse(fixture));
    const syb::Symbol* main = Named(database.function_list, "main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->m_start_address, address_of("main"));
    EXPECT_EQ(main->m_byte_size, 0u);
    ASSERT_NE(Named(database.function_list, "odd_type"), nullptr); // type 7 imports like any other
    ASSERT_NE(Named(database.global_variable_list, "frame_count"), nullptr);
    EXPECT_EQ(Named(database.global_variable_list, "frame_count")->m_start_address, address_of("frame_count"));
    ASSERT_NE(Named(database.global_variable_list, "scratch"), nullptr); // .bss holds data
    ASSERT_NE(Named(database.label_list, "far_away"), nullptr);
    EXPECT_EQ(Named(database.label_list, "zero_value"), nullptr);
    EXPECT_EQ(database.function_list.size() + database.global_variable_list.size() + database.label_list.size(), 5u);
  }
}

TEST(SybSndll, AStandAloneFileTakesTheSectionsAlreadyThereAndItsLoadAddress)
{
  syb::SymbolDatabase database;
  ImportAll(database, *Parse("game-stripped.elf"));
  const std::unique_ptr<syb::SymbolFile> module = Parse("module-v1.sndll");
  ImportAll(database, *module);
  // Parsed without a load address, a relative symbol keeps its value; an absolute one inside the
  // program's .text becomes a function.
  ASSERT_NE(Named(database.label_list, "module_entry"), nullptr);
  EXPECT_EQ(Named(database.label_list, "module_entry")->m_start_address, 0x40u);
  EXPECT_NE(Named(database.function_list, "main"), nullptr);
  EXPECT_NE(Named(database.label_list, "nil_symbol"), nullptr);

  // The same file again is all duplicates, but for the label.
  const size_t functions = database.function_list.size();
  ImportAll(database, *module);
  EXPECT_EQ(database.function_list.size(), functions);
  syb::SymbolDatabase keeping;
  ImportAll(keeping, *Parse("game-stripped.elf"));
  ImportAll(keeping, *module);
  syb::Outcome<syb::SymbolTables> tables = module->symbol_tables();
  ASSERT_TRUE(syb::import_symbol_tables(keeping, *tables, "again", 0xFFFFFFFF, syb::KEEP_DUPLICATE_SYMBOLS, {}, nullptr)
                .success());
  EXPECT_EQ(keeping.function_list.size(), 2u);
}

TEST(SybSndll, ImportStopsAtTheFirstFailureToCreate)
{
  syb::SNDLLFile sndll;
  sndll.origin = syb::SNDLL_ORIGIN_FILE;
  sndll.symbols = {{syb::SNDLL_SYMBOL_RELATIVE, 0x10, "first"}, {syb::SNDLL_SYMBOL_RELATIVE, 0x20, "second"}};
  const auto check = [&]() -> std::string {
    syb::SymbolDatabase database;
    syb::SourceModulePair group{*database.find_or_add_source("SNDLL Symbol Table"), nullptr};
    syb::set_handle_counter_for_testing(syb::KIND_LABEL, 0xFFFFFFFE);
    syb::Outcome<void> imported = syb::import_sndll_symbols(database, sndll, group, 0, {});
    if (imported.success() || imported.failure().message != "Ran out of handles to use for Label symbols.")
      return "the import went on";
    return database.label_list.size() == 1 ? "" : "the first label is missing";
  };
  EXPECT_IN_FRESH_PROCESS(check);
}
