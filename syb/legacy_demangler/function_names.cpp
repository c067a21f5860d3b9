#include "syb/legacy_demangler/readers.h"
#include "syb/legacy_demangler/work_budget.h"

#include <cstring>

// Function names before the "__" separator, with the operator and conversion forms, and the
// operator names of member-function lists.
namespace syb::legacy_demangler {

namespace {

struct OperatorRow
{
  const char* code;
  const char* text;
};

// Searched in this order. The texts of new and delete begin with a space and "sizeof " ends with
// one, so that "operator" joined to them reads naturally.
constexpr OperatorRow kOperatorTable[] = {
  {"nw", " new"}, {"dl", " delete"}, {"new", " new"}, {"delete", " delete"}, {"vn", " new []"},
  {"vd", " delete []"}, {"as", "="}, {"ne", "!="}, {"eq", "=="}, {"ge", ">="}, {"gt", ">"},
  {"le", "<="}, {"lt", "<"}, {"plus", "+"}, {"pl", "+"}, {"apl", "+="}, {"minus", "-"},
  {"mi", "-"}, {"ami", "-="}, {"mult", "*"}, {"ml", "*"}, {"amu", "*="}, {"aml", "*="},
  {"convert", "+"}, {"negate", "-"}, {"trunc_mod", "%"}, {"md", "%"}, {"amd", "%="},
  {"trunc_div", "/"}, {"dv", "/"}, {"adv", "/="}, {"truth_andif", "&&"}, {"aa", "&&"},
  {"truth_orif", "||"}, {"oo", "||"}, {"truth_not", "!"}, {"nt", "!"}, {"postincrement", "++"},
  {"pp", "++"}, {"postdecrement", "--"}, {"mm", "--"}, {"bit_ior", "|"}, {"or", "|"},
  {"aor", "|="}, {"bit_xor", "^"}, {"er", "^"}, {"aer", "^="}, {"bit_and", "&"}, {"ad", "&"},
  {"aad", "&="}, {"bit_not", "~"}, {"co", "~"}, {"call", "()"}, {"cl", "()"},
  {"alshift", "<<"}, {"ls", "<<"}, {"als", "<<="}, {"arshift", ">>"}, {"rs", ">>"},
  {"ars", ">>="}, {"component", "->"}, {"pt", "->"}, {"rf", "->"}, {"indirect", "*"},
  {"method_call", "->()"}, {"addr", "&"}, {"array", "[]"}, {"vc", "[]"}, {"compound", ", "},
  {"cm", ", "}, {"cond", "?:"}, {"cn", "?:"}, {"max", ">?"}, {"mx", ">?"}, {"min", "<?"},
  {"mn", "<?"}, {"nop", ""}, {"rm", "->*"}, {"sz", "sizeof "},
};
static_assert(sizeof(kOperatorTable) / sizeof(kOperatorTable[0]) == 79);

bool is_operator_code_start(const char* s, std::size_t length)
{
  return length >= 4 && s[0] == '_' && s[1] == '_' && is_lower(s[2]) && is_lower(s[3]);
}

} // namespace

// The operator and conversion forms of a function name, as a new text; null when the text is no
// such form (or its code or type is unknown).
char* operator_form(DemangleState& state, const char* name, std::size_t length)
{
  DemangleText result;
  if (length >= 3 && name[0] == 'o' && name[1] == 'p' && is_marker(name[2]))
  {
    const bool assign = length >= 10 && std::strncmp(name + 3, "assign_", 7) == 0;
    const char* code = name + (assign ? 10 : 3);
    const char* text = find_operator(code, length - static_cast<std::size_t>(code - name));
    if (text == nullptr)
      return nullptr;
    text_append(result, "operator");
    text_append(result, text);
    if (assign)
      text_append(result, "=");
    return text_finish(result);
  }
  // Conversion operators: "type", a marker and the type, or "__op" and the type.
  const bool type_form = length >= 5 && std::strncmp(name, "type", 4) == 0 && is_marker(name[4]);
  if (type_form || std::strncmp(name, "__op", 4) == 0)
  {
    const char* p = name + (type_form ? 5 : 4);
    DemangleText type;
    if (read_type(state, p, type) == TYPE_NONE)
      return nullptr;
    text_append(result, "operator ");
    text_append_text(result, type);
    return text_finish(result);
  }
  if (is_operator_code_start(name, length))
  {
    const char* text = nullptr;
    if (length == 4)
      text = find_operator(name + 2, 2);
    else if (name[2] == 'a' && length == 5)
      text = find_operator(name + 2, 3);
    if (text == nullptr)
      return nullptr;
    text_append(result, "operator");
    text_append(result, text);
    return text_finish(result);
  }
  return nullptr;
}

const char* find_operator(const char* code, std::size_t length)
{
  for (const OperatorRow& row : kOperatorTable)
    if (std::strlen(row.code) == length && std::strncmp(row.code, code, length) == 0)
      return row.text;
  return nullptr;
}

const char* find_operator_prefix(const char* text, std::size_t* code_length)
{
  for (const OperatorRow& row : kOperatorTable)
  {
    const std::size_t n = std::strlen(row.code);
    if (std::strncmp(row.code, text, n) == 0)
    {
      *code_length = n;
      return row.text;
    }
  }
  return nullptr;
}

bool try_function_separators(DemangleState& state, const char*& cursor, const char* separator, DemangleText& output)
{
  if (separator[2] == '\0')
    return false;
  if (in_style(state, GROUP_ARM_FAMILY) || std::strstr(separator + 2, "__") == nullptr)
    return read_function_name(state, cursor, separator, output);

  // Names may contain "__" themselves: try each later separator until a signature reads.
  const char* const start = cursor;
  DemangleText saved_output;
  text_copy(saved_output, output);
  DemangleState saved_state;
  copy_state(saved_state, state);
  for (;;)
  {
    if (read_function_name(state, cursor, separator, output) && read_signature(state, cursor, output))
      return true;
    cursor = start;
    text_copy(output, saved_output);
    copy_state(state, saved_state);
    const char* next = std::strstr(separator + 2, "__");
    if (next == nullptr)
      return false;
    while (next[2] == '_')
      next++;
    if (next[2] == '\0')
      return false;
    separator = next;
  }
}

bool read_function_name(DemangleState& state, const char*& cursor, const char* separator, DemangleText& output)
{
  text_append_bytes(output, cursor, static_cast<std::size_t>(separator - cursor));
  cursor = separator + 2;

  if ((state.options & LEGACY_STYLE_HP) && *cursor == 'X')
    read_class_segment(state, cursor, 0, output);
  if (in_style(state, GROUP_ARM_FAMILY))
  {
    if (text_equals(output, "__ct") || text_equals(output, "__dt"))
    {
      (output.begin[2] == 'c' ? state.ctor_pending : state.dtor_pending)++;
      text_truncate(output, 0);
      return true;
    }
  }

  // Only names beginning "op", "type" or "__" can be operator or conversion forms.
  if (text_starts_with(output, "op") || text_starts_with(output, "type") || text_starts_with(output, "__"))
  {
    const OwnedText name(text_dup(output));
    if (const OwnedText replaced{operator_form(state, name.get(), output.length())})
    {
      text_truncate(output, 0);
      text_append(output, replaced.get());
    }
  }
  return !text_equals(output, ".");
}

} // namespace syb::legacy_demangler

namespace syb {

char* legacy_demangle_operator(const char* name, int options)
{
  if (name == nullptr)
    return nullptr;
  legacy_demangler::WorkBudgetScope budget;
  try
  {
    legacy_demangler::DemangleState state;
    state.options = options;
    return legacy_demangler::operator_form(state, name, std::strlen(name));
  }
  catch (const legacy_demangler::WorkBudgetExceeded&)
  {
    return nullptr;
  }
}

} // namespace syb
