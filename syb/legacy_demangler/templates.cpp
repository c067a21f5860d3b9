#include "syb/legacy_demangler/readers.h"

#include "syb/legacy_demangler/work_budget.h"

#include <cstring>

// GNU templates: "t" class templates and "H" function templates, template-template parameter
// lists, and the values of non-type arguments.
namespace syb::legacy_demangler {

namespace {

// The known value of a template parameter, or "T%d" while it is not known.
bool append_template_param(const DemangleState& state, const char*& cursor, DemangleText& output)
{
  const int index = read_count_with_underscores(cursor);
  if (index == -1 || index >= state.template_args.count)
    return false;
  if (read_count_with_underscores(cursor) == -1)
    return false;
  if (state.template_args.items[index] != nullptr)
    text_append(output, state.template_args.items[index]);
  else
    text_append_param_index(output, index);
  return true;
}

void create_template_args(DemangleState& state, int count)
{
  table_free(state.template_args);
  if (count <= 0)
    return;
  state.template_args.items = static_cast<char**>(work_alloc(sizeof(char*) * static_cast<std::size_t>(count)));
  for (int i = 0; i < count; i++)
    state.template_args.items[i] = nullptr;
  state.template_args.count = count;
  state.template_args.capacity = count;
}

void store_template_arg(DemangleState& state, int index, const DemangleText& value)
{
  table_store_copy(state.template_args, index, value.empty() ? "" : value.begin, value.length());
}

// The class template's name: a length and the characters, or a template-template parameter.
bool read_template_name(DemangleState& state, const char*& cursor, DemangleText& output, DemangleText* raw_name,
                        bool* java_array)
{
  if (*cursor == 'z')
  {
    cursor++;
    if (*cursor == '\0')
      return false;
    cursor++;
    DemangleText name;
    if (!append_template_param(state, cursor, name))
      return false;
    text_append_text(output, name);
    if (raw_name)
      text_append_text(*raw_name, name);
    return true;
  }
  const int length = read_count(cursor);
  if (length <= 0 || !count_fits(cursor, length))
    return false;
  *java_array = (state.options & LEGACY_OPT_JAVA) && std::strncmp(cursor, "JArray1Z", 8) == 0;
  if (!*java_array)
    text_append_bytes(output, cursor, static_cast<std::size_t>(length));
  if (raw_name)
    text_append_bytes(*raw_name, cursor, static_cast<std::size_t>(length));
  cursor += length;
  return true;
}

bool read_template_argument(DemangleState& state, const char*& cursor, DemangleText& output, bool is_type, int index)
{
  if (*cursor == 'Z')
  {
    cursor++;
    DemangleText type;
    if (read_type(state, cursor, type) == TYPE_NONE)
      return false;
    text_append_text(output, type);
    if (!is_type)
      store_template_arg(state, index, type);
    return true;
  }
  if (*cursor == 'z')
  {
    cursor++;
    if (!read_template_template_param(state, cursor, output))
      return false;
    const int length = read_count(cursor);
    if (length <= 0 || !count_fits(cursor, length))
      return false;
    text_append_char(output, ' ');
    text_append_bytes(output, cursor, static_cast<std::size_t>(length));
    if (!is_type)
    {
      DemangleText value;
      text_append_bytes(value, cursor, static_cast<std::size_t>(length));
      store_template_arg(state, index, value);
    }
    cursor += length;
    return true;
  }
  DemangleText value_type;
  const TypeKind kind = read_type(state, cursor, value_type);
  if (kind == TYPE_NONE)
    return false;
  if (is_type)
    return read_template_value(state, cursor, output, kind);
  DemangleText value;
  if (!read_template_value(state, cursor, value, kind))
    return false;
  store_template_arg(state, index, value);
  text_append_text(output, value);
  return true;
}

// An optional "m" for a minus sign.
void read_minus(const char*& cursor, DemangleText& output)
{
  if (*cursor == 'm')
  {
    text_append_char(output, '-');
    cursor++;
  }
}

void copy_digits(const char*& cursor, DemangleText& output)
{
  while (is_digit(*cursor))
    text_append_char(output, *cursor++);
}

bool read_integral_value(DemangleState& state, const char*& cursor, DemangleText& output)
{
  if (*cursor == 'E')
    return read_expression(state, cursor, output, TYPE_INTEGRAL);
  if (*cursor == 'Q' || *cursor == 'K')
    return read_qualified_name(state, cursor, output, false, true);
  bool negative = false;
  int value;
  if (cursor[0] == '_' && cursor[1] == 'm')
  {
    cursor += 2;
    negative = true;
    value = read_count(cursor);
    if (*cursor == '_')
      cursor++;
  }
  else if (cursor[0] == '_')
  {
    cursor++;
    value = read_count(cursor);
    if (value == -1 || *cursor != '_')
      return false;
    cursor++;
  }
  else
  {
    if (*cursor == 'm')
    {
      cursor++;
      negative = true;
    }
    value = read_count(cursor);
  }
  if (value == -1)
    return false;
  // The sign is written as it stands, so "m0" reads "-0".
  if (negative)
    text_append_char(output, '-');
  text_append_int(output, value);
  return true;
}

bool read_pointer_value(DemangleState& state, const char*& cursor, DemangleText& output, TypeKind kind)
{
  if (*cursor == 'Q')
    return read_qualified_name(state, cursor, output, false, true);
  const int length = read_count(cursor);
  if (!count_fits(cursor, length))
    return false;
  if (length == 0)
  {
    text_append(output, "0");
    return true;
  }
  if (kind == TYPE_POINTER)
    text_append_char(output, '&');
  append_demangled_piece(state, cursor, static_cast<std::size_t>(length), output);
  cursor += length;
  return true;
}

} // namespace

bool read_template_param(DemangleState& state, const char*& cursor, DemangleText& output)
{
  return append_template_param(state, cursor, output);
}

bool read_template(DemangleState& state, const char*& cursor, DemangleText& output, DemangleText* raw_name,
                   bool is_type, bool remember)
{
  NestingGuard guard(state);
  if (!guard.within_limit())
    return false;
  cursor++; // "t" or "H"
  bool java_array = false;
  if (is_type && !read_template_name(state, cursor, output, raw_name, &java_array))
    return false;
  if (!java_array)
    text_append_char(output, '<');

  const int count = read_short_count(cursor);
  if (count == -1)
    return false;
  if (!is_type)
    create_template_args(state, count);
  bool ok = count != 0;
  for (int i = 0; ok && i < count; i++)
  {
    if (i > 0)
      text_append(output, ", ");
    ok = read_template_argument(state, cursor, output, is_type, i);
  }
  if (java_array)
  {
    text_append(output, "[]");
  }
  else
  {
    if (output.last() == '>')
      text_append_char(output, ' ');
    text_append_char(output, '>');
  }
  if (is_type && remember)
  {
    const int slot = register_base_name(state);
    store_base_name(state, slot, output);
  }
  return ok;
}

bool read_template_template_param(DemangleState& state, const char*& cursor, DemangleText& output)
{
  NestingGuard guard(state);
  if (!guard.within_limit())
    return false;
  text_append(output, "template <");
  int count = read_short_count(cursor);
  if (count == -1)
    count = 0;
  bool ok = true;
  for (int i = 0; ok && i < count; i++)
  {
    if (i > 0)
      text_append(output, ", ");
    if (*cursor == 'Z')
    {
      cursor++;
      text_append(output, "class");
    }
    else if (*cursor == 'z')
    {
      cursor++;
      ok = read_template_template_param(state, cursor, output);
    }
    else
    {
      DemangleText type;
      ok = read_type(state, cursor, type) != TYPE_NONE;
      text_append_text(output, type);
    }
  }
  if (output.last() == '>')
    text_append_char(output, ' ');
  text_append(output, "> class");
  return ok;
}

bool read_template_value(DemangleState& state, const char*& cursor, DemangleText& output, TypeKind kind)
{
  if (*cursor == 'Y')
  {
    cursor++;
    return append_template_param(state, cursor, output);
  }
  switch (kind)
  {
    case TYPE_INTEGRAL:
      return read_integral_value(state, cursor, output);
    case TYPE_CHARACTER:
    {
      read_minus(cursor, output);
      const int code = read_count(cursor);
      if (code <= 0)
        return false;
      text_append_char(output, '\'');
      text_append_char(output, static_cast<char>(code));
      text_append_char(output, '\'');
      return true;
    }
    case TYPE_BOOLEAN:
    {
      const int value = read_count(cursor);
      if (value != 0 && value != 1)
        return false;
      text_append(output, value ? "true" : "false");
      return true;
    }
    case TYPE_REAL:
      read_minus(cursor, output);
      copy_digits(cursor, output);
      if (*cursor == '.')
      {
        text_append_char(output, *cursor++);
        copy_digits(cursor, output);
      }
      if (*cursor == 'e')
      {
        text_append_char(output, *cursor++);
        copy_digits(cursor, output);
      }
      return true;
    case TYPE_POINTER:
    case TYPE_REFERENCE:
    case TYPE_RVALUE_REFERENCE:
      return read_pointer_value(state, cursor, output, kind);
    case TYPE_NONE:
      break;
  }
  return false;
}

bool read_expression(DemangleState& state, const char*& cursor, DemangleText& output, TypeKind kind)
{
  NestingGuard guard(state);
  if (!guard.within_limit())
    return false;
  text_append_char(output, '(');
  cursor++; // "E"
  for (bool first = true; *cursor != '\0' && *cursor != 'W'; first = false)
  {
    if (!first)
    {
      std::size_t code_length = 0;
      const char* text = find_operator_prefix(cursor, &code_length);
      if (text == nullptr)
        return false;
      text_append_char(output, ' ');
      text_append(output, text);
      text_append_char(output, ' ');
      cursor += code_length;
    }
    if (!read_template_value(state, cursor, output, kind))
      return false;
  }
  if (*cursor != 'W')
    return false;
  text_append_char(output, ')');
  cursor++;
  return true;
}

} // namespace syb::legacy_demangler
