#include "syb/stabs_to_ast.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace syb {

namespace {

using NodeOutcome = Outcome<std::unique_ptr<ast::Node>>;

// A conversion failure, or, unless FAIL_ON_TYPE_ERRORS, a warning and an error node in place of
// the type that could not be converted.
NodeOutcome type_error(const StabsConversionContext& context, std::unique_ptr<Failure> failure)
{
  if (context.importer_flags & FAIL_ON_TYPE_ERRORS)
    return failure;
  print_warning_line(*failure);
  auto error = std::make_unique<ast::Error>();
  error->message = std::move(failure->message);
  return std::unique_ptr<ast::Node>(std::move(error));
}

std::unique_ptr<ast::Node> type_name_node(ast::TypeNameOrigin origin, std::string name, SymbolHandle file_handle,
                                          StabsTypeNumber number)
{
  auto type_name = std::make_unique<ast::TypeName>();
  type_name->origin = origin;
  type_name->stabs_link = std::make_unique<ast::StabsTypeNameLink>();
  type_name->stabs_link->type_name = std::move(name);
  type_name->stabs_link->file_handle = file_handle.value();
  type_name->stabs_link->type_number = number;
  return type_name;
}

std::unique_ptr<ast::Node> builtin_node(ast::BuiltInKind kind)
{
  auto builtin = std::make_unique<ast::BuiltIn>();
  builtin->builtin_class = kind;
  return builtin;
}

// Void is written as a type defined as itself; a pointer to it (or to a pointer to it) is not
// replaced by its name either.
bool is_void_or_pointer_chain_to_void(const StabsType& type)
{
  const StabsType* record = &type;
  while (record->descriptor == StabsPointerType::DESCRIPTOR)
  {
    const StabsType* pointee = record->downcast<StabsPointerType>().pointee_type.get();
    if (!pointee || !pointee->descriptor)
      break;
    record = pointee;
  }
  if (record->descriptor != StabsTypeReferenceType::DESCRIPTOR)
    return false;
  const StabsType* aliased = record->downcast<StabsTypeReferenceType>().aliased_type.get();
  return aliased && aliased->type_number == record->type_number;
}

bool replaced_by_name(const StabsType& type, s32 depth, bool substitute_type_name)
{
  bool substitute;
  if (depth <= 0)
    substitute = substitute_type_name;
  else
    substitute = type.is_top_level || type.descriptor == StabsRangeType::DESCRIPTOR ||
                 type.descriptor == StabsBuiltInType::DESCRIPTOR || substitute_type_name;
  if (!substitute)
    return false;
  if (type.name->empty() || *type.name == " " || type.descriptor == StabsCrossReferenceType::DESCRIPTOR)
    return false;
  return !is_void_or_pointer_chain_to_void(type);
}

// An integer in the base, as strtoll reads it; nothing when the text holds no digits.
std::optional<s64> parse_integer(const std::string& text, int base)
{
  const char* start = text.c_str();
  char* end = nullptr;
  const long long value = std::strtoll(start, &end, base);
  if (end == start)
    return std::nullopt;
  return value;
}

// A range's bound: octal when it begins with "0", decimal otherwise.
std::optional<s64> parse_bound(const std::string& text)
{
  return parse_integer(text, text.starts_with("0") ? 8 : 10);
}

// An array's element count from its index range, which has to start at 0.
Outcome<s32> element_count_of_index(const StabsType* index)
{
  if (!index || index->descriptor != StabsRangeType::DESCRIPTOR)
    return SYB_FAILURE("Invalid index type for array.");
  const StabsRangeType& range = index->downcast<StabsRangeType>();
  const std::optional<s64> low = parse_integer(range.low, 10);
  if (!low)
    return SYB_FAILURE("Failed to parse low part of range as integer.");
  if (*low != 0)
    return SYB_FAILURE("Invalid index type for array.");
  const std::optional<s64> high = parse_integer(range.high, 10);
  if (!high)
    return SYB_FAILURE("Failed to parse high part of range as integer.");
  // Kept to 32 bits with wrap-around, as the count is stored.
  return static_cast<s32>(static_cast<u32>(static_cast<u64>(*high) + 1));
}

// The record a bare type number stands for; null when it is not in the unit's map.
const StabsType* lookup_type_number(const StabsConversionContext& context, StabsTypeNumber number)
{
  if (!context.type_records)
    return nullptr;
  const auto found = context.type_records->find(number);
  return found == context.type_records->end() ? nullptr : found->second;
}

struct Converter
{
  const StabsConversionContext& context;
  const StabsType* enclosing;
  s32 depth; // of the record being converted

