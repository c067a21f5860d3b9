#include "syb/legacy_demangler/readers.h"
#include "syb/legacy_demangler/work_budget.h"

#include <demangle.h>
#include <libiberty.h>

#include <cstring>

namespace syb {

const LegacyDemangleStyle style_table[LEGACY_STYLE_COUNT] = {
  {"none", -1, "Demangling disabled"},
  {"auto", LEGACY_STYLE_AUTO, "Automatic selection based on executable"},
  {"gnu", LEGACY_STYLE_GNU, "GNU (g++) style demangling"},
  {"lucid", LEGACY_STYLE_LUCID, "Lucid (lcc) style demangling"},
  {"arm", LEGACY_STYLE_ARM, "ARM style demangling"},
  {"hp", LEGACY_STYLE_HP, "HP (aCC) style demangling"},
  {"edg", LEGACY_STYLE_EDG, "EDG style demangling"},
  {"gnu-v3", LEGACY_STYLE_GNU_V3, "GNU (g++) V3 (Itanium C++ ABI) style demangling"},
  {"java", LEGACY_STYLE_JAVA, "Java style demangling"},
  {"gnat", LEGACY_STYLE_GNAT, "GNAT style demangling"},
  {"dlang", LEGACY_STYLE_DLANG, "DLANG style demangling"},
  {"rust", LEGACY_STYLE_RUST, "Rust style demangling"},
};

char* legacy_demangle(const char* mangled, int options)
{
  legacy_demangler::WorkBudgetScope budget;
  try
  {
    return legacy_demangler::demangle_with_depth(mangled, options, 0);
  }
  catch (const legacy_demangler::WorkBudgetExceeded&)
  {
    return nullptr;
  }
}

} // namespace syb

