#pragma once

#include "syb/util.h"

#include <vector>

// Runs a file's bytes through everything the symbol library does with a symbol file: parsing,
// its tables, their import into a database, their listings, and reads of the ELF image by
// address. Reports are silenced. For damaged input: it must return, whatever the bytes, and an
// import that fails must leave nothing behind. The symbol file parser takes the bytes themselves,
// the ELF parser a copy: under the sanitizers each copy of a file is an allocation of its own.
void ExerciseSymbolFile(std::vector<syb::u8> bytes);
