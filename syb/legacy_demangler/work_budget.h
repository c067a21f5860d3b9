#pragma once

#include <cstddef>

namespace syb::legacy_demangler {

// The memory one call may allocate in all, freed or not. A short hostile name can ask for
// billions of repeats, back references that double at every level, or a retry at each of
// thousands of separators; the budget makes such a name give null quickly instead of running the
// process out of memory or time. Real names use a few kilobytes.
inline constexpr std::size_t WORK_BUDGET_BYTES = std::size_t{4} << 20;

struct WorkBudgetExceeded
{
};

// Opened by each entry for the length of the call; allocations on this thread are charged to it.
class WorkBudgetScope
{
public:
  WorkBudgetScope();
  ~WorkBudgetScope();
  WorkBudgetScope(const WorkBudgetScope&) = delete;
  WorkBudgetScope& operator=(const WorkBudgetScope&) = delete;

private:
  std::size_t m_used = 0;
  WorkBudgetScope* m_outer;

  friend void charge_work(std::size_t bytes);
};

// Throws WorkBudgetExceeded when the running call's budget is used up; the entry catches it and
// returns null.
void charge_work(std::size_t bytes);

// libiberty's allocation functions, charged to the budget first.
void* work_alloc(std::size_t bytes);
void* work_realloc(void* block, std::size_t old_bytes, std::size_t new_bytes);
char* work_dup(const char* bytes, std::size_t n); // NUL-terminated copy
char* work_strdup(const char* s);

} // namespace syb::legacy_demangler
