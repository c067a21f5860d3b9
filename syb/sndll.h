#pragma once

#include "syb/importer_flags.h"
#include "syb/util.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

// SNDLL images: relocatable modules with their own list of symbols, read from stand-alone files
// and from ELF .sndata sections.
namespace syb {

class SymbolDatabase;
struct SourceModulePair;

enum SNDLLOrigin : u32
{
  SNDLL_ORIGIN_SECTION = 0,
  SNDLL_ORIGIN_FILE = 1,
};

enum SNDLLVersion : u32
{
  SNDLL_V1 = 0,
  SNDLL_V2 = 1,
};

enum SNDLLSymbolType : u8
{
  SNDLL_SYMBOL_NIL = 0,
  SNDLL_SYMBOL_EXTERNAL = 1,
  SNDLL_SYMBOL_RELATIVE = 2,
  SNDLL_SYMBOL_WEAK = 3,
  SNDLL_SYMBOL_ABSOLUTE = 4,
};

struct SNDLLSymbol
{
  SNDLLSymbolType type = SNDLL_SYMBOL_NIL; // any byte value the image holds
  u32 value = 0;
  std::string string; // empty when the entry has no name
};

// Holds copies of everything it needs, not the image.
struct SNDLLFile
{
  u32 address = 0xFFFFFFFF; // the load address the image was parsed with; 0xFFFFFFFF for none
  SNDLLOrigin origin = SNDLL_ORIGIN_SECTION;
  SNDLLVersion version = SNDLL_V1;
  std::string elf_path;
  std::vector<SNDLLSymbol> symbols;
};

// Pointers in the image are load addresses; subtracting the image's own load address (0 for
// none) makes them offsets into it.
Outcome<SNDLLFile> parse_sndll_file(std::span<const u8> image, u32 address, SNDLLOrigin origin);

// Functions, global variables or labels, by the section symbol that covers each address.
Outcome<void> import_sndll_symbols(SymbolDatabase& database, const SNDLLFile& sndll, const SourceModulePair& group,
                                   ImporterFlags importer_flags, const DemanglerCallbacks& demanglers);

// Write errors are ignored.
void print_sndll_symbols(FILE* out, const SNDLLFile& sndll);

} // namespace syb
