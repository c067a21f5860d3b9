#include "syb/sndll.h"

#include "syb/symbol_database.h"

#include <algorithm>
#include <cstring>

namespace syb {

namespace {

constexpr size_t V1_HEADER_SIZE = 52;
constexpr size_t V2_HEADER_SIZE = 60;
constexpr u64 ENTRY_SIZE = 12;
constexpr u32 MAX_SYMBOL_COUNT = 0xCCCCC;

u32 read_u32(std::span<const u8> bytes, u64 offset)
{
  u32 value;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

const char* type_name(SNDLLSymbolType type)
{
  static constexpr const char* NAMES[] = {"NIL", "EXTERNAL", "RELATIVE", "WEAK", "ABSOLUTE"};
  return type <= SNDLL_SYMBOL_ABSOLUTE ? NAMES[type] : "invalid";
}

// Passes on the failure of a symbol's creation.
template <typename SymbolType>
Outcome<void> created(Outcome<SymbolType*> symbol)
{
  if (!symbol.success())
    return Outcome<void>(std::move(symbol));
  return {};
}

} // namespace

Outcome<SNDLLFile> parse_sndll_file(std::span<const u8> image, u32 address, SNDLLOrigin origin)
{
  if (image.size() < 4)
    return SYB_FAILURE("Failed to read SNDLL header.");
  if (image[0] != 'S' || image[1] != 'N' || image[2] != 'R')
    return SYB_FAILURE("Not a SNDLL %s.", address == 0xFFFFFFFF ? "file" : "section");

  SNDLLFile sndll;
  sndll.address = address;
  sndll.origin = origin;
  switch (image[3])
  {
  case '2':
    if (image.size() < V2_HEADER_SIZE)
      return SYB_FAILURE("File too small to contain SNDLL V2 header.");
    sndll.version = SNDLL_V2;
    break;
  case '1':
    if (image.size() < V1_HEADER_SIZE)
      return SYB_FAILURE("File too small to contain SNDLL V1 header.");
    sndll.version = SNDLL_V1;
    break;
  default:
    return SYB_FAILURE("Unknown SNDLL version '%c'.", image[3]);
  }

  const u32 symbol_table = read_u32(image, 12);
  const u32 symbol_count = read_u32(image, 16);
  const u32 elf_path = read_u32(image, 20);

  if (elf_path != 0)
  {
    const std::optional<std::string_view> path = string_at_offset(image, elf_path);
    if (!path)
      return SYB_FAILURE("SNDLL header has invalid ELF path field.");
    sndll.elf_path = *path;
  }

  if (symbol_count >= MAX_SYMBOL_COUNT)
    return SYB_FAILURE("SNDLL symbol count is too high.");
  // No more entries than the image can hold, so a small image with a large count cannot make a
  // large allocation before its first entry is found out of range.
  sndll.symbols.reserve(std::min<u64>(symbol_count, image.size() / ENTRY_SIZE));

  const u64 base = address == 0xFFFFFFFF ? 0 : address;
  for (u64 i = 0; i < symbol_count; i++)
  {
    // Computed without wrap-around: an entry before the image's load address is out of range.
    const s64 offset = static_cast<s64>(symbol_table + ENTRY_SIZE * i) - static_cast<s64>(base);
    if (offset < 0 || static_cast<u64>(offset) + ENTRY_SIZE > image.size())
      return SYB_FAILURE("SNDLL symbol out of range.");

    SNDLLSymbol& symbol = sndll.symbols.emplace_back();
    const u32 name_address = read_u32(image, offset);
    symbol.value = read_u32(image, offset + 4);
    symbol.type = static_cast<SNDLLSymbolType>(image[offset + 10]);
    if (name_address != 0)
    {
      const u32 name_offset = name_address - static_cast<u32>(base);
      if (const std::optional<std::string_view> name = string_at_offset(image, name_offset))
        symbol.string = *name;
    }
  }
  return sndll;
}

Outcome<void> import_sndll_symbols(SymbolDatabase& database, const SNDLLFile& sndll, const SourceModulePair& group,
                                   ImporterFlags importer_flags, const DemanglerCallbacks& demanglers)
{
  const u32 load_address = sndll.address == 0xFFFFFFFF ? 0 : sndll.address;
  for (const SNDLLSymbol& symbol : sndll.symbols)
  {
    if (symbol.value == 0 || symbol.string.empty())
      continue;

    // A stand-alone file's symbols are relative to where it was loaded; a section's are not.
    u32 address = symbol.value;
    if (sndll.origin == SNDLL_ORIGIN_FILE && symbol.type != SNDLL_SYMBOL_ABSOLUTE)
      address += load_address;

    if (!(importer_flags & KEEP_DUPLICATE_SYMBOLS) && database.symbol_at_address(address, DUPLICATE_KINDS))
      continue;

    const SectionSymbol* section = database.section_list.symbol_covering(address);
    Outcome<void> outcome;
    if (section && section->is_text_section())
      outcome = created(database.function_list.add_imported_symbol(symbol.string, group.source, group.module_symbol,
                                                                   address, importer_flags, demanglers));
    else if (section && section->holds_data())
      outcome = created(database.global_variable_list.add_imported_symbol(
        symbol.string, group.source, group.module_symbol, address, importer_flags, demanglers));
    else
      outcome = created(
        database.label_list.add_imported_symbol(symbol.string, group.source, group.module_symbol, address));
    if (!outcome.success())
      return outcome;
  }
  return {};
}

void print_sndll_symbols(FILE* out, const SNDLLFile& sndll)
{
  std::fprintf(out, "SNDLL SYMBOLS:\n");
  for (const SNDLLSymbol& symbol : sndll.symbols)
  {
    std::fprintf(out, "%8s %08x %s\n", type_name(symbol.type), symbol.value,
                 symbol.string.empty() ? "(no string)" : symbol.string.c_str());
  }
}

} // namespace syb
