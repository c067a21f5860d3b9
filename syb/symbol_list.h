#pragma once

#include "syb/importer_flags.h"
#include "syb/symbols.h"
#include "syb/util.h"

#include <map>
#include <iterator>
#include <string>
#include <vector>

namespace syb {

// The entries of an index that share one key, as a pair of iterators.
template <typename Iterator>
class IndexEntries
{
public:
  IndexEntries(Iterator first, Iterator last) : m_first(first), m_last(last) {}
  Iterator begin() const { return m_first; }
  Iterator end() const { return m_last; }
  bool empty() const { return m_first == m_last; }
  // The entry added last; the range must not be empty.
  const auto& back() const { return *std::prev(m_last); }

private:
  Iterator m_first;
  Iterator m_last;
};

// All symbols of one kind, in ascending handle order in one vector, indexed by start address and
// by name as the kind says. Adding appends to the vector only: the next look-up through an index
// enters everything added since into that index in one sorted pass, which is what makes an
// importer's thousands of additions cheap. The list takes no lock (look-ups included): its database's owner serialises
// access. A pointer to a symbol stays valid until the list next grows, is absorbed, swept or
// cleared.
template <typename SymbolType>
class SymbolList
{
public:
  using AddressToHandleMap = std::multimap<u32, SymbolHandle>;
  using NameToHandleMap = std::multimap<std::string, SymbolHandle>;
  using AddressRange = IndexEntries<typename AddressToHandleMap::const_iterator>;
  using NameRange = IndexEntries<typename NameToHandleMap::const_iterator>;

  static constexpr SymbolKind KIND = SymbolType::KIND;
  static constexpr bool HAS_ADDRESS_INDEX = SymbolType::HAS_ADDRESS_INDEX;
  static constexpr bool HAS_NAME_INDEX = SymbolType::HAS_NAME_INDEX;

  // The address is relative to the module's start address when a module is given.
  Outcome<SymbolType*> add_symbol(std::string name, u32 address, SymbolHandle source, const ModuleSymbol* module);
  Outcome<SymbolType*> add_symbol(std::string name, SymbolHandle source, const ModuleSymbol* module)
    requires(SymbolType::KIND == KIND_DATA_TYPE || SymbolType::KIND == KIND_MODULE ||
             SymbolType::KIND == KIND_PARAMETER_VARIABLE || SymbolType::KIND == KIND_SOURCE_FILE);
  // Demangles the name first, and keeps the name it was given as the raw name.
  Outcome<SymbolType*> add_imported_symbol(std::string raw_name, SymbolHandle source, const ModuleSymbol* module,
                                           u32 address, ImporterFlags importer_flags,
                                           const DemanglerCallbacks& demanglers)
    requires(SymbolType::KIND == KIND_FUNCTION || SymbolType::KIND == KIND_GLOBAL_VARIABLE);
  Outcome<SymbolType*> add_imported_symbol(std::string name, SymbolHandle source, const ModuleSymbol* module,
                                           u32 address)
    requires(SymbolType::KIND == KIND_LABEL);

  SymbolType* find_by_handle(SymbolHandle handle);
  const SymbolType* find_by_handle(SymbolHandle handle) const;

  NameRange handles_named(const std::string& name) const
    requires SymbolType::HAS_NAME_INDEX;
  AddressRange handles_at_address(u32 address) const
    requires SymbolType::HAS_ADDRESS_INDEX;
  // The first symbol added at the address; invalid when there is none.
  SymbolHandle handle_at_address(u32 address) const
    requires SymbolType::HAS_ADDRESS_INDEX;
  // The first symbol added at the lowest address above the given one; invalid when there is none.
  SymbolHandle first_handle_after_address(u32 address) const
    requires SymbolType::HAS_ADDRESS_INDEX;
  // Looks only at the last symbol starting at or below the address: of several symbols at one
  // start address that is the one added last.
  SymbolType* symbol_covering(u32 address)
    requires SymbolType::HAS_ADDRESS_INDEX;
  const SymbolType* symbol_covering(u32 address) const
    requires SymbolType::HAS_ADDRESS_INDEX;

  // Checked: an index outside the list throws std::out_of_range.
  SymbolType& at(s32 index) { return m_symbols.at(static_cast<size_t>(index)); }
  const SymbolType& at(s32 index) const { return m_symbols.at(static_cast<size_t>(index)); }
  size_t size() const { return m_symbols.size(); }
  auto begin() { return m_symbols.begin(); }
  auto end() { return m_symbols.end(); }
  auto begin() const { return m_symbols.begin(); }
  auto end() const { return m_symbols.end(); }

  // Moves the symbol's address index entry along; false when there is no such symbol.
  bool relocate_symbol(SymbolHandle handle, u32 new_address)
    requires(SymbolType::KIND == KIND_FUNCTION);

  // Moves every symbol of `other` in, keeping handle order, and rebuilds the indexes from the
  // symbols' current names and addresses. `other` is left empty.
  void absorb(SymbolList& other);
  // Destroys every marked symbol.
  void sweep_marked();
  void clear();

  // Enters the symbols added since the last look-up into the indexes. Look-ups do this on their
  // own; a list shared by readers must have it done by its writer, so the readers change nothing.
  void link_indexes() const
  {
    link_added_addresses();
    link_added_names();
  }

private:
  // Enter the symbols added since into one index, each under the address or name it was added
  // with (only relocate_symbol changes an address, and it links first).
  void link_added_addresses() const;
  void link_added_names() const;
  void unlink_address(u32 address, SymbolHandle handle);
  void unlink_name(const std::string& name, SymbolHandle handle);
  const SymbolType* covering(u32 address) const;

  std::vector<SymbolType> m_symbols;
  // How many symbols from the front of m_symbols each index holds.
  mutable size_t m_linked_addresses = 0;
  mutable size_t m_linked_names = 0;
  mutable AddressToHandleMap m_by_address;
  mutable NameToHandleMap m_by_name;
};

extern template class SymbolList<DataTypeSymbol>;
extern template class SymbolList<FunctionSymbol>;
extern template class SymbolList<GlobalVariableSymbol>;
extern template class SymbolList<LabelSymbol>;
extern template class SymbolList<LocalVariableSymbol>;
extern template class SymbolList<ModuleSymbol>;
extern template class SymbolList<ParameterVariableSymbol>;
extern template class SymbolList<SectionSymbol>;
extern template class SymbolList<SourceFileSymbol>;
extern template class SymbolList<SymbolSourceSymbol>;

} // namespace syb
