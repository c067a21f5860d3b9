#pragma once

#include "syb/legacy_demangler/demangle_state.h"

#include <cstddef>

// The readers of the legacy grammar. Each takes the call's state and a cursor into the name that
// it advances over what it consumes; a false (or TYPE_NONE) result fails the whole name.
namespace syb::legacy_demangler {

// What a type says about a template value that follows it.
enum TypeKind
{
  TYPE_NONE = 0,
  TYPE_POINTER = 1,
  TYPE_REFERENCE = 2,
  TYPE_RVALUE_REFERENCE = 3,
  TYPE_INTEGRAL = 4,
  TYPE_BOOLEAN = 5,
  TYPE_CHARACTER = 6,
  TYPE_REAL = 7,
};

// The entry dispatch with the nesting depth of the caller, for names demangled on their own
// inside another name.
char* demangle_with_depth(const char* mangled, int options, unsigned depth);
// Appends the n bytes demangled on their own with the state's options, or the bytes as they
// stand when they do not demangle.
void append_demangled_piece(const DemangleState& state, const char* bytes, std::size_t n, DemangleText& output);

// The whole legacy grammar for one name: the finished text or null.
char* demangle_legacy_name(DemangleState& state, const char* mangled);
bool read_gnu_special_name(DemangleState& state, const char*& cursor, DemangleText& output);
bool try_function_separators(DemangleState& state, const char*& cursor, const char* separator, DemangleText& output);
bool read_function_name(DemangleState& state, const char*& cursor, const char* separator, DemangleText& output);
// The operator and conversion forms ("__pl", "op$assign_plus", "type$i", "__opi") as a new
// text beginning with "operator"; null for anything else.
char* operator_form(DemangleState& state, const char* name, std::size_t length);
// The first row of the operator table whose code is the whole text; null when none.
const char* find_operator(const char* code, std::size_t length);
// The first row whose code is a prefix of the text; its code length in *code_length.
const char* find_operator_prefix(const char* text, std::size_t* code_length);

bool read_signature(DemangleState& state, const char*& cursor, DemangleText& output);
bool read_qualified_name(DemangleState& state, const char*& cursor, DemangleText& output, bool is_function_name,
                         bool append);
bool read_template(DemangleState& state, const char*& cursor, DemangleText& output, DemangleText* raw_name,
                   bool is_type, bool remember);
bool read_template_template_param(DemangleState& state, const char*& cursor, DemangleText& output);
bool read_template_value(DemangleState& state, const char*& cursor, DemangleText& output, TypeKind kind);
bool read_expression(DemangleState& state, const char*& cursor, DemangleText& output, TypeKind kind);
bool read_arguments(DemangleState& state, const char*& cursor, DemangleText& output);
// One argument; its text is left in state.last_argument.
bool read_argument(DemangleState& state, const char*& cursor);
// An argument list inside a type (function types, member-function pointers).
bool read_nested_arguments(DemangleState& state, const char*& cursor, DemangleText& output);
// One type into result (expected empty); its kind, or TYPE_NONE on failure.
TypeKind read_type(DemangleState& state, const char*& cursor, DemangleText& result);
// "X"/"Y" template parameters after the letter: the known value or "T%d".
bool read_template_param(DemangleState& state, const char*& cursor, DemangleText& output);

// Style forms.
void read_class_segment(DemangleState& state, const char*& cursor, std::size_t n, DemangleText& output);
bool read_arm_vtable(const char*& cursor, DemangleText& output);
// Never null: names it does not understand come back in angle brackets.
char* demangle_gnat(const char* mangled);

} // namespace syb::legacy_demangler
