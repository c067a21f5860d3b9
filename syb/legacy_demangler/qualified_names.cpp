#include "syb/legacy_demangler/readers.h"

#include <utility>

// "Q" names (a count of qualifiers, each a class, template or earlier prefix) and "K" references
// to a prefix seen before.
namespace syb::legacy_demangler {

namespace {

bool append_class_prefix(const DemangleState& state, const char*& cursor, DemangleText& name)
{
  const int index = read_count_with_underscores(cursor);
  if (index < 0 || index >= state.class_prefixes.count)
    return false;
  text_append(name, state.class_prefixes.items[index]);
  return true;
}

// EDG qualifiers are whole names of their own: a length and that many characters. They do not
// count as the last component that names a constructor.
bool append_edg_qualifier(const DemangleState& state, const char*& cursor, DemangleText& name)
{
  const int n = read_count(cursor);
  if (!count_fits(cursor, n))
    return false;
  append_demangled_piece(state, cursor, static_cast<std::size_t>(n), name);
  cursor += n;
  return true;
}

} // namespace

bool read_qualified_name(DemangleState& state, const char*& cursor, DemangleText& output, bool is_function_name,
                         bool append)
{
  NestingGuard guard(state);
  if (!guard.within_limit())
    return false;
  const int slot = register_base_name(state);
  const bool function_name = is_function_name && ((state.ctor_pending & 1) || (state.dtor_pending & 1));
  DemangleText name;
  DemangleText last;
  const char* p = cursor;

  if (*p == 'K')
  {
    p++;
    if (!append_class_prefix(state, p, name))
      return false;
  }
  else
  {
    int qualifiers;
    if (p[1] == '_')
    {
      p++;
      qualifiers = read_count_with_underscores(p);
      if (qualifiers == -1)
        return false;
    }
    else if (p[1] >= '1' && p[1] <= '9')
    {
      qualifiers = p[1] - '0';
      p += 2;
      if (*p == '_')
        p++;
    }
    else
    {
      return false;
    }

    for (int i = 0; i < qualifiers; i++)
    {
      if (*p == '_')
        p++;
      // Only a template or a type names the last component; a prefix or an EDG piece leaves
      // it empty.
      text_truncate(last, 0);
      bool remembered = true;
      if (*p == 't')
      {
        if (!read_template(state, p, name, &last, true, false))
          return false;
      }
      else if (*p == 'K')
      {
        p++;
        if (!append_class_prefix(state, p, name))
          return false;
        remembered = false;
      }
      else if (state.options & LEGACY_STYLE_EDG)
      {
        if (!append_edg_qualifier(state, p, name))
          return false;
      }
      else
      {
        DemangleText type;
        if (read_type(state, p, type) == TYPE_NONE)
          return false;
        text_append_text(name, type);
        last = std::move(type);
      }
      if (remembered)
        remember_class_prefix(state, name);
      if (i + 1 < qualifiers)
        text_append(name, scope_separator(state));
    }
  }

  store_base_name(state, slot, name);
  if (function_name)
  {
    // A constructor or destructor named after its class.
    text_append(name, scope_separator(state));
    if (state.dtor_pending & 1)
      text_append(name, "~");
    text_append_text(name, last);
  }
  if (append)
  {
    text_append_text(output, name);
  }
  else
  {
    if (!output.empty())
      text_append(name, scope_separator(state));
    text_prepend_text(output, name);
  }
  cursor = p;
  return true;
}

} // namespace syb::legacy_demangler
