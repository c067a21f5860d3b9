#include "syb/mdebug_section.h"

#include "SymbolFileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using syb::MdebugFileEntry;
using syb::MdebugSectionReader;
using syb::MdebugSymbolEntry;
using syb::s32;
using syb::u32;
using syb::u8;

namespace {

// Header fields by their offset in the symbolic header.
constexpr u32 kLocalSymbolsOffset = 0x24;
constexpr u32 kProceduresOffset = 0x1C;
constexpr u32 kFileCount = 0x48;
constexpr u32 kFilesOffset = 0x4C;
constexpr u32 kExternalCount = 0x58;
constexpr u32 kExternalsOffset = 0x5C;

// A program's .mdebug section, to read and to damage. Its tables start right behind the header.
struct Section
{
  explicit Section(const char* name = "game.elf")
    : bytes(ReadFixture(name))
    , offset(Get32(bytes, SectionHeaderOffset(bytes, ".mdebug") + 16))
  {
  }

  u32 header(u32 field) const { return Get32(bytes, offset + field); }
  void set_header(u32 field, u32 value) { Put32(bytes, offset + field, value); }
  size_t file_record(u32 index) const { return header(kFilesOffset) + 72 * index; }
  size_t local_symbol(u32 index) const { return header(kLocalSymbolsOffset) + 12 * index; }
  size_t procedure(u32 index) const { return header(kProceduresOffset) + 52 * index; }

  syb::Outcome<void> open(MdebugSectionReader& reader) const { return reader.open(bytes, static_cast<s32>(offset)); }

  std::vector<u8> bytes;
  u32 offset;
};

MdebugSectionReader Open(const Section& section)
{
  MdebugSectionReader reader;
  syb::Outcome<void> opened = section.open(reader);
  EXPECT_TRUE(opened.success()) << opened.failure().message;
  return reader;
}

std::vector<MdebugFileEntry> ReadFiles(const MdebugSectionReader& reader)
{
  std::vector<MdebugFileEntry> files;
  for (s32 i = 0; i < reader.count_files(); i++)
  {
    syb::Outcome<MdebugFileEntry> file = reader.read_file(i);
    EXPECT_TRUE(file.success()) << file.failure().message;
    if (file.success())
      files.push_back(std::move(*file));
  }
  return files;
}

// What gdb read: the procedures of each file, start address to end address.
std::map<std::string, std::map<u32, u32>> GdbProcedures()
{
  std::map<std::string, std::map<u32, u32>> files;
  std::string current;
  for (const std::string& line : ReadFixtureLines("game.elf.gdb.txt"))
  {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (word == "FILE")
    {
      fields >> current;
      files[current];
      continue;
    }
    u32 start = 0, end = 0;
    fields >> std::hex >> start >> end;
    files[current][start] = end;
  }
  return files;
}

std::string Line(const MdebugSymbolEntry& entry)
{
  return CaptureOutput([&](FILE* out) { syb::print_symbol_line(out, entry); });
}

size_t CountLines(const std::string& text, const std::string& prefix)
{
  size_t count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    count += line.rfind(prefix, 0) == 0;
  return count;
}

} // namespace

TEST(SybMdebugSection, FilesAndProceduresAreTheOnesGdbReads)
{
  ReportCollector reports;
  const Section section;
  const MdebugSectionReader reader = Open(section);
  EXPECT_TRUE(reports.warnings().empty());

  std::map<std::string, std::map<u32, u32>> ours;
  for (const MdebugFileEntry& file : ReadFiles(reader))
  {
    SCOPED_TRACE(file.recorded_path);
    std::map<u32, u32>& procedures = ours[file.recorded_path];
    for (size_t i = 0; i < file.symbols.size(); i++)
    {
      const MdebugSymbolEntry& symbol = file.symbols[i];
      if (!symbol.procedure)
        continue;
      EXPECT_EQ(symbol.kind, syb::MDEBUG_KIND_PROC);
      const u32 start = static_cast<u32>(symbol.value);
      EXPECT_EQ(file.text_address + symbol.procedure->address, start);
      // The procedure's END symbol holds its length.
      for (size_t j = i + 1; j < file.symbols.size(); j++)
      {
        if (file.symbols[j].kind == syb::MDEBUG_KIND_END && std::string(file.symbols[j].text) == symbol.text)
        {
          procedures[start] = start + static_cast<u32>(file.symbols[j].value);
          break;
        }
      }
    }
  }
  EXPECT_EQ(ours, GdbProcedures());
}

