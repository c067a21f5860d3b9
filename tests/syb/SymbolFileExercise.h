#pragma once

#include "syb/util.h"

#include <span>

// Runs a file's bytes through everything the symbol library does with a symbol file: parsing,
// its tables, their import into a database, their listings, and reads of the ELF image by
// address. Reports are silenced. For damaged input: it must return, whatever the bytes, and an
// import that fails must leave nothing behind.
void ExerciseSymbolFile(std::span<const syb::u8> bytes);
