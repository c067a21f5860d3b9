#include "syb/legacy_demangler/readers.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

// Class names of the ARM-like styles: HP "X" templates, ARM and EDG class templates, the
// anonymous namespace, and ARM virtual tables.
namespace syb::legacy_demangler {

namespace {

// LEGACY_OPT_PARAMS is on while template arguments are read, whatever the caller asked for.
class ForcedParams
{
public:
  explicit ForcedParams(DemangleState& state)
    : m_state(state)
    , m_saved(state.options)
  {
    m_state.options |= LEGACY_OPT_PARAMS;
  }
  ~ForcedParams() { m_state.options = m_saved; }
  ForcedParams(const ForcedParams&) = delete;
  ForcedParams& operator=(const ForcedParams&) = delete;

private:
  DemangleState& m_state;
  int m_saved;
};

// An HP integral constant after "U" or "S".
bool read_hp_constant(const char*& cursor, DemangleText& argument)
{
  const bool is_unsigned = *cursor++ == 'U';
  if (*cursor == 'N')
  {
    text_append_char(argument, '-');
    cursor++;
  }
  else if (*cursor == 'P')
  {
    cursor++;
  }
  else if (*cursor == 'M')
  {
    text_append(argument, "-2147483648");
    cursor++;
    return true;
  }
  else
  {
    return false;
  }
  if (!is_digit(*cursor))
    return false;
  while (is_digit(*cursor))
    text_append_char(argument, *cursor++);
  if (is_unsigned)
    text_append_char(argument, 'U');
  return true;
}

// An HP named literal after "A": a length and a name demangled on its own.
bool read_hp_literal(const DemangleState& state, const char*& cursor, DemangleText& argument)
{
  cursor++;
  const int n = read_count(cursor);
  if (n <= 0 || !count_fits(cursor, n))
    return false;
  text_append_char(argument, '&');
  append_demangled_piece(state, cursor, static_cast<std::size_t>(n), argument);
  cursor += n;
  return true;
}

void read_hp_template(DemangleState& state, const char*& cursor, std::size_t n, DemangleText& output)
{
  const char* specialization = static_cast<const char*>(std::memchr(cursor, '<', n));
  text_append_bytes(output, cursor, specialization ? static_cast<std::size_t>(specialization - cursor) : n);
  cursor += n + 1;
  if (state.template_start == -1)
    state.template_start = static_cast<int>(output.length());
  ForcedParams forced(state);
  text_append_char(output, '<');
  for (;;)
  {
    DemangleText argument;
    bool ok;
    if (*cursor == 'T')
    {
      cursor++;
      ok = read_type(state, cursor, argument) != TYPE_NONE;
    }
    else if (*cursor == 'U' || *cursor == 'S')
      ok = read_hp_constant(cursor, argument);
    else if (*cursor == 'A')
      ok = read_hp_literal(state, cursor, argument);
    else
      break;
    if (!ok)
      break;
    text_append_text(output, argument);
    if (*cursor == '\0' || *cursor == '_')
      break;
    text_append_char(output, ',');
  }
  text_append_char(output, '>');
  if (*cursor == '_')
    cursor++;
}

// A count after the anchor whose digits are followed by "_", and which counts exactly the
// characters from that "_" to the end of the segment. The arguments start after the "_".
const char* template_arguments_start(const char* after_anchor, const char* segment_end, bool* count_valid)
{
  const char* p = after_anchor;
  const int count = read_count(p);
  *count_valid = count != -1;
  if (count == -1 || *p != '_' || segment_end - p != count)
    return nullptr;
  return p + 1;
}

// A numeric literal: an optional sign and at least one digit.
bool read_numeric_literal(const char*& cursor, DemangleText& argument)
{
  if (*cursor == '-')
    text_append_char(argument, *cursor++);
  else if (*cursor == '+')
    cursor++;
  if (!is_digit(*cursor))
    return false;
  while (is_digit(*cursor))
    text_append_char(argument, *cursor++);
  return true;
}

// Finds the ARM or EDG class template in the segment: its anchor and where its arguments start.
bool find_class_template(const DemangleState& state, const char* cursor, const char* segment_end,
                         const char** anchor, const char** arguments)
{
  if (in_style(state, GROUP_TEMPLATE_PT))
  {
    if (const char* pt = std::strstr(cursor, "__pt__"))
    {
      bool count_valid = false;
      *arguments = template_arguments_start(pt + 6, segment_end, &count_valid);
      if (*arguments != nullptr)
      {
        *anchor = pt;
        return true;
      }
      if (!count_valid)
        return false;
    }
  }
  if (!in_style(state, GROUP_TEMPLATE_EDG))
    return false;
  bool count_valid = false;
  for (const char* marker : {"__tm__", "__ps__", "__pt__"})
  {
    if (const char* found = std::strstr(cursor, marker))
    {
      *anchor = found;
      *arguments = template_arguments_start(found + 6, segment_end, &count_valid);
      return *arguments != nullptr;
    }
  }
  if (const char* found = std::strstr(cursor, "__S"))
  {
    *anchor = found;
    *arguments = template_arguments_start(found + 3, segment_end, &count_valid);
    return *arguments != nullptr;
  }
  return false;
}

// Reads the template's arguments; false when an argument's type read nothing, which leaves the
// segment unread.
bool read_class_template(DemangleState& state, const char*& cursor, const char* segment_end, const char* anchor,
                         const char* arguments, DemangleText& output)
{
  text_append_bytes(output, cursor, static_cast<std::size_t>(anchor - cursor));
  if (state.template_start == -1)
    state.template_start = static_cast<int>(output.length());
  ForcedParams forced(state);
  text_append_char(output, '<');
  const char* p = arguments;
  bool wrote_argument = false;
  while (p < segment_end)
  {
    DemangleText argument;
    bool ok;
    if (*p == 'X')
    {
      p++;
      DemangleText type;
      ok = read_type(state, p, type) != TYPE_NONE;
      if (ok)
      {
        text_append_char(argument, '(');
        text_append_text(argument, type);
        text_append_char(argument, ')');
        ok = *p == 'L';
        if (ok)
        {
          p++;
          ok = read_numeric_literal(p, argument);
        }
      }
    }
    else if (*p == 'L')
    {
      p++;
      ok = read_numeric_literal(p, argument);
    }
    else
    {
      const char* before = p;
      ok = read_type(state, p, argument) != TYPE_NONE;
      if (ok && p == before)
        return false;
    }
    if (!ok)
      break;
    text_append_text(output, argument);
    text_append_char(output, ',');
    wrote_argument = true;
  }
  if (p >= segment_end && wrote_argument)
    text_truncate(output, output.length() - 1);
  text_append_char(output, '>');
  cursor = segment_end;
  return true;
}

bool is_anonymous_namespace(const char* p, std::size_t n)
{
  return n > 10 && std::strncmp(p, "_GLOBAL_", 8) == 0 && is_marker(p[8]) && p[9] == 'N' && p[10] == p[8];
}

} // namespace

void read_class_segment(DemangleState& state, const char*& cursor, std::size_t n, DemangleText& output)
{
  if ((state.options & LEGACY_STYLE_HP) && cursor[n] == 'X')
  {
    read_hp_template(state, cursor, n, output);
    return;
  }
  const char* segment_end = cursor + n;
  const char* anchor = nullptr;
  const char* arguments = nullptr;
  // A template's anchor and count lie inside the segment, so a segment without "__" holds none
  // (whatever anchors the rest of the name holds).
  const bool may_hold_template = std::string_view(cursor, n).find("__") != std::string_view::npos;
  if (may_hold_template && find_class_template(state, cursor, segment_end, &anchor, &arguments))
  {
    read_class_template(state, cursor, segment_end, anchor, arguments, output);
    return;
  }
  if (is_anonymous_namespace(cursor, n))
  {
    text_append(output, "{anonymous}");
  }
  else
  {
    text_append_bytes(output, cursor, n);
    if (state.template_start == -1)
      state.template_start = 0;
  }
  cursor += n;
}

bool read_arm_vtable(const char*& cursor, DemangleText& output)
{
  if (!starts_with(cursor, "__vtbl__"))
    return false;
  const char* const pieces = cursor + 8;
  // Every piece must be a count and that many characters before anything is written.
  for (const char* p = pieces; *p != '\0';)
  {
    const int n = read_count(p);
    if (!count_fits(p, n))
      return false;
    p += n;
    if (starts_with(p, "__"))
      p += 2;
  }
  const char* p = pieces;
  while (*p != '\0')
  {
    const int n = read_count(p);
    text_prepend_bytes(output, p, static_cast<std::size_t>(n));
    p += n;
    if (starts_with(p, "__"))
    {
      text_prepend(output, "::");
      p += 2;
    }
  }
  text_append(output, " virtual table");
  cursor = p;
  return true;
}

} // namespace syb::legacy_demangler