TEST(SybMdebugSection, EachFileHoldsTheStabsTheCompilerWrote)
{
  const Section section;
  const MdebugSectionReader reader = Open(section);
  std::map<std::string, size_t> ours;
  for (const MdebugFileEntry& file : ReadFiles(reader))
  {
    // The assembler adds a stab of code 0 of its own.
    for (const MdebugSymbolEntry& symbol : file.symbols)
      ours[file.recorded_path] += symbol.is_stabs() && symbol.stab_code() != syb::N_STAB;
    EXPECT_EQ(file.resolved_path, file.recorded_path);
  }
  std::map<std::string, size_t> compiler;
  for (const std::string& line : ReadFixtureLines("game.stabs.txt"))
  {
    std::istringstream fields(line);
    std::string name;
    size_t count = 0;
    fields >> name >> count;
    compiler[name] = count;
  }
  EXPECT_EQ(ours, compiler);
}

TEST(SybMdebugSection, AMovedSectionIsReadThroughTheShiftItsHeaderImplies)
{
  const Section section;
  const MdebugSectionReader reader = Open(section);
  ReportCollector reports;
  const Section moved_section("game-moved.elf");
  const MdebugSectionReader moved = Open(moved_section);
  EXPECT_THAT(reports.warnings(),
              testing::ElementsAre("The .mdebug section was moved without updating its contents. Adjusting file "
                                   "offsets by 16 bytes."));

  const std::vector<MdebugFileEntry> files = ReadFiles(reader);
  const std::vector<MdebugFileEntry> moved_files = ReadFiles(moved);
  ASSERT_EQ(moved_files.size(), files.size());
  ASSERT_FALSE(files.empty());
  for (size_t i = 0; i < files.size(); i++)
  {
    EXPECT_EQ(moved_files[i].recorded_path, files[i].recorded_path);
    EXPECT_EQ(moved_files[i].text_address, files[i].text_address);
    ASSERT_EQ(moved_files[i].symbols.size(), files[i].symbols.size());
    for (size_t j = 0; j < files[i].symbols.size(); j++)
    {
      const MdebugSymbolEntry& a = files[i].symbols[j];
      const MdebugSymbolEntry& b = moved_files[i].symbols[j];
      EXPECT_STREQ(b.text, a.text);
      EXPECT_EQ(b.value, a.value);
      EXPECT_EQ(b.kind, a.kind);
      EXPECT_EQ(b.storage, a.storage);
      EXPECT_EQ(b.index, a.index);
      ASSERT_EQ(b.procedure != nullptr, a.procedure != nullptr);
      if (a.procedure)
      {
        EXPECT_EQ(b.procedure->address, a.procedure->address);
      }
    }
  }
  const auto externals = reader.read_externals();
  const auto moved_externals = moved.read_externals();
  ASSERT_TRUE(externals.success() && moved_externals.success());
  ASSERT_EQ(moved_externals->size(), externals->size());
  for (size_t i = 0; i < externals->size(); i++)
    EXPECT_STREQ((*moved_externals)[i].text, (*externals)[i].text);
}

