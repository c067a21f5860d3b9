#pragma once

#include "syb/ast.h"
#include "syb/symbols.h"

#include <string>

namespace syb {
class DataTypeSymbol;
class SymbolDatabase;
}

// Test-only text forms of what the importers build: type trees as C (or C++) declarations laid out
// as gdb's ptype lays them out, on one line, and a dump of a whole database, one symbol per line.

// `node` declared with the declarator (a name, or empty for the type alone). Type names are
// resolved through `database` when one is given. C++ drops the struct and union keywords before
// type names and labels the members' access.
std::string TypeDeclaration(const syb::ast::Node& node, const std::string& declarator,
                            const syb::SymbolDatabase* database, bool cplusplus = false);

// "register <number>" (with " by reference"), "stack <offset>" or "static <section class>".
std::string VariableLocationText(const syb::VariableLocation& location);

// What ptype prints for the data type: its tree, with the typedef names at the top followed.
std::string DataTypeDeclaration(const syb::DataTypeSymbol& data_type, const syb::SymbolDatabase& database);

// Every symbol, list by list in handle order, one line each of fields joined by " | ", the first
// field naming the kind: MODULE, SECTION, SOURCE_FILE, TYPE (with TYPE_INFO), FUNCTION (with
// FUNCTION_INFO, LINE, INCLUDE, PARAMETER and LOCAL lines under it), VARIABLE, LABEL. Handles are
// left out, so that two imports of one file give one dump.
std::string DumpDatabase(const syb::SymbolDatabase& database);
