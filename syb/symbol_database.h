#pragma once

#include "syb/ast.h"
#include "syb/symbol_list.h"
#include "syb/symbols.h"
#include "syb/util.h"

#include <string>
#include <utility>

namespace syb {

// The store every importer writes into and the debugger reads from: one list per kind. It takes
// no lock; its owner serialises access. Only the handle counters are shared between databases.
class SymbolDatabase
{
public:
  SymbolList<DataTypeSymbol> data_type_list;
  SymbolList<FunctionSymbol> function_list;
  SymbolList<GlobalVariableSymbol> global_variable_list;
  SymbolList<LabelSymbol> label_list;
  SymbolList<LocalVariableSymbol> local_variable_list;
  SymbolList<ModuleSymbol> module_list;
  SymbolList<ParameterVariableSymbol> parameter_variable_list;
  SymbolList<SectionSymbol> section_list;
  SymbolList<SourceFileSymbol> source_file_list;
  SymbolList<SymbolSourceSymbol> symbol_source_list;

  // Queries over a set of kinds (an OR of SymbolKind bits). Only the kinds with an address index
  // take part, in list order, and the first kind that yields a symbol wins; `kind_out` receives
  // its kind bit.
  const Symbol* symbol_at_address(u32 address, u32 kinds, SymbolKind* kind_out = nullptr) const;
  // The symbol with the lowest start address above the given one.
  const Symbol* next_symbol_after(u32 address, u32 kinds, SymbolKind* kind_out = nullptr) const;
  const Symbol* symbol_covering(u32 address, u32 kinds, SymbolKind* kind_out = nullptr) const;
  const Symbol* symbol_named(const std::string& name, u32 kinds, SymbolKind* kind_out = nullptr) const;

  size_t total_symbols() const;

  // Calls `visit` with each list, in list order.
  template <typename Visitor>
  void for_each_list(Visitor&& visit)
  {
    visit(data_type_list);
    visit(function_list);
    visit(global_variable_list);
    visit(label_list);
    visit(local_variable_list);
    visit(module_list);
    visit(parameter_variable_list);
    visit(section_list);
    visit(source_file_list);
    visit(symbol_source_list);
  }
  template <typename Visitor>
  void for_each_list(Visitor&& visit) const
  {
    const_cast<SymbolDatabase&>(*this).for_each_list([&](auto& list) { visit(std::as_const(list)); });
  }
};

} // namespace syb
