#include "syb/symbol_list.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

namespace syb {

namespace {

// The demangler's option bits for the importer flags that reach it.
int demangler_options(ImporterFlags importer_flags)
{
  int options = 0;
  if (importer_flags & DEMANGLE_PARAMETERS)
    options |= 0x1;
  if (importer_flags & DEMANGLE_RETURN_TYPE_LAST)
    options |= 0x20;
  return options;
}

// The demangled name, or empty when the name is kept as it is.
std::string demangled_name(const std::string& raw_name, ImporterFlags importer_flags,
                           const DemanglerCallbacks& demanglers)
{
  if ((importer_flags & KEEP_MANGLED_NAMES) || !demanglers.demangle_name)
    return {};
  char* demangled = demanglers.demangle_name(raw_name.c_str(), demangler_options(importer_flags));
  if (!demangled)
    return {};
  std::string name(demangled);
  std::free(demangled);
  return name;
}

} // namespace

template <typename SymbolType>
Outcome<SymbolType*> SymbolList<SymbolType>::add_symbol(std::string name, u32 address, SymbolHandle source,
                                                        const ModuleSymbol* module)
{
  const SymbolHandle handle = allocate_symbol_handle(SymbolType::KIND);
  if (!handle.valid())
    return SYB_FAILURE("Ran out of handles to use for %s symbols.", SymbolType::NAME);

  // A module without an address counts as loaded at 0; no address stays no address. Read the
  // module before the list grows, as it may be a symbol of this very list.
  u32 start_address = address;
  if (module && address != 0xFFFFFFFF && module->m_start_address != 0xFFFFFFFF)
    start_address = address + module->m_start_address;
  const SymbolHandle module_handle = SymbolType::KIND == KIND_MODULE ? handle
                                     : module                        ? module->handle()
                                                                     : SymbolHandle();

  SymbolType& symbol = m_symbols.emplace_back();
  symbol.m_own_handle = handle;
  symbol.m_symbol_name = std::move(name);
  symbol.m_source_handle = SymbolType::KIND == KIND_SYMBOL_SOURCE ? handle : source;
  symbol.m_start_address = start_address;
  symbol.m_module_handle = module_handle;

  SYB_CHECK(symbol.source().valid());
  return &symbol;
}

template <typename SymbolType>
Outcome<SymbolType*> SymbolList<SymbolType>::add_symbol(std::string name, SymbolHandle source,
                                                        const ModuleSymbol* module)
  requires(SymbolType::KIND == KIND_DATA_TYPE || SymbolType::KIND == KIND_MODULE ||
           SymbolType::KIND == KIND_PARAMETER_VARIABLE || SymbolType::KIND == KIND_SOURCE_FILE)
{
  return add_symbol(std::move(name), 0xFFFFFFFF, source, module);
}

template <typename SymbolType>
Outcome<SymbolType*> SymbolList<SymbolType>::add_imported_symbol(std::string raw_name, SymbolHandle source,
                                                                 const ModuleSymbol* module, u32 address,
                                                                 ImporterFlags importer_flags,
                                                                 const DemanglerCallbacks& demanglers)
  requires(SymbolType::KIND == KIND_FUNCTION || SymbolType::KIND == KIND_GLOBAL_VARIABLE)
{
  std::string demangled = demangled_name(raw_name, importer_flags, demanglers);
  if (demangled.empty())
    return add_symbol(std::move(raw_name), address, source, module);

  Outcome<SymbolType*> symbol = add_symbol(std::move(demangled), address, source, module);
  // The constraint again: clang before 15 compiles this member for every kind in the explicit
  // instantiations below.
  if constexpr (SymbolType::KIND == KIND_FUNCTION || SymbolType::KIND == KIND_GLOBAL_VARIABLE)
    if (symbol.success())
      (*symbol)->set_raw_name(std::move(raw_name));
  return symbol;
}

template <typename SymbolType>
Outcome<SymbolType*> SymbolList<SymbolType>::add_imported_symbol(std::string name, SymbolHandle source,
                                                                 const ModuleSymbol* module, u32 address)
  requires(SymbolType::KIND == KIND_LABEL)
{
  return add_symbol(std::move(name), address, source, module);
}

template <typename SymbolType>
SymbolType* SymbolList<SymbolType>::find_by_handle(SymbolHandle handle)
{
  return const_cast<SymbolType*>(std::as_const(*this).find_by_handle(handle));
}

template <typename SymbolType>
const SymbolType* SymbolList<SymbolType>::find_by_handle(SymbolHandle handle) const
{
  if (!handle.valid() || m_symbols.empty() || handle < m_symbols.front().handle())
    return nullptr;
  // Handles ascend by at least one per symbol, so the symbol sits no further in than its handle's
  // distance from the first; with no gaps, exactly there.
  const size_t furthest = std::min<size_t>(handle.value() - m_symbols.front().handle().value(), m_symbols.size() - 1);
  if (m_symbols[furthest].handle() == handle)
    return &m_symbols[furthest];
  const auto last = m_symbols.begin() + static_cast<std::ptrdiff_t>(furthest);
  const auto found = std::lower_bound(m_symbols.begin(), last, handle,
                                      [](const SymbolType& symbol, SymbolHandle h) { return symbol.handle() < h; });
  if (found == last || found->handle() != handle)
    return nullptr;
  return &*found;
}

template <typename SymbolType>
typename SymbolList<SymbolType>::NameRange SymbolList<SymbolType>::handles_named(const std::string& name) const
  requires SymbolType::HAS_NAME_INDEX
{
  link_added_names();
  const auto [first, last] = m_by_name.equal_range(name);
  return NameRange(first, last);
}

template <typename SymbolType>
typename SymbolList<SymbolType>::AddressRange SymbolList<SymbolType>::handles_at_address(u32 address) const
  requires SymbolType::HAS_ADDRESS_INDEX
{
  link_added_addresses();
  const auto [first, last] = m_by_address.equal_range(address);
  return AddressRange(first, last);
}

template <typename SymbolType>
SymbolHandle SymbolList<SymbolType>::handle_at_address(u32 address) const
  requires SymbolType::HAS_ADDRESS_INDEX
{
  link_added_addresses();
  const auto first = m_by_address.lower_bound(address);
  return first == m_by_address.end() || first->first != address ? SymbolHandle() : first->second;
}

template <typename SymbolType>
SymbolHandle SymbolList<SymbolType>::first_handle_after_address(u32 address) const
  requires SymbolType::HAS_ADDRESS_INDEX
{
  link_added_addresses();
  const auto after = m_by_address.upper_bound(address);
  return after == m_by_address.end() ? SymbolHandle() : after->second;
}

template <typename SymbolType>
SymbolType* SymbolList<SymbolType>::symbol_covering(u32 address)
  requires SymbolType::HAS_ADDRESS_INDEX
{
  return const_cast<SymbolType*>(covering(address));
}

template <typename SymbolType>
const SymbolType* SymbolList<SymbolType>::symbol_covering(u32 address) const
  requires SymbolType::HAS_ADDRESS_INDEX
{
  return covering(address);
}

template <typename SymbolType>
const SymbolType* SymbolList<SymbolType>::covering(u32 address) const
{
  link_added_addresses();
  auto after = m_by_address.upper_bound(address);
  if (after == m_by_address.begin())
    return nullptr;
  const SymbolType* symbol = find_by_handle(std::prev(after)->second);
  // The end wraps around at 2^32, as the guest's addresses do.
  if (!symbol || address >= symbol->m_start_address + symbol->m_byte_size)
    return nullptr;
  return symbol;
}

template <typename SymbolType>
bool SymbolList<SymbolType>::relocate_symbol(SymbolHandle handle, u32 new_address)
  requires(SymbolType::KIND == KIND_FUNCTION)
{
  SymbolType* symbol = find_by_handle(handle);
  if (!symbol)
    return false;
  if (symbol->m_start_address == new_address)
    return true;
  link_added_addresses();
  unlink_address(symbol->m_start_address, handle);
  symbol->m_start_address = new_address;
  if (new_address != 0xFFFFFFFF)
    m_by_address.emplace(new_address, handle);
  return true;
}

template <typename SymbolType>
void SymbolList<SymbolType>::absorb(SymbolList& other)
{
  m_by_address.clear();
  m_by_name.clear();
  std::vector<SymbolType> lhs = std::move(m_symbols);
  std::vector<SymbolType> rhs = std::move(other.m_symbols);
  other.clear();

  m_symbols.clear();
  m_symbols.reserve(lhs.size() + rhs.size());
  auto next_lhs = lhs.begin();
  auto next_rhs = rhs.begin();
  while (next_lhs != lhs.end() || next_rhs != rhs.end())
  {
    // Equal handles cannot happen, as handles come from one counter per kind.
    const bool take_rhs = next_lhs == lhs.end() ||
                          (next_rhs != rhs.end() && next_lhs->handle() >= next_rhs->handle());
    m_symbols.emplace_back(std::move(take_rhs ? *next_rhs++ : *next_lhs++));
  }
  m_linked_addresses = m_linked_names = 0;
  SYB_CHECK(m_symbols.size() == lhs.size() + rhs.size());
}

template <typename SymbolType>
void SymbolList<SymbolType>::sweep_marked()
{
  link_added_addresses();
  link_added_names();
  for (const SymbolType& symbol : m_symbols)
  {
    if (!symbol.is_marked())
      continue;
    if constexpr (HAS_ADDRESS_INDEX)
      unlink_address(symbol.m_start_address, symbol.handle());
    if constexpr (HAS_NAME_INDEX)
      unlink_name(symbol.m_symbol_name, symbol.handle());
  }
  std::erase_if(m_symbols, [](const SymbolType& symbol) { return symbol.is_marked(); });
  m_linked_addresses = m_linked_names = m_symbols.size();
}

template <typename SymbolType>
void SymbolList<SymbolType>::clear()
{
  m_symbols.clear();
  m_by_address.clear();
  m_by_name.clear();
  m_linked_addresses = m_linked_names = 0;
}

namespace {

// Enters (key, position) pairs, sorted, into a multimap: equal keys keep the order they were
// added in, after the entries already there. Into an empty index each goes at the end.
template <typename Map, typename Key, typename Value>
void enter_sorted(Map& index, std::vector<std::pair<Key, u32>>& keys, Value&& value_at)
{
  std::sort(keys.begin(), keys.end());
  const bool at_end = index.empty();
  for (const auto& [key, position] : keys)
  {
    if (at_end)
      index.emplace_hint(index.end(), key, value_at(position));
    else
      index.emplace(key, value_at(position));
  }
}

} // namespace

template <typename SymbolType>
void SymbolList<SymbolType>::link_added_addresses() const
{
  if (m_linked_addresses == m_symbols.size())
    return;
  if constexpr (HAS_ADDRESS_INDEX)
  {
    std::vector<std::pair<u32, u32>> keys;
    for (size_t i = m_linked_addresses; i < m_symbols.size(); i++)
      if (m_symbols[i].m_start_address != 0xFFFFFFFF)
        keys.emplace_back(m_symbols[i].m_start_address, static_cast<u32>(i));
    enter_sorted(m_by_address, keys, [this](u32 position) { return m_symbols[position].handle(); });
  }
  m_linked_addresses = m_symbols.size();
}

template <typename SymbolType>
void SymbolList<SymbolType>::link_added_names() const
{
  if (m_linked_names == m_symbols.size())
    return;
  if constexpr (HAS_NAME_INDEX)
  {
    std::vector<std::pair<std::string_view, u32>> keys;
    for (size_t i = m_linked_names; i < m_symbols.size(); i++)
      keys.emplace_back(m_symbols[i].m_symbol_name, static_cast<u32>(i));
    enter_sorted(m_by_name, keys, [this](u32 position) { return m_symbols[position].handle(); });
  }
  m_linked_names = m_symbols.size();
}

template <typename SymbolType>
void SymbolList<SymbolType>::unlink_address(u32 address, SymbolHandle handle)
{
  const auto [first, last] = m_by_address.equal_range(address);
  const auto entry = std::find_if(first, last, [&](const auto& e) { return e.second == handle; });
  if (entry != last)
    m_by_address.erase(entry);
}

template <typename SymbolType>
void SymbolList<SymbolType>::unlink_name(const std::string& name, SymbolHandle handle)
{
  const auto [first, last] = m_by_name.equal_range(name);
  const auto entry = std::find_if(first, last, [&](const auto& e) { return e.second == handle; });
  if (entry != last)
    m_by_name.erase(entry);
}

template class SymbolList<DataTypeSymbol>;
template class SymbolList<FunctionSymbol>;
template class SymbolList<GlobalVariableSymbol>;
template class SymbolList<LabelSymbol>;
template class SymbolList<LocalVariableSymbol>;
template class SymbolList<ModuleSymbol>;
template class SymbolList<ParameterVariableSymbol>;
template class SymbolList<SectionSymbol>;
template class SymbolList<SourceFileSymbol>;
template class SymbolList<SymbolSourceSymbol>;

} // namespace syb
