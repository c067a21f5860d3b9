#pragma once

#include "syb/importer_flags.h"
#include "syb/symbol_database.h"
#include "syb/util.h"

#include <atomic>
#include <functional>
#include <map>
#include <span>
#include <string_view>

namespace syb {

class MdebugSectionReader;
struct MdebugFileEntry;
struct MdebugSymbolEntry;

// What every file of one .mdebug import reads: the section, the lookups built from its external
// symbols (null when there are none to consult) and the options of the import.
struct MdebugImportContext
{
  const MdebugSectionReader* reader = nullptr;
  // External procedures by address and external globals by name; a later entry replaces an
  // earlier one. The entries point into the image.
  const std::map<u32, const MdebugSymbolEntry*>* procedures_by_address = nullptr;
  const std::map<std::string_view, const MdebugSymbolEntry*, std::less<>>* globals_by_name = nullptr;
  SourceModulePair group; // every symbol made here is tagged with it
  ImporterFlags flags = NO_IMPORTER_FLAGS;
  DemanglerCallbacks demanglers;
};

// Imports a whole .mdebug section: its files' STABS debugging information, then the passes over
// the database.
Outcome<void> import_mdebug_section(SymbolDatabase& database, std::span<const u8> image, u32 section_offset,
                                    const SourceModulePair& group, ImporterFlags importer_flags,
                                    const DemanglerCallbacks& demanglers, const std::atomic_bool* interrupt);

// Imports the files one at a time, checking the stop request before each, then resolves the type
// names left open across files, computes type sizes and cleans up the functions' addresses.
Outcome<void> import_mdebug_files(SymbolDatabase& database, const MdebugImportContext& context,
                                  const std::atomic_bool* interrupt);

// One file: its source file symbol, its toolchain labels, then its STABS through the analyser.
Outcome<void> import_mdebug_file(SymbolDatabase& database, const MdebugFileEntry& file,
                                 const MdebugImportContext& context);

// The passes over the whole database after the files, each usable alone.

// What one walk of bind_type_names shares between the trees it visits: the failure that a name
// left open records with FAIL_ON_TYPE_ERRORS (a later one replaces an earlier one).
struct TypeNameBinding
{
  SymbolDatabase& database;
  const SourceModulePair& group;
  const ImporterFlags* flags;
  Outcome<void>* outcome;
};

// Resolves the type names of one tree that the conversion left open: through the file's type
// numbers, else by name among the group's data types, else, for a cross reference, to an empty
// forward declaration made for it. A name still open is a warning, or a failure with
// FAIL_ON_TYPE_ERRORS.
void bind_type_names(ast::Node& node, TypeNameBinding& binding);

// Computes the known sizes of a tree's nodes, following type names resolved by number into the
// trees of their data types. A node whose size cannot be found keeps `size_blocked`, so that
// nothing retries it and cycles end.
void fill_type_sizes(ast::Node& node, SymbolDatabase& database);

// Of several group functions of one name at one address, keeps the address of the first in the
// address index and takes it from the others, at addresses above the start of some source file.
void discard_duplicate_function_addresses(SymbolDatabase& database, const SourceModulePair& group);

// Takes the address from each group function that shares it with another, unless an external
// procedure symbol of the function's name confirms it; warns about the first ten.
void discard_unconfirmed_function_addresses(SymbolDatabase& database, const SourceModulePair& group,
                                            const std::map<u32, const MdebugSymbolEntry*>& procedures_by_address);

} // namespace syb
