// Prints the listings of a symbol file's tables: the .mdebug header and symbols, "ELF SYMBOLS:"
// and "SNDLL SYMBOLS:"; or, with --database, the database that importing all of its tables builds,
// one symbol per line with the types as C declarations. The fixture checks compare them with what
// other tools read from the file.
// Usage: syb_dump [--database [--flags <importer flags>]] <file>
#include "syb/symbol_database.h"
#include "syb/symbol_file.h"
#include "syb/symbol_table.h"

#include "SymbolDatabaseDump.h"
#include "common/FileContents.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

int PrintListings(const syb::SymbolTables& tables)
{
  for (const auto& table : tables)
  {
    syb::Outcome<void> printed = table->print_headers(stdout);
    if (printed.success())
      printed = table->print_symbols(stdout, syb::PRINT_LOCALS | syb::PRINT_PROCEDURES | syb::PRINT_EXTERNALS);
    if (!printed.success())
    {
      syb::print_error_line(printed.failure());
      return 1;
    }
  }
  return 0;
}

int PrintDatabase(const syb::SymbolFile& file, const syb::SymbolTables& tables, syb::ImporterFlags flags)
{
  syb::SymbolDatabase database;
  syb::Outcome<syb::SymbolHandle> module =
    syb::import_symbol_tables(database, tables, file.file_name(), 0xFFFFFFFF, flags, {}, nullptr);
  if (!module.success())
  {
    syb::print_error_line(module.failure());
    return 1;
  }
  std::fputs(DumpDatabase(database).c_str(), stdout);
  return 0;
}

int Usage()
{
  std::fprintf(stderr, "usage: syb_dump [--database [--flags <importer flags>]] <file>\n");
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  bool database = false;
  syb::ImporterFlags flags = syb::NO_IMPORTER_FLAGS;
  int next = 1;
  for (; next < argc - 1; next++)
  {
    if (std::strcmp(argv[next], "--database") == 0)
      database = true;
    else if (std::strcmp(argv[next], "--flags") == 0 && next + 2 < argc)
      flags = static_cast<syb::ImporterFlags>(std::strtoul(argv[++next], nullptr, 0));
    else
      return Usage();
  }
  if (next != argc - 1)
    return Usage();
  const char* path = argv[next];

  if (!std::ifstream(path, std::ios::binary))
  {
    std::fprintf(stderr, "syb_dump: cannot open %s\n", path);
    return 2;
  }
  std::vector<syb::u8> bytes = ReadFileBytes(path);

  syb::Outcome<std::unique_ptr<syb::SymbolFile>> file = syb::parse_symbol_file(std::move(bytes), path);
  if (!file.success())
  {
    syb::print_error_line(file.failure());
    return 1;
  }
  syb::Outcome<syb::SymbolTables> tables = (*file)->symbol_tables();
  if (!tables.success())
  {
    syb::print_error_line(tables.failure());
    return 1;
  }
  return database ? PrintDatabase(**file, *tables, flags) : PrintListings(*tables);
}
