#include "syb/legacy_demangler/readers.h"

#include <cstdio>
#include <cstring>

// Types: modifiers into a declarator, then the base type.
namespace syb::legacy_demangler {

namespace {

struct FundamentalType
{
  char code;
  const char* text;
  TypeKind kind;
};

constexpr FundamentalType kFundamentalTypes[] = {
  {'v', "void", TYPE_INTEGRAL},   {'x', "long long", TYPE_INTEGRAL}, {'l', "long", TYPE_INTEGRAL},
  {'i', "int", TYPE_INTEGRAL},    {'s', "short", TYPE_INTEGRAL},     {'b', "bool", TYPE_BOOLEAN},
  {'c', "char", TYPE_CHARACTER},  {'w', "wchar_t", TYPE_CHARACTER},  {'r', "long double", TYPE_REAL},
  {'d', "double", TYPE_REAL},     {'f', "float", TYPE_REAL},
};

const char* qualifier_word(char code)
{
  switch (code)
  {
    case 'C':
      return "const";
    case 'V':
      return "volatile";
    case 'u':
      return "__restrict";
    default:
      return nullptr;
  }
}

void append_word(DemangleText& text, const char* word)
{
  text_append_blank(text);
  text_append(text, word);
}

void wrap_pointer_declarator(DemangleText& declarator)
{
  if (!declarator.empty() && (declarator.begin[0] == '*' || declarator.begin[0] == '&'))
  {
    text_prepend(declarator, "(");
    text_append(declarator, ")");
  }
}

// "I" followed by two hexadecimal digits or "_", up to 36 of them and "_": an integer of that many
// bits.
bool read_sized_integer(const char*& cursor, DemangleText& result)
{
  if (*cursor == 'G')
  {
    cursor++;
    if (!is_digit(*cursor))
      return false;
  }
  cursor++;
  char digits[37] = {};
  if (*cursor == '_')
  {
    cursor++;
    const char* end = cursor;
    while (*end != '\0' && *end != '_' && end - cursor < 36)
      end++;
    if (*end != '_')
      return false;
    std::memcpy(digits, cursor, static_cast<std::size_t>(end - cursor));
    cursor = end + 1;
  }
  else
  {
    const std::size_t n = cursor[0] == '\0' ? 0 : cursor[1] == '\0' ? 1 : 2;
    std::memcpy(digits, cursor, n);
    cursor += n;
  }
  unsigned bits = 0;
  std::sscanf(digits, "%x", &bits);
  char text[32];
  std::snprintf(text, sizeof(text), "int%u_t", bits);
  append_word(result, text);
  return true;
}

bool read_fundamental_type(DemangleState& state, const char*& cursor, DemangleText& result, TypeKind* kind)
{
  for (;; cursor++)
  {
    if (*cursor == 'U')
      append_word(result, "unsigned");
    else if (*cursor == 'S')
      append_word(result, "signed");
    else if (*cursor == 'J')
      append_word(result, "__complex");
    else if (const char* word = qualifier_word(*cursor))
    {
      // Qualifiers go in front of what the prefixes wrote: "const unsigned".
      if (state.options & LEGACY_OPT_QUALIFIERS)
      {
        if (!result.empty())
          text_prepend(result, " ");
        text_prepend(result, word);
      }
    }
    else
      break;
  }

  const char c = *cursor;
  if (c == '\0' || c == '_')
    return true;
  for (const FundamentalType& type : kFundamentalTypes)
  {
    if (type.code == c)
    {
      cursor++;
      append_word(result, type.text);
      if (*kind == TYPE_NONE)
        *kind = type.kind;
      return true;
    }
  }
  if (c == 'I' || c == 'G')
    return read_sized_integer(cursor, result);
  if (is_digit(c))
  {
    const int slot = register_base_name(state);
    const int n = read_count(cursor);
    if (!count_fits(cursor, n))
      return false;
    DemangleText name;
    read_class_segment(state, cursor, static_cast<std::size_t>(n), name);
    store_base_name(state, slot, name);
    text_append_blank(result);
    text_append_text(result, name);
    return true;
  }
  if (c == 't')
  {
    DemangleText name;
    if (!read_template(state, cursor, name, nullptr, true, true))
      return false;
    text_append_text(result, name);
    return true;
  }
  return false;
}

// "M": a pointer to a member function, its class and its argument list.
bool read_member_function_pointer(DemangleState& state, const char*& cursor, DemangleText& declarator)
{
  cursor++;
  text_append(declarator, ")");
  if (*cursor != 'Q')
    text_prepend(declarator, scope_separator(state));
  if (is_digit(*cursor))
  {
    const int n = read_count(cursor);
    if (!count_fits(cursor, n))
      return false;
    text_prepend_bytes(declarator, cursor, static_cast<std::size_t>(n));
    cursor += n;
  }
  else if (*cursor == 'X' || *cursor == 'Y' || *cursor == 't')
  {
    DemangleText name;
    const bool ok = *cursor == 't' ? read_template(state, cursor, name, nullptr, true, true)
                                   : read_type(state, cursor, name) != TYPE_NONE;
    if (!ok)
      return false;
    text_prepend_text(declarator, name);
  }
  else if (*cursor == 'Q')
  {
    if (!read_qualified_name(state, cursor, declarator, false, false))
      return false;
  }
  else
  {
    return false;
  }
  text_prepend(declarator, "(");

  const char* qualifier = qualifier_word(*cursor);
  if (qualifier != nullptr)
    cursor++;
  if (*cursor != 'F')
    return false;
  cursor++;
  if (!read_nested_arguments(state, cursor, declarator))
    return false;
  if (*cursor != '_')
    return false;
  cursor++;
  if (qualifier != nullptr && (state.options & LEGACY_OPT_QUALIFIERS))
    append_word(declarator, qualifier);
  return true;
}

} // namespace

TypeKind read_type(DemangleState& state, const char*& cursor, DemangleText& result)
{
  NestingGuard guard(state);
  if (!guard.within_limit())
    return TYPE_NONE;
  const char* p = cursor;
  // After a "T" the rest of the type is read from a remembered text; the name's cursor then
  // stays right after the index.
  const char* resume = nullptr;
  int pushed = 0;
  DemangleText declarator;
  TypeKind kind = TYPE_NONE;
  bool ok = true;
  for (bool modifiers = true; ok && modifiers;)
  {
    switch (*p)
    {
      case 'P':
      case 'p':
        p++;
        if (!(state.options & LEGACY_OPT_JAVA))
          text_prepend(declarator, "*");
        if (kind == TYPE_NONE)
          kind = TYPE_POINTER;
        break;
      case 'R':
        p++;
        text_prepend(declarator, "&");
        if (kind == TYPE_NONE)
          kind = TYPE_REFERENCE;
        break;
      case 'O':
        p++;
        text_prepend(declarator, "&&");
        if (kind == TYPE_NONE)
          kind = TYPE_RVALUE_REFERENCE;
        break;
      case 'A':
        p++;
        wrap_pointer_declarator(declarator);
        text_append(declarator, "[");
        if (*p != '_')
          ok = read_template_value(state, p, declarator, TYPE_INTEGRAL);
        if (*p == '_')
          p++;
        text_append(declarator, "]");
        break;
      case 'T':
      {
        p++;
        const int index = read_short_count(p);
        // A type is never expanded inside itself.
        if (index < 0 || index >= state.arg_types.count || type_in_use(state, index))
        {
          ok = false;
          break;
        }
        push_type_in_use(state, index);
        pushed++;
        if (resume == nullptr)
          resume = p;
        p = state.arg_types.items[index];
        break;
      }
      case 'F':
        p++;
        wrap_pointer_declarator(declarator);
        ok = read_nested_arguments(state, p, declarator);
        if (ok && *p == '_')
          p++;
        else if (*p != '\0')
          ok = false;
        break;
      case 'M':
        ok = read_member_function_pointer(state, p, declarator);
        break;
      case 'G':
        p++;
        break;
      case 'C':
      case 'V':
      case 'u':
        if (state.options & LEGACY_OPT_QUALIFIERS)
        {
          if (!declarator.empty())
            text_prepend(declarator, " ");
          text_prepend(declarator, qualifier_word(*p));
        }
        p++;
        break;
      default:
        modifiers = false;
        break;
    }
  }

  if (ok)
  {
    switch (*p)
    {
      case 'Q':
      case 'K':
        ok = read_qualified_name(state, p, result, false, true);
        break;
      case 'B':
      {
        p++;
        const int index = read_short_count(p);
        ok = index >= 0 && index < state.base_names.count;
        if (ok)
          text_append(result, state.base_names.items[index]);
        break;
      }
      case 'X':
      case 'Y':
        p++;
        ok = read_template_param(state, p, result);
        break;
      default:
        ok = read_fundamental_type(state, p, result, &kind);
        break;
    }
  }
  if (ok && !declarator.empty())
  {
    text_append_char(result, ' ');
    text_append_text(result, declarator);
  }
  while (pushed-- > 0)
    pop_type_in_use(state);
  cursor = resume ? resume : p;
  if (!ok)
    return TYPE_NONE;
  return kind == TYPE_NONE ? TYPE_INTEGRAL : kind;
}

} // namespace syb::legacy_demangler
