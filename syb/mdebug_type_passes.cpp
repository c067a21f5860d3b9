#include "syb/mdebug_importer.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace syb {

namespace {

// Calls `visit` with each child of the node, in the order both passes walk them.
template <typename Visitor>
void for_each_child(ast::Node& node, Visitor&& visit)
{
  const auto visit_present = [&](std::unique_ptr<ast::Node>& child) {
    if (child)
      visit(*child);
  };
  switch (node.descriptor)
  {
    case ast::NODE_ARRAY:
      visit_present(node.as<ast::Array>().element);
      break;
    case ast::NODE_BIT_FIELD:
      visit_present(node.as<ast::BitField>().field_type);
      break;
    case ast::NODE_FUNCTION:
    {
      ast::Function& function = node.as<ast::Function>();
      visit_present(function.return_type);
      if (function.parameters)
      {
        for (std::unique_ptr<ast::Node>& parameter : *function.parameters)
          visit_present(parameter);
      }
      break;
    }
    case ast::NODE_POINTER_OR_REFERENCE:
      visit_present(node.as<ast::PointerOrReference>().target);
      break;
    case ast::NODE_POINTER_TO_DATA_MEMBER:
      visit_present(node.as<ast::PointerToDataMember>().owner_class);
      visit_present(node.as<ast::PointerToDataMember>().member);
      break;
    case ast::NODE_STRUCT_OR_UNION:
    {
      ast::StructOrUnion& record = node.as<ast::StructOrUnion>();
      for (auto* members : {&record.base_classes, &record.fields, &record.member_functions})
      {
        for (std::unique_ptr<ast::Node>& member : *members)
          visit_present(member);
      }
      break;
    }
    default:
      break;
  }
}

void resolve_to(ast::TypeName& type_name, SymbolHandle target, bool by_name_only)
{
  type_name.target_handle = target;
  type_name.by_name_only = by_name_only;
  type_name.stabs_link.reset();
}

// An empty struct, union or enum for a cross reference that names no type of the import.
std::unique_ptr<ast::Node> forward_declaration(s32 cross_reference_kind)
{
  if (cross_reference_kind == 2)
    return std::make_unique<ast::Enum>();
  auto record = std::make_unique<ast::StructOrUnion>();
  record->struct_kind = cross_reference_kind == 0;
  return record;
}

void bind_type_name(ast::TypeName& type_name, TypeNameBinding& binding)
{
  const ast::StabsTypeNameLink& link = *type_name.stabs_link;
  SymbolDatabase& database = binding.database;

  if (link.file_handle != SymbolHandle::INVALID && link.type_number.type_index >= 0)
  {
    const SourceFileSymbol* source_file = database.source_file_list.find_by_handle(SymbolHandle(link.file_handle));
    SYB_CHECK(source_file);
    const auto numbered = source_file->m_types_by_stabs_number.find(link.type_number);
    if (numbered != source_file->m_types_by_stabs_number.end())
    {
      resolve_to(type_name, numbered->second, false);
      return;
    }
  }

  if (!link.type_name.empty())
  {
    for (const auto& [name, handle] : database.data_type_list.handles_named(link.type_name))
    {
      const DataTypeSymbol* data_type = database.data_type_list.find_by_handle(handle);
      if (data_type && binding.group.matches(*data_type))
      {
        resolve_to(type_name, handle, true);
        return;
      }
    }
  }

  if (type_name.origin == ast::ORIGIN_THIS)
    return;

  if (link.cross_reference_kind && *link.cross_reference_kind >= 0 && *link.cross_reference_kind <= 2)
  {
    Outcome<DataTypeSymbol*> added =
      database.data_type_list.add_symbol(link.type_name, binding.group.source, binding.group.module_symbol);
    if (!added.success())
    {
      *binding.outcome = Outcome<void>(std::move(added));
      return;
    }
    (*added)->replace_type(forward_declaration(*link.cross_reference_kind));
    (*added)->m_synthesised = 1;
    resolve_to(type_name, (*added)->handle(), true);
    return;
  }

  const char* origin = ast::type_name_origin_text(type_name.origin);
  if (*binding.flags & FAIL_ON_TYPE_ERRORS)
    *binding.outcome = SYB_FAILURE("Unresolved %s type name '%s' with STABS type number (%d,%d).", origin,
                                   link.type_name.c_str(), link.type_number.file_index, link.type_number.type_index);
  else
    SYB_WARNING("Unresolved %s type name '%s' with STABS type number (%d,%d).", origin, link.type_name.c_str(),
                link.type_number.file_index, link.type_number.type_index);
}

// The size of one node from its own fields and its children's sizes; -1 when unknown. A type name
// yields its target's tree in `follow` when that still needs a size of its own.
s32 node_size(ast::Node& node, SymbolDatabase& database, ast::Node** follow)
{
  switch (node.descriptor)
  {
    case ast::NODE_ARRAY:
    {
      const ast::Array& array = node.as<ast::Array>();
      if (!array.element || array.element->known_size_bytes < 0)
        return -1;
      return static_cast<s32>(static_cast<u32>(array.element->known_size_bytes) * static_cast<u32>(array.element_count));
    }
    case ast::NODE_BUILT_IN:
      return ast::size_of_builtin_class(node.as<ast::BuiltIn>().builtin_class);
    case ast::NODE_ENUM:
    case ast::NODE_POINTER_OR_REFERENCE:
      return 4;
    case ast::NODE_STRUCT_OR_UNION:
      return node.size_in_bits / 8;
    case ast::NODE_TYPE_NAME:
    {
      DataTypeSymbol* target = database.data_type_list.find_by_handle(node.as<ast::TypeName>().handle_unless_by_name());
      if (!target)
        return -1;
      ast::Node* resolved_node = target->type();
      SYB_CHECK(resolved_node);
      if (resolved_node->known_size_bytes < 0 && !resolved_node->size_blocked)
        *follow = resolved_node;
      return resolved_node->known_size_bytes;
    }
    default:
      return -1;
  }
}

void store_size(ast::Node& node, s32 size)
{
  node.known_size_bytes = size;
  if (size >= 0)
    node.size_blocked = 0;
}

} // namespace