// Damaged copies of a real section, and the operation that finds each fault.
TEST(SybMdebugSection, DamagedSectionsFailWithTheirMessage)
{
  enum Stage
  {
    OPEN,
    FILE_0,
    EXTERNALS
  };
  struct Case
  {
    const char* what;
    std::function<void(Section&)> damage;
    Stage stage;
    const char* message; // null: any failure
  };
  const Case cases[] = {
    {"cut inside the header", [](Section& s) { s.bytes.resize(s.offset + 95); }, OPEN,
     "MIPS debug section header out of bounds."},
    {"section offset of 2 GiB", [](Section& s) { s.offset = 0x80000000; }, OPEN,
     "MIPS debug section header out of bounds."},
    {"section offset past the end", [](Section& s) { s.offset = static_cast<u32>(s.bytes.size() + 1); }, OPEN,
     "MIPS debug section header out of bounds."},
    {"no magic", [](Section& s) { s.bytes[s.offset] = 0x08; }, OPEN, "Invalid symbolic header."},
    {"every table offset zero",
     [](Section& s) {
       for (u32 field = 0x0C; field <= 0x5C; field += 8)
         s.set_header(field, 0);
     },
     OPEN, "Invalid symbolic header."},
    {"every table offset negative or largest",
     [](Section& s) {
       for (u32 field = 0x0C; field <= 0x5C; field += 8)
         s.set_header(field, field == 0x0C ? 0x7FFFFFFF : 0xFFFFFFFF);
     },
     OPEN, "Invalid symbolic header."},
    {"big-endian file", [](Section& s) { s.bytes[s.file_record(0) + 0x3C] |= 0x80; }, FILE_0,
     "Not little endian or bad file descriptor table."},
    {"file table past the end", [](Section& s) { s.set_header(kFilesOffset, 0x7FFFFFFF); }, FILE_0,
     "MIPS debug file descriptor out of bounds."},
    {"file table offset negative", [](Section& s) { s.set_header(kFilesOffset, 0xFFFFFFB8); }, FILE_0,
     "MIPS debug file descriptor out of bounds."},
    {"first local symbol 0x7FFFFFFF", [](Section& s) { Put32(s.bytes, s.file_record(0) + 0x10, 0x7FFFFFFF); },
     FILE_0, "Symbol header out of bounds."},
    {"first local symbol -1", [](Section& s) { Put32(s.bytes, s.file_record(0) + 0x10, 0xFFFFFFFF); }, FILE_0,
     "Symbol header out of bounds."},
    // 0x15555556 x 12 wraps to 8 in 32 bits: a position inside the table.
    {"first local symbol whose position wraps",
     [](Section& s) { Put32(s.bytes, s.file_record(0) + 0x10, 0x15555556); }, FILE_0, "Symbol header out of bounds."},
    {"local symbol table offset -12", [](Section& s) { s.set_header(kLocalSymbolsOffset, 0xFFFFFFF4); }, FILE_0,
     "Symbol header out of bounds."},
    {"local symbol count 0x7FFFFFFF", [](Section& s) { Put32(s.bytes, s.file_record(0) + 0x14, 0x7FFFFFFF); },
     FILE_0, nullptr},
    {"name offset past the image", [](Section& s) { Put32(s.bytes, s.local_symbol(1), 0x7FFFFFFF); }, FILE_0,
     "Symbol has invalid string."},
    {"stab code without a name", [](Section& s) { Put32(s.bytes, s.local_symbol(2) + 8, 0x8F321u << 12); }, FILE_0,
     "Bad stabs symbol code '21'."},
    {"first procedure descriptor 0xFFFF", [](Section& s) { Put16(s.bytes, s.file_record(0) + 0x28, 0xFFFF); },
     FILE_0, "Procedure descriptor out of bounds."},
    {"procedure count 0xFFFF", [](Section& s) { Put16(s.bytes, s.file_record(0) + 0x2A, 0xFFFF); }, FILE_0,
     nullptr},
    {"procedure naming the symbol after the last",
     [](Section& s) { Put32(s.bytes, s.procedure(0) + 4, Get32(s.bytes, s.file_record(0) + 0x14)); }, FILE_0,
     "Symbol index out of bounds."},
    {"procedure naming symbol -1", [](Section& s) { Put32(s.bytes, s.procedure(0) + 4, 0xFFFFFFFF); }, FILE_0,
     "Symbol index out of bounds."},
    {"external table past the end", [](Section& s) { s.set_header(kExternalsOffset, 0x7FFFFFF0); }, EXTERNALS,
     "External header out of bounds."},
    {"external count 0x7FFFFFFF", [](Section& s) { s.set_header(kExternalCount, 0x7FFFFFFF); }, EXTERNALS, nullptr},
    // Entry 0x10000000 would wrap back to the table's start in 32 bits.
    {"external count whose positions wrap", [](Section& s) { s.set_header(kExternalCount, 0x10000001); }, EXTERNALS,
     nullptr},
    {"external name past the image",
     [](Section& s) { Put32(s.bytes, s.header(kExternalsOffset) + 4, 0x7FFFFFFF); }, EXTERNALS,
     "Symbol has invalid string."},
  };
  ReportCollector quiet;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Section section;
    c.damage(section);
    MdebugSectionReader reader;
    syb::Outcome<void> opened = section.open(reader);
    ASSERT_EQ(opened.success(), c.stage != OPEN);
    const syb::Failure* failure = opened.success() ? nullptr : &opened.failure();
    syb::Outcome<MdebugFileEntry> file = c.stage == FILE_0 ? reader.read_file(0) : MdebugFileEntry();
    syb::Outcome<std::vector<MdebugSymbolEntry>> externals =
      c.stage == EXTERNALS ? reader.read_externals() : std::vector<MdebugSymbolEntry>();
    if (!file.success())
      failure = &file.failure();
    if (!externals.success())
      failure = &externals.failure();
    ASSERT_NE(failure, nullptr);
    if (c.message)
    {
      EXPECT_EQ(failure->message, c.message);
    }
    EXPECT_THAT(failure->source_file, testing::EndsWith("syb/mdebug_section.cpp"));
  }
}

