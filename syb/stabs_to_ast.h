#pragma once

#include "syb/ast.h"
#include "syb/importer_flags.h"
#include "syb/stabs.h"
#include "syb/symbol_handles.h"
#include "syb/util.h"

#include <memory>
#include <vector>

// Parsed STABS type records turned into type trees. A record that only names a type number is
// followed through the translation unit's map of numbered records; a named type met again below
// the top becomes a type name, resolved against the database once every file is read.
namespace syb {

// What one translation unit's conversions read; the records stay owned by the unit's entries.
struct StabsConversionContext
{
  SymbolHandle file_handle;                  // the unit's source file symbol, written into every link
  const StabsTypeMap* type_records = nullptr; // the unit's numbered records; null reads as empty
  ImporterFlags importer_flags = NO_IMPORTER_FLAGS;
  DemanglerCallbacks demanglers;
};

// Converts one record. Callers start at depth 0 without an enclosing struct; the two flags say
// whether a named record becomes a type name, and whether a reference to the enclosing struct
// becomes a type name of origin "this". Lookups and nesting count against a depth of 200, past
// which the conversion fails (FAIL_ON_TYPE_ERRORS) or leaves an error node after a warning.
Outcome<std::unique_ptr<ast::Node>> stabs_type_to_ast(const StabsType& type, const StabsType* enclosing_struct,
                                                      const StabsConversionContext& context, s32 depth,
                                                      bool substitute_type_name, bool substitute_self_reference);

// The built-in kind a range's bounds describe.
Outcome<ast::BuiltInKind> builtin_kind_of_range(const StabsRangeType& range);

// The member functions of a struct; none when every set is a constructor, destructor or
// assignment operator, unless KEEP_SPECIAL_MEMBER_FUNCTIONS asks for them.
Outcome<std::vector<std::unique_ptr<ast::Node>>> convert_member_functions(const StabsStructOrUnionType& type,
                                                                          const StabsConversionContext& context,
                                                                          s32 depth);

// The part of stabs_type_to_ast for a record with descriptor 's' or 'u', at the record's depth.
Outcome<std::unique_ptr<ast::Node>> struct_or_union_to_ast(const StabsStructOrUnionType& type,
                                                           const StabsConversionContext& context, s32 depth,
                                                           bool substitute_self_reference);

// The access a STABS visibility gives a member: public unless it says private or protected.
ast::MemberAccess access_of_visibility(StabsVisibility visibility);

// The deepest a conversion goes, counting nested records and lookups of type numbers.
inline constexpr s32 STABS_TO_AST_MAX_DEPTH = 200;

} // namespace syb
