#include "SymbolFileExercise.h"

#include "syb/elf.h"
#include "syb/symbol_database.h"
#include "syb/symbol_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

void Ignore(const syb::Failure&, syb::ReportLevel)
{
}

// Imports the tables with the debugger's flags and with all of them, each import whole or not at
// all: a failed one leaves nothing of its module behind.
void ImportAllOrNothing(const syb::SymbolTables& tables, const std::string& name)
{
  syb::SymbolDatabase database;
  for (const syb::ImporterFlags flags : {0x2180u, 0x3FFFu})
  {
    const size_t before = database.total_symbols() - database.symbol_source_list.size();
    syb::Outcome<syb::SymbolHandle> module =
      syb::import_symbol_tables(database, tables, name, flags & 1 ? 0x00100000 : 0xFFFFFFFF, flags, {}, nullptr);
    if (!module.success() && database.total_symbols() - database.symbol_source_list.size() != before)
      ADD_FAILURE() << "a failed import left symbols behind: " << module.failure().message;
  }
}

void ReadSegments(const syb::ElfImage& elf)
{
  for (const syb::ElfProgramHeader& segment : elf.segments)
  {
    for (const syb::u32 size : {0u, 4u, segment.p_filesz})
    {
      (void)elf.span_at_address(segment.p_vaddr, size);
      (void)elf.span_at_address(segment.p_vaddr + segment.p_filesz - size, size);
    }
  }
  (void)elf.entry_point_segment();
}

} // namespace

void ExerciseSymbolFile(std::vector<syb::u8> bytes)
{
  syb::set_error_callback(Ignore);
  if (syb::Outcome<syb::ElfImage> elf = syb::parse_elf_file(bytes); elf.success())
    ReadSegments(*elf);

  syb::Outcome<std::unique_ptr<syb::SymbolFile>> file =
    syb::parse_symbol_file(std::move(bytes), "exercised");
  if (file.success())
  {
    syb::Outcome<syb::SymbolTables> tables = (*file)->symbol_tables();
    if (tables.success())
    {
      FILE* out = std::fopen("/dev/null", "w");
      for (const auto& table : *tables)
      {
        (void)table->print_headers(out);
        (void)table->print_symbols(out, syb::PRINT_LOCALS | syb::PRINT_PROCEDURES | syb::PRINT_EXTERNALS);
      }
      std::fclose(out);
      ImportAllOrNothing(*tables, (*file)->file_name());
    }
  }
  syb::set_error_callback(nullptr);
}