TEST(SybMdebugSection, FileDetailsThatDoNotEndTheRead)
{
  Section section;
  // The file's name lies outside the image: the path stays empty, the symbols still decode.
  Put32(section.bytes, section.file_record(0) + 4, 0x7FFFFFF0);
  // The second procedure descriptor names the first one's symbol: it replaces it there.
  const u32 first_symbol = Get32(section.bytes, section.procedure(0) + 4);
  const u32 second_symbol = Get32(section.bytes, section.procedure(1) + 4);
  Put32(section.bytes, section.procedure(1) + 4, first_symbol);
  const MdebugSectionReader reader = Open(section);
  syb::Outcome<MdebugFileEntry> file = reader.read_file(0);
  ASSERT_TRUE(file.success()) << file.failure().message;
  EXPECT_EQ(file->recorded_path, "");
  EXPECT_EQ(file->symbols.size(), Get32(section.bytes, section.file_record(0) + 0x14));
  const u8* second_procedure = section.bytes.data() + section.procedure(1);
  EXPECT_EQ(reinterpret_cast<const u8*>(file->symbols[first_symbol].procedure), second_procedure);
  EXPECT_EQ(file->symbols[second_symbol].procedure, nullptr);

  // A negative count of files is no files.
  section.set_header(kFileCount, 0xFFFFFFFF);
  const MdebugSectionReader no_files = Open(section);
  EXPECT_EQ(no_files.count_files(), -1);
  EXPECT_EQ(CaptureOutput([&](FILE* out) { EXPECT_TRUE(no_files.print_symbols(out, true, true, false).success()); }),
            "");
}

