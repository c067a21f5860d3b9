#include "syb/stabs.h"

#include <cstdlib>
#include <cstring>

namespace syb {

namespace {

using TypeOutcome = Outcome<std::unique_ptr<StabsType>>;

bool is_digit(char c)
{
  return c >= '0' && c <= '9';
}

// Read as strtoll reads base 10: white space and a sign first, clamped to 64 bits. Nothing when
// no digit was consumed.
std::optional<s64> read_number(const char*& input)
{
  char* end = nullptr;
  const long long value = std::strtoll(input, &end, 10);
  if (end == input)
    return std::nullopt;
  input = end;
  return value;
}

// Reads a number into a field, which keeps the low bits that fit.
template <typename Field>
Outcome<void> read_number_into(const char*& input, Field& field, const char* missing)
{
  const std::optional<s64> value = read_number(input);
  if (!value)
    return SYB_FAILURE("%s", missing);
  field = static_cast<Field>(*value);
  return {};
}

// Consumes `expected`. At the end of input the character printed is the NUL, which ends the
// stored message there.
Outcome<void> expect(const char*& input, char expected, const char* context)
{
  if (*input != expected)
    return SYB_FAILURE("Expected '%c' in %s, got '%c' (%02hhx)", expected, context, *input, *input);
  input++;
  return {};
}

// Runs one step of a reader and passes its failure on to the reader's caller.
#define SYB_TRY(outcome_expression) \
  do \
  { \
    Outcome<void> step_ = (outcome_expression); \
    if (!step_.success()) \
      return step_; \
  } while (0)

Outcome<void> read_visibility_into(const char*& input, StabsVisibility& slot)
{
  Outcome<StabsVisibility> visibility = read_stabs_visibility(input);
  if (!visibility.success())
    return visibility;
  slot = *visibility;
  return {};
}

// Reads a nested type into `slot`.
Outcome<void> read_into(const char*& input, std::unique_ptr<StabsType>& slot, s32 depth)
{
  TypeOutcome type = read_stabs_type(input, depth);
  if (!type.success())
    return type;
  slot = std::move(*type);
  return {};
}

bool is_symbol_descriptor(char c)
{
  return c != '\0' && std::strchr("FGPSTV_afprtv", c) != nullptr;
}

Outcome<void> read_enum_body(const char*& input, StabsEnumType& type)
{
  while (*input != ';')
  {
    std::optional<std::string> name = read_text_until(input, ':');
    if (!name)
      return SYB_FAILURE("Failed to parse enum field name.");
    SYB_TRY(expect(input, ':', "enum"));
    s32 value = 0;
    SYB_TRY(read_number_into(input, value, "Failed to parse enum value."));
    type.enumerators.emplace_back(value, std::move(*name));
    SYB_TRY(expect(input, ',', "enum"));
  }
  input++;
  return {};
}

Outcome<void> read_cross_reference_body(const char*& input, StabsCrossReferenceType& type)
{
  switch (*input)
  {
    case 's': type.kind = STABS_CROSS_REFERENCE_STRUCT; break;
    case 'u': type.kind = STABS_CROSS_REFERENCE_UNION; break;
    case 'e': type.kind = STABS_CROSS_REFERENCE_ENUM; break;
    case '\0': return SYB_FAILURE("Failed to parse cross reference type.");
    default: return SYB_FAILURE("Invalid cross reference type '%c'.", *input);
  }
  input++;
  Outcome<std::string> identifier = read_stabs_identifier(input, ':');
  if (!identifier.success())
    return identifier;
  type.identifier = *identifier;
  type.name = std::move(*identifier);
  return expect(input, ':', "cross reference");
}

Outcome<void> read_method_body(const char*& input, StabsMethodType& type, s32 depth)
{
  if (*input == '#')
  {
    input++;
    SYB_TRY(read_into(input, type.return_type, depth + 1));
    if (*input == ';')
      input++;
    return {};
  }
  SYB_TRY(read_into(input, type.class_type, depth + 1));
  SYB_TRY(expect(input, ',', "method"));
  SYB_TRY(read_into(input, type.return_type, depth + 1));
  while (*input != '\0')
  {
    if (*input == ';')
    {
      input++;
      break;
    }
    SYB_TRY(expect(input, ',', "method"));
    SYB_TRY(read_into(input, type.parameter_types.emplace_back(), depth + 1));
  }
  return {};
}

Outcome<void> read_range_body(const char*& input, StabsRangeType& type, s32 depth)
{
  SYB_TRY(read_into(input, type.base_type, depth + 1));
  SYB_TRY(expect(input, ';', "range type descriptor"));
  std::optional<std::string> low = read_text_until(input, ';');
  if (!low)
    return SYB_FAILURE("Failed to parse low part of range.");
  type.low = std::move(*low);
  SYB_TRY(expect(input, ';', "low range value"));
  std::optional<std::string> high = read_text_until(input, ';');
  if (!high)
    return SYB_FAILURE("Failed to parse high part of range.");
  type.high = std::move(*high);
  return expect(input, ';', "high range value");
}

Outcome<void> read_floating_point_body(const char*& input, StabsFloatingPointBuiltInType& type)
{
  SYB_TRY(read_number_into(input, type.fp_class, "Failed to parse floating point built-in class."));
  SYB_TRY(expect(input, ';', "floating point builtin"));
  SYB_TRY(read_number_into(input, type.byte_count, "Failed to parse floating point built-in."));
  SYB_TRY(expect(input, ';', "floating point builtin"));
  s32 dropped = 0;
  SYB_TRY(read_number_into(input, dropped, "Failed to parse floating point built-in."));
  return expect(input, ';', "floating point builtin");
}

// After '@': a pointer to a non-static data member, or a size attribute.
TypeOutcome read_attribute(const char*& input, StabsTypeNumber number, s32 depth)
{
  if (is_digit(*input) || *input == '(')
  {
    auto type = std::make_unique<StabsPointerToDataMemberType>(number);
    SYB_TRY(read_into(input, type->class_type, depth + 1));
    SYB_TRY(expect(input, ',', "pointer to non-static data member"));
    SYB_TRY(read_into(input, type->member_type, depth + 1));
    return std::unique_ptr<StabsType>(std::move(type));
  }
  if (*input == 's')
  {
    input++;
    auto type = std::make_unique<StabsSizeTypeAttributeType>(number);
    SYB_TRY(read_number_into(input, type->size_bits, "Failed to parse type attribute."));
    SYB_TRY(expect(input, ';', "type attribute"));
    SYB_TRY(read_into(input, type->sized_type, depth + 1));
    return std::unique_ptr<StabsType>(std::move(type));
  }
  return SYB_FAILURE("Weird value following '@' type descriptor.");
}

// Makes the record for a descriptor that has a single nested type, and reads that type into it.
template <typename Record, std::unique_ptr<StabsType> Record::*nested>
TypeOutcome read_wrapper(const char*& input, StabsTypeNumber number, s32 depth)
{
  auto type = std::make_unique<Record>(number);
  SYB_TRY(read_into(input, (*type).*nested, depth + 1));
  return std::unique_ptr<StabsType>(std::move(type));
}

// Makes the record for a descriptor and reads its body with `read_body`.
template <typename Record, typename ReadBody>
TypeOutcome read_record(StabsTypeNumber number, ReadBody read_body)
{
  auto type = std::make_unique<Record>(number);
  SYB_TRY(read_body(*type));
  return std::unique_ptr<StabsType>(std::move(type));
}

// The record a descriptor character starts, its body read up to where the type ends.
TypeOutcome read_type_body(const char*& input, StabsTypeNumber number, s32 depth)
{
  const char descriptor = *input;
  input++;
  switch (descriptor)
  {
    case '&': return read_wrapper<StabsReferenceType, &StabsReferenceType::referenced_type>(input, number, depth);
    case '*': return read_wrapper<StabsPointerType, &StabsPointerType::pointee_type>(input, number, depth);
    case 'B':
      return read_wrapper<StabsVolatileQualifierType, &StabsVolatileQualifierType::qualified_type>(input, number,
                                                                                                  depth);
    case 'k':
      return read_wrapper<StabsConstQualifierType, &StabsConstQualifierType::qualified_type>(input, number, depth);
    case 'f': return read_wrapper<StabsFunctionType, &StabsFunctionType::return_type>(input, number, depth);
    case 'a':
      return read_record<StabsArrayType>(number, [&](StabsArrayType& type) -> Outcome<void> {
        SYB_TRY(read_into(input, type.index_type, depth + 1));
        return read_into(input, type.element_type, depth + 1);
      });
    case '-':
      return read_record<StabsBuiltInType>(number, [&](StabsBuiltInType& type) -> Outcome<void> {
        SYB_TRY(read_number_into(input, type.builtin_id, "Failed to parse built-in."));
        return expect(input, ';', "builtin");
      });
    case 'R':
      return read_record<StabsFloatingPointBuiltInType>(
        number, [&](StabsFloatingPointBuiltInType& type) { return read_floating_point_body(input, type); });
    case 'r':
      return read_record<StabsRangeType>(number,
                                         [&](StabsRangeType& type) { return read_range_body(input, type, depth); });
    case 'e': return read_record<StabsEnumType>(number, [&](StabsEnumType& type) { return read_enum_body(input, type); });
    case 'x':
      return read_record<StabsCrossReferenceType>(
        number, [&](StabsCrossReferenceType& type) { return read_cross_reference_body(input, type); });
    case '#':
      return read_record<StabsMethodType>(number,
                                          [&](StabsMethodType& type) { return read_method_body(input, type, depth); });
    case '@': return read_attribute(input, number, depth);
    case 's':
      return read_record<StabsStructType>(
        number, [&](StabsStructType& type) { return read_stabs_struct_or_union_body(input, type, depth); });
    case 'u':
      return read_record<StabsUnionType>(
        number, [&](StabsUnionType& type) { return read_stabs_struct_or_union_body(input, type, depth); });
    case static_cast<char>(StabsTypeReferenceType::DESCRIPTOR):
      return read_wrapper<StabsTypeReferenceType, &StabsTypeReferenceType::aliased_type>(input, number, depth);
    default:
      return SYB_FAILURE("Invalid type descriptor '%c' (%02x).", descriptor, static_cast<u8>(descriptor));
  }
}

} // namespace

Outcome<StabsParsedSymbol> read_stabs_symbol(const char*& input)
{
  StabsParsedSymbol symbol;
  Outcome<std::string> name = read_stabs_identifier(input, ':');
  if (!name.success())
    return name;
  symbol.name = std::move(*name);
  input++;

  if (*input == '\0')
    return SYB_FAILURE("Unexpected end of input.");
  if (is_digit(*input) || *input == '(')
  {
    symbol.descriptor = '_';
  }
  else
  {
    symbol.descriptor = *input;
    if (!is_symbol_descriptor(symbol.descriptor))
      return SYB_FAILURE("Invalid symbol descriptor '%c'.", symbol.descriptor);
    input++;
  }
  // "Tt": a tag that also names a type.
  if (*input == 't')
    input++;
  if (*input == '\0')
    return SYB_FAILURE("Unexpected end of input.");

  TypeOutcome type = read_stabs_type_with_suffixes(input);
  if (!type.success())
    return type;
  symbol.type = std::move(*type);

  // A nested function names itself and its parent after the type: ",inner,outer".
  if ((symbol.descriptor == 'F' || symbol.descriptor == 'f') && *input == ',')
  {
    input++;
    while (*input != '\0' && *input != ',')
      input++;
    SYB_TRY(expect(input, ',', "nested function suffix"));
    while (*input != '\0' && *input != ',')
      input++;
  }

  if (symbol.descriptor == 'T' || symbol.descriptor == 't')
    symbol.type->name = symbol.name;
  symbol.type->is_top_level = true;
  return symbol;
}

Outcome<std::unique_ptr<StabsType>> read_stabs_type_with_suffixes(const char*& input, s32 depth)
{
  TypeOutcome type = read_stabs_type(input, depth);
  if (!type.success())
    return type;

  if ((*type)->descriptor == StabsStructType::DESCRIPTOR && input[0] == '~' && input[1] == '%')
  {
    input += 2;
    SYB_TRY(read_into(input, (*type)->downcast<StabsStructType>().first_base_class, depth + 1));
    SYB_TRY(expect(input, ';', "first base class suffix"));
  }

  // A live range ";l(#start,#end)", which is dropped.
  if (input[0] == ';' && input[1] == 'l')
  {
    input += 2;
    SYB_TRY(expect(input, '(', "live range suffix"));
    SYB_TRY(expect(input, '#', "live range suffix"));
    s64 dropped = 0;
    SYB_TRY(read_number_into(input, dropped, "Failed to parse live range suffix."));
    SYB_TRY(expect(input, ',', "live range suffix"));
    SYB_TRY(expect(input, '#', "live range suffix"));
    SYB_TRY(read_number_into(input, dropped, "Failed to parse live range suffix."));
    SYB_TRY(expect(input, ')', "live range suffix"));
  }
  return type;
}

Outcome<std::unique_ptr<StabsType>> read_stabs_type(const char*& input, s32 depth)
{
  if (depth > STABS_MAX_TYPE_DEPTH)
    return SYB_FAILURE("Call depth greater than %d in read_stabs_type, probably infinite recursion.",
                       STABS_MAX_TYPE_DEPTH);
  if (*input == '\0')
    return SYB_FAILURE("Unexpected end of input.");

  StabsTypeNumber number;
  bool numbered = false;
  if (*input == '(')
  {
    input++;
    SYB_TRY(read_number_into(input, number.file_index, "Failed to parse type number (file index)."));
    SYB_TRY(expect(input, ',', "type number"));
    SYB_TRY(read_number_into(input, number.type_index, "Failed to parse type number (type index)."));
    SYB_TRY(expect(input, ')', "type number"));
    numbered = true;
  }
  else if (is_digit(*input))
  {
    SYB_TRY(read_number_into(input, number.type_index, "Failed to parse type number (type index)."));
    numbered = true;
  }

  if (numbered)
  {
    if (*input != '=')
      return std::make_unique<StabsType>(number);
    input++;
  }

  if (*input == '\0')
    return SYB_FAILURE("Unexpected end of input.");
  // A type defined as another type writes no descriptor character.
  if (is_digit(*input) || *input == '(')
  {
    auto type = std::make_unique<StabsTypeReferenceType>(number);
    SYB_TRY(read_into(input, type->aliased_type, depth + 1));
    return std::unique_ptr<StabsType>(std::move(type));
  }
  return read_type_body(input, number, depth);
}

Outcome<std::string> read_stabs_identifier(const char*& input, char terminator)
{
  s32 bracket_depth = 0;
  for (const char* c = input;; c++)
  {
    if (*c == '\0')
      return SYB_FAILURE("%s", STABS_TRUNCATED_MESSAGE);
    // A quoted character: 'c', or ''' for the quote itself. What follows the closing quote is
    // read as an ordinary character.
    if (*c == '\'')
    {
      c++;
      if (*c == '\'')
        c++;
      while (*c != '\'')
      {
        if (*c == '\0')
          return SYB_FAILURE("%s", STABS_TRUNCATED_MESSAGE);
        c++;
      }
      c++;
      if (*c == '\0')
        return SYB_FAILURE("%s", STABS_TRUNCATED_MESSAGE);
    }
    if (*c == '<')
      bracket_depth++;
    else if (*c == '>')
      bracket_depth--;
    if (*c == terminator && bracket_depth == 0)
    {
      std::string identifier(input, c);
      input = c;
      return identifier;
    }
  }
}

std::optional<std::string> read_text_until(const char*& input, char terminator)
{
  const char* end = input;
  while (*end != terminator)
  {
    if (*end == '\0')
      return std::nullopt;
    end++;
  }
  std::string text(input, end);
  input = end;
  return text;
}

Outcome<void> read_stabs_struct_or_union_body(const char*& input, StabsStructOrUnionType& type, s32 depth)
{
  SYB_TRY(read_number_into(input, type.size, "Failed to parse struct size."));

  // Only a structure has a base class section; in a union '!' starts a field name.
  if (type.descriptor == StabsStructType::DESCRIPTOR && *input == '!')
  {
    input++;
    s32 count = 0;
    SYB_TRY(read_number_into(input, count, "Failed to parse base class count."));
    SYB_TRY(expect(input, ',', "base class section"));
    for (s32 i = 0; i < count; i++)
    {
      StabsStructOrUnionType::BaseClass base_class;
      if (*input != '0' && *input != '1')
        return SYB_FAILURE("Failed to parse base class (virtual character).");
      base_class.is_virtual = *input == '1';
      input++;
      SYB_TRY(read_visibility_into(input, base_class.visibility));
      SYB_TRY(read_number_into(input, base_class.offset, "Failed to parse base class offset."));
      SYB_TRY(expect(input, ',', "base class section"));
      SYB_TRY(read_into(input, base_class.type, depth + 1));
      SYB_TRY(expect(input, ';', "base class section"));
      type.base_classes.push_back(std::move(base_class));
    }
  }

  Outcome<std::vector<StabsStructOrUnionType::Field>> fields = read_stabs_field_list(input, depth);
  if (!fields.success())
    return fields;
  type.fields = std::move(*fields);

  Outcome<std::vector<StabsStructOrUnionType::MemberFunctionSet>> member_functions =
    read_stabs_member_functions(input, depth);
  if (!member_functions.success())
    return member_functions;
  type.member_functions = std::move(*member_functions);
  return {};
}

namespace {

// What follows a field's type: ",offset,size;", ":link name;" for a static member, or
// ",offset;" for the compiler's own members whose names start with '$'.
Outcome<void> read_field_placement(const char*& input, StabsStructOrUnionType::Field& field)
{
  if (!field.name.empty() && field.name[0] == '$')
  {
    SYB_TRY(expect(input, ',', "field type"));
    SYB_TRY(read_number_into(input, field.offset_bits, "Failed to parse field offset."));
    return expect(input, ';', "field offset");
  }

  const char placement = *input;
  if (placement == ',')
  {
    input++;
    SYB_TRY(read_number_into(input, field.offset_bits, "Failed to parse field offset."));
    SYB_TRY(expect(input, ',', "field offset"));
    SYB_TRY(read_number_into(input, field.size_bits, "Failed to parse field size."));
    return expect(input, ';', "field size");
  }
  if (placement == ':')
  {
    input++;
    field.is_static = true;
    std::optional<std::string> type_name = read_text_until(input, ';');
    if (!type_name)
      return SYB_FAILURE("Failed to parse static field type name.");
    field.static_type_name = std::move(*type_name);
    input++;
    return {};
  }
  return SYB_FAILURE("Expected ':' or ',', got '%c' (%hhx).", placement, placement);
}

Outcome<void> read_member_function_modifiers(const char*& input, StabsStructOrUnionType::MemberFunction& overload)
{
  switch (*input)
  {
    case 'A': break;
    case 'B': overload.is_const = true; break;
    case 'C': overload.is_volatile = true; break;
    case 'D':
      overload.is_const = true;
      overload.is_volatile = true;
      break;
    case '.':
    case '?': break;
    case '\0': return SYB_FAILURE("Failed to parse member function modifiers.");
    default: return SYB_FAILURE("Invalid member function modifiers.");
  }
  input++;
  return {};
}

// The kind character: '.' normal, '?' static, or '*' virtual followed by "index;type;".
Outcome<void> read_member_function_kind(const char*& input, StabsStructOrUnionType::MemberFunction& overload,
                                        s32 depth)
{
  switch (*input)
  {
    case '.':
      input++;
      overload.modifier = MEMBER_FUNCTION_NORMAL;
      return {};
    case '?':
      input++;
      overload.modifier = MEMBER_FUNCTION_STATIC;
      return {};
    case '*':
    {
      input++;
      SYB_TRY(read_number_into(input, overload.vtable_index, "Failed to parse vtable index."));
      SYB_TRY(expect(input, ';', "virtual member function"));
      SYB_TRY(read_into(input, overload.virtual_type, depth + 1));
      SYB_TRY(expect(input, ';', "virtual member function"));
      overload.modifier = MEMBER_FUNCTION_VIRTUAL;
      return {};
    }
    case '\0': return SYB_FAILURE("Failed to parse member function type.");
    default: return SYB_FAILURE("Invalid member function type.");
  }
}

// One overload: "type:identifier;" then the visibility, modifiers and kind characters.
Outcome<void> read_member_function(const char*& input, StabsStructOrUnionType::MemberFunction& overload, s32 depth)
{
  SYB_TRY(read_into(input, overload.type, depth + 1));
  SYB_TRY(expect(input, ':', "member function"));
  if (!read_text_until(input, ';'))
    return SYB_FAILURE("Invalid member function identifier.");
  input++;
  SYB_TRY(read_visibility_into(input, overload.visibility));
  SYB_TRY(read_member_function_modifiers(input, overload));
  return read_member_function_kind(input, overload, depth);
}

} // namespace

Outcome<std::vector<StabsStructOrUnionType::Field>> read_stabs_field_list(const char*& input, s32 depth)
{
  std::vector<StabsStructOrUnionType::Field> fields;
  while (*input != '\0')
  {
    if (*input == ';')
    {
      input++;
      break;
    }
    const char* field_start = input;
    StabsStructOrUnionType::Field field;
    Outcome<std::string> name = read_stabs_identifier(input, ':');
    if (!name.success())
      return name;
    field.name = std::move(*name);
    input++;
    if (*input == '/')
    {
      input++;
      SYB_TRY(read_visibility_into(input, field.visibility));
    }
    // "name::" starts the member functions, which read the name again.
    if (*input == ':')
    {
      input = field_start;
      break;
    }
    SYB_TRY(read_into(input, field.type, depth + 1));
    SYB_TRY(read_field_placement(input, field));
    fields.push_back(std::move(field));
  }
  return fields;
}

Outcome<std::vector<StabsStructOrUnionType::MemberFunctionSet>> read_stabs_member_functions(const char*& input,
                                                                                            s32 depth)
{
  std::vector<StabsStructOrUnionType::MemberFunctionSet> sets;
  // A structure nested in a field or another construct ends with its fields.
  if (*input == ':' || *input == ',')
    return sets;
  while (*input != '\0')
  {
    if (*input == ';')
    {
      input++;
      break;
    }
    StabsStructOrUnionType::MemberFunctionSet set;
    std::optional<std::string> name = read_text_until(input, ':');
    if (!name)
      return SYB_FAILURE("Failed to parse member function name.");
    set.name = std::move(*name);
    input++;
    SYB_TRY(expect(input, ':', "member function"));
    while (*input != '\0')
    {
      if (*input == ';')
      {
        input++;
        break;
      }
      SYB_TRY(read_member_function(input, set.overloads.emplace_back(), depth));
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

Outcome<StabsVisibility> read_stabs_visibility(const char*& input)
{
  StabsVisibility visibility;
  switch (*input)
  {
    case '0': visibility = STABS_PRIVATE; break;
    case '1': visibility = STABS_PROTECTED; break;
    case '2': visibility = STABS_PUBLIC; break;
    case '9': visibility = STABS_PUBLIC_OPTIMIZED_OUT; break;
    default: return SYB_FAILURE("Failed to parse visibility character.");
  }
  input++;
  return visibility;
}

} // namespace syb
