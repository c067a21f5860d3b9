#include "syb/mdebug_symbols.h"

#include "syb/mdebug_section.h"

#include <cstring>
#include <map>
#include <string>

namespace syb {

namespace {

bool carries_string(u32 code)
{
  switch (code)
  {
    case N_GSYM:
    case N_FUN:
    case N_STSYM:
    case N_LCSYM:
    case N_RSYM:
    case N_LSYM:
    case N_PSYM: return true;
    default: return false;
  }
}

// Codes the compiler may write that the analysis has no use for: they are reported.
bool is_unhandled(u32 code)
{
  switch (code)
  {
    case N_FNAME:
    case N_MAIN:
    case N_PC:
    case N_NSYMS:
    case N_NOMAP:
    case N_OBJ:
    case N_M2C:
    case N_SLINE:
    case N_DSLINE:
    case N_BSLINE:
    case N_EFD:
    case N_EHDECL:
    case N_CATCH:
    case N_SSYM:
    case N_ENTRY:
    case N_EXCL:
    case N_SCOPE:
    case N_BCOMM:
    case N_ECOMM:
    case N_ECOML:
    case N_NBTEXT:
    case N_NBDATA:
    case N_NBBSS:
    case N_NBSTS:
    case N_NBLCS:
    case N_LENG: return true;
    default: return false;
  }
}

// Parses one complete string into a TYPED_STAB entry; drops a truncated symbol with a warning.
Outcome<void> add_typed_stab(std::vector<MdebugStabsEntry>& entries, const MdebugSymbolEntry& symbol,
                             const std::string& text, ImporterFlags* flags)
{
  const char* cursor = text.c_str();
  Outcome<StabsParsedSymbol> parsed = read_stabs_symbol(cursor);
  if (!parsed.success())
  {
    if (parsed.failure().message == STABS_TRUNCATED_MESSAGE)
    {
      SYB_WARNING("%s Symbol string: %s", parsed.failure().message.c_str(), text.c_str());
      *flags &= ~FAIL_ON_TYPE_ERRORS;
      return {};
    }
    return SYB_FAILURE("%s Symbol string: %s", parsed.failure().message.c_str(), text.c_str());
  }
  if (*cursor != '\0')
  {
    if (*flags & FAIL_ON_TYPE_ERRORS)
      return SYB_FAILURE("Unknown data '%s' at the end of the '%s' stab.", cursor, parsed->name.c_str());
    SYB_WARNING("Unknown data '%s' at the end of the '%s' stab.", cursor, parsed->name.c_str());
  }
  MdebugStabsEntry& entry = entries.emplace_back();
  entry.kind = TYPED_STAB;
  entry.symbol = &symbol;
  entry.stab = std::move(*parsed);
  return {};
}

// Marks the entries that repeat or rename a type another entry defines, and the entries whose
// type is recorded as a typedef.
void mark_repeated_types(std::vector<MdebugStabsEntry>& entries)
{
  std::map<StabsTypeNumber, size_t> defining_entries;
  for (size_t i = 0; i < entries.size(); i++)
  {
    const MdebugStabsEntry& entry = entries[i];
    if (entry.kind == TYPED_STAB && entry.stab.type->descriptor && entry.stab.type->type_number.type_index >= 0)
      defining_entries.emplace(entry.stab.type->type_number, i);
  }

  for (MdebugStabsEntry& entry : entries)
  {
    entry.typedef_named = entry.kind == TYPED_STAB && entry.stab.descriptor == 't' &&
                          entry.stab.type->descriptor != StabsEnumType::DESCRIPTOR;
  }

  for (size_t i = 0; i < entries.size(); i++)
  {
    MdebugStabsEntry& entry = entries[i];
    if (entry.kind != TYPED_STAB || (entry.stab.descriptor != 'T' && entry.stab.descriptor != 't'))
      continue;
    const StabsType& type = *entry.stab.type;
    if (!type.descriptor)
    {
      // A repeated declaration that only names an already defined number.
      const auto defining = defining_entries.find(type.type_number);
      if (defining != defining_entries.end() && entries[defining->second].stab.name == entry.stab.name)
        entry.redundant = true;
      continue;
    }
    if (type.descriptor != StabsTypeReferenceType::DESCRIPTOR)
      continue;

    // A type defined as another one: a typedef of a struct, perhaps an anonymous one.
    const StabsType& aliased = *type.downcast<StabsTypeReferenceType>().aliased_type;
    const auto defining = defining_entries.find(aliased.type_number);
    if (defining == defining_entries.end() || defining->second == i)
      continue;
    MdebugStabsEntry& definition = entries[defining->second];
    if (definition.stab.name == " ")
    {
      definition.stab.name = entry.stab.name;
      definition.typedef_named = true;
      entry.redundant = true;
    }
    else if (definition.stab.name == entry.stab.name)
    {
      definition.typedef_named = true;
      entry.redundant = true;
    }
  }
}

} // namespace

Outcome<std::vector<MdebugStabsEntry>> collect_stabs_entries(const MdebugFileEntry& file, ImporterFlags* flags)
{
  std::vector<MdebugStabsEntry> entries;
  std::string continuation;
  for (const MdebugSymbolEntry& symbol : file.symbols)
  {
    if (!symbol.is_stabs())
    {
      MdebugStabsEntry& entry = entries.emplace_back();
      entry.kind = NON_STAB;
      entry.symbol = &symbol;
      continue;
    }

    const u32 code = symbol.stab_code();
    if (!carries_string(code))
    {
      MdebugStabsEntryKind kind;
      switch (code)
      {
        case N_SO: kind = SOURCE_FILE_STAB; break;
        case N_SOL: kind = INCLUDE_FILE_STAB; break;
        case N_LBRAC: kind = BLOCK_OPEN_STAB; break;
        case N_RBRAC: kind = BLOCK_CLOSE_STAB; break;
        default:
          if (is_unhandled(code))
            SYB_WARNING("Unhandled N_%s symbol: %s", stab_code_name(code), symbol.text);
          continue;
      }
      MdebugStabsEntry& entry = entries.emplace_back();
      entry.kind = kind;
      entry.symbol = &symbol;
      continue;
    }

    const size_t length = std::strlen(symbol.text);
    if (length == 0)
    {
      if (!continuation.empty())
        return SYB_FAILURE("Invalid STABS continuation.");
      if (code == N_FUN)
      {
        MdebugStabsEntry& entry = entries.emplace_back();
        entry.kind = FUNCTION_CLOSE_STAB;
        entry.symbol = &symbol;
      }
      continue;
    }
    // A string that ends in a backslash goes on in the next symbol's.
    if (symbol.text[length - 1] == '\\')
    {
      continuation.append(symbol.text, length - 1);
      continue;
    }

    const std::string text = continuation + symbol.text;
    continuation.clear();
    Outcome<void> added = add_typed_stab(entries, symbol, text, flags);
    if (!added.success())
      return added;
  }

  mark_repeated_types(entries);
  return entries;
}

} // namespace syb
