#include "syb/symbol_file.h"

#include "syb/sndll.h"

namespace syb {

namespace {

// Appends the table when the factory made one.
Outcome<void> add_table(SymbolTables& tables, const ElfSection& section, const ElfImage& elf, TableFormat format)
{
  Outcome<std::unique_ptr<SymbolTable>> table = create_elf_symbol_table(section, elf, format);
  if (!table.success())
    return Outcome<void>(std::move(table));
  if (*table)
    tables.push_back(std::move(*table));
  return {};
}

} // namespace

Outcome<std::unique_ptr<SymbolFile>> parse_symbol_file(std::vector<u8> image, std::string name)
{
  if (image.size() < 4)
    return SYB_FAILURE("File too small.");

  if (image[0] == 'S' && image[1] == 'N' && image[2] == 'R' && (image[3] == '1' || image[3] == '2'))
  {
    Outcome<SNDLLFile> sndll = parse_sndll_file(image, 0xFFFFFFFF, SNDLL_ORIGIN_FILE);
    if (!sndll.success())
      return Outcome<std::unique_ptr<SymbolFile>>(std::move(sndll));
    return std::unique_ptr<SymbolFile>(
      std::make_unique<SNDLLSymbolFile>(std::make_shared<SNDLLFile>(std::move(*sndll))));
  }

  if (image[0] == 0x7F && image[1] == 'E' && image[2] == 'L' && image[3] == 'F')
  {
    Outcome<ElfImage> elf = parse_elf_file(std::move(image));
    if (!elf.success())
      return Outcome<std::unique_ptr<SymbolFile>>(std::move(elf));
    return std::unique_ptr<SymbolFile>(std::make_unique<ElfSymbolFile>(std::move(*elf), std::move(name)));
  }

  return SYB_FAILURE("Unknown file type.");
}

ElfSymbolFile::ElfSymbolFile(ElfImage elf, std::string name)
  : m_elf(std::move(elf))
  , m_name(std::move(name))
{
}

std::string ElfSymbolFile::file_name() const
{
  return m_name;
}

Outcome<SymbolTables> ElfSymbolFile::symbol_tables() const
{
  SymbolTables tables;
  tables.push_back(std::make_unique<ElfSectionHeadersSymbolTable>(m_elf));
  for (const TableFormatInfo& info : table_formats)
  {
    const ElfSection* section = m_elf.lookup_section(info.section_name);
    if (!section)
      continue;
    Outcome<void> added = add_table(tables, *section, m_elf, info.format);
    if (!added.success())
      return Outcome<SymbolTables>(std::move(added));
  }
  return tables;
}

Outcome<SymbolTables> ElfSymbolFile::symbol_tables_in_sections(const std::vector<SymbolTableRequest>& requests) const
{
  SymbolTables tables;
  for (const SymbolTableRequest& request : requests)
  {
    const ElfSection* section = m_elf.lookup_section(request.section_name);
    if (!section)
      return SYB_FAILURE("No '%s' section.", request.section_name.c_str());
    Outcome<void> added = add_table(tables, *section, m_elf, request.format);
    if (!added.success())
      return Outcome<SymbolTables>(std::move(added));
  }
  return tables;
}

SNDLLSymbolFile::SNDLLSymbolFile(std::shared_ptr<SNDLLFile> sndll)
  : m_sndll(std::move(sndll))
{
}

std::string SNDLLSymbolFile::file_name() const
{
  return m_sndll->elf_path;
}

Outcome<SymbolTables> SNDLLSymbolFile::symbol_tables() const
{
  SymbolTables tables;
  tables.push_back(std::make_unique<SNDLLSymbolTable>(m_sndll));
  return tables;
}

Outcome<SymbolTables> SNDLLSymbolFile::symbol_tables_in_sections(const std::vector<SymbolTableRequest>&) const
{
  return SYB_FAILURE("An SNDLL file is not composed of sections.");
}

} // namespace syb
