#include "syb/symbol_file.h"

#include "syb/elf.h"
#include "syb/symbol_database.h"
#include "syb/symbol_table.h"

#include "SymbolFileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using syb::u32;
using syb::u8;
using testing::ElementsAre;

namespace {

std::vector<std::string> DisplayNames(const syb::SymbolTables& tables)
{
  std::vector<std::string> names;
  for (const auto& table : tables)
    names.push_back(table->display_name());
  return names;
}

std::unique_ptr<syb::SymbolFile> Parse(std::vector<u8> bytes, std::string name = "game.elf")
{
  syb::Outcome<std::unique_ptr<syb::SymbolFile>> file = syb::parse_symbol_file(std::move(bytes), std::move(name));
  EXPECT_TRUE(file.success()) << file.failure().message;
  return file.success() ? std::move(*file) : nullptr;
}

// The tables of a program's section headers and .symtab, from an image the caller keeps.
syb::SymbolTables SectionsAndSymtab(const syb::ElfImage& elf)
{
  syb::SymbolTables tables;
  tables.push_back(std::make_unique<syb::ElfSectionHeadersSymbolTable>(elf));
  syb::Outcome<std::unique_ptr<syb::SymbolTable>> symtab =
    syb::create_elf_symbol_table(*elf.lookup_section(".symtab"), elf, syb::TABLE_FORMAT_SYMTAB);
  EXPECT_TRUE(symtab.success());
  tables.push_back(std::move(*symtab));
  return tables;
}

size_t SymbolCount(const syb::SymbolDatabase& database)
{
  return database.total_symbols() - database.symbol_source_list.size();
}

} // namespace

