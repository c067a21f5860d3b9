#include "syb/legacy_demangler/readers.h"

#include <libiberty.h>

#include <cstring>
#include <iterator>

// GNAT (Ada) link names: package and subprogram names joined by "__", with operator, attribute
// and suffix forms.
namespace syb::legacy_demangler {

namespace {

struct Encoding
{
  const char* encoded;
  const char* text;
};

constexpr Encoding kOperators[] = {
  {"Oabs", "abs"}, {"Oand", "and"}, {"Omod", "mod"}, {"Onot", "not"}, {"Oor", "or"},
  {"Orem", "rem"}, {"Oxor", "xor"}, {"Oeq", "="}, {"One", "/="}, {"Olt", "<"},
  {"Ole", "<="}, {"Ogt", ">"}, {"Oge", ">="}, {"Oadd", "+"}, {"Osubtract", "-"},
  {"Oconcat", "&"}, {"Omultiply", "*"}, {"Odivide", "/"}, {"Oexpon", "**"},
};

constexpr Encoding kSpecialSuffixes[] = {
  {"_elabb", "'Elab_Body"}, {"_elabs", "'Elab_Spec"}, {"_size", "'Size"},
  {"_alignment", "'Alignment"}, {"_assign", ".\":=\""},
};

const Encoding* find_prefix(const Encoding* table, std::size_t size, const char* p)
{
  for (std::size_t i = 0; i < size; i++)
    if (starts_with(p, table[i].encoded))
      return &table[i];
  return nullptr;
}

bool is_letter(char c)
{
  return is_lower(c) || (c >= 'A' && c <= 'Z');
}

bool is_identifier_char(char c)
{
  return is_lower(c) || is_digit(c);
}

// An identifier or an "O" operator name; false when neither is there.
bool read_entity(const char*& p, DemangleText& out)
{
  if (is_lower(*p))
  {
    text_append_char(out, *p++);
    while (is_identifier_char(*p) || (*p == '_' && is_identifier_char(p[1])))
      text_append_char(out, *p++);
    return true;
  }
  const Encoding* op = find_prefix(kOperators, std::size(kOperators), p);
  if (op == nullptr)
    return false;
  text_append_char(out, '"');
  text_append(out, op->text);
  text_append_char(out, '"');
  p += std::strlen(op->encoded);
  return true;
}

void skip_body_nesting(const char*& p)
{
  p++; // "X"
  while (*p == 'n' || *p == 'b')
    p++;
}

enum class Step
{
  next_entity,
  complete,
  not_gnat,
  check_end,
};

// What follows an entity, up to the next entity or the end of the name.
Step read_after_entity(const char*& p, DemangleText& out)
{
  if (p[0] == 'T' && p[1] == 'K')
  {
    if (p[2] == 'B' && p[3] == '\0')
      return Step::complete;
    if (p[2] == '_' && p[3] == '_')
    {
      text_append_char(out, '.');
      p += 4;
      return Step::next_entity;
    }
    return Step::not_gnat;
  }
  if (*p == 'E')
    return Step::not_gnat;
  if ((*p == 'P' || *p == 'N') && p[1] == '\0')
    return Step::complete;
  if (*p == 'S' && p[1] == '\0')
    return Step::not_gnat;
  if (*p == 'X')
    skip_body_nesting(p);
  if (p[0] == 'S' && is_letter(p[1]) && (p[2] == '_' || p[2] == '\0'))
  {
    const char* attribute = p[1] == 'I' ? "'Input" : p[1] == 'O' ? "'Output" : p[1] == 'R' ? "'Read"
                          : p[1] == 'W' ? "'Write" : nullptr;
    if (attribute == nullptr)
      return Step::not_gnat;
    text_append(out, attribute);
    p += 2;
  }
  if (*p == 'D' && is_letter(p[1]))
  {
    if (p[1] == 'F')
      text_append(out, ".Finalize");
    else if (p[1] == 'A')
      text_append(out, ".Adjust");
    else
      return Step::not_gnat;
    return Step::complete;
  }
  if (*p == '_')
  {
    if (p[1] == '_' && is_digit(p[2]))
    {
      // An overloading number, then perhaps a body nesting.
      p += 2;
      while (is_digit(*p) || (*p == '_' && is_digit(p[1])))
        p++;
      if (*p == 'X')
        skip_body_nesting(p);
    }
    else if (p[1] == '_' && p[2] == '_' && p[3] != '_')
    {
      const Encoding* suffix = find_prefix(kSpecialSuffixes, std::size(kSpecialSuffixes), p + 2);
      if (suffix == nullptr)
        return Step::not_gnat;
      text_append(out, suffix->text);
      return Step::complete;
    }
    else if (p[1] == '_')
    {
      text_append_char(out, '.');
      p += 2;
      return Step::next_entity;
    }
    else if ((p[1] == 'B' || p[1] == 'E') && is_digit(p[2]))
    {
      // An entry body or barrier evaluation: digits and "s" at the very end.
      const char* q = p + 2;
      while (is_digit(*q))
        q++;
      return (q[0] == 's' && q[1] == '\0') ? Step::complete : Step::not_gnat;
    }
    else
    {
      return Step::not_gnat;
    }
  }
  if (p[0] == '.' && is_digit(p[1]))
  {
    p++;
    while (is_digit(*p))
      p++;
  }
  return Step::check_end;
}

} // namespace

char* demangle_gnat(const char* mangled)
{
  const char* name = starts_with(mangled, "_ada_") ? mangled + 5 : mangled;
  if (is_lower(*name))
  {
    DemangleText out;
    const char* p = name;
    for (;;)
    {
      if (!read_entity(p, out))
        break;
      const Step step = read_after_entity(p, out);
      if (step == Step::next_entity)
        continue;
      if (step == Step::complete || (step == Step::check_end && *p == '\0'))
        return text_finish(out);
      break;
    }
  }
  if (*name == '<')
    return xstrdup(name);
  DemangleText bracketed;
  text_append_char(bracketed, '<');
  text_append(bracketed, name);
  text_append_char(bracketed, '>');
  return text_finish(bracketed);
}

} // namespace syb::legacy_demangler
