// The built-in data types every EE symbol database starts with, and the reader of nocash symbol
// files (".sym"): one "ADDRESS TOKEN" line per symbol, code symbols and data directives.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace syb {
class SymbolDatabase;
}

// Built-in type name -> handle of the data-type symbol made for it.
using BuiltInTypeMap = std::map<std::string, uint32_t>;

// Adds the built-in types from the source "Built-In"; stops silently at the first failure.
void AddBuiltInTypes(syb::SymbolDatabase& database, BuiltInTypeMap& builtIns);

enum class NocashResult
{
  Imported,
  // The file could not be opened; nothing was read.
  NotOpened,
  Failed,
};

// Adds the file's symbols at their addresses plus the base address, from the source "Nocash
// Symbols". A failure adds nothing and sets the error text.
NocashResult ImportNocashSymbols(syb::SymbolDatabase& database, const std::string& path, uint32_t baseAddress,
  const BuiltInTypeMap& builtIns, std::string& error);
