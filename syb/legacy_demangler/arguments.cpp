#include "syb/legacy_demangler/readers.h"
#include "syb/legacy_demangler/work_budget.h"

#include <utility>

// Argument lists with their back references ("T", "N") and repeats ("n").
namespace syb::legacy_demangler {

namespace {

// The index of a back reference: a short count, or in the ARM-like styles a full count once ten
// or more types are remembered; those styles count from 1.
int read_type_index(const DemangleState& state, const char*& cursor)
{
  int index;
  if (in_style(state, GROUP_WIDE_INDEX) && state.arg_types.count >= 10)
  {
    index = read_count(cursor);
    if (index <= 0)
      return -1;
  }
  else
  {
    index = read_short_count(cursor);
    if (index == -1)
      return -1;
  }
  if (in_style(state, GROUP_ARM_FAMILY))
    index--;
  return index;
}

} // namespace

bool read_arguments(DemangleState& state, const char*& cursor, DemangleText& output)
{
  const bool params = (state.options & LEGACY_OPT_PARAMS) != 0;
  if (params)
  {
    text_append_char(output, '(');
    if (*cursor == '\0')
      text_append(output, "void");
  }
  bool first = true;
  while ((*cursor != '\0' && *cursor != '_' && *cursor != 'e') || state.repeat_count > 0)
  {
    if (*cursor == 'N' || *cursor == 'T')
    {
      int repeats = 1;
      if (*cursor++ == 'N')
      {
        repeats = read_short_count(cursor);
        if (repeats == -1)
          return false;
      }
      const int index = read_type_index(state, cursor);
      if (index < 0 || index >= state.arg_types.count)
        return false;
      // Repeats still pending are copies of the last argument; the remembered text is read r
      // times after them.
      while (state.repeat_count > 0 || repeats-- > 0)
      {
        if (params && !first)
          text_append(output, ", ");
        const char* p = state.arg_types.items[index];
        push_type_in_use(state, index);
        const bool ok = read_argument(state, p);
        pop_type_in_use(state);
        if (!ok)
          return false;
        if (params)
          text_append_text(output, state.last_argument);
        first = false;
      }
    }
    else
    {
      if (params && !first)
        text_append(output, ", ");
      if (!read_argument(state, cursor))
        return false;
      if (params)
        text_append_text(output, state.last_argument);
      first = false;
    }
  }
  if (*cursor == 'e')
  {
    cursor++;
    if (params)
    {
      if (!first)
        text_append_char(output, ',');
      text_append(output, "...");
    }
  }
  if (params)
    text_append_char(output, ')');
  return true;
}

bool read_argument(DemangleState& state, const char*& cursor)
{
  if (state.repeat_count > 0)
  {
    // A repeat is a copy of the last argument's text, whether printed or not: it counts
    // against the work budget like one, so that billions of repeats end early.
    state.repeat_count--;
    charge_work(state.last_argument.length() + 1);
    return state.has_last_argument;
  }
  if (*cursor == 'n')
  {
    cursor++;
    const int repeats = read_count(cursor);
    if (repeats <= 0)
      return false;
    if (repeats > 9)
    {
      if (*cursor != '_')
        return false;
      cursor++;
    }
    state.repeat_count = repeats;
    return read_argument(state, cursor);
  }
  const char* start = cursor;
  DemangleText type;
  if (read_type(state, cursor, type) == TYPE_NONE)
  {
    text_free(state.last_argument);
    state.has_last_argument = false;
    return false;
  }
  state.last_argument = std::move(type);
  state.has_last_argument = true;
  remember_argument_type(state, start, static_cast<int>(cursor - start));
  return true;
}

bool read_nested_arguments(DemangleState& state, const char*& cursor, DemangleText& output)
{
  NestingGuard guard(state);
  if (!guard.within_limit())
    return false;
  state.remember_off++;
  DemangleText saved_last_argument = std::move(state.last_argument);
  const bool saved_has_last_argument = std::exchange(state.has_last_argument, false);
  const int saved_repeat_count = std::exchange(state.repeat_count, 0);
  const bool ok = read_arguments(state, cursor, output);
  state.last_argument = std::move(saved_last_argument);
  state.has_last_argument = saved_has_last_argument;
  state.repeat_count = saved_repeat_count;
  state.remember_off--;
  return ok;
}

} // namespace syb::legacy_demangler
