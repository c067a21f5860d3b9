#include "syb/ast.h"

#include "syb/symbol_database.h"

namespace syb::ast {

namespace {

bool is_generated_name(const std::string& name)
{
  return name.size() >= 2 && name.starts_with("$_");
}

// Compiler-generated names ("$_12") and vtable pointer fields never tell two types apart.
bool names_match(const Node& lhs, const Node& rhs)
{
  if (lhs.name == rhs.name)
    return true;
  if (is_generated_name(lhs.name) && is_generated_name(rhs.name))
    return true;
  return lhs.vtable_pointer_field && rhs.vtable_pointer_field;
}

MatchVerdict fold_verdicts(MatchVerdict accumulated, MatchVerdict next)
{
  if (accumulated == next)
    return accumulated;
  if (accumulated == DIFFERENT || next == DIFFERENT)
    return DIFFERENT;
  if (accumulated == EQUAL_CONFLICTED || next == EQUAL_CONFLICTED)
    return EQUAL_CONFLICTED;
  if (accumulated == EQUAL)
    return next;
  if (next == EQUAL)
    return accumulated;
  return EQUAL_CONFLICTED; // one side prefers the left tree, the other the right
}

// Folds a pair of children into `result`; true once it is DIFFERENT. The importers never leave a
// child out, but a node built without one compares equal only to another node without it.
bool fold_child(NodeMatch& result, const std::unique_ptr<Node>& lhs, const std::unique_ptr<Node>& rhs,
                const SymbolDatabase* database)
{
  if (lhs && rhs)
    return match_child_and_fold(result, *lhs, *rhs, database);
  if (lhs == rhs)
    return false;
  result = {DIFFERENT, FIELD_DESCRIPTOR};
  return true;
}

// Folds the pairs of two equally long child lists in order; true once they differ.
bool fold_children(NodeMatch& result, const std::vector<std::unique_ptr<Node>>& lhs,
                   const std::vector<std::unique_ptr<Node>>& rhs, const SymbolDatabase* database)
{
  for (size_t i = 0; i < lhs.size(); i++)
  {
    if (fold_child(result, lhs[i], rhs[i], database))
      return true;
  }
  return false;
}

// Compares what lies below the roots of two nodes of one kind. Returns the accumulated result, or
// the first difference.
NodeMatch match_contents(NodeMatch result, const Node& lhs_node, const Node& rhs_node, const SymbolDatabase* database)
{
  constexpr auto differ = [](u32 field) { return NodeMatch{DIFFERENT, field}; };
  switch (lhs_node.descriptor)
  {
    case NODE_ARRAY:
    {
      const Array& lhs = lhs_node.as<Array>();
      const Array& rhs = rhs_node.as<Array>();
      if (fold_child(result, lhs.element, rhs.element, database))
        return result;
      if (lhs.element_count != rhs.element_count)
        return differ(FIELD_ARRAY_ELEMENT_COUNT);
      break;
    }
    case NODE_BIT_FIELD:
    {
      const BitField& lhs = lhs_node.as<BitField>();
      const BitField& rhs = rhs_node.as<BitField>();
      if (lhs.bitfield_offset != rhs.bitfield_offset)
        return differ(FIELD_BITFIELD_OFFSET);
      if (fold_child(result, lhs.field_type, rhs.field_type, database))
        return result;
      break;
    }
    case NODE_BUILT_IN:
    {
      if (lhs_node.as<BuiltIn>().builtin_class != rhs_node.as<BuiltIn>().builtin_class)
        return differ(FIELD_BUILTIN_CLASS);
      break;
    }
    case NODE_ENUM:
    {
      if (lhs_node.as<Enum>().constants != rhs_node.as<Enum>().constants)
        return differ(FIELD_ENUM_CONSTANT);
      break;
    }
    case NODE_ERROR:
    {
      break;
    }
    case NODE_FUNCTION:
    {
      const Function& lhs = lhs_node.as<Function>();
      const Function& rhs = rhs_node.as<Function>();
      if ((lhs.return_type == nullptr) != (rhs.return_type == nullptr))
        return differ(FIELD_FUNCTION_RETURN_TYPE_HAS_VALUE);
      if (fold_child(result, lhs.return_type, rhs.return_type, database))
        return result;
      if (lhs.parameters.has_value() != rhs.parameters.has_value())
        return differ(FIELD_FUNCTION_PARAMETER);
      if (lhs.parameters)
      {
        if (lhs.parameters->size() != rhs.parameters->size())
          return differ(FIELD_FUNCTION_PARAMETER_COUNT);
        if (fold_children(result, *lhs.parameters, *rhs.parameters, database))
          return result;
      }
      if (lhs.modifier != rhs.modifier)
        return differ(FIELD_FUNCTION_MODIFIER);
      break;
    }
    case NODE_POINTER_OR_REFERENCE:
    {
      const PointerOrReference& lhs = lhs_node.as<PointerOrReference>();
      const PointerOrReference& rhs = rhs_node.as<PointerOrReference>();
      if (lhs.kind_is_pointer != rhs.kind_is_pointer)
        return differ(FIELD_DESCRIPTOR);
      if (fold_child(result, lhs.target, rhs.target, database))
        return result;
      break;
    }
    case NODE_POINTER_TO_DATA_MEMBER:
    {
      const PointerToDataMember& lhs = lhs_node.as<PointerToDataMember>();
      const PointerToDataMember& rhs = rhs_node.as<PointerToDataMember>();
      if (fold_child(result, lhs.owner_class, rhs.owner_class, database))
        return result;
      if (fold_child(result, lhs.member, rhs.member, database))
        return result;
      break;
    }
    case NODE_STRUCT_OR_UNION:
    {
      const StructOrUnion& lhs = lhs_node.as<StructOrUnion>();
      const StructOrUnion& rhs = rhs_node.as<StructOrUnion>();
      if (lhs.struct_kind != rhs.struct_kind)
        return differ(FIELD_DESCRIPTOR);
      if (lhs.base_classes.size() != rhs.base_classes.size())
        return differ(FIELD_BASE_CLASS_COUNT);
      if (fold_children(result, lhs.base_classes, rhs.base_classes, database))
        return result;
      if (lhs.fields.size() != rhs.fields.size())
        return differ(FIELD_FIELDS_SIZE);
      if (fold_children(result, lhs.fields, rhs.fields, database))
        return result;
      if (lhs.member_functions.size() != rhs.member_functions.size())
        return differ(FIELD_MEMBER_FUNCTION_COUNT);
      if (fold_children(result, lhs.member_functions, rhs.member_functions, database))
        return result;
      break;
    }
    case NODE_TYPE_NAME:
    {
      const TypeName& lhs = lhs_node.as<TypeName>();
      const TypeName& rhs = rhs_node.as<TypeName>();
      if (lhs.target_handle != rhs.target_handle)
        return differ(FIELD_TYPE_NAME);
      if ((lhs.stabs_link == nullptr) != (rhs.stabs_link == nullptr))
        return differ(FIELD_TYPE_NAME);
      if (lhs.stabs_link && lhs.stabs_link->type_name != rhs.stabs_link->type_name)
        return differ(FIELD_TYPE_NAME);
      break;
    }
  }
  return result;
}

} // namespace

NodeMatch match_nodes(const Node& lhs, const Node& rhs, const SymbolDatabase* database, bool compare_own_fields)
{
  if (lhs.descriptor != rhs.descriptor)
    return {DIFFERENT, FIELD_DESCRIPTOR};

  NodeMatch result;
  if (compare_own_fields)
  {
    // A typedef'd type is the better description of the same type.
    if (lhs.storage_class != rhs.storage_class)
    {
      if (lhs.storage_class == STORAGE_TYPEDEF && rhs.storage_class == STORAGE_NONE)
        result.verdict = EQUAL_PREFER_LEFT;
      else if (lhs.storage_class == STORAGE_NONE && rhs.storage_class == STORAGE_TYPEDEF)
        result.verdict = EQUAL_PREFER_RIGHT;
      else
        return {DIFFERENT, FIELD_STORAGE_CLASS};
    }
    if (!names_match(lhs, rhs))
      return {DIFFERENT, FIELD_NAME};
    if (lhs.relative_offset != rhs.relative_offset)
      return {DIFFERENT, FIELD_RELATIVE_OFFSET};
    if (lhs.size_in_bits != rhs.size_in_bits)
      return {DIFFERENT, FIELD_SIZE};
    if (lhs.const_qualified != rhs.const_qualified)
      return {DIFFERENT, FIELD_CONSTNESS};
  }
  return match_contents(result, lhs, rhs, database);
}

bool match_child_and_fold(NodeMatch& result, const Node& lhs, const Node& rhs, const SymbolDatabase* database)
{
  const NodeMatch child = match_nodes(lhs, rhs, database, true);
  MatchVerdict verdict = child.verdict;
  // A type name that stands for an equivalent expanded type is preferred over the expansion.
  if (database && verdict == DIFFERENT)
  {
    if (lhs.stabs_reference_matches(rhs, *database))
      verdict = EQUAL_PREFER_LEFT;
    else if (rhs.stabs_reference_matches(lhs, *database))
      verdict = EQUAL_PREFER_RIGHT;
  }
  result.verdict = fold_verdicts(result.verdict, verdict);
  if (result.field == FIELD_NONE)
    result.field = child.field;
  return result.verdict == DIFFERENT;
}

bool Node::stabs_reference_matches(const Node& other, const SymbolDatabase& database) const
{
  if (descriptor != NODE_TYPE_NAME)
    return false;
  const StabsTypeNameLink* link = as<TypeName>().stabs_link.get();
  if (!link || link->file_handle == SymbolHandle::INVALID || link->type_number.type_index < 0)
    return false;

  // Both lookups below hold in a consistent database. A broken one is reported and the reference
  // then simply does not match: a debugger import must not end the emulator.
  const SourceFileSymbol* source_file = database.source_file_list.find_by_handle(SymbolHandle(link->file_handle));
  if (!source_file)
  {
    SYB_WARNING("Inconsistent symbol database: source_file");
    return false;
  }
  const auto entry = source_file->m_types_by_stabs_number.find(link->type_number);
  if (entry == source_file->m_types_by_stabs_number.end())
    return false;
  const DataTypeSymbol* referenced_type = database.data_type_list.find_by_handle(entry->second);
  if (!referenced_type || !referenced_type->type())
  {
    SYB_WARNING("Inconsistent symbol database: referenced_type && referenced_type->type()");
    return false;
  }
  return match_nodes(*referenced_type->type(), other, &database, false).verdict != DIFFERENT;
}

} // namespace syb::ast
