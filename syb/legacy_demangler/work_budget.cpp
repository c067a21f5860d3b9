#include "syb/legacy_demangler/work_budget.h"

#include <libiberty.h>

#include <cstring>

namespace syb::legacy_demangler {

namespace {

thread_local WorkBudgetScope* t_running_call = nullptr;

} // namespace

WorkBudgetScope::WorkBudgetScope()
  : m_outer(t_running_call)
{
  t_running_call = this;
}

WorkBudgetScope::~WorkBudgetScope()
{
  t_running_call = m_outer;
}

void charge_work(std::size_t bytes)
{
  WorkBudgetScope* call = t_running_call;
  if (call == nullptr)
    return;
  if (bytes > WORK_BUDGET_BYTES - call->m_used)
    throw WorkBudgetExceeded{};
  call->m_used += bytes;
}

void* work_alloc(std::size_t bytes)
{
  charge_work(bytes);
  return xmalloc(bytes);
}

void* work_realloc(void* block, std::size_t old_bytes, std::size_t new_bytes)
{
  if (new_bytes > old_bytes)
    charge_work(new_bytes - old_bytes);
  return xrealloc(block, new_bytes);
}

char* work_dup(const char* bytes, std::size_t n)
{
  charge_work(n + 1);
  return static_cast<char*>(xmemdup(bytes, n, n + 1));
}

char* work_strdup(const char* s)
{
  return work_dup(s, std::strlen(s));
}

} // namespace syb::legacy_demangler
