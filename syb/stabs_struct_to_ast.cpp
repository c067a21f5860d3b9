#include "syb/stabs_to_ast.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace syb {

namespace {

using NodeOutcome = Outcome<std::unique_ptr<ast::Node>>;

// How far the bit-field test follows qualifiers and type numbers before it gives up.
constexpr int BIT_FIELD_WALK_LIMIT = 50;

// The width the field's type has by nature; none when it has no fixed width the test knows.
Outcome<std::optional<s64>> natural_width(const StabsType& field_type, const StabsConversionContext& context)
{
  const StabsType* record = &field_type;
  for (int steps = 0; steps < BIT_FIELD_WALK_LIMIT && record; steps++)
  {
    if (!record->descriptor)
    {
      if (record->type_number.type_index < 0 || !context.type_records)
        return std::optional<s64>();
      const auto found = context.type_records->find(record->type_number);
      if (found == context.type_records->end() || found->second == record)
        return std::optional<s64>();
      record = found->second;
      continue;
    }
    switch (*record->descriptor)
    {
      case StabsBuiltInType::DESCRIPTOR:
        return std::optional<s64>(8);
      case StabsSizeTypeAttributeType::DESCRIPTOR:
      {
        const s64 size_bits = record->downcast<StabsSizeTypeAttributeType>().size_bits;
        return size_bits == 0 ? std::optional<s64>() : std::optional<s64>(size_bits);
      }
      case StabsRangeType::DESCRIPTOR:
      {
        Outcome<ast::BuiltInKind> kind = builtin_kind_of_range(record->downcast<StabsRangeType>());
        if (!kind.success())
          return Outcome<std::optional<s64>>(std::move(kind));
        return std::optional<s64>(ast::size_of_builtin_class(*kind) * 8);
      }
      case StabsCrossReferenceType::DESCRIPTOR:
        if (record->downcast<StabsCrossReferenceType>().kind != STABS_CROSS_REFERENCE_ENUM)
          return std::optional<s64>();
        return std::optional<s64>(32);
      case StabsVolatileQualifierType::DESCRIPTOR:
        record = record->downcast<StabsVolatileQualifierType>().qualified_type.get();
        break;
      case StabsConstQualifierType::DESCRIPTOR:
        record = record->downcast<StabsConstQualifierType>().qualified_type.get();
        break;
      case StabsTypeReferenceType::DESCRIPTOR:
        record = record->downcast<StabsTypeReferenceType>().aliased_type.get();
        break;
      default:
        return std::optional<s64>();
    }
  }
  return std::optional<s64>();
}

// A field narrower or wider than its type by nature is a bit-field.
Outcome<bool> is_bit_field(const StabsStructOrUnionType::Field& field, const StabsConversionContext& context)
{
  if (!field.type)
    return false;
  Outcome<std::optional<s64>> width = natural_width(*field.type, context);
  if (!width.success())
    return Outcome<bool>(std::move(width));
  return width->has_value() && field.size_bits != **width;
}

bool names_vtable_pointer(const std::string& name)
{
  return name.starts_with("$vf") || name.starts_with("_vptr$") || name.starts_with("_vptr.");
}

// The node a field becomes: its converted type carrying the field's placement, or a bit-field
// node around it.
std::unique_ptr<ast::Node> field_node(const StabsStructOrUnionType::Field& field, std::unique_ptr<ast::Node> type,
                                      bool bit_field, ImporterFlags importer_flags)
{
  if (bit_field)
  {
    auto node = std::make_unique<ast::BitField>();
    node->name = field.name == " " ? "" : field.name;
    node->relative_offset = field.offset_bits / 8;
    node->size_in_bits = field.size_bits;
    node->field_type = std::move(type);
    node->bitfield_offset = field.offset_bits % 8;
    node->set_access(access_of_visibility(field.visibility), importer_flags);
    return node;
  }
  type->name = field.name;
  type->relative_offset = field.offset_bits / 8;
  type->size_in_bits = field.size_bits;
  type->set_access(access_of_visibility(field.visibility), importer_flags);
  if (names_vtable_pointer(field.name))
    type->vtable_pointer_field = 1;
  if (field.is_static)
    type->storage_class = ast::STORAGE_STATIC;
  return type;
}

NodeOutcome convert_member(const std::unique_ptr<StabsType>& type, const StabsStructOrUnionType& record,
                           const StabsConversionContext& context, s32 depth, bool substitute_self_reference)
{
  if (!type)
    return SYB_FAILURE("Result of stabs_type_to_ast call is nullptr.");
  return stabs_type_to_ast(*type, &record, context, depth + 1, true, substitute_self_reference);
}

// The member function set's name as the user reads it.
std::string function_name(const std::string& name, const StabsConversionContext& context)
{
  if ((context.importer_flags & KEEP_MANGLED_NAMES) || !context.demanglers.demangle_operator_name)
    return name;
  char* demangled = context.demanglers.demangle_operator_name(name.c_str(), 0);
  if (!demangled)
    return name;
  std::string result(demangled);
  std::free(demangled);
  return result.empty() ? name : result;
}

struct MemberFunctionClass
{
  bool ctor_or_dtor = false;
  bool special = false;
};

MemberFunctionClass classify_member_function(const std::string& name, const std::string& class_name)
{
  static constexpr std::string_view SPECIAL_NAMES[] = {"__comp_ctor", "__base_ctor",     "__ct", "__comp_dtor",
                                                       "__base_dtor", "__deleting_dtor", "__dt"};
  for (const std::string_view special : SPECIAL_NAMES)
  {
    if (name == special)
      return {true, true};
  }
  if ((!class_name.empty() && name == class_name) || name == "~" + class_name)
    return {true, true};
  if (name.size() >= 2)
  {
    if (name.starts_with("$_"))
      return {true, true};
    if (name == "operator=")
      return {false, true};
  }
  return {};
}

} // namespace

