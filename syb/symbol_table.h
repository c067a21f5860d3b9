#pragma once

#include "syb/importer_flags.h"
#include "syb/symbol_database.h"
#include "syb/util.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The symbol tables a symbol file offers (its section headers, .mdebug, .symtab, .sndata, or a
// whole SNDLL file) and the driver that imports a list of them under one new module.
namespace syb {

class ElfImage;
struct ElfSection;
struct SNDLLFile;

enum TableFormat : u32
{
  TABLE_FORMAT_MDEBUG = 0,
  TABLE_FORMAT_SYMTAB = 1,
  TABLE_FORMAT_SNDLL = 2,
};

struct TableFormatInfo
{
  TableFormat format;
  std::string short_name;
  std::string section_name;
};

// The section formats an ELF's tables are looked for in, in the order they are offered.
extern const std::vector<TableFormatInfo> table_formats;

using SymbolPrintFlags = u32;
inline constexpr SymbolPrintFlags PRINT_LOCALS = 0x1;
inline constexpr SymbolPrintFlags PRINT_PROCEDURES = 0x2;
inline constexpr SymbolPrintFlags PRINT_EXTERNALS = 0x4;

// A table points into the symbol file that made it, which has to outlive it.
class SymbolTable
{
public:
  virtual ~SymbolTable() = default;

  // Also the name of the symbol source the table's symbols are tagged with.
  virtual const char* display_name() const = 0;
  virtual Outcome<void> import_symbols(SymbolDatabase& database, const SourceModulePair& group,
                                       ImporterFlags importer_flags, const DemanglerCallbacks& demanglers,
                                       const std::atomic_bool* interrupt) const = 0;
  virtual Outcome<void> print_headers(FILE* out) const = 0;
  virtual Outcome<void> print_symbols(FILE* out, SymbolPrintFlags flags) const = 0;
};

// One section symbol per section header.
class ElfSectionHeadersSymbolTable : public SymbolTable
{
public:
  explicit ElfSectionHeadersSymbolTable(const ElfImage& elf);

  const char* display_name() const override;
  Outcome<void> import_symbols(SymbolDatabase& database, const SourceModulePair& group, ImporterFlags importer_flags,
                               const DemanglerCallbacks& demanglers, const std::atomic_bool* interrupt) const override;
  Outcome<void> print_headers(FILE* out) const override;
  Outcome<void> print_symbols(FILE* out, SymbolPrintFlags flags) const override;

private:
  const ElfImage* m_elf;
};

class MdebugSymbolTable : public SymbolTable
{
public:
  MdebugSymbolTable(std::span<const u8> image, u32 section_offset);

  const char* display_name() const override;
  Outcome<void> import_symbols(SymbolDatabase& database, const SourceModulePair& group, ImporterFlags importer_flags,
                               const DemanglerCallbacks& demanglers, const std::atomic_bool* interrupt) const override;
  Outcome<void> print_headers(FILE* out) const override;
  Outcome<void> print_symbols(FILE* out, SymbolPrintFlags flags) const override;

private:
  std::span<const u8> m_image; // the whole ELF file
  u32 m_section_offset;
};

class SymtabSymbolTable : public SymbolTable
{
public:
  SymtabSymbolTable(std::span<const u8> symtab, std::span<const u8> strtab);

  const char* display_name() const override;
  Outcome<void> import_symbols(SymbolDatabase& database, const SourceModulePair& group, ImporterFlags importer_flags,
                               const DemanglerCallbacks& demanglers, const std::atomic_bool* interrupt) const override;
  Outcome<void> print_headers(FILE* out) const override;
  Outcome<void> print_symbols(FILE* out, SymbolPrintFlags flags) const override;

private:
  std::span<const u8> m_symtab;
  std::span<const u8> m_strtab;
};

class SNDLLSymbolTable : public SymbolTable
{
public:
  explicit SNDLLSymbolTable(std::shared_ptr<SNDLLFile> sndll);

  const char* display_name() const override;
  Outcome<void> import_symbols(SymbolDatabase& database, const SourceModulePair& group, ImporterFlags importer_flags,
                               const DemanglerCallbacks& demanglers, const std::atomic_bool* interrupt) const override;
  Outcome<void> print_headers(FILE* out) const override;
  Outcome<void> print_symbols(FILE* out, SymbolPrintFlags flags) const override;

private:
  std::shared_ptr<SNDLLFile> m_sndll;
};

// The table of one ELF section in the given format. Success may come without a table: an SNDLL
// section that only drew a warning, or a format this library does not know.
Outcome<std::unique_ptr<SymbolTable>> create_elf_symbol_table(const ElfSection& section, const ElfImage& elf,
                                                              TableFormat format);

// Imports the tables under a new module symbol and returns its handle, all or nothing: when a
// table fails, the module and every symbol tagged with it are removed again.
Outcome<SymbolHandle> import_symbol_tables(SymbolDatabase& database,
                                           const std::vector<std::unique_ptr<SymbolTable>>& tables,
                                           std::string module_name, u32 module_address,
                                           ImporterFlags importer_flags, const DemanglerCallbacks& demanglers,
                                           const std::atomic_bool* interrupt);

} // namespace syb
