#include "syb/mdebug_importer.h"

#include "syb/mdebug_section.h"

#include <algorithm>
#include <vector>

namespace syb {

namespace {

// The handles of the functions that start at the address, in index order.
std::vector<SymbolHandle> functions_at(const SymbolDatabase& database, u32 address)
{
  std::vector<SymbolHandle> handles;
  for (const auto& [start, handle] : database.function_list.handles_at_address(address))
    handles.push_back(handle);
  return handles;
}

// The handles of the functions with an address, in handle order: relocating one moves no symbol.
std::vector<SymbolHandle> functions_with_address(const SymbolDatabase& database)
{
  std::vector<SymbolHandle> handles;
  for (const FunctionSymbol& function : database.function_list)
  {
    if (function.m_start_address != 0xFFFFFFFF)
      handles.push_back(function.handle());
  }
  return handles;
}

} // namespace

void discard_duplicate_function_addresses(SymbolDatabase& database, const SourceModulePair& group)
{
  u32 lowest_source_file = 0xFFFFFFFF;
  for (const SourceFileSymbol& source_file : database.source_file_list)
    lowest_source_file = std::min(lowest_source_file, source_file.m_start_address);

  for (const SymbolHandle handle : functions_with_address(database))
  {
    const FunctionSymbol* function = database.function_list.find_by_handle(handle);
    if (function->m_start_address == 0xFFFFFFFF)
      continue;
    const std::vector<SymbolHandle> same_address = functions_at(database, function->m_start_address);
    if (same_address.size() < 2 || lowest_source_file >= function->m_start_address)
      continue;

    const std::string name = function->raw_name_or_name();
    bool first = true;
    std::vector<SymbolHandle> duplicates;
    for (const SymbolHandle other_handle : same_address)
    {
      const FunctionSymbol* other = database.function_list.find_by_handle(other_handle);
      if (!other || !group.matches(*other) || other->raw_name_or_name() != name)
        continue;
      if (!first)
        duplicates.push_back(other_handle);
      first = false;
    }
    for (const SymbolHandle duplicate : duplicates)
      database.function_list.relocate_symbol(duplicate, 0xFFFFFFFF);
  }
}

void discard_unconfirmed_function_addresses(SymbolDatabase& database, const SourceModulePair& group,
                                            const std::map<u32, const MdebugSymbolEntry*>& procedures_by_address)
{
  u32 discarded = 0;
  for (const SymbolHandle handle : functions_with_address(database))
  {
    const FunctionSymbol* function = database.function_list.find_by_handle(handle);
    if (function->m_start_address == 0xFFFFFFFF || !group.matches(*function))
      continue;
    const auto same_address = database.function_list.handles_at_address(function->m_start_address);
    if (std::distance(same_address.begin(), same_address.end()) < 2)
      continue;
    const auto procedure = procedures_by_address.find(function->m_start_address);
    if (procedure != procedures_by_address.end() && function->raw_name_or_name() == procedure->second->text)
      continue;

    const std::string name = function->raw_name_or_name();
    database.function_list.relocate_symbol(handle, 0xFFFFFFFF);
    if (discarded < 10)
      SYB_WARNING("Discarding address of function symbol '%s' as it is probably incorrect.", name.c_str());
    else if (discarded == 10)
      SYB_WARNING("Discarding more addresses of function symbols.");
    discarded++;
  }
}

} // namespace syb
