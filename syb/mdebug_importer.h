#pragma once

#include "syb/importer_flags.h"
#include "syb/util.h"

#include <atomic>
#include <span>

namespace syb {

class SymbolDatabase;
struct SourceModulePair;

// Imports a whole .mdebug section: its files' STABS debugging information, then the passes over
// the database.
Outcome<void> import_mdebug_section(SymbolDatabase& database, std::span<const u8> image, u32 section_offset,
                                    const SourceModulePair& group, ImporterFlags importer_flags,
                                    const DemanglerCallbacks& demanglers, const std::atomic_bool* interrupt);

} // namespace syb
