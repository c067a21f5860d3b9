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

void StructOrUnion::link_self_parameters_to_typedef(const std::string& typedef_name, StabsTypeNumber number,
                                                    SymbolHandle file_handle)
{
  for (const std::unique_ptr<Node>& member : member_functions)
  {
    if (member->descriptor != NODE_FUNCTION || !member->as<Function>().parameters)
      continue;
    for (const std::unique_ptr<Node>& parameter : *member->as<Function>().parameters)
    {
      if (parameter->descriptor != NODE_POINTER_OR_REFERENCE)
        continue;
      std::unique_ptr<Node>& target = parameter->as<PointerOrReference>().target;
      if (!target || target->descriptor != NODE_STRUCT_OR_UNION)
        continue;
      const StructOrUnion& pointee = target->as<StructOrUnion>();
      if (pointee.base_classes.size() != base_classes.size() || pointee.fields.size() != fields.size() ||
          pointee.member_functions.size() != member_functions.size())
        continue;
      auto type_name = std::make_unique<TypeName>();
      type_name->stabs_link = std::make_unique<StabsTypeNameLink>();
      type_name->stabs_link->type_name = typedef_name;
      type_name->stabs_link->file_handle = file_handle.value();
      type_name->stabs_link->type_number = number;
      target = std::move(type_name);
    }
  }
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
