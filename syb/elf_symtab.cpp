#include "syb/elf_symtab.h"

#include "syb/symbol_database.h"

#include <cstring>
#include <string>

namespace syb {

namespace {

struct ElfSymbol
{
  u32 st_name;
  u32 st_value;
  u32 st_size;
  u8 st_info;
  u8 st_other;
  u16 st_shndx;
};
static_assert(sizeof(ElfSymbol) == 16);

enum ElfSymbolType : u8
{
  STT_NOTYPE = 0,
  STT_OBJECT = 1,
  STT_FUNC = 2,
  STT_FILE = 4,
};

ElfSymbol symbol_at(std::span<const u8> symtab, size_t index)
{
  ElfSymbol symbol;
  std::memcpy(&symbol, symtab.data() + index * sizeof(ElfSymbol), sizeof(ElfSymbol));
  return symbol;
}

size_t symbol_count(std::span<const u8> symtab)
{
  return symtab.size() / sizeof(ElfSymbol);
}

Outcome<std::string_view> symbol_name(std::span<const u8> strtab, const ElfSymbol& symbol)
{
  const std::optional<std::string_view> name = string_at_offset(strtab, symbol.st_name);
  if (!name)
    return SYB_FAILURE("Symbol string out of range.");
  return *name;
}

bool is_compiler_marker(std::string_view name)
{
  return name == "gcc2_compiled." || name == "__gnu_compiled_c" || name == "__gnu_compiled_cplusplus";
}

// Creates what the entry's type stands for; other types create nothing.
Outcome<void> import_symbol(SymbolDatabase& database, const SourceModulePair& group, const ElfSymbol& symbol,
                            std::string name, ImporterFlags importer_flags, const DemanglerCallbacks& demanglers)
{
  const u8 type = symbol.st_info & 0xF;
  if (type == STT_NOTYPE || (type == STT_OBJECT && symbol.st_size == 0))
  {
    const bool marker = type == STT_NOTYPE && is_compiler_marker(name);
    Outcome<LabelSymbol*> label =
      database.label_list.add_imported_symbol(std::move(name), group.source, group.module_symbol, symbol.st_value);
    if (!label.success())
      return Outcome<void>(std::move(label));
    (*label)->m_compiler_marker = marker;
  }
  else if (type == STT_OBJECT)
  {
    Outcome<GlobalVariableSymbol*> global = database.global_variable_list.add_imported_symbol(
      std::move(name), group.source, group.module_symbol, symbol.st_value, importer_flags, demanglers);
    if (!global.success())
      return Outcome<void>(std::move(global));
    (*global)->m_byte_size = symbol.st_size;
  }
  else if (type == STT_FUNC)
  {
    Outcome<FunctionSymbol*> function = database.function_list.add_imported_symbol(
      std::move(name), group.source, group.module_symbol, symbol.st_value, importer_flags, demanglers);
    if (!function.success())
      return Outcome<void>(std::move(function));
    (*function)->m_byte_size = symbol.st_size;
  }
  else if (type == STT_FILE)
  {
    Outcome<SourceFileSymbol*> file =
      database.source_file_list.add_symbol(std::move(name), group.source, group.module_symbol);
    if (!file.success())
      return Outcome<void>(std::move(file));
  }
  return {};
}

// A global another table made at the symbol's address under its name, whose type gave it no
// size, takes the symbol's.
void give_size_to_unsized_global(SymbolDatabase& database, const ElfSymbol& symbol, std::span<const u8> strtab)
{
  if ((symbol.st_info & 0xF) != STT_OBJECT || symbol.st_size == 0)
    return;
  const std::optional<std::string_view> name = string_at_offset(strtab, symbol.st_name);
  if (!name)
    return;
  for (const auto& [address, handle] : database.global_variable_list.handles_at_address(symbol.st_value))
  {
    GlobalVariableSymbol* global = database.global_variable_list.find_by_handle(handle);
    if (global && global->m_byte_size == 0 && global->raw_name_or_name() == *name)
      global->m_byte_size = symbol.st_size;
  }
}

const char* type_name(u8 type)
{
  static constexpr const char* NAMES[16] = {"NOTYPE", "OBJECT", "FUNC", "SECTION", "FILE", "COMMON",
                                            "TLS", "NUM", "ERROR", "ERROR", "GNU_IFUNC", "ERROR",
                                            "ERROR", "ERROR", "ERROR", "ERROR"};
  return NAMES[type & 0xF];
}

const char* binding_name(u8 binding)
{
  static constexpr const char* NAMES[16] = {"LOCAL", "GLOBAL", "WEAK", "NUM", "ERROR", "ERROR",
                                            "ERROR", "ERROR", "ERROR", "ERROR", "GNU_UNIQUE", "ERROR",
                                            "ERROR", "ERROR", "ERROR", "ERROR"};
  return NAMES[binding & 0xF];
}

const char* visibility_name(u8 visibility)
{
  static constexpr const char* NAMES[4] = {"DEFAULT", "INTERNAL", "HIDDEN", "PROTECTED"};
  return NAMES[visibility & 3];
}

} // namespace

Outcome<void> import_elf_symbols(SymbolDatabase& database, const SourceModulePair& group,
                                 std::span<const u8> symtab, std::span<const u8> strtab,
                                 ImporterFlags importer_flags, const DemanglerCallbacks& demanglers)
{
  for (size_t i = 0; i < symbol_count(symtab); i++)
  {
    const ElfSymbol symbol = symbol_at(symtab, i);
    if (symbol.st_value == 0 || symbol.st_value == 0xFFFFFFFF)
      continue;
    if ((symbol.st_other & 3) != 0)
      continue;
    // Before the module's relocation, as the file gives the address.
    if (!(importer_flags & KEEP_DUPLICATE_SYMBOLS) && database.symbol_at_address(symbol.st_value, DUPLICATE_KINDS))
    {
      give_size_to_unsized_global(database, symbol, strtab);
      continue;
    }

    Outcome<std::string_view> name = symbol_name(strtab, symbol);
    if (!name.success())
      return Outcome<void>(std::move(name));
    Outcome<void> imported =
      import_symbol(database, group, symbol, std::string(*name), importer_flags, demanglers);
    if (!imported.success())
      return imported;
  }
  return {};
}

Outcome<void> print_elf_symbols(FILE* out, std::span<const u8> symtab, std::span<const u8> strtab)
{
  std::fprintf(out, "ELF SYMBOLS:\n");
  std::fprintf(out, "   Num:    Value  Size Type    Bind   Vis      Ndx Name\n");
  for (size_t i = 0; i < symbol_count(symtab); i++)
  {
    const ElfSymbol symbol = symbol_at(symtab, i);
    Outcome<std::string_view> name = symbol_name(strtab, symbol);
    if (!name.success())
      return Outcome<void>(std::move(name));
    std::fprintf(out, "%6u: %08x %5u %-7s %-7s %-7s %3u %.*s\n", static_cast<u32>(i), symbol.st_value,
                 symbol.st_size, type_name(symbol.st_info), binding_name(symbol.st_info >> 4),
                 visibility_name(symbol.st_other), symbol.st_shndx, static_cast<int>(name->size()), name->data());
  }
  return {};
}

} // namespace syb
