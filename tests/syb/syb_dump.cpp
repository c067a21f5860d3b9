// Prints the listings of a symbol file's tables: the .mdebug header and symbols, "ELF SYMBOLS:"
// and "SNDLL SYMBOLS:". The fixture checks compare them with what other tools read from the file.
// Usage: syb_dump <file>
#include "syb/symbol_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: syb_dump <file>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in)
  {
    std::fprintf(stderr, "syb_dump: cannot open %s\n", argv[1]);
    return 2;
  }
  std::vector<syb::u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  syb::Outcome<std::unique_ptr<syb::SymbolFile>> file = syb::parse_symbol_file(std::move(bytes), argv[1]);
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
  for (const auto& table : *tables)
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
