#include "syb/symbol_database.h"

#include <type_traits>

namespace syb {

namespace {

// Marks every symbol that `tagged` picks, with what the marked functions and source files own
// when asked, then sweeps: one pass to mark and one per list to sweep, however many go.
template <typename Predicate>
void remove_tagged(SymbolDatabase& database, bool remove_owned_symbols, Predicate tagged)
{
  SymbolDatabase* owner = remove_owned_symbols ? &database : nullptr;
  database.for_each_list([&](auto& list) {
    for (auto& symbol : list)
    {
      if (!tagged(symbol))
        continue;
      symbol.mark_for_destruction();
      using SymbolType = std::remove_cvref_t<decltype(symbol)>;
      if constexpr (std::is_same_v<SymbolType, FunctionSymbol>)
        symbol.mark_owned_variables(owner);
      if constexpr (std::is_same_v<SymbolType, SourceFileSymbol>)
        symbol.mark_owned_symbols(owner);
    }
  });
  database.sweep_marked();
}

template <typename SymbolType>
void mark_listed(const std::vector<SymbolHandle>& handles, SymbolList<SymbolType>& list)
{
  for (const SymbolHandle handle : handles)
  {
    if (SymbolType* symbol = list.find_by_handle(handle))
      symbol->mark_for_destruction();
  }
}

} // namespace

void FunctionSymbol::mark_owned_variables(SymbolDatabase* database) const
{
  if (!database)
    return;
  if (m_parameter_handles)
    mark_listed(*m_parameter_handles, database->parameter_variable_list);
  if (m_local_handles)
    mark_listed(*m_local_handles, database->local_variable_list);
}

void SourceFileSymbol::mark_owned_symbols(SymbolDatabase* database) const
{
  if (!database)
    return;
  for (const SymbolHandle handle : m_function_handles)
  {
    if (FunctionSymbol* function = database->function_list.find_by_handle(handle))
    {
      function->mark_for_destruction();
      function->mark_owned_variables(database);
    }
  }
  mark_listed(m_global_handles, database->global_variable_list);
}

void SymbolDatabase::remove_by_source(SymbolHandle source, bool remove_owned_symbols)
{
  remove_tagged(*this, remove_owned_symbols, [&](const Symbol& symbol) { return symbol.source() == source; });
}

void SymbolDatabase::remove_by_module(SymbolHandle module, bool remove_owned_symbols)
{
  // A module symbol is tagged with its own handle, so it goes with its symbols.
  remove_tagged(*this, remove_owned_symbols, [&](const Symbol& symbol) { return symbol.module_handle() == module; });
}

void SymbolDatabase::sweep_marked()
{
  for_each_list([](auto& list) { list.sweep_marked(); });
}

void SymbolDatabase::absorb(SymbolDatabase& other)
{
  data_type_list.absorb(other.data_type_list);
  function_list.absorb(other.function_list);
  global_variable_list.absorb(other.global_variable_list);
  label_list.absorb(other.label_list);
  local_variable_list.absorb(other.local_variable_list);
  module_list.absorb(other.module_list);
  parameter_variable_list.absorb(other.parameter_variable_list);
  section_list.absorb(other.section_list);
  source_file_list.absorb(other.source_file_list);
  symbol_source_list.absorb(other.symbol_source_list);
}

void SymbolDatabase::clear()
{
  for_each_list([](auto& list) { list.clear(); });
}

} // namespace syb