void bind_type_names(ast::Node& node, TypeNameBinding& binding)
{
  if (node.descriptor == ast::NODE_TYPE_NAME && node.as<ast::TypeName>().stabs_link)
    bind_type_name(node.as<ast::TypeName>(), binding);
  for_each_child(node, [&](ast::Node& child) { bind_type_names(child, binding); });
}

void fill_type_sizes(ast::Node& root, SymbolDatabase& database)
{
  // Children first, then the node; a type name that leads into another tree sizes that tree
  // first. Kept on an explicit stack: a chain of types naming one another can be as long as the
  // file makes it.
  enum Step
  {
    ENTER,     // visit the children, then size the node
    SIZE,      // the children are done
    FOLLOWED,  // the tree a type name leads to is done
  };
  std::vector<std::pair<ast::Node*, Step>> stack = {{&root, ENTER}};
  while (!stack.empty())
  {
    auto [node, step] = stack.back();
    stack.pop_back();
    switch (step)
    {
      case ENTER:
      {
        stack.emplace_back(node, SIZE);
        const size_t first_child = stack.size();
        for_each_child(*node, [&](ast::Node& child) { stack.emplace_back(&child, ENTER); });
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first_child), stack.end());
        break;
      }
      case SIZE:
      {
        if (node->known_size_bytes >= 0 || node->size_blocked)
          break;
        node->size_blocked = 1;
        ast::Node* follow = nullptr;
        const s32 size = node_size(*node, database, &follow);
        if (follow)
        {
          stack.emplace_back(node, FOLLOWED);
          stack.emplace_back(follow, ENTER);
          break;
        }
        store_size(*node, size);
        break;
      }
      case FOLLOWED:
      {
        ast::Node* unused = nullptr;
        store_size(*node, node_size(*node, database, &unused));
        break;
      }
    }
  }
}

} // namespace syb