  // Converts a nested record one level deeper.
  NodeOutcome child(const std::unique_ptr<StabsType>& record, bool substitute_type_name,
                    bool substitute_self_reference) const
  {
    if (!record)
      return SYB_FAILURE("Result of stabs_type_to_ast call is nullptr.");
    return stabs_type_to_ast(*record, enclosing, context, depth + 1, substitute_type_name, substitute_self_reference);
  }

  // Converts the nested record and sets a flag on the result.
  NodeOutcome qualified(const std::unique_ptr<StabsType>& record, bool substitute_type_name,
                        bool substitute_self_reference, void (*qualify)(ast::Node&)) const
  {
    NodeOutcome node = child(record, substitute_type_name, substitute_self_reference);
    if (node.success())
      qualify(**node);
    return node;
  }

  NodeOutcome convert(const StabsType& record, bool substitute_type_name, bool substitute_self_reference) const;
};

NodeOutcome Converter::convert(const StabsType& record, bool substitute_type_name,
                               bool substitute_self_reference) const
{
  const bool s = substitute_type_name;
  const bool t = substitute_self_reference;
  switch (*record.descriptor)
  {
    case StabsMethodType::DESCRIPTOR:
    {
      const StabsMethodType& method = record.downcast<StabsMethodType>();
      auto function = std::make_unique<ast::Function>();
      NodeOutcome return_type = child(method.return_type, true, true);
      if (!return_type.success())
        return return_type;
      function->return_type = std::move(*return_type);
      function->parameters.emplace();
      for (const std::unique_ptr<StabsType>& parameter_type : method.parameter_types)
      {
        NodeOutcome parameter = child(parameter_type, true, true);
        if (!parameter.success())
          return parameter;
        function->parameters->push_back(std::move(*parameter));
      }
      return std::unique_ptr<ast::Node>(std::move(function));
    }
    case StabsReferenceType::DESCRIPTOR:
    case StabsPointerType::DESCRIPTOR:
    {
      const bool pointer = record.descriptor == StabsPointerType::DESCRIPTOR;
      const std::unique_ptr<StabsType>& target = pointer ? record.downcast<StabsPointerType>().pointee_type
                                                         : record.downcast<StabsReferenceType>().referenced_type;
      NodeOutcome target_node = child(target, true, t);
      if (!target_node.success())
        return target_node;
      auto node = std::make_unique<ast::PointerOrReference>();
      node->kind_is_pointer = pointer;
      node->target = std::move(*target_node);
      return std::unique_ptr<ast::Node>(std::move(node));
    }
    case StabsBuiltInType::DESCRIPTOR:
      if (record.downcast<StabsBuiltInType>().builtin_id != 16)
        return SYB_FAILURE("Unknown built-in type!");
      return builtin_node(ast::BuiltInKind::BOOL8);
    case StabsSizeTypeAttributeType::DESCRIPTOR:
    {
      const StabsSizeTypeAttributeType& sized = record.downcast<StabsSizeTypeAttributeType>();
      NodeOutcome node = child(sized.sized_type, s, t);
      if (node.success())
        (*node)->size_in_bits = static_cast<s32>(static_cast<u32>(sized.size_bits));
      return node;
    }
    case StabsVolatileQualifierType::DESCRIPTOR:
      return qualified(record.downcast<StabsVolatileQualifierType>().qualified_type, s, t,
                       [](ast::Node& node) { node.volatile_qualified = 1; });
    case StabsConstQualifierType::DESCRIPTOR:
      return qualified(record.downcast<StabsConstQualifierType>().qualified_type, s, t,
                       [](ast::Node& node) { node.const_qualified = 1; });
    case StabsFloatingPointBuiltInType::DESCRIPTOR:
    {
      // The unsigned integer kind of the same size: the register image, not the value, is shown.
      switch (record.downcast<StabsFloatingPointBuiltInType>().byte_count)
      {
        case 2: return builtin_node(ast::BuiltInKind::UINT16);
        case 4: return builtin_node(ast::BuiltInKind::UINT32);
        case 8: return builtin_node(ast::BuiltInKind::UINT64);
        case 16: return builtin_node(ast::BuiltInKind::UINT128);
        default: return builtin_node(ast::BuiltInKind::UINT8);
      }
    }
    case StabsArrayType::DESCRIPTOR:
    {
      const StabsArrayType& array = record.downcast<StabsArrayType>();
      NodeOutcome element = child(array.element_type, true, t);
      if (!element.success())
        return element;
      Outcome<s32> count = element_count_of_index(array.index_type.get());
      if (!count.success())
        return NodeOutcome(std::move(count));
      auto node = std::make_unique<ast::Array>();
      node->element = std::move(*element);
      node->element_count = *count;
      return std::unique_ptr<ast::Node>(std::move(node));
    }
    case StabsEnumType::DESCRIPTOR:
    {
      auto node = std::make_unique<ast::Enum>();
      node->constants = record.downcast<StabsEnumType>().enumerators;
      return std::unique_ptr<ast::Node>(std::move(node));
    }
    case StabsFunctionType::DESCRIPTOR:
    {
      NodeOutcome return_type = child(record.downcast<StabsFunctionType>().return_type, true, t);
      if (!return_type.success())
        return return_type;
      auto node = std::make_unique<ast::Function>();
      node->return_type = std::move(*return_type);
      return std::unique_ptr<ast::Node>(std::move(node));
    }
    case StabsRangeType::DESCRIPTOR:
    {
      Outcome<ast::BuiltInKind> kind = builtin_kind_of_range(record.downcast<StabsRangeType>());
      if (!kind.success())
        return NodeOutcome(std::move(kind));
      return builtin_node(*kind);
    }
    case StabsStructType::DESCRIPTOR:
    case StabsUnionType::DESCRIPTOR:
      return struct_or_union_to_ast(static_cast<const StabsStructOrUnionType&>(record), context, depth, t);
    case StabsCrossReferenceType::DESCRIPTOR:
    {
      const StabsCrossReferenceType& reference = record.downcast<StabsCrossReferenceType>();
      auto node = std::make_unique<ast::TypeName>();
      node->origin = ast::ORIGIN_CROSS_REFERENCE;
      node->stabs_link = std::make_unique<ast::StabsTypeNameLink>();
      node->stabs_link->type_name = reference.identifier;
      node->stabs_link->cross_reference_kind = static_cast<s32>(reference.kind);
      return std::unique_ptr<ast::Node>(std::move(node));
    }
    case StabsPointerToDataMemberType::DESCRIPTOR:
    {
      const StabsPointerToDataMemberType& member_pointer = record.downcast<StabsPointerToDataMemberType>();
      NodeOutcome owner = child(member_pointer.class_type, true, true);
      if (!owner.success())
        return owner;
      NodeOutcome member = child(member_pointer.member_type, true, true);
      if (!member.success())
        return member;
      auto node = std::make_unique<ast::PointerToDataMember>();
      node->owner_class = std::move(*owner);
      node->member = std::move(*member);
      return std::unique_ptr<ast::Node>(std::move(node));
    }
    case StabsTypeReferenceType::DESCRIPTOR:
    {
      const std::unique_ptr<StabsType>& aliased = record.downcast<StabsTypeReferenceType>().aliased_type;
      // A type defined as itself is void.
      if (aliased && record.type_number.type_index >= 0 && aliased->type_number.type_index >= 0 &&
          record.type_number == aliased->type_number)
        return builtin_node(ast::BuiltInKind::VOID);
      return child(aliased, s, t);
    }
    default:
      return SYB_FAILURE("Result of stabs_type_to_ast call is nullptr.");
  }
}

} // namespace

