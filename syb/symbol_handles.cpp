#include "syb/symbol_handles.h"

#include <atomic>
#include <bit>

namespace syb {

namespace {

// Never reset: clearing or destroying a database does not make its handles free again.
std::atomic<u32> handle_counters[10];

std::atomic<u32>& counter_of(SymbolKind kind)
{
  return handle_counters[std::countr_zero(static_cast<u32>(kind))];
}

} // namespace

SymbolHandle allocate_symbol_handle(SymbolKind kind)
{
  std::atomic<u32>& counter = counter_of(kind);
  u32 handle = counter.load();
  do
  {
    if (handle == SymbolHandle::INVALID)
      return SymbolHandle();
  } while (!counter.compare_exchange_weak(handle, handle + 1));
  return SymbolHandle(handle);
}

void set_handle_counter_for_testing(SymbolKind kind, u32 next)
{
  counter_of(kind).store(next);
}

} // namespace syb
