#include "syb/legacy_demangler/LegacyDemanglerDifferences.h"

#include <cctype>
#include <regex>
#include <string_view>

namespace {

bool contains(std::string_view text, std::string_view part)
{
  return text.find(part) != std::string_view::npos;
}

bool starts_with(std::string_view text, std::string_view prefix)
{
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix)
{
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool is_marker(char c)
{
  return c == '$' || c == '.';
}

std::string replace_all(std::string text, std::string_view from, std::string_view to)
{
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::string gnat_base(const std::string& name)
{
  return starts_with(name, "_ada_") ? name.substr(5) : name;
}

bool reference_is(const Mismatch& m, std::string_view text)
{
  return m.reference && *m.reference == text;
}

bool reference_contains(const Mismatch& m, const std::regex& pattern)
{
  return m.reference && std::regex_search(*m.reference, pattern);
}

// A count in the name (a run of digits) larger than what follows it.
bool count_runs_past_end(const std::string& name)
{
  for (std::size_t i = 0; i < name.size();)
  {
    if (!std::isdigit(static_cast<unsigned char>(name[i])))
    {
      i++;
      continue;
    }
    std::size_t end = i;
    long long value = 0;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
    {
      value = value * 10 + (name[end] - '0');
      if (value > 2147483647)
        value = 2147483648LL;
      end++;
    }
    if (value <= 2147483647 && value > static_cast<long long>(name.size() - end))
      return true;
    i = end;
  }
  return false;
}

bool reference_crashes(const Mismatch& m, const ReferenceAfterFiller&)
{
  return !m.reference;
}

bool empty_class_template_list(const Mismatch& m, const ReferenceAfterFiller&)
{
  return contains(m.ours, "<>") && reference_is(m, replace_all(m.ours, "<>", ">"));
}

bool global_keyed_rest(const Mismatch& m, const ReferenceAfterFiller&)
{
  const std::string& n = m.name;
  if (n.size() < 11 || !starts_with(n, "_GLOBAL_") || !is_marker(n[8]) || n[10] != n[8])
    return false;
  const char* keyed = n[9] == 'I' ? "global constructors keyed to " : n[9] == 'D' ? "global destructors keyed to " : nullptr;
  return keyed && reference_is(m, n) && m.ours == keyed + n.substr(11);
}

bool rvalue_reference(const Mismatch& m, const ReferenceAfterFiller&)
{
  return contains(m.name, "O") && (contains(m.ours, "&&") || reference_is(m, m.name));
}

bool failed_template_value(const Mismatch& m, const ReferenceAfterFiller&)
{
  static const std::regex empty_argument("<>|<,|,>|, ,|, >|,,");
  return reference_contains(m, empty_argument);
}

bool special_name_refused(const Mismatch& m, const ReferenceAfterFiller&)
{
  const std::string& n = m.name;
  if (starts_with(n, "__vt_") || (starts_with(n, "_vt") && n.size() > 3 && is_marker(n[3])))
    return !ends_with(m.ours, " virtual table");
  if (starts_with(n, "__thunk_"))
    return !starts_with(m.ours, "virtual function thunk");
  if (starts_with(n, "__ti") || starts_with(n, "__tf"))
    return !ends_with(m.ours, " type_info node") && !ends_with(m.ours, " type_info function");
  const std::size_t marker = n.find_first_of("$.");
  if (n.size() > 1 && n[0] == '_' && (std::isdigit(static_cast<unsigned char>(n[1])) || n[1] == 'Q' || n[1] == 't')
      && marker != std::string::npos)
    return !ends_with(m.ours, "::" + n.substr(marker + 1));
  return false;
}

bool reads_past_end(const Mismatch& m, const ReferenceAfterFiller& reference_after_filler)
{
  if (m.style == "gnat")
    return false;
  if (count_runs_past_end(m.name))
    return true;
  const std::optional<std::string> first = reference_after_filler(m, std::string(400, 'A'));
  const std::optional<std::string> second = reference_after_filler(m, std::string(400, 'z'));
  return first != second || first != m.reference;
}

bool template_parameter_out_of_range(const Mismatch& m, const ReferenceAfterFiller&)
{
  static const std::regex parameter("T[0-9]+");
  static const std::regex code("[XY][0-9_]");
  return reference_contains(m, parameter) && !std::regex_search(m.ours, parameter)
         && std::regex_search(m.name, code);
}

bool conversion_type_past_function_name(const Mismatch& m, const ReferenceAfterFiller&)
{
  return m.reference && contains(*m.reference, "operator ")
         && (contains(m.ours, "__op") || contains(m.ours, "type$") || contains(m.ours, "type."));
}

bool gnat_form_unknown_to_reference(const Mismatch& m, const ReferenceAfterFiller&)
{
  return m.style == "gnat" && reference_is(m, "<" + gnat_base(m.name) + ">") && !starts_with(m.ours, "<");
}

bool gnat_not_a_name(const Mismatch& m, const ReferenceAfterFiller&)
{
  return m.style == "gnat" && m.ours == "<" + gnat_base(m.name) + ">" && m.reference
         && !starts_with(*m.reference, "<");
}

bool gnat_nested_subprogram_number(const Mismatch& m, const ReferenceAfterFiller&)
{
  const std::string base = gnat_base(m.name);
  const std::size_t dot = base.rfind('.');
  if (m.style != "gnat" || dot == std::string::npos || dot + 1 == base.size())
    return false;
  for (std::size_t i = dot + 1; i < base.size(); i++)
    if (!std::isdigit(static_cast<unsigned char>(base[i])))
      return false;
  return reference_is(m, m.ours + base.substr(dot));
}

} // namespace

// Cheap tests first; the one that runs c++filt again comes last.
const LegacyDifference kLegacyDifferences[] = {
  {"c++filt crashes",
   "\"__vtbl__9Foo\" (count past the end) is not a virtual table; a count larger than what remains fails the "
   "construct that needed it.",
   "arm", "__vtbl__9Foo", "__vtbl__9Foo", ReferenceReading::crashes, nullptr, reference_crashes},
  {"GNAT forms c++filt 2.16 does not know",
   "\"S\", a letter and then \"_\" or the end -> stream operation (and the other GNAT suffix, attribute, task and "
   "operator forms).",
   "gnat", "pkg__typSR", "pkg.typ'Read", ReferenceReading::text, "<pkg__typSR>", gnat_form_unknown_to_reference},
  {"names that are not GNAT names",
   "When the name is not a GNAT name, the result is a new text of the name in angle brackets.",
   "gnat", "pkg__", "<pkg__>", ReferenceReading::text, "pkg__", gnat_not_a_name},
  {"GNAT nested subprogram numbers",
   "\".\" followed by a digit -> a nested subprogram number: \".\" and the digits are skipped.",
   "gnat", "pkg__proc.3", "pkg.proc", ReferenceReading::text, "pkg.proc.3", gnat_nested_subprogram_number},
  {"empty class template argument list",
   "An empty class-template argument list (\"Foo__pt__1_\") prints \"Foo<>\".",
   "arm", "Foo__pt__1_", "Foo<>", ReferenceReading::text, "Foo>", empty_class_template_list},
  {"global constructor or destructor whose separators all fail",
   "On failure, when ctor_pending or dtor_pending is 2, the rest of the name is appended unchanged and the step "
   "succeeds.",
   "gnu", "_GLOBAL_$I$foo__X__Y", "global constructors keyed to foo__X__Y", ReferenceReading::text,
   "_GLOBAL_$I$foo__X__Y", global_keyed_rest},
  {"rvalue references",
   "\"O\": \"&&\" is prepended; kind rvalue_reference if not yet set.",
   "gnu", "f__FOi", "f(int &&)", ReferenceReading::text, "f__FOi", rvalue_reference},
  {"template value that does not read",
   "A failure stops the list and the template fails.",
   "gnu", "get_value__Ct3foo1Pv", "get_value__Ct3foo1Pv", ReferenceReading::text, "foo<>::get_value(void) const",
   failed_template_value},
  {"special name that does not read",
   "In styles auto and gnu, try read_gnu_special_name; if it fails, discard all tables of the state and the output "
   "and go on with the prefix step from the start of the name.",
   "gnu", "__thunk_8P_$_3Baz", "__thunk_8P_$_3Baz", ReferenceReading::text,
   "virtual function thunk (delta:-8) for Baz::~Baz(void)", special_name_refused},
  {"template parameter index past the known arguments",
   "\"X\" or \"Y\" -> a template parameter: a count with underscores (its index; -1 fails, as does an index not "
   "below the number of known template_args).",
   "gnu", "f__FX01", "f__FX01", ReferenceReading::text, "f(T0)", template_parameter_out_of_range},
  {"conversion operator type past the function name",
   "\"__op\": read_type from character 4 -> \"operator \" and the type (read from the characters before the "
   "separator).",
   "gnu", "__opt3Baz1Pv6f__Fi__1Tr", "T::__opt3Baz1Pv6f__Fi(long double)", ReferenceReading::text,
   "T::operator Baz<&f(int)>(long double)", conversion_type_past_function_name},
  {"reading past the end of the name",
   "Counts that are -1, indices outside their table and lengths larger than what remains fail the construct that "
   "needed them.",
   "gnu", "_vt", "_vt", ReferenceReading::past_the_name, nullptr, reads_past_end},
};

const std::size_t kLegacyDifferenceCount = sizeof(kLegacyDifferences) / sizeof(kLegacyDifferences[0]);

const LegacyDifference* explain_mismatch(const Mismatch& mismatch, const ReferenceAfterFiller& reference_after_filler)
{
  for (const LegacyDifference& difference : kLegacyDifferences)
    if (difference.explains(mismatch, reference_after_filler))
      return &difference;
  return nullptr;
}
