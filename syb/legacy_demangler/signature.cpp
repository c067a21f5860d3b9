#include "syb/legacy_demangler/readers.h"

#include <cstring>

// What follows the function name: class and template names, qualifiers and the argument list.
namespace syb::legacy_demangler {

namespace {

constexpr const char* kMemberQualifierTexts[8] = {
  "", "const", "volatile", "const volatile", "__restrict", "const __restrict", "volatile __restrict",
  "const volatile __restrict",
};

// A class name in a signature: a count and that many characters, which also name a constructor
// or destructor still waiting for its class.
bool read_class_name(DemangleState& state, const char*& cursor, const char* remembered_start, DemangleText& output)
{
  state.template_start = -1;
  const int slot = register_base_name(state);
  const char* start = remembered_start ? remembered_start : cursor;
  const char* p = cursor;
  const int n = read_count(p);
  if (!count_fits(p, n))
    return false;
  DemangleText name;
  read_class_segment(state, p, static_cast<std::size_t>(n), name);
  if ((state.ctor_pending & 1) || (state.dtor_pending & 1))
  {
    // A constructor or destructor is named without the class template's arguments.
    std::size_t length = name.length();
    if (state.template_start != 0 && state.template_start != -1)
      length = static_cast<std::size_t>(state.template_start) < length ? static_cast<std::size_t>(state.template_start)
                                                                        : length;
    text_prepend_bytes(output, name.begin, length);
    if (state.dtor_pending & 1)
    {
      text_prepend(output, "~");
      state.dtor_pending--;
    }
    else
    {
      state.ctor_pending--;
    }
  }
  remember_class_prefix(state, name);
  store_base_name(state, slot, name);
  text_prepend(output, scope_separator(state));
  text_prepend_text(output, name);
  remember_argument_type(state, start, static_cast<int>(p - start));
  cursor = p;
  return true;
}

bool read_signature_template(DemangleState& state, const char*& cursor, const char* remembered_start,
                             DemangleText& output)
{
  const char* start = remembered_start ? remembered_start : cursor;
  DemangleText name;
  DemangleText raw_name;
  if (!read_template(state, cursor, name, &raw_name, true, true))
    return false;
  remember_argument_type(state, start, static_cast<int>(cursor - start));
  text_append(name, scope_separator(state));
  text_prepend_text(output, name);
  if (state.dtor_pending & 1)
  {
    text_prepend(raw_name, "~");
    text_append_text(output, raw_name);
    state.dtor_pending--;
  }
  if ((state.ctor_pending & 1) || (state.dtor_pending & 1))
  {
    text_append_text(output, raw_name);
    state.ctor_pending--;
  }
  return true;
}

} // namespace

bool read_signature(DemangleState& state, const char*& cursor, DemangleText& output)
{
  bool function_done = false;
  bool expect_arguments = false;
  bool expect_return_type = false;
  const char* remembered_start = nullptr;
  const bool gnu = in_style(state, GROUP_GNU);
  bool ok = true;

  while (ok && *cursor != '\0')
  {
    const char c = *cursor;
    switch (c)
    {
      case 'Q':
      case 'K':
      {
        const char* start = cursor;
        ok = read_qualified_name(state, cursor, output, true, false);
        if (ok && c == 'Q')
          remember_argument_type(state, start, static_cast<int>(cursor - start));
        remembered_start = nullptr;
        if (gnu)
          expect_arguments = true;
        break;
      }
      case 'S':
        if (remembered_start == nullptr)
          remembered_start = cursor;
        state.static_member = 1;
        cursor++;
        break;
      case 'C':
      case 'V':
      case 'u':
        if (remembered_start == nullptr)
          remembered_start = cursor;
        state.member_qualifiers |= c == 'C' ? 1 : c == 'V' ? 2 : 4;
        cursor++;
        break;
      case 'L':
        // HP local classes: the number up to the next "_" says nothing the text shows.
        if (state.options & LEGACY_STYLE_HP)
        {
          const char* underscore = std::strchr(cursor, '_');
          ok = underscore != nullptr;
          if (ok)
            cursor = underscore + 1;
        }
        else
        {
          ok = false;
        }
        break;
      case 'B':
      {
        DemangleText type;
        ok = read_type(state, cursor, type) != TYPE_NONE;
        if (ok)
        {
          text_append(type, scope_separator(state));
          text_prepend_text(output, type);
          expect_arguments = true;
        }
        remembered_start = nullptr;
        break;
      }
      case 'F':
        cursor++;
        if (in_style(state, GROUP_ARM_FAMILY))
          forget_argument_types(state);
        ok = read_arguments(state, cursor, output);
        function_done = true;
        if (ok && in_style(state, LEGACY_STYLE_AUTO | LEGACY_STYLE_EDG) && *cursor == '_')
        {
          // The return type of a template function: read and dropped.
          cursor++;
          DemangleText return_type;
          ok = read_type(state, cursor, return_type) != TYPE_NONE;
        }
        remembered_start = nullptr;
        break;
      case 't':
        ok = read_signature_template(state, cursor, remembered_start, output);
        remembered_start = nullptr;
        expect_arguments = true;
        break;
      case '_':
        if (gnu && expect_return_type)
        {
          cursor++;
          DemangleText return_type;
          ok = read_type(state, cursor, return_type) != TYPE_NONE;
          if (ok)
          {
            text_append_blank(return_type);
            text_prepend_text(output, return_type);
          }
        }
        else if (state.options & LEGACY_STYLE_HP)
        {
          // An alternate entry point number.
          cursor++;
          while (is_digit(*cursor))
            cursor++;
        }
        else
        {
          ok = false;
        }
        break;
      default:
        if (c == 'H' && gnu)
        {
          ok = read_template(state, cursor, output, nullptr, false, false);
          if (ok && *cursor == '\0')
            ok = false;
          if (ok)
          {
            if (!(state.ctor_pending & 1))
              expect_return_type = true;
            cursor++;
          }
        }
        else if (is_digit(c))
        {
          ok = read_class_name(state, cursor, remembered_start, output);
          remembered_start = nullptr;
          if (ok && in_style(state, GROUP_GNU | LEGACY_STYLE_EDG) && *cursor != 'F')
            expect_arguments = true;
        }
        else if (gnu)
        {
          ok = read_arguments(state, cursor, output);
          function_done = true;
        }
        else
        {
          ok = false;
        }
        break;
    }
    if (ok && expect_arguments)
    {
      if (in_style(state, GROUP_FORGET_BEFORE_ARGUMENTS))
        forget_argument_types(state);
      ok = read_arguments(state, cursor, output);
      function_done = true;
      expect_arguments = false;
    }
  }

  if (!ok)
    return false;
  if (gnu && !function_done)
    ok = read_arguments(state, cursor, output);
  if (ok && (state.options & LEGACY_OPT_PARAMS))
  {
    if (state.static_member)
      text_append(output, " static");
    if (state.member_qualifiers != 0)
    {
      text_append_blank(output);
      if (state.member_qualifiers > 0 && state.member_qualifiers < 8)
        text_append(output, kMemberQualifierTexts[state.member_qualifiers]);
    }
  }
  return ok;
}

} // namespace syb::legacy_demangler
