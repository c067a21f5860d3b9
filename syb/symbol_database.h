#pragma once

#include "syb/ast.h"
#include "syb/stabs_type_number.h"
#include "syb/symbol_list.h"
#include "syb/symbols.h"
#include "syb/util.h"

#include <memory>
#include <string>
#include <utility>

namespace syb {

// The (symbol source, module) tag every symbol of one import carries.
struct SourceModulePair
{
  SymbolHandle source;
  const ModuleSymbol* module_symbol = nullptr;

  // Same source, and the same module (or none on both sides).
  bool matches(const Symbol& symbol) const;
};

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

  // The handle of the symbol source of that name, created when missing.
  Outcome<SymbolHandle> find_or_add_source(const std::string& name);

  // Adds a data type, unless a type of the same name, source and module compares equal to it: then
  // the source file is recorded as defining that one too and success comes with a null pointer.
  Outcome<DataTypeSymbol*> add_data_type_unless_duplicate(std::unique_ptr<ast::Node> node, StabsTypeNumber number,
                                                          const char* name, SourceFileSymbol& source_file,
                                                          const SourceModulePair& source_module);

  // Moves every symbol of `other` in, list by list; `other` is left empty. Pointers into either
  // database are invalid afterwards.
  void absorb(SymbolDatabase& other);

  // Remove everything tagged with the source or module; with `remove_owned_symbols` also the
  // parameters and locals of removed functions and the functions and globals of removed source
  // files, whatever they are tagged with.
  void remove_by_source(SymbolHandle source, bool remove_owned_symbols);
  void remove_by_module(SymbolHandle module, bool remove_owned_symbols);

  void sweep_marked();
  void clear();
  // Brings every list's indexes up to date (SymbolList::link_indexes).
  void link_indexes() const
  {
    for_each_list([](const auto& list) { list.link_indexes(); });
  }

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