NodeOutcome stabs_type_to_ast(const StabsType& type, const StabsType* enclosing_struct,
                              const StabsConversionContext& context, s32 depth, bool substitute_type_name,
                              bool substitute_self_reference)
{
  const StabsType* record = &type;
  for (;; depth++)
  {
    // Checked again after every lookup, so that cycles of type numbers end here too.
    if (depth > STABS_TO_AST_MAX_DEPTH)
      return type_error(context, SYB_FAILURE("Call depth greater than %d in stabs_type_to_ast, probably infinite "
                                             "recursion.",
                                             STABS_TO_AST_MAX_DEPTH));

    if (record->name && replaced_by_name(*record, depth, substitute_type_name))
      return type_name_node(ast::ORIGIN_REFERENCE, *record->name, context.file_handle, record->type_number);

    if (enclosing_struct && substitute_self_reference && record->type_number.type_index >= 0 &&
        enclosing_struct->type_number.type_index >= 0 && record->type_number == enclosing_struct->type_number)
      return type_name_node(ast::ORIGIN_THIS, enclosing_struct->name.value_or(""), context.file_handle,
                            record->type_number);

    if (record->descriptor)
      break;
    if (record->type_number.type_index < 0)
      return SYB_FAILURE("Cannot lookup type (type is anonymous).");
    const StabsType* found = lookup_type_number(context, record->type_number);
    if (!found)
      return type_error(context, SYB_FAILURE("Failed to lookup STABS type by its type number (%d,%d).",
                                             record->type_number.file_index, record->type_number.type_index));
    record = found;
  }
  return Converter{context, enclosing_struct, depth}.convert(*record, substitute_type_name, substitute_self_reference);
}

