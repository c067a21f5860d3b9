#pragma once

#include "syb/importer_flags.h"
#include "syb/stabs.h"
#include "syb/util.h"

#include <vector>

// The STABS records a compiler hides in the local symbols of a .mdebug file, parsed and
// classified in table order for the per-file analysis.
namespace syb {

struct MdebugFileEntry;
struct MdebugSymbolEntry;

enum MdebugStabsEntryKind : u32
{
  TYPED_STAB = 0, // a stab with a string that names a symbol and its type
  SOURCE_FILE_STAB = 1,
  INCLUDE_FILE_STAB = 2,
  BLOCK_OPEN_STAB = 3,
  BLOCK_CLOSE_STAB = 4,
  FUNCTION_CLOSE_STAB = 5, // an N_FUN with an empty string
  NON_STAB = 6,
};

struct MdebugStabsEntry
{
  MdebugStabsEntryKind kind = NON_STAB;
  // In the file entry; for a continued string, the symbol that carried its last piece.
  const MdebugSymbolEntry* symbol = nullptr;
  StabsParsedSymbol stab; // TYPED_STAB only
  bool redundant = false; // repeats a type that another entry defines
  bool typedef_named = false; // the type made from this entry is recorded as a typedef
};

// The file's entries, in the order of its symbols; they borrow from `file`. Only
// FAIL_ON_TYPE_ERRORS is read from `flags`, the copy the caller keeps for the file: it is cleared
// there after a truncated symbol, for the rest of the file's import.
Outcome<std::vector<MdebugStabsEntry>> collect_stabs_entries(const MdebugFileEntry& file, ImporterFlags* flags);

} // namespace syb
