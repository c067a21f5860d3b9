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

} // namespace syb::ast
