#include "SymbolFileExercise.h"

#include "syb/elf.h"
#include "syb/symbol_database.h"
#include "syb/symbol_file.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

void Ignore(const syb::Failure&, syb::ReportLevel)
{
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

void ExerciseSymbolFile(std::span<const syb::u8> bytes)
{
  syb::set_error_callback(Ignore);
  if (syb::Outcome<syb::ElfImage> elf = syb::parse_elf_file({bytes.begin(), bytes.end()}); elf.success())
    ReadSegments(*elf);

  syb::Outcome<std::unique_ptr<syb::SymbolFile>> file =
    syb::parse_symbol_file({bytes.begin(), bytes.end()}, "exercised");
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
      syb::SymbolDatabase database;
      (void)syb::import_symbol_tables(database, *tables, (*file)->file_name(), 0xFFFFFFFF, 0x2180, {}, nullptr);
      // The .mdebug table fails the import until its importer lands: without it the rest imports.
      std::erase_if(*tables, [](const auto& table) {
        return std::string_view(table->display_name()) == "MIPS Debug Symbol Table";
      });
      (void)syb::import_symbol_tables(database, *tables, (*file)->file_name(), 0x00100000, 0, {}, nullptr);
    }
  }
  syb::set_error_callback(nullptr);
}
