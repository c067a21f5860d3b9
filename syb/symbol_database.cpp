#include "syb/symbol_database.h"

#include <type_traits>

namespace syb {

namespace {

// Calls `visit` with each list that has an address index and whose kind is in `kinds`, and with
// that kind, in list order, until it returns true.
template <typename Visitor>
void visit_addressed_lists(const SymbolDatabase& database, u32 kinds, Visitor&& visit)
{
  bool done = false;
  database.for_each_list([&](const auto& list) {
    using List = std::remove_cvref_t<decltype(list)>;
    if constexpr (List::HAS_ADDRESS_INDEX)
    {
      if (!done && (kinds & List::KIND))
        done = visit(list, List::KIND);
    }
  });
}

const Symbol* found(const Symbol* symbol, SymbolKind kind, SymbolKind* kind_out)
{
  if (symbol && kind_out)
    *kind_out = kind;
  return symbol;
}

} // namespace

const Symbol* SymbolDatabase::symbol_at_address(u32 address, u32 kinds, SymbolKind* kind_out) const
{
  const Symbol* result = nullptr;
  visit_addressed_lists(*this, kinds, [&](const auto& list, SymbolKind kind) {
    result = found(list.find_by_handle(list.handle_at_address(address)), kind, kind_out);
    return result != nullptr;
  });
  return result;
}

const Symbol* SymbolDatabase::next_symbol_after(u32 address, u32 kinds, SymbolKind* kind_out) const
{
  const Symbol* result = nullptr;
  visit_addressed_lists(*this, kinds, [&](const auto& list, SymbolKind kind) {
    // Only the first entry above the address counts in each list.
    const auto* symbol = list.find_by_handle(list.first_handle_after_address(address));
    if (symbol && (!result || symbol->m_start_address < result->m_start_address))
      result = found(symbol, kind, kind_out);
    return false;
  });
  return result;
}

const Symbol* SymbolDatabase::symbol_covering(u32 address, u32 kinds, SymbolKind* kind_out) const
{
  const Symbol* result = nullptr;
  visit_addressed_lists(*this, kinds, [&](const auto& list, SymbolKind kind) {
    result = found(list.symbol_covering(address), kind, kind_out);
    return result != nullptr;
  });
  return result;
}

const Symbol* SymbolDatabase::symbol_named(const std::string& name, u32 kinds, SymbolKind* kind_out) const
{
  const Symbol* result = nullptr;
  visit_addressed_lists(*this, kinds, [&](const auto& list, SymbolKind kind) {
    using List = std::remove_cvref_t<decltype(list)>;
    if constexpr (List::HAS_NAME_INDEX)
    {
      const auto entries = list.handles_named(name);
      if (!entries.empty())
        result = found(list.find_by_handle(entries.begin()->second), kind, kind_out);
    }
    return result != nullptr;
  });
  return result;
}

size_t SymbolDatabase::total_symbols() const
{
  size_t total = 0;
  for_each_list([&](const auto& list) { total += list.size(); });
  return total;
}

} // namespace syb
