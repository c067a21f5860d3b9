#include "syb/ast.h"

#include <array>

namespace syb::ast {

void Node::set_access(MemberAccess new_access, ImporterFlags importer_flags)
{
  if (!(importer_flags & IGNORE_ACCESS))
    access = new_access;
}

SymbolHandle TypeName::handle_unless_by_name() const
{
  return by_name_only ? SymbolHandle() : target_handle;
}

const char* type_name_origin_text(u32 origin)
{
  switch (origin)
  {
    case ORIGIN_REFERENCE:
      return "reference";
    case ORIGIN_CROSS_REFERENCE:
      return "cross_reference";
    case ORIGIN_THIS:
      return "this";
    default:
      return "";
  }
}

s32 size_of_builtin_class(BuiltInKind builtin_class)
{
  static constexpr std::array<u8, 16> SIZES = {1, 1, 1, 1, 2, 2, 4, 4, 4, 8, 8, 8, 16, 16, 16, 16};
  const u32 index = static_cast<u32>(builtin_class) - 1;
  return index < SIZES.size() ? SIZES[index] : 0;
}

const char* compare_field_label(u32 field)
{
  // Stored in data type symbols and shown to the user as they stand, spelling included.
  static constexpr std::array<const char*, 25> LABELS = {
    "error",
    "descriptor",
    "storage class",
    "name",
    "relative offset",
    "absolute offset",
    "bitfield offset",
    "size",
    "constness",
    "array element count",
    "builtin class",
    "function return type has value",
    "function paramaeter count",
    "function parameter",
    "function modifier",
    "enum constant",
    "base class count",
    "fields size",
    "member function count",
    "vtable global",
    "type name",
    "variable class",
    "variable type",
    "variable storage",
    "variable block",
  };
  return field < LABELS.size() ? LABELS[field] : "";
}

} // namespace syb::ast
