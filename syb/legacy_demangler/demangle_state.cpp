#include "syb/legacy_demangler/demangle_state.h"

#include "syb/legacy_demangler/work_budget.h"

#include <libiberty.h>

#include <cstdlib>
#include <cstring>

namespace syb::legacy_demangler {

namespace {

constexpr int kTableCapacityGuard = 1 << 30;
constexpr int kIndexStackCapacityGuard = 1431655764;

// Makes room for one more entry.
void table_grow(StringTable& table, int first_capacity)
{
  if (table.count < table.capacity)
    return;
  int capacity = first_capacity;
  if (table.capacity > 0)
  {
    if (table.capacity >= kTableCapacityGuard)
      xmalloc_failed(static_cast<std::size_t>(table.capacity) * 2 * sizeof(char*));
    capacity = table.capacity * 2;
  }
  table.items = static_cast<char**>(work_realloc(table.items, sizeof(char*) * static_cast<std::size_t>(table.capacity),
                                                 sizeof(char*) * static_cast<std::size_t>(capacity)));
  table.capacity = capacity;
}

void table_copy(StringTable& destination, const StringTable& source)
{
  table_free(destination);
  if (source.items == nullptr)
    return;
  destination.items = static_cast<char**>(work_alloc(sizeof(char*) * static_cast<std::size_t>(source.capacity)));
  destination.capacity = source.capacity;
  // Counted entry by entry, so that a copy cut short by the work budget frees only what it made.
  for (int i = 0; i < source.count; i++)
  {
    destination.items[i] = source.items[i] ? work_strdup(source.items[i]) : nullptr;
    destination.count = i + 1;
  }
}

} // namespace

NestingGuard::NestingGuard(DemangleState& state)
  : m_state(state)
{
  ++m_state.nesting_depth;
  m_within_limit = (m_state.options & LEGACY_OPT_NO_DEPTH_LIMIT) || m_state.nesting_depth <= LEGACY_DEPTH_LIMIT;
}

NestingGuard::~NestingGuard()
{
  --m_state.nesting_depth;
}

DemangleState::~DemangleState()
{
  discard_work_tables(*this);
  drop_class_tables(*this);
}

int read_count(const char*& cursor)
{
  if (!is_digit(*cursor))
    return -1;
  int count = 0;
  while (is_digit(*cursor))
  {
    const int digit = *cursor - '0';
    if (count > (2147483647 - digit) / 10)
    {
      while (is_digit(*cursor))
        cursor++;
      return -1;
    }
    count = count * 10 + digit;
    cursor++;
  }
  return count;
}

int read_short_count(const char*& cursor)
{
  if (!is_digit(*cursor))
    return -1;
  const char* run_end = cursor + 1;
  while (is_digit(*run_end))
    run_end++;
  if (run_end > cursor + 1 && *run_end == '_')
  {
    const int count = read_count(cursor);
    cursor++; // the "_" after the run
    return count;
  }
  return *cursor++ - '0';
}

int read_count_with_underscores(const char*& cursor)
{
  if (is_digit(*cursor))
    return *cursor++ - '0';
  if (*cursor != '_')
    return -1;
  cursor++;
  const int count = read_count(cursor);
  if (*cursor != '_')
    return -1;
  cursor++;
  return count;
}

void table_push_copy(StringTable& table, const char* bytes, std::size_t n, int first_capacity)
{
  table_grow(table, first_capacity);
  table.items[table.count] = bytes ? work_dup(bytes, n) : nullptr;
  table.count++;
}

void table_store_copy(StringTable& table, int index, const char* bytes, std::size_t n)
{
  char* copy = work_dup(bytes, n);
  free(table.items[index]);
  table.items[index] = copy;
}

void table_clear(StringTable& table)
{
  for (int i = 0; i < table.count; i++)
  {
    free(table.items[i]);
    table.items[i] = nullptr;
  }
  table.count = 0;
}

void table_free(StringTable& table)
{
  table_clear(table);
  free(table.items);
  table.items = nullptr;
  table.capacity = 0;
}

void remember_argument_type(DemangleState& state, const char* start, int length)
{
  if (state.remember_off != 0)
    return;
  table_push_copy(state.arg_types, start, static_cast<std::size_t>(length), 3);
}

void remember_class_prefix(DemangleState& state, const DemangleText& name)
{
  table_push_copy(state.class_prefixes, name.empty() ? "" : name.begin, name.length(), 5);
}

int register_base_name(DemangleState& state)
{
  table_push_copy(state.base_names, nullptr, 0, 5);
  return state.base_names.count - 1;
}

void store_base_name(DemangleState& state, int slot, const DemangleText& name)
{
  table_store_copy(state.base_names, slot, name.empty() ? "" : name.begin, name.length());
}

void forget_argument_types(DemangleState& state)
{
  table_clear(state.arg_types);
}

void push_type_in_use(DemangleState& state, int index)
{
  IndexStack& stack = state.types_in_use;
  if (stack.count == stack.capacity)
  {
    int capacity = 4;
    if (stack.capacity > 0)
    {
      if (stack.capacity >= kIndexStackCapacityGuard)
        xmalloc_failed(sizeof(int) * static_cast<std::size_t>(stack.capacity) * 3 / 2);
      capacity = stack.capacity < 16 ? stack.capacity * 2 : stack.capacity + stack.capacity / 2;
    }
    stack.items = static_cast<int*>(work_realloc(stack.items, sizeof(int) * static_cast<std::size_t>(stack.capacity),
                                                 sizeof(int) * static_cast<std::size_t>(capacity)));
    stack.capacity = capacity;
  }
  stack.items[stack.count++] = index;
}

void pop_type_in_use(DemangleState& state)
{
  state.types_in_use.count--;
}

bool type_in_use(const DemangleState& state, int index)
{
  for (int i = 0; i < state.types_in_use.count; i++)
    if (state.types_in_use.items[i] == index)
      return true;
  return false;
}

void discard_work_tables(DemangleState& state)
{
  table_free(state.arg_types);
  table_free(state.template_args);
  free(state.types_in_use.items);
  state.types_in_use = IndexStack{};
  text_free(state.last_argument);
  state.has_last_argument = false;
}

void drop_class_tables(DemangleState& state)
{
  table_free(state.class_prefixes);
  table_free(state.base_names);
}

void copy_state(DemangleState& destination, const DemangleState& source)
{
  discard_work_tables(destination);
  drop_class_tables(destination);
  destination.options = source.options;
  table_copy(destination.arg_types, source.arg_types);
  table_copy(destination.class_prefixes, source.class_prefixes);
  table_copy(destination.base_names, source.base_names);
  destination.ctor_pending = source.ctor_pending;
  destination.dtor_pending = source.dtor_pending;
  destination.static_member = source.static_member;
  destination.template_start = source.template_start;
  destination.member_qualifiers = source.member_qualifiers;
  destination.import_stub = source.import_stub;
  table_copy(destination.template_args, source.template_args);
  destination.remember_off = source.remember_off;
  destination.has_last_argument = source.has_last_argument;
  text_copy(destination.last_argument, source.last_argument);
  destination.repeat_count = source.repeat_count;
  if (source.types_in_use.count > 0)
  {
    const std::size_t bytes = sizeof(int) * static_cast<std::size_t>(source.types_in_use.capacity);
    destination.types_in_use.items = static_cast<int*>(work_alloc(bytes));
    std::memcpy(destination.types_in_use.items, source.types_in_use.items, bytes);
    destination.types_in_use.count = source.types_in_use.count;
    destination.types_in_use.capacity = source.types_in_use.capacity;
  }
  destination.nesting_depth = source.nesting_depth;
}

} // namespace syb::legacy_demangler