NodeOutcome struct_or_union_to_ast(const StabsStructOrUnionType& type, const StabsConversionContext& context,
                                   s32 depth, bool substitute_self_reference)
{
  const ImporterFlags flags = context.importer_flags;
  auto node = std::make_unique<ast::StructOrUnion>();
  node->struct_kind = type.descriptor == StabsStructType::DESCRIPTOR;
  node->size_in_bits = static_cast<s32>(static_cast<u32>(static_cast<u64>(type.size) * 8));

  for (const StabsStructOrUnionType::BaseClass& base : type.base_classes)
  {
    NodeOutcome base_node = convert_member(base.type, type, context, depth, substitute_self_reference);
    if (!base_node.success())
      return base_node;
    (*base_node)->relative_offset = base.offset;
    (*base_node)->set_access(access_of_visibility(base.visibility), flags);
    if (base.is_virtual)
      (*base_node)->virtual_base = 1;
    node->base_classes.push_back(std::move(*base_node));
  }

  for (const StabsStructOrUnionType::Field& field : type.fields)
  {
    bool bit_field = false;
    if (!field.is_static)
    {
      Outcome<bool> detected = is_bit_field(field, context);
      if (!detected.success())
        return NodeOutcome(std::move(detected));
      bit_field = *detected;
    }
    NodeOutcome field_type = convert_member(field.type, type, context, depth, false);
    if (!field_type.success())
      return field_type;
    node->fields.push_back(field_node(field, std::move(*field_type), bit_field, flags));
  }

  Outcome<std::vector<std::unique_ptr<ast::Node>>> member_functions = convert_member_functions(type, context, depth);
  if (!member_functions.success())
    return NodeOutcome(std::move(member_functions));
  node->member_functions = std::move(*member_functions);
  return std::unique_ptr<ast::Node>(std::move(node));
}

Outcome<std::vector<std::unique_ptr<ast::Node>>> convert_member_functions(const StabsStructOrUnionType& type,
                                                                          const StabsConversionContext& context,
                                                                          s32 depth)
{
  std::vector<std::unique_ptr<ast::Node>> functions;
  if (context.importer_flags & SKIP_MEMBER_FUNCTIONS)
    return functions;

  // Template arguments are not part of a constructor's name.
  const std::string class_name = type.name ? type.name->substr(0, type.name->find('<')) : std::string();
  bool only_special = true;
  for (const StabsStructOrUnionType::MemberFunctionSet& set : type.member_functions)
  {
    const std::string name = function_name(set.name, context);
    const MemberFunctionClass kind = classify_member_function(name, class_name);
    only_special &= kind.special;
    for (const StabsStructOrUnionType::MemberFunction& overload : set.overloads)
    {
      NodeOutcome function = convert_member(overload.type, type, context, depth, true);
      if (!function.success())
        return Outcome<std::vector<std::unique_ptr<ast::Node>>>(std::move(function));
      ast::Node& node = **function;
      node.ctor_or_dtor = kind.ctor_or_dtor;
      node.special_member = kind.special;
      node.name = name;
      node.set_access(access_of_visibility(overload.visibility), context.importer_flags);
      if (node.descriptor == ast::NODE_FUNCTION)
      {
        ast::Function& member = node.as<ast::Function>();
        member.modifier = static_cast<s32>(overload.modifier);
        member.vtable_slot = overload.vtable_index;
      }
      functions.push_back(std::move(*function));
    }
  }

  // A class whose only member functions are the implicit ones shows none.
  if (only_special && !(context.importer_flags & KEEP_SPECIAL_MEMBER_FUNCTIONS))
    functions.clear();
  return functions;
}

} // namespace syb
