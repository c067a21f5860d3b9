#pragma once

#include "syb/legacy_demangler/demangle_text.h"
#include "syb/legacy_demangler/legacy_demangler.h"

#include <cstddef>
#include <cstring>

namespace syb::legacy_demangler {

// Owned NUL-terminated texts; entries may be null where a slot is reserved but not yet filled.
struct StringTable
{
  char** items = nullptr;
  int count = 0;
  int capacity = 0;
};

struct IndexStack
{
  int* items = nullptr;
  int count = 0;
  int capacity = 0;
};

// The work state of one call. Everything it holds is freed by its destructor.
struct DemangleState
{
  DemangleState() = default;
  DemangleState(const DemangleState&) = delete;
  DemangleState& operator=(const DemangleState&) = delete;
  ~DemangleState();

  int options = 0;
  StringTable arg_types;      // mangled texts that "T" and "N" refer back to
  StringTable class_prefixes; // "K" table: qualified-name prefixes, demangled
  StringTable base_names;     // "B" table: class and template names, demangled
  int ctor_pending = 0;       // odd: a constructor whose class name is still to come; 2: global
  int dtor_pending = 0;
  int static_member = 0;
  int template_start = 0;     // -1: not yet set in this class name, 0: no template
  int member_qualifiers = 0;  // "C" 1, "V" 2, "u" 4
  int import_stub = 0;
  StringTable template_args;  // values of the function template being read; no items when none
  int remember_off = 0;       // nonzero inside nested argument lists
  bool has_last_argument = false;
  DemangleText last_argument;
  int repeat_count = 0;
  IndexStack types_in_use;    // arg_types being expanded through "T"
  unsigned nesting_depth = 0; // nesting of the recursive readers
};

// Style groups.
inline constexpr int GROUP_GNU = LEGACY_STYLE_AUTO | LEGACY_STYLE_GNU;
inline constexpr int GROUP_ARM_FAMILY = LEGACY_STYLE_LUCID | LEGACY_STYLE_ARM | LEGACY_STYLE_HP | LEGACY_STYLE_EDG;
inline constexpr int GROUP_LOCAL_VARIABLE = LEGACY_STYLE_LUCID | LEGACY_STYLE_ARM | LEGACY_STYLE_HP;
inline constexpr int GROUP_GLOBAL_INIT = LEGACY_STYLE_ARM | LEGACY_STYLE_HP | LEGACY_STYLE_EDG;
inline constexpr int GROUP_FORGET_BEFORE_ARGUMENTS = LEGACY_STYLE_LUCID | LEGACY_STYLE_ARM | LEGACY_STYLE_EDG;
inline constexpr int GROUP_WIDE_INDEX = LEGACY_STYLE_ARM | LEGACY_STYLE_HP | LEGACY_STYLE_EDG;
inline constexpr int GROUP_TEMPLATE_PT = LEGACY_STYLE_ARM | LEGACY_STYLE_HP;
inline constexpr int GROUP_TEMPLATE_EDG = LEGACY_STYLE_AUTO | LEGACY_STYLE_EDG;

inline bool in_style(const DemangleState& state, int styles)
{
  return (state.options & styles) != 0;
}

inline const char* scope_separator(const DemangleState& state)
{
  return (state.options & LEGACY_OPT_JAVA) ? "." : "::";
}

inline bool is_marker(char c)
{
  return c == '$' || c == '.';
}

inline bool is_digit(char c)
{
  return c >= '0' && c <= '9';
}

inline bool is_lower(char c)
{
  return c >= 'a' && c <= 'z';
}

inline bool starts_with(const char* s, const char* prefix)
{
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// True when a count of n characters fits before the end of the name (looking no further).
inline bool count_fits(const char* cursor, int n)
{
  return n >= 0 && std::memchr(cursor, '\0', static_cast<std::size_t>(n)) == nullptr;
}

// Counts the nesting of one recursive reader for as long as it runs. A name that nests deeper
// than LEGACY_DEPTH_LIMIT is refused instead of exhausting the stack.
class NestingGuard
{
public:
  explicit NestingGuard(DemangleState& state);
  ~NestingGuard();
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

  bool within_limit() const { return m_within_limit; }

private:
  DemangleState& m_state;
  bool m_within_limit;
};

// Counts. read_count gives -1 when no digit is there or the value would pass 2147483647 (the
// remaining digits are skipped then).
int read_count(const char*& cursor);
// One digit, or a longer run of digits when it ends in "_" (which is consumed); -1 when no digit.
int read_short_count(const char*& cursor);
// One digit, or "_" digits "_"; -1 otherwise.
int read_count_with_underscores(const char*& cursor);

// Tables.
// Appends a NUL-terminated copy of n bytes (an empty slot when bytes is null).
void table_push_copy(StringTable& table, const char* bytes, std::size_t n, int first_capacity);
void table_store_copy(StringTable& table, int index, const char* bytes, std::size_t n);
void table_clear(StringTable& table);
void table_free(StringTable& table);
void remember_argument_type(DemangleState& state, const char* start, int length);
void remember_class_prefix(DemangleState& state, const DemangleText& name);
// Reserves a slot of the "B" table in the order in which reading began; filled later.
int register_base_name(DemangleState& state);
void store_base_name(DemangleState& state, int slot, const DemangleText& name);
void forget_argument_types(DemangleState& state);
void push_type_in_use(DemangleState& state, int index);
void pop_type_in_use(DemangleState& state);
bool type_in_use(const DemangleState& state, int index);

// Frees arg_types, types_in_use, template_args and last_argument.
void discard_work_tables(DemangleState& state);
// Frees class_prefixes and base_names.
void drop_class_tables(DemangleState& state);
// Deep copy; the destination's tables are freed first.
void copy_state(DemangleState& destination, const DemangleState& source);

} // namespace syb::legacy_demangler
