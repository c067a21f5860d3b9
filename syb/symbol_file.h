#pragma once

#include "syb/elf.h"
#include "syb/symbol_table.h"
#include "syb/util.h"

#include <memory>
#include <string>
#include <vector>

// A file the debugger can import symbols from: an ELF executable or module, or an SNDLL file.
// The tables it returns point into it, so it has to outlive their import.
namespace syb {

struct SNDLLFile;

struct SymbolTableRequest
{
  std::string section_name;
  TableFormat format = TABLE_FORMAT_MDEBUG;
};

using SymbolTables = std::vector<std::unique_ptr<SymbolTable>>;

class SymbolFile
{
public:
  virtual ~SymbolFile() = default;

  virtual std::string file_name() const = 0;
  // Builds new tables on every call.
  virtual Outcome<SymbolTables> symbol_tables() const = 0;
  virtual Outcome<SymbolTables> symbol_tables_in_sections(const std::vector<SymbolTableRequest>& requests) const = 0;
};

class ElfSymbolFile : public SymbolFile
{
public:
  ElfSymbolFile(ElfImage elf, std::string name);

  std::string file_name() const override;
  // The section headers first, then .mdebug, .symtab and .sndata where present.
  Outcome<SymbolTables> symbol_tables() const override;
  Outcome<SymbolTables> symbol_tables_in_sections(const std::vector<SymbolTableRequest>& requests) const override;

private:
  ElfImage m_elf;
  std::string m_name;
};

class SNDLLSymbolFile : public SymbolFile
{
public:
  explicit SNDLLSymbolFile(std::shared_ptr<SNDLLFile> sndll);

  // The ELF path the SNDLL header records.
  std::string file_name() const override;
  Outcome<SymbolTables> symbol_tables() const override;
  Outcome<SymbolTables> symbol_tables_in_sections(const std::vector<SymbolTableRequest>& requests) const override;

private:
  std::shared_ptr<SNDLLFile> m_sndll;
};

// Recognises the file by its first four bytes.
Outcome<std::unique_ptr<SymbolFile>> parse_symbol_file(std::vector<u8> image, std::string name);

} // namespace syb
