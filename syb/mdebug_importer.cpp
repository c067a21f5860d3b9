#include "syb/mdebug_importer.h"

#include "syb/mdebug_section.h"

namespace syb {

Outcome<void> import_mdebug_section(SymbolDatabase&, std::span<const u8> image, u32 section_offset,
                                    const SourceModulePair&, ImporterFlags, const DemanglerCallbacks&,
                                    const std::atomic_bool*)
{
  MdebugSectionReader reader;
  Outcome<void> opened = reader.open(image, static_cast<s32>(section_offset));
  if (!opened.success())
    return opened;
  Outcome<std::vector<MdebugSymbolEntry>> externals = reader.read_externals();
  if (!externals.success())
    return Outcome<void>(std::move(externals));
  // The STABS translation of the files is not part of this library yet.
  return SYB_FAILURE("Importing STABS symbols from a .mdebug section is not built yet.");
}

} // namespace syb
