#pragma once

#include "syb/importer_flags.h"
#include "syb/util.h"

#include <cstdio>
#include <span>

// An ELF .symtab section (16-byte entries) with its linked string table.
namespace syb {

class SymbolDatabase;
struct SourceModulePair;

// Functions, global variables, labels and source files; a trailing partial entry is ignored. An
// object at an address the database already holds is not added again, but gives its size to a
// global of its name there that has none.
Outcome<void> import_elf_symbols(SymbolDatabase& database, const SourceModulePair& group,
                                 std::span<const u8> symtab, std::span<const u8> strtab,
                                 ImporterFlags importer_flags, const DemanglerCallbacks& demanglers);

// The "ELF SYMBOLS:" listing of every entry; write errors are ignored.
Outcome<void> print_elf_symbols(FILE* out, std::span<const u8> symtab, std::span<const u8> strtab);

} // namespace syb