TEST(SybSymbolFile, TheFirstBytesSayWhatKindOfFileItIs)
{
  struct Case
  {
    std::vector<u8> bytes;
    const char* message;
  };
  const Case cases[] = {
    {{'S', 'N', 'R'}, "File too small."},
    {{'S', 'N', 'R', '1'}, "File too small to contain SNDLL V1 header."},
    {{'S', 'N', 'R', '2', 0, 0}, "File too small to contain SNDLL V2 header."},
    {{'S', 'N', 'R', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Unknown file type."},
    {{0x7F, 'E', 'L', 'F'}, "ELF ident header out of range."},
    {{'M', 'Z', 0x90, 0}, "Unknown file type."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(FailureOf(syb::parse_symbol_file(c.bytes, "name")), c.message);
  }
  syb::Outcome<std::unique_ptr<syb::SymbolFile>> unknown = syb::parse_symbol_file({'M', 'Z', 0, 0}, "x");
  EXPECT_THAT(unknown.failure().source_file, testing::EndsWith("syb/symbol_file.cpp"));
}

TEST(SybSymbolFile, TablesAreOfferedInTheirFixedOrder)
{
  struct Case
  {
    const char* fixture;
    std::vector<std::string> tables;
  };
  const Case cases[] = {
    {"game.elf", {"ELF Section Headers", "MIPS Debug Symbol Table", "ELF Symbol Table"}},
    {"game-stripped.elf", {"ELF Section Headers"}},
    {"game-sndata.elf", {"ELF Section Headers", "SNDLL Symbol Table"}},
    {"module-v2.sndll", {"SNDLL Symbol Table"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.fixture);
    const std::unique_ptr<syb::SymbolFile> file = Parse(ReadFixture(c.fixture), c.fixture);
    syb::Outcome<syb::SymbolTables> tables = file->symbol_tables();
    ASSERT_TRUE(tables.success()) << tables.failure().message;
    EXPECT_EQ(DisplayNames(*tables), c.tables);
    // Each call builds new tables.
    EXPECT_NE(file->symbol_tables()->front().get(), tables->front().get());
  }
  EXPECT_EQ(syb::table_formats.size(), 3u);
  EXPECT_EQ(syb::table_formats[0].section_name, ".mdebug");
  EXPECT_EQ(Parse(ReadFixture("game.elf"), "host0:game.elf")->file_name(), "host0:game.elf");
}

TEST(SybSymbolFile, SectionRequestsNameTheSectionTheyMiss)
{
  const std::unique_ptr<syb::SymbolFile> stripped = Parse(ReadFixture("game-stripped.elf"));
  EXPECT_EQ(FailureOf(stripped->symbol_tables_in_sections({{".symtab", syb::TABLE_FORMAT_SYMTAB}})),
            "No '.symtab' section.");
  const std::unique_ptr<syb::SymbolFile> game = Parse(ReadFixture("game.elf"));
  syb::Outcome<syb::SymbolTables> tables = game->symbol_tables_in_sections(
    {{".symtab", syb::TABLE_FORMAT_SYMTAB}, {".text", static_cast<syb::TableFormat>(7)}, {".mdebug", syb::TABLE_FORMAT_MDEBUG}});
  ASSERT_TRUE(tables.success());
  EXPECT_THAT(DisplayNames(*tables), ElementsAre("ELF Symbol Table", "MIPS Debug Symbol Table"));
  const std::unique_ptr<syb::SymbolFile> sndll = Parse(ReadFixture("module-v1.sndll"));
  EXPECT_EQ(FailureOf(sndll->symbol_tables_in_sections({})), "An SNDLL file is not composed of sections.");
}

// Section headers damaged one field at a time. Fields: sh_addr 12, sh_offset 16, sh_size 20,
// sh_link 24.
TEST(SybSymbolFile, SectionsAreCheckedBeforeATableIsMadeOfThem)
{
  struct Case
  {
    const char* what;
    const char* fixture;
    std::function<void(std::vector<u8>&)> damage;
    const char* message; // empty: success with no table of that section
  };
  const auto field = [](std::vector<u8>& bytes, const char* section, size_t offset, u32 value) {
    Put32(bytes, SectionHeaderOffset(bytes, section) + offset, value);
  };
  const Case cases[] = {
    {"link 0", "game.elf", [&](auto& b) { field(b, ".symtab", 24, 0); }, "Section '.symtab' has no linked string table."},
    {"link to the section count", "game.elf", [&](auto& b) { field(b, ".symtab", 24, Get32(b, 48) & 0xFFFF); },
     "Section '.symtab' has out of range link field."},
    // 0xFFFFFF00 + 0x200 is 0x100 in 32 bits, inside the file.
    {"range past 2^32", "game.elf", [&](auto& b) { field(b, ".symtab", 16, 0xFFFFFF00), field(b, ".symtab", 20, 0x200); },
     "Section '.symtab' out of range."},
    {"range past the end", "game.elf", [&](auto& b) { field(b, ".symtab", 20, static_cast<u32>(b.size())); },
     "Section '.symtab' out of range."},
    {"string table past the end", "game.elf", [&](auto& b) { field(b, ".strtab", 16, 0xFFFFFFF0); },
     "Linked section '.strtab' out of range."},
    {".sndata past the end", "game-sndata.elf", [&](auto& b) { field(b, ".sndata", 20, 0xFFFFFFFF); },
     "Section '.sndata' out of range."},
    {".sndata of 3 bytes", "game-sndata.elf", [&](auto& b) { field(b, ".sndata", 20, 3); }, ""},
    {".sndata starting with 0", "game-sndata.elf",
     [&](auto& b) { b[Get32(b, SectionHeaderOffset(b, ".sndata") + 16)] = 0; }, ""},
    {".sndata without magic", "game-sndata.elf",
     [&](auto& b) { b[Get32(b, SectionHeaderOffset(b, ".sndata") + 16)] = 'X'; }, "Not a SNDLL section."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::vector<u8> bytes = ReadFixture(c.fixture);
    c.damage(bytes);
    ReportCollector reports;
    const std::unique_ptr<syb::SymbolFile> file = Parse(std::move(bytes));
    syb::Outcome<syb::SymbolTables> tables = file->symbol_tables();
    EXPECT_EQ(FailureOf(tables), c.message);
    if (tables.success())
    {
      EXPECT_EQ(tables->size(), 1u); // the section headers alone
      EXPECT_THAT(reports.warnings(), ElementsAre("Invalid SNDLL section."));
    }
    else
    {
      EXPECT_THAT(tables.failure().source_file, testing::AnyOf(testing::EndsWith("syb/symbol_table.cpp"),
                                                               testing::EndsWith("syb/sndll.cpp")));
    }
  }
}

TEST(SybImportDriver, AnEmptyListMakesTheModuleAlone)
{
  syb::SymbolDatabase database;
  syb::Outcome<syb::SymbolHandle> module =
    syb::import_symbol_tables(database, {}, "extra.elf", 0x00200000, 0, {}, nullptr);
  ASSERT_TRUE(module.success());
  const syb::ModuleSymbol* symbol = database.module_list.find_by_handle(*module);
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->m_symbol_name, "extra.elf");
  EXPECT_EQ(symbol->m_start_address, 0x00200000u);
  EXPECT_EQ(symbol->module_handle(), *module);
  EXPECT_EQ(database.symbol_source_list.find_by_handle(symbol->source())->m_symbol_name, "Symbol Table Importer");
  EXPECT_EQ(SymbolCount(database), 1u);
}

TEST(SybImportDriver, SectionHeadersBecomeSectionSymbolsPerModule)
{
  const syb::ElfImage elf = *syb::parse_elf_file(ReadFixture("game.elf"));
  syb::SymbolTables tables;
  tables.push_back(std::make_unique<syb::ElfSectionHeadersSymbolTable>(elf));
  syb::SymbolDatabase database;
  const syb::SymbolHandle first = *syb::import_symbol_tables(database, tables, "one", 0xFFFFFFFF, 0, {}, nullptr);
  const syb::SymbolHandle second = *syb::import_symbol_tables(database, tables, "two", 0xFFFFFFFF, 0, {}, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(database.module_list.size(), 2u);
  EXPECT_EQ(database.symbol_source_list.size(), 2u); // the importer's and "ELF Section Headers"
  ASSERT_EQ(database.section_list.size(), 2 * elf.sections.size());

  const syb::SectionSymbol& null_section = database.section_list.at(0);
  EXPECT_EQ(null_section.m_symbol_name, "");
  EXPECT_EQ(null_section.m_start_address, 0xFFFFFFFF);
  EXPECT_EQ(null_section.module_handle(), first);
  const syb::SectionSymbol* text = database.section_list.symbol_covering(0x00100000);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->m_symbol_name, ".text");
  EXPECT_EQ(text->m_byte_size, elf.lookup_section(".text")->header.sh_size);
  EXPECT_EQ(database.symbol_source_list.find_by_handle(text->source())->m_symbol_name, "ELF Section Headers");

  // Listings of the tables other than .mdebug's headers write nothing.
  const std::unique_ptr<syb::SymbolFile> sndll = Parse(ReadFixture("module-v1.sndll"));
  syb::Outcome<syb::SymbolTables> sndll_tables = sndll->symbol_tables();
  const syb::SymbolTables symtab_tables = SectionsAndSymtab(elf);
  const std::string nothing = CaptureOutput([&](FILE* out) {
    EXPECT_TRUE(tables[0]->print_headers(out).success());
    EXPECT_TRUE(tables[0]->print_symbols(out, 7).success());
    EXPECT_TRUE(symtab_tables[1]->print_headers(out).success());
    EXPECT_TRUE(sndll_tables->at(0)->print_headers(out).success());
  });
  EXPECT_EQ(nothing, "");
}

TEST(SybImportDriver, AFailingTableLeavesNoTraceOfTheImport)
{
  std::vector<u8> bytes = ReadFixture("game.elf");
  // The .symtab entries' names lie outside the string table.
  const size_t symtab = SectionHeaderOffset(bytes, ".symtab");
  for (u32 entry = 0; entry < Get32(bytes, symtab + 20); entry += 16)
    Put32(bytes, Get32(bytes, symtab + 16) + entry, 0x7FFFFFFF);
  const syb::ElfImage elf = *syb::parse_elf_file(std::move(bytes));

  syb::SymbolDatabase database;
  ASSERT_TRUE(syb::import_symbol_tables(database, {}, "earlier", 0xFFFFFFFF, 0, {}, nullptr).success());
  const size_t before = SymbolCount(database);
  syb::Outcome<syb::SymbolHandle> module =
    syb::import_symbol_tables(database, SectionsAndSymtab(elf), "game.elf", 0xFFFFFFFF, 0, {}, nullptr);
  EXPECT_EQ(FailureOf(module), "Symbol string out of range.");
  EXPECT_EQ(SymbolCount(database), before);
  EXPECT_EQ(database.module_list.size(), 1u);
  // The sources made along the way stay.
  EXPECT_EQ(database.symbol_source_list.size(), 3u);
}

TEST(SybImportDriver, TheMdebugTableListsAndImportsItsSection)
{
  const std::unique_ptr<syb::SymbolFile> file = Parse(ReadFixture("game.elf"));
  syb::Outcome<syb::SymbolTables> tables = file->symbol_tables();
  ASSERT_TRUE(tables.success());
  const syb::SymbolTable& mdebug = *(*tables)[1];
  const std::string headers = CaptureOutput([&](FILE* out) { EXPECT_TRUE(mdebug.print_headers(out).success()); });
  EXPECT_THAT(headers, testing::StartsWith("Symbolic Header, magic = 7009"));
  const std::string symbols =
    CaptureOutput([&](FILE* out) { EXPECT_TRUE(mdebug.print_symbols(out, syb::PRINT_EXTERNALS).success()); });
  EXPECT_THAT(symbols, testing::StartsWith("EXTERNAL SYMBOLS:\n"));

  syb::SymbolDatabase database;
  syb::Outcome<syb::SymbolHandle> module =
    syb::import_symbol_tables(database, *tables, file->file_name(), 0xFFFFFFFF, 0x2180, {}, nullptr);
  ASSERT_EQ(FailureOf(module), "");
  EXPECT_EQ(database.source_file_list.size(), 2u);
  for (const syb::SourceFileSymbol& source_file : database.source_file_list)
  {
    EXPECT_EQ(source_file.module_handle(), *module);
    EXPECT_EQ(database.symbol_source_list.find_by_handle(source_file.source())->m_symbol_name,
              "MIPS Debug Symbol Table");
  }
}
