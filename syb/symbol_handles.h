#pragma once

#include "syb/util.h"

#include <compare>

namespace syb {

// One bit per symbol kind, in the order of the database's lists, so that a set of kinds is their OR.
enum SymbolKind : u32
{
  KIND_DATA_TYPE = 1 << 0,
  KIND_FUNCTION = 1 << 1,
  KIND_GLOBAL_VARIABLE = 1 << 2,
  KIND_LABEL = 1 << 3,
  KIND_LOCAL_VARIABLE = 1 << 4,
  KIND_MODULE = 1 << 5,
  KIND_PARAMETER_VARIABLE = 1 << 6,
  KIND_SECTION = 1 << 7,
  KIND_SOURCE_FILE = 1 << 8,
  KIND_SYMBOL_SOURCE = 1 << 9,
};
inline constexpr u32 ALL_SYMBOL_KINDS = (1 << 10) - 1;
// A symbol of these kinds at an address keeps an importer from adding another there.
inline constexpr u32 DUPLICATE_KINDS = KIND_FUNCTION | KIND_GLOBAL_VARIABLE | KIND_LOCAL_VARIABLE;

// A symbol's number within its kind. Handles of different kinds are independent numbers.
class SymbolHandle
{
public:
  static constexpr u32 INVALID = 0xFFFFFFFF;

  constexpr SymbolHandle() = default;
  constexpr explicit SymbolHandle(u32 value)
    : m_value(value)
  {
  }

  constexpr bool valid() const { return m_value != INVALID; }
  constexpr u32 value() const { return m_value; }

  friend constexpr auto operator<=>(SymbolHandle, SymbolHandle) = default;

private:
  u32 m_value = INVALID;
};

// Draws the next handle of the kind from its process-wide counter, so that handles never repeat
// within a kind, even across databases and threads. Invalid once the kind has run out.
SymbolHandle allocate_symbol_handle(SymbolKind kind);

// For tests only: sets the next handle the kind's counter gives out (0xFFFFFFFF exhausts it).
void set_handle_counter_for_testing(SymbolKind kind, u32 next);

} // namespace syb
