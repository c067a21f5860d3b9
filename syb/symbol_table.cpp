#include "syb/symbol_table.h"

#include "syb/elf.h"
#include "syb/elf_symtab.h"
#include "syb/mdebug_importer.h"
#include "syb/mdebug_section.h"
#include "syb/sndll.h"

namespace syb {

const std::vector<TableFormatInfo> table_formats = {
  {TABLE_FORMAT_MDEBUG, "mdebug", ".mdebug"},
  {TABLE_FORMAT_SYMTAB, "symtab", ".symtab"},
  {TABLE_FORMAT_SNDLL, "sndll", ".sndata"},
};

namespace {

// The section's bytes when all of them lie inside the image; the sum cannot wrap in 64 bits.
std::optional<std::span<const u8>> section_bytes(const ElfSection& section, const ElfImage& elf)
{
  const u64 end = static_cast<u64>(section.header.sh_offset) + section.header.sh_size;
  if (end > elf.image.size())
    return std::nullopt;
  return std::span<const u8>(elf.image).subspan(section.header.sh_offset, section.header.sh_size);
}

Outcome<std::unique_ptr<SymbolTable>> create_symtab_table(const ElfSection& section, const ElfImage& elf)
{
  const std::optional<std::span<const u8>> symtab = section_bytes(section, elf);
  if (!symtab)
    return SYB_FAILURE("Section '%s' out of range.", section.name.c_str());
  const u32 link = section.header.sh_link;
  if (link == 0)
    return SYB_FAILURE("Section '%s' has no linked string table.", section.name.c_str());
  if (link >= elf.sections.size())
    return SYB_FAILURE("Section '%s' has out of range link field.", section.name.c_str());
  const ElfSection& linked = elf.sections[link];
  const std::optional<std::span<const u8>> strtab = section_bytes(linked, elf);
  if (!strtab)
    return SYB_FAILURE("Linked section '%s' out of range.", linked.name.c_str());
  return std::unique_ptr<SymbolTable>(std::make_unique<SymtabSymbolTable>(*symtab, *strtab));
}

Outcome<std::unique_ptr<SymbolTable>> create_sndll_table(const ElfSection& section, const ElfImage& elf)
{
  const std::optional<std::span<const u8>> bytes = section_bytes(section, elf);
  if (!bytes)
    return SYB_FAILURE("Section '%s' out of range.", section.name.c_str());
  if (bytes->size() < 4 || (*bytes)[0] == 0)
  {
    SYB_WARNING("Invalid SNDLL section.");
    return std::unique_ptr<SymbolTable>();
  }
  const u32 address = section.header.sh_addr == 0 ? 0xFFFFFFFF : section.header.sh_addr;
  Outcome<SNDLLFile> sndll = parse_sndll_file(*bytes, address, SNDLL_ORIGIN_SECTION);
  if (!sndll.success())
    return Outcome<std::unique_ptr<SymbolTable>>(std::move(sndll));
  return std::unique_ptr<SymbolTable>(
    std::make_unique<SNDLLSymbolTable>(std::make_shared<SNDLLFile>(std::move(*sndll))));
}

} // namespace

Outcome<std::unique_ptr<SymbolTable>> create_elf_symbol_table(const ElfSection& section, const ElfImage& elf,
                                                              TableFormat format)
{
  switch (format)
  {
  case TABLE_FORMAT_MDEBUG:
    // The reader checks the section when it opens.
    return std::unique_ptr<SymbolTable>(std::make_unique<MdebugSymbolTable>(elf.image, section.header.sh_offset));
  case TABLE_FORMAT_SYMTAB:
    return create_symtab_table(section, elf);
  case TABLE_FORMAT_SNDLL:
    return create_sndll_table(section, elf);
  }
  return std::unique_ptr<SymbolTable>();
}

Outcome<SymbolHandle> import_symbol_tables(SymbolDatabase& database,
                                           const std::vector<std::unique_ptr<SymbolTable>>& tables,
                                           std::string module_name, u32 module_address,
                                           ImporterFlags importer_flags, const DemanglerCallbacks& demanglers,
                                           const std::atomic_bool* interrupt)
{
  Outcome<SymbolHandle> importer_source = database.find_or_add_source("Symbol Table Importer");
  if (!importer_source.success())
    return importer_source;
  Outcome<ModuleSymbol*> module =
    database.module_list.add_symbol(std::move(module_name), module_address, *importer_source, nullptr);
  if (!module.success())
    return Outcome<SymbolHandle>(std::move(module));
  const SymbolHandle module_handle = (*module)->handle();

  for (const std::unique_ptr<SymbolTable>& table : tables)
  {
    Outcome<SymbolHandle> source = database.find_or_add_source(table->display_name());
    Outcome<void> imported;
    if (source.success())
    {
      // Looked up again: adding the source may have moved the module's record.
      const SourceModulePair group{*source, database.module_list.find_by_handle(module_handle)};
      imported = table->import_symbols(database, group, importer_flags, demanglers, interrupt);
    }
    else
    {
      imported = Outcome<void>(std::move(source));
    }
    if (!imported.success())
    {
      database.remove_by_module(module_handle, false);
      return Outcome<SymbolHandle>(std::move(imported));
    }
  }
  return module_handle;
}

ElfSectionHeadersSymbolTable::ElfSectionHeadersSymbolTable(const ElfImage& elf)
  : m_elf(&elf)
{
}

const char* ElfSectionHeadersSymbolTable::display_name() const
{
  return "ELF Section Headers";
}

Outcome<void> ElfSectionHeadersSymbolTable::import_symbols(SymbolDatabase& database, const SourceModulePair& group,
                                                           ImporterFlags, const DemanglerCallbacks&,
                                                           const std::atomic_bool*) const
{
  for (const ElfSection& section : m_elf->sections)
  {
    const u32 address = section.header.sh_addr == 0 ? 0xFFFFFFFF : section.header.sh_addr;
    Outcome<SectionSymbol*> symbol =
      database.section_list.add_symbol(section.name, address, group.source, group.module_symbol);
    if (!symbol.success())
      return Outcome<void>(std::move(symbol));
    (*symbol)->m_byte_size = section.header.sh_size;
  }
  return {};
}

Outcome<void> ElfSectionHeadersSymbolTable::print_headers(FILE*) const
{
  return {};
}

Outcome<void> ElfSectionHeadersSymbolTable::print_symbols(FILE*, SymbolPrintFlags) const
{
  return {};
}

MdebugSymbolTable::MdebugSymbolTable(std::span<const u8> image, u32 section_offset)
  : m_image(image)
  , m_section_offset(section_offset)
{
}

const char* MdebugSymbolTable::display_name() const
{
  return "MIPS Debug Symbol Table";
}

Outcome<void> MdebugSymbolTable::import_symbols(SymbolDatabase& database, const SourceModulePair& group,
                                                ImporterFlags importer_flags, const DemanglerCallbacks& demanglers,
                                                const std::atomic_bool* interrupt) const
{
  return import_mdebug_section(database, m_image, m_section_offset, group, importer_flags, demanglers, interrupt);
}

Outcome<void> MdebugSymbolTable::print_headers(FILE* out) const
{
  MdebugSectionReader reader;
  Outcome<void> opened = reader.open(m_image, static_cast<s32>(m_section_offset));
  if (!opened.success())
    return opened;
  reader.print_header(out);
  return {};
}

Outcome<void> MdebugSymbolTable::print_symbols(FILE* out, SymbolPrintFlags flags) const
{
  MdebugSectionReader reader;
  Outcome<void> opened = reader.open(m_image, static_cast<s32>(m_section_offset));
  if (!opened.success())
    return opened;
  return reader.print_symbols(out, flags & PRINT_LOCALS, flags & PRINT_PROCEDURES, flags & PRINT_EXTERNALS);
}

SymtabSymbolTable::SymtabSymbolTable(std::span<const u8> symtab, std::span<const u8> strtab)
  : m_symtab(symtab)
  , m_strtab(strtab)
{
}

const char* SymtabSymbolTable::display_name() const
{
  return "ELF Symbol Table";
}

Outcome<void> SymtabSymbolTable::import_symbols(SymbolDatabase& database, const SourceModulePair& group,
                                                ImporterFlags importer_flags, const DemanglerCallbacks& demanglers,
                                                const std::atomic_bool*) const
{
  return import_elf_symbols(database, group, m_symtab, m_strtab, importer_flags, demanglers);
}

Outcome<void> SymtabSymbolTable::print_headers(FILE*) const
{
  return {};
}

Outcome<void> SymtabSymbolTable::print_symbols(FILE* out, SymbolPrintFlags) const
{
  return print_elf_symbols(out, m_symtab, m_strtab);
}

SNDLLSymbolTable::SNDLLSymbolTable(std::shared_ptr<SNDLLFile> sndll)
  : m_sndll(std::move(sndll))
{
}

const char* SNDLLSymbolTable::display_name() const
{
  return "SNDLL Symbol Table";
}

Outcome<void> SNDLLSymbolTable::import_symbols(SymbolDatabase& database, const SourceModulePair& group,
                                               ImporterFlags importer_flags, const DemanglerCallbacks& demanglers,
                                               const std::atomic_bool*) const
{
  return import_sndll_symbols(database, *m_sndll, group, importer_flags, demanglers);
}

Outcome<void> SNDLLSymbolTable::print_headers(FILE*) const
{
  return {};
}

Outcome<void> SNDLLSymbolTable::print_symbols(FILE* out, SymbolPrintFlags) const
{
  print_sndll_symbols(out, *m_sndll);
  return {};
}

} // namespace syb
