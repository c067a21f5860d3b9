#include "syb/mdebug_section.h"
#include "syb/mdebug_symbols.h"
#include "syb/stabs.h"

#include "StabsTestSupport.h"
#include "SymbolFileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using syb::MdebugFileEntry;
using syb::MdebugStabsEntry;
using syb::StabsStructOrUnionType;
using syb::StabsType;
using syb::StabsTypeMap;
using syb::StabsTypeNumber;

namespace {

// The numbers a string defines, read from the text itself: every "(file,type)=" and every plain
// number directly followed by '='.
std::vector<StabsTypeNumber> DefinedNumbers(const std::string& text)
{
  std::vector<StabsTypeNumber> numbers;
  for (size_t equals = text.find('='); equals != std::string::npos; equals = text.find('=', equals + 1))
  {
    if (equals == 0)
      continue;
    size_t end = equals;
    if (text[end - 1] == ')')
    {
      const size_t open = text.rfind('(', end - 1);
      int file_index = 0, type_index = 0;
      if (open != std::string::npos &&
          std::sscanf(text.c_str() + open, "(%d,%d)=", &file_index, &type_index) == 2)
        numbers.push_back({file_index, type_index});
      continue;
    }
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
      start--;
    if (start < end)
      numbers.push_back({-1, std::stoi(text.substr(start, end - start))});
  }
  return numbers;
}

// The files of a fixture's .mdebug section.
std::vector<MdebugFileEntry> MdebugFiles(const std::vector<syb::u8>& bytes)
{
  syb::MdebugSectionReader reader;
  const syb::s32 offset = static_cast<syb::s32>(Get32(bytes, SectionHeaderOffset(bytes, ".mdebug") + 16));
  syb::Outcome<void> opened = reader.open(bytes, offset);
  EXPECT_TRUE(opened.success()) << opened.failure().message;
  std::vector<MdebugFileEntry> files;
  for (syb::s32 i = 0; opened.success() && i < reader.count_files(); i++)
  {
    syb::Outcome<MdebugFileEntry> file = reader.read_file(i);
    EXPECT_TRUE(file.success()) << file.failure().message;
    if (file.success())
      files.push_back(std::move(*file));
  }
  return files;
}

// Follows type numbers and aliases to a structure or union record.
const StabsStructOrUnionType* ResolveStruct(const StabsType* type, const StabsTypeMap& map)
{
  for (int step = 0; type && step < 16; step++)
  {
    if (!type->descriptor)
    {
      const auto found = map.find(type->type_number);
      type = found == map.end() ? nullptr : found->second;
    }
    else if (*type->descriptor == syb::StabsTypeReferenceType::DESCRIPTOR)
      type = type->downcast<syb::StabsTypeReferenceType>().aliased_type.get();
    else if (*type->descriptor == 's' || *type->descriptor == 'u')
      return static_cast<const StabsStructOrUnionType*>(type);
    else
      return nullptr;
  }
  return nullptr;
}

const char* Access(syb::StabsVisibility visibility)
{
  return visibility == syb::STABS_PRIVATE ? "private" : visibility == syb::STABS_PROTECTED ? "protected" : "public";
}

using Lines = std::vector<std::vector<std::string>>;

std::vector<std::string> Words(const std::string& line)
{
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

// Our structures in the lines gdb-structs.py writes, by name, made from a file's entries.
std::map<std::string, Lines> OurStructures(const std::vector<MdebugStabsEntry>& entries)
{
  StabsTypeMap map;
  for (const MdebugStabsEntry& entry : entries)
  {
    if (entry.kind == syb::TYPED_STAB)
      entry.stab.type->register_numbered_types(map);
  }
  std::map<std::string, Lines> structures;
  for (const MdebugStabsEntry& entry : entries)
  {
    if (entry.kind != syb::TYPED_STAB || (entry.stab.descriptor != 'T' && entry.stab.descriptor != 't'))
      continue;
    const StabsStructOrUnionType* record = ResolveStruct(entry.stab.type.get(), map);
    if (!record || structures.count(entry.stab.name))
      continue;
    Lines& lines = structures[entry.stab.name];
    lines.push_back({"STRUCT", *record->descriptor == 's' ? "struct" : "union", std::to_string(record->size)});
    for (const StabsStructOrUnionType::BaseClass& base : record->base_classes)
    {
      const StabsStructOrUnionType* base_record = ResolveStruct(base.type.get(), map);
      lines.push_back({"BASE", base_record && base_record->name ? *base_record->name : "?", std::to_string(base.offset),
                       std::to_string(base.is_virtual), Access(base.visibility)});
    }
    for (const StabsStructOrUnionType::Field& field : record->fields)
    {
      const bool vtable_pointer = field.name.rfind("$vf", 0) == 0;
      const std::string name = vtable_pointer ? "<vptr>" : field.name.empty() ? "-" : field.name;
      const std::string access = vtable_pointer ? "-" : Access(field.visibility);
      if (field.is_static)
        lines.push_back({"STATIC", name, access});
      else
        lines.push_back({"FIELD", name, std::to_string(field.offset_bits), std::to_string(field.size_bits), access});
    }
    for (const StabsStructOrUnionType::MemberFunctionSet& set : record->member_functions)
    {
      for (const StabsStructOrUnionType::MemberFunction& overload : set.overloads)
      {
        const char* kind = overload.modifier == syb::MEMBER_FUNCTION_VIRTUAL  ? "virtual"
                           : overload.modifier == syb::MEMBER_FUNCTION_STATIC ? "static"
                                                                              : "normal";
        lines.push_back({"METHOD", set.name, kind, std::to_string(overload.is_const), Access(overload.visibility)});
      }
    }
  }
  return structures;
}

// gdb's lines, by structure name, without the name. A field's size is its bit-field width, or the
// bits of its type when it is none; a field we read as 0 bits wide is one gdb cannot tell from a
// field of its type's size, so there the width gdb stores (0) is what is compared.
bool SameLine(const std::vector<std::string>& ours, const std::vector<std::string>& gdb)
{
  if (gdb.empty() || gdb[0] != "FIELD" || gdb.size() != 6 || ours.size() != 5)
    return ours == gdb;
  const std::string& bits = gdb[3] != "0" || ours[3] == "0" ? gdb[3] : gdb[4];
  return ours == std::vector<std::string>{gdb[0], gdb[1], gdb[2], bits, gdb[5]};
}

std::string Join(const std::vector<std::string>& words)
{
  std::string text;
  for (const std::string& word : words)
    text += (text.empty() ? "" : " ") + word;
  return text;
}

} // namespace

// Every string the compilers wrote for the corpus parses whole, and the number map made from a
// translation unit holds every number its strings define.
TEST(SybStabsCorpus, EveryStringParsesAndEveryDefinedNumberIsRegistered)
{
  const auto corpus = ReadStabsCorpus();
  ASSERT_GE(corpus.size(), 7u);
  for (const auto& [unit, strings] : corpus)
  {
    SCOPED_TRACE(unit);
    EXPECT_FALSE(strings.empty());
    std::vector<syb::StabsParsedSymbol> symbols;
    StabsTypeMap map;
    for (const std::string& text : strings)
    {
      SCOPED_TRACE(text);
      const char* cursor = text.c_str();
      syb::Outcome<syb::StabsParsedSymbol> symbol = syb::read_stabs_symbol(cursor);
      ASSERT_TRUE(symbol.success()) << symbol.failure().message;
      EXPECT_STREQ(cursor, "");
      symbol->type->register_numbered_types(map);
      symbols.push_back(std::move(*symbol));
    }
    for (const std::string& text : strings)
    {
      for (const StabsTypeNumber& number : DefinedNumbers(text))
        EXPECT_TRUE(map.count(number)) << text << " defines (" << number.file_index << "," << number.type_index << ")";
    }
  }
}

TEST(SybStabsCorpus, DefinedNumbersAreFoundInTheText)
{
  const std::vector<StabsTypeNumber> numbers = DefinedNumbers("p:t5=*6=xsBar:;q:(1,7)=(1,8)=k(1,7);x:9");
  std::vector<std::pair<int, int>> pairs;
  for (const StabsTypeNumber& number : numbers)
    pairs.emplace_back(number.file_index, number.type_index);
  EXPECT_THAT(pairs, testing::ElementsAre(std::pair(-1, 5), std::pair(-1, 6), std::pair(1, 7), std::pair(1, 8)));
}

// The .mdebug sections the assembler made from the corpus: every file's symbols become entries
// with no warning but for the codes that are not read.
TEST(SybStabsCorpus, EveryFileOfTheCompiledObjectsBecomesEntries)
{
  for (const char* fixture : {"game.elf", "types.o", "classes.o", "libc-types.o", "class-stabs.o"})
  {
    SCOPED_TRACE(fixture);
    const std::vector<syb::u8> bytes = ReadFixture(fixture);
    const std::vector<MdebugFileEntry> files = MdebugFiles(bytes);
    ASSERT_FALSE(files.empty());
    size_t typed = 0;
    for (const MdebugFileEntry& file : files)
    {
      ReportCollector reports;
      syb::ImporterFlags flags = syb::FAIL_ON_TYPE_ERRORS;
      syb::Outcome<std::vector<MdebugStabsEntry>> entries = syb::collect_stabs_entries(file, &flags);
      ASSERT_TRUE(entries.success()) << entries.failure().message;
      EXPECT_EQ(flags, syb::FAIL_ON_TYPE_ERRORS);
      EXPECT_THAT(reports.warnings(), testing::Each(testing::StartsWith("Unhandled N_")));
      for (const MdebugStabsEntry& entry : *entries)
        typed += entry.kind == syb::TYPED_STAB;
    }
    EXPECT_GT(typed, 0u);
  }
}

// The hand-written class records and the compiled C types, against what gdb reads from the same
// files: sizes, base classes, fields with their offsets, widths and access, static members and
// member functions.
TEST(SybStabsCorpus, StructuresAreTheOnesGdbReads)
{
  for (const char* fixture : {"class-stabs.elf", "types.elf"})
  {
    SCOPED_TRACE(fixture);
    std::map<std::string, Lines> gdb;
    for (const std::string& line : ReadFixtureLines(std::string(fixture) + ".gdb-structs.txt"))
    {
      std::vector<std::string> words = Words(line);
      ASSERT_GE(words.size(), 3u) << line;
      const std::string name = words[1];
      words.erase(words.begin() + 1);
      gdb[name].push_back(words);
    }
    ASSERT_FALSE(gdb.empty());

    std::map<std::string, Lines> ours;
    const std::vector<syb::u8> bytes = ReadFixture(fixture);
    for (const MdebugFileEntry& file : MdebugFiles(bytes))
    {
      ReportCollector reports;
      syb::ImporterFlags flags = syb::FAIL_ON_TYPE_ERRORS;
      syb::Outcome<std::vector<MdebugStabsEntry>> entries = syb::collect_stabs_entries(file, &flags);
      ASSERT_TRUE(entries.success()) << entries.failure().message;
      ours.merge(OurStructures(*entries));
    }

    for (const auto& [name, gdb_lines] : gdb)
    {
      SCOPED_TRACE(name);
      ASSERT_TRUE(ours.count(name));
      const Lines& our_lines = ours.at(name);
      ASSERT_EQ(our_lines.size(), gdb_lines.size());
      for (size_t i = 0; i < gdb_lines.size(); i++)
        EXPECT_TRUE(SameLine(our_lines[i], gdb_lines[i])) << Join(our_lines[i]) << " | gdb: " << Join(gdb_lines[i]);
    }
  }
}