Outcome<ast::BuiltInKind> builtin_kind_of_range(const StabsRangeType& range)
{
  struct Bounds
  {
    std::string_view low;
    std::string_view high;
    ast::BuiltInKind kind;
  };
  // The bounds compilers write for the types that do not fit in 64 bits, and for floats.
  static constexpr Bounds KNOWN_BOUNDS[] = {
    {"4", "0", ast::BuiltInKind::FLOAT32},
    {"000000000000000000000000", "001777777777777777777777", ast::BuiltInKind::UINT64},
    {"00000000000000000000000000000000000000000000", "00000000000000000000001777777777777777777777",
     ast::BuiltInKind::UINT64},
    {"0000000000000", "01777777777777777777777", ast::BuiltInKind::UINT64},
    {"0", "18446744073709551615", ast::BuiltInKind::UINT64},
    {"001000000000000000000000", "000777777777777777777777", ast::BuiltInKind::SINT64},
    {"00000000000000000000001000000000000000000000", "00000000000000000000000777777777777777777777",
     ast::BuiltInKind::SINT64},
    {"01000000000000000000000", "0777777777777777777777", ast::BuiltInKind::SINT64},
    {"-9223372036854775808", "9223372036854775807", ast::BuiltInKind::SINT64},
    {"8", "0", ast::BuiltInKind::FLOAT64},
    {"00000000000000000000000000000000000000000000", "03777777777777777777777777777777777777777777",
     ast::BuiltInKind::UINT128},
    {"02000000000000000000000000000000000000000000", "01777777777777777777777777777777777777777777",
     ast::BuiltInKind::SINT128},
    {"000000000000000000000000", "0377777777777777777777777777777777", ast::BuiltInKind::PLAIN128},
    {"16", "0", ast::BuiltInKind::FLOAT128},
    {"0", "-1", ast::BuiltInKind::PLAIN128},
  };
  for (const Bounds& bounds : KNOWN_BOUNDS)
  {
    if (range.low == bounds.low && range.high == bounds.high)
      return bounds.kind;
  }

  const std::optional<s64> low = parse_bound(range.low);
  if (!low)
    return SYB_FAILURE("Failed to parse low part of range as integer.");
  const std::optional<s64> high = parse_bound(range.high);
  if (!high)
    return SYB_FAILURE("Failed to parse high part of range as integer.");

  if (*low == 0 && *high == 255)
    return ast::BuiltInKind::UINT8;
  if ((*low == 128 || *low == -128) && *high == 127)
    return ast::BuiltInKind::SINT8;
  if (*low == 0 && *high == 127)
    return ast::BuiltInKind::PLAIN8;
  if (*low == 0 && *high == 65535)
    return ast::BuiltInKind::UINT16;
  if ((*low == 32768 || *low == -32768) && *high == 32767)
    return ast::BuiltInKind::SINT16;
  if (*low == 0 && *high == 4294967295)
    return ast::BuiltInKind::UINT32;
  if ((*low == 2147483648 || *low == -2147483648) && *high == 2147483647)
    return ast::BuiltInKind::SINT32;
  return SYB_FAILURE("Failed to classify range.");
}

ast::MemberAccess access_of_visibility(StabsVisibility visibility)
{
  switch (visibility)
  {
    case STABS_PRIVATE: return ast::ACCESS_PRIVATE;
    case STABS_PROTECTED: return ast::ACCESS_PROTECTED;
    default: return ast::ACCESS_PUBLIC;
  }
}

} // namespace syb