TEST(SybMdebugSection, SymbolLinesNameWhatTheyCanAndNumberTheRest)
{
  const char* text = "main:F(0,1)";
  struct Case
  {
    s32 value;
    u32 kind, storage, index;
    const char* line;
  };
  const Case cases[] = {
    {0x100000, 6, 1, 3, "      100000 PROC        TEXT SI(   3) main:F(0,1)\n"},
    {-1, 0, 11, 0x8F300, "    ffffffff NIL         INFO STAB     main:F(0,1)\n"},
    {0x100000, 5, 1, 0x8F364, "      100000 LABEL       TEXT SO       main:F(0,1)\n"},
    {0, 12, 2, 1, "           0 ST(     12) DATA SI(   1) main:F(0,1)\n"},
    {0, 13, 3, 1, "           0 ST(     13) BSS  SI(   1) main:F(0,1)\n"},
    {0, 63, 27, 1, "           0 ST(     63) NONGP SI(   1) main:F(0,1)\n"},
    {0, 14, 28, 0xFFFFF, "           0 STATICPROC  SC(  28) SI(1048575) main:F(0,1)\n"},
  };
  for (const Case& c : cases)
  {
    MdebugSymbolEntry entry;
    entry.value = c.value;
    entry.kind = static_cast<syb::MdebugSymbolKind>(c.kind);
    entry.storage = static_cast<syb::MdebugStorage>(c.storage);
    entry.index = c.index;
    entry.text = text;
    EXPECT_EQ(Line(entry), c.line);
  }
  EXPECT_STREQ(syb::stab_code_name(0x64), "SO");
  EXPECT_STREQ(syb::stab_code_name(0xFE), "LENG");
  EXPECT_EQ(syb::stab_code_name(0x21), nullptr);
  EXPECT_EQ(syb::stab_code_name(0xFF), nullptr);
  EXPECT_STREQ(syb::storage_name(27), "NONGP");
  EXPECT_EQ(syb::storage_name(28), nullptr);
}

TEST(SybMdebugSection, ListingsFollowTheFlags)
{
  const Section section;
  const MdebugSectionReader reader = Open(section);
  const std::vector<MdebugFileEntry> files = ReadFiles(reader);
  size_t symbols = 0, procedures = 0;
  for (const MdebugFileEntry& file : files)
  {
    symbols += file.symbols.size();
    for (const MdebugSymbolEntry& symbol : file.symbols)
      procedures += symbol.procedure != nullptr;
  }
  const auto listing = [&](bool locals, bool with_procedures, bool externals) {
    return CaptureOutput(
      [&](FILE* out) { EXPECT_TRUE(reader.print_symbols(out, locals, with_procedures, externals).success()); });
  };

  const std::string procedures_only = listing(false, true, false);
  EXPECT_EQ(CountLines(procedures_only, "FILE "), files.size());
  EXPECT_EQ(CountLines(procedures_only, "    "), procedures * 15);
  EXPECT_EQ(CountLines(procedures_only, "                    Return PC Register            31"), procedures);

  const std::string locals_only = listing(true, false, false);
  EXPECT_EQ(CountLines(locals_only, "    "), symbols);
  EXPECT_EQ(CountLines(locals_only, "                    "), 0u);

  EXPECT_EQ(CountLines(listing(true, true, false), "    "), symbols + procedures * 14);
  EXPECT_EQ(listing(false, false, false), "");
  const std::string externals = listing(false, false, true);
  EXPECT_EQ(externals.rfind("EXTERNAL SYMBOLS:\n", 0), 0u);
  EXPECT_EQ(CountLines(externals, "    "), section.header(kExternalCount));
}

TEST(SybMdebugSection, HeaderListingShowsOffsetsSizesAndCounts)
{
  const Section section;
  const MdebugSectionReader reader = Open(section);
  const std::string header = CaptureOutput([&](FILE* out) { reader.print_header(out); });
  char row[160];
  std::snprintf(row, sizeof(row), "  File Descriptors            0x%-8x          0x%-8x          %-8d\n",
                section.header(kFilesOffset), section.header(kFileCount) * 72, section.header(kFileCount));
  EXPECT_THAT(header, testing::StartsWith("Symbolic Header, magic = 7009, vstamp = "));
  EXPECT_THAT(header, testing::HasSubstr("\n\n                              Offset              Size (Bytes)        Count\n"
                                         "                              ------              ------------        -----\n"
                                         "  Line Numbers                0x"));
  EXPECT_THAT(header, testing::HasSubstr(row));
  EXPECT_THAT(header, testing::HasSubstr("  Optimization Symbols        0x0                 -                   0       \n"));
  EXPECT_EQ(CountLines(header, "  "), 2u + 11u); // the column headings, then a row per table
}

TEST(SybMdebugSectionDeathTest, ReadingBeforeOpeningIsAProgrammingError)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const MdebugSectionReader reader;
  EXPECT_DEATH(reader.count_files(), "m_ready");
  EXPECT_DEATH((void)reader.read_externals(), "m_ready");
}