namespace syb::legacy_demangler {

namespace {

// The first "__" from p on; when the run of underscores there is longer, its last two.
const char* find_separator(const char* p)
{
  const char* separator = std::strstr(p, "__");
  if (separator != nullptr)
    while (separator[2] == '_')
      separator++;
  return separator;
}

// Global constructor and destructor prefixes, import stubs, and the separator that ends the
// function name.
bool read_prefix(DemangleState& state, const char*& cursor, DemangleText& output)
{
  const char* p = cursor;
  const std::size_t length = std::strlen(p);
  if (length >= 7 && (starts_with(p, "_imp__") || starts_with(p, "__imp_")))
  {
    p += 6;
    state.import_stub = 1;
  }
  else if (length >= 11 && starts_with(p, "_GLOBAL_") && is_marker(p[8]) && p[10] == p[8])
  {
    if (p[9] == 'I' || p[9] == 'D')
    {
      (p[9] == 'I' ? state.ctor_pending : state.dtor_pending) = 2;
      p += 11;
      const char* special = p;
      if (read_gnu_special_name(state, special, output))
      {
        cursor = special;
        return true;
      }
    }
  }
  else if (in_style(state, GROUP_GLOBAL_INIT))
  {
    if (starts_with(p, "__std__"))
    {
      p += 7;
      state.dtor_pending = 2;
    }
    else if (starts_with(p, "__sti__"))
    {
      p += 7;
      state.ctor_pending = 2;
    }
  }

  bool success = false;
  const char* separator = find_separator(p);
  if (separator == nullptr)
  {
    success = false;
  }
  else if (separator == p && is_digit(separator[2]))
  {
    if (in_style(state, GROUP_LOCAL_VARIABLE))
    {
      // A local variable: the count before its name says nothing the text does not.
      p = separator + 2;
      read_count(p);
      text_append(output, p);
      p += std::strlen(p);
    }
    else
    {
      if (!(state.options & LEGACY_STYLE_EDG))
        state.ctor_pending++;
      p = separator + 2;
    }
    success = true;
  }
  else if (separator == p && separator[2] != '\0' && std::strchr("QtKH", separator[2]) != nullptr)
  {
    if (!in_style(state, GROUP_ARM_FAMILY))
      state.ctor_pending++;
    p = separator + 2;
    success = true;
  }
  else if (((state.options & LEGACY_STYLE_ARM) && starts_with(separator + 2, "pt"))
           || ((state.options & LEGACY_STYLE_EDG)
               && (starts_with(separator + 2, "tm") || starts_with(separator + 2, "ps")
                   || starts_with(separator + 2, "pt"))))
  {
    read_class_segment(state, p, std::strlen(p), output);
    success = true;
  }
  else if (separator == p)
  {
    const char* vtable = p;
    if (in_style(state, GROUP_ARM_FAMILY) && read_arm_vtable(vtable, output))
    {
      p = vtable;
      success = true;
    }
    else
    {
      const char* name = p;
      while (*name == '_')
        name++;
      const char* next = std::strstr(name, "__");
      success = next != nullptr && next[2] != '\0' && try_function_separators(state, p, next, output);
    }
  }
  else if (separator[2] != '\0')
  {
    success = try_function_separators(state, p, separator, output);
  }

  if (!success && (state.ctor_pending == 2 || state.dtor_pending == 2))
  {
    text_append(output, p);
    p += std::strlen(p);
    success = true;
  }
  cursor = p;
  return success;
}

} // namespace

char* demangle_with_depth(const char* mangled, int options, unsigned depth)
{
  if (mangled == nullptr)
    return nullptr;
  if ((options & LEGACY_STYLE_MASK) == 0)
    options |= LEGACY_STYLE_DEFAULT;

  if (options & (LEGACY_STYLE_RUST | LEGACY_STYLE_AUTO))
  {
    char* result = rust_demangle(mangled, options);
    if (result != nullptr || (options & LEGACY_STYLE_RUST))
      return result;
  }
  if (options & (LEGACY_STYLE_GNU_V3 | LEGACY_STYLE_AUTO))
  {
    char* result = cplus_demangle_v3(mangled, options);
    if (result != nullptr || (options & LEGACY_STYLE_GNU_V3))
      return result;
  }
  if (options & LEGACY_OPT_JAVA)
  {
    if (char* result = java_demangle_v3(mangled))
      return result;
  }
  if (options & LEGACY_STYLE_GNAT)
    return demangle_gnat(mangled);
  if (options & LEGACY_STYLE_DLANG)
  {
    if (char* result = dlang_demangle(mangled, options))
      return result;
  }

  DemangleState state;
  state.options = options;
  state.nesting_depth = depth;
  return demangle_legacy_name(state, mangled);
}

void append_demangled_piece(const DemangleState& state, const char* bytes, std::size_t n, DemangleText& output)
{
  const OwnedText piece(work_dup(bytes, n));
  if (const OwnedText demangled{demangle_with_depth(piece.get(), state.options, state.nesting_depth)})
    text_append(output, demangled.get());
  else
    text_append_bytes(output, bytes, n);
}

char* demangle_legacy_name(DemangleState& state, const char* mangled)
{
  if (mangled == nullptr || *mangled == '\0')
    return nullptr;
  // Thunks re-enter here on the same state.
  NestingGuard guard(state);
  if (!guard.within_limit())
    return nullptr;

  const int saved_ctor_pending = state.ctor_pending;
  const int saved_dtor_pending = state.dtor_pending;
  const int saved_static_member = state.static_member;
  const int saved_member_qualifiers = state.member_qualifiers;
  state.ctor_pending = 0;
  state.dtor_pending = 0;
  state.member_qualifiers = 0;
  state.import_stub = 0;

  DemangleText output;
  const char* cursor = mangled;
  bool success = false;
  if (in_style(state, GROUP_GNU))
  {
    success = read_gnu_special_name(state, cursor, output);
    if (!success)
    {
      discard_work_tables(state);
      drop_class_tables(state);
      text_free(output);
      cursor = mangled;
    }
  }
  if (!success)
    success = read_prefix(state, cursor, output);
  if (success && *cursor != '\0')
    success = read_signature(state, cursor, output);

  if (state.ctor_pending == 2)
  {
    text_prepend(output, "global constructors keyed to ");
    state.ctor_pending = 0;
  }
  else if (state.dtor_pending == 2)
  {
    text_prepend(output, "global destructors keyed to ");
  }
  else if (state.import_stub)
  {
    text_prepend(output, "import stub for ");
  }

  discard_work_tables(state);
  state.ctor_pending = saved_ctor_pending;
  state.dtor_pending = saved_dtor_pending;
  state.static_member = saved_static_member;
  state.member_qualifiers = saved_member_qualifiers;
  return success ? text_finish(output) : nullptr;
}

} // namespace syb::legacy_demangler
