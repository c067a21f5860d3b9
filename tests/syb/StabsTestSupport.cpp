#include "StabsTestSupport.h"

#include "SymbolFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using syb::StabsStructOrUnionType;
using syb::StabsType;

namespace {

std::string Optional(const std::unique_ptr<StabsType>& type)
{
  return type ? DescribeStabsType(*type) : "-";
}

std::string Number(const syb::StabsTypeNumber& number)
{
  if (number.file_index == -1 && number.type_index == -1)
    return "";
  return "(" + std::to_string(number.file_index) + "," + std::to_string(number.type_index) + ")";
}

std::string Body(const StabsType& type)
{
  const auto nested = [](const std::unique_ptr<StabsType>& t) { return Optional(t); };
  switch (*type.descriptor)
  {
    case syb::StabsTypeReferenceType::DESCRIPTOR:
      return "ref(" + nested(type.downcast<syb::StabsTypeReferenceType>().aliased_type) + ")";
    case syb::StabsArrayType::DESCRIPTOR:
    {
      const auto& array = type.downcast<syb::StabsArrayType>();
      return "a(" + nested(array.index_type) + "," + nested(array.element_type) + ")";
    }
    case syb::StabsEnumType::DESCRIPTOR:
    {
      std::string text = "e(";
      for (const auto& [value, name] : type.downcast<syb::StabsEnumType>().enumerators)
        text += (text.size() > 2 ? "," : "") + std::to_string(value) + " " + name;
      return text + ")";
    }
    case syb::StabsFunctionType::DESCRIPTOR:
      return "f(" + nested(type.downcast<syb::StabsFunctionType>().return_type) + ")";
    case syb::StabsVolatileQualifierType::DESCRIPTOR:
      return "B(" + nested(type.downcast<syb::StabsVolatileQualifierType>().qualified_type) + ")";
    case syb::StabsConstQualifierType::DESCRIPTOR:
      return "k(" + nested(type.downcast<syb::StabsConstQualifierType>().qualified_type) + ")";
    case syb::StabsRangeType::DESCRIPTOR:
    {
      const auto& range = type.downcast<syb::StabsRangeType>();
      return "r(" + nested(range.base_type) + ";" + range.low + ";" + range.high + ")";
    }
    case syb::StabsStructType::DESCRIPTOR:
    case syb::StabsUnionType::DESCRIPTOR:
    {
      const auto& record = static_cast<const StabsStructOrUnionType&>(type);
      std::string text(1, static_cast<char>(*type.descriptor));
      text += "(" + std::to_string(record.size) + "|";
      for (size_t i = 0; i < record.base_classes.size(); i++)
      {
        const StabsStructOrUnionType::BaseClass& base = record.base_classes[i];
        text += (i ? " " : "") + std::to_string(base.is_virtual) + "/" + std::to_string(base.visibility) + "/" +
                std::to_string(base.offset) + "/" + nested(base.type);
      }
      text += "|" + DescribeStabsFields(record.fields) + "|" + DescribeStabsMemberFunctions(record.member_functions);
      if (record.first_base_class)
        text += "|" + nested(record.first_base_class);
      return text + ")";
    }
    case syb::StabsCrossReferenceType::DESCRIPTOR:
    {
      const auto& reference = type.downcast<syb::StabsCrossReferenceType>();
      return std::string("x(") + "sue"[reference.kind] + " " + reference.identifier + ")";
    }
    case syb::StabsFloatingPointBuiltInType::DESCRIPTOR:
    {
      const auto& floating = type.downcast<syb::StabsFloatingPointBuiltInType>();
      return "R(" + std::to_string(floating.fp_class) + "," + std::to_string(floating.byte_count) + ")";
    }
    case syb::StabsMethodType::DESCRIPTOR:
    {
      const auto& method = type.downcast<syb::StabsMethodType>();
      std::string text = "#(" + nested(method.class_type) + "," + nested(method.return_type) + ";";
      for (size_t i = 0; i < method.parameter_types.size(); i++)
        text += (i ? "," : "") + nested(method.parameter_types[i]);
      return text + ")";
    }
    case syb::StabsReferenceType::DESCRIPTOR:
      return "&(" + nested(type.downcast<syb::StabsReferenceType>().referenced_type) + ")";
    case syb::StabsPointerType::DESCRIPTOR:
      return "*(" + nested(type.downcast<syb::StabsPointerType>().pointee_type) + ")";
    case syb::StabsPointerToDataMemberType::DESCRIPTOR:
    {
      const auto& member = type.downcast<syb::StabsPointerToDataMemberType>();
      return "mp(" + nested(member.class_type) + "," + nested(member.member_type) + ")";
    }
    case syb::StabsSizeTypeAttributeType::DESCRIPTOR:
    {
      const auto& sized = type.downcast<syb::StabsSizeTypeAttributeType>();
      return "@(" + std::to_string(sized.size_bits) + "," + nested(sized.sized_type) + ")";
    }
    case syb::StabsBuiltInType::DESCRIPTOR:
      return "-(" + std::to_string(type.downcast<syb::StabsBuiltInType>().builtin_id) + ")";
  }
  return "?";
}

} // namespace

std::string DescribeStabsType(const StabsType& type)
{
  std::string text;
  if (type.name)
    text += "'" + *type.name + "'";
  if (type.is_top_level)
    text += "^";
  text += Number(type.type_number);
  if (type.descriptor)
    text += (text.empty() || text.back() != ')' ? "" : "=") + Body(type);
  return text;
}

// name/visibility/type@offset,size, or name/visibility/type:link for a static member.
std::string DescribeStabsFields(const std::vector<StabsStructOrUnionType::Field>& fields)
{
  std::string text;
  for (const StabsStructOrUnionType::Field& field : fields)
  {
    if (!text.empty())
      text += " ";
    text += field.name + "/" + std::to_string(field.visibility) + "/" + Optional(field.type);
    if (field.is_static)
      text += ":" + field.static_type_name;
    else
      text += "@" + std::to_string(field.offset_bits) + "," + std::to_string(field.size_bits);
  }
  return text;
}

// name[overload overload], each overload type/visibility/const and volatile/modifier/vtable
// index/virtual type.
std::string DescribeStabsMemberFunctions(const std::vector<StabsStructOrUnionType::MemberFunctionSet>& sets)
{
  std::string text;
  for (const StabsStructOrUnionType::MemberFunctionSet& set : sets)
  {
    if (!text.empty())
      text += " ";
    text += set.name + "[";
    for (size_t i = 0; i < set.overloads.size(); i++)
    {
      const StabsStructOrUnionType::MemberFunction& overload = set.overloads[i];
      std::string qualifiers = std::string(overload.is_const ? "c" : "") + (overload.is_volatile ? "v" : "");
      text += (i ? " " : "") + Optional(overload.type) + "/" + std::to_string(overload.visibility) + "/" +
              (qualifiers.empty() ? "-" : qualifiers) + "/" + std::to_string(overload.modifier) + "/" +
              std::to_string(overload.vtable_index) + "/" + Optional(overload.virtual_type);
    }
    text += "]";
  }
  return text;
}

ExactText::ExactText(const std::string& text)
  : m_text(new char[text.size() + 1])
{
  std::memcpy(m_text.get(), text.c_str(), text.size() + 1);
}

namespace {

template <typename Value, typename Describe>
StabsParse Finish(syb::Outcome<Value>& outcome, const char* cursor, Describe describe)
{
  if (!outcome.success())
    return {false, outcome.failure().message, ""};
  return {true, describe(*outcome), cursor};
}

} // namespace

StabsParse ParseStabs(StabsReader reader, const char* input)
{
  const char* cursor = input;
  const auto type = [](const std::unique_ptr<StabsType>& t) { return DescribeStabsType(*t); };
  switch (reader)
  {
    case StabsReader::SYMBOL:
    {
      syb::Outcome<syb::StabsParsedSymbol> symbol = syb::read_stabs_symbol(cursor);
      return Finish(symbol, cursor, [](const syb::StabsParsedSymbol& s) {
        return std::string(1, s.descriptor) + " " + s.name + " " + DescribeStabsType(*s.type);
      });
    }
    case StabsReader::TYPE:
    {
      syb::Outcome<std::unique_ptr<StabsType>> parsed = syb::read_stabs_type(cursor);
      return Finish(parsed, cursor, type);
    }
    case StabsReader::TYPE_WITH_SUFFIXES:
    {
      syb::Outcome<std::unique_ptr<StabsType>> parsed = syb::read_stabs_type_with_suffixes(cursor);
      return Finish(parsed, cursor, type);
    }
    case StabsReader::FIELDS:
    {
      auto fields = syb::read_stabs_field_list(cursor);
      return Finish(fields, cursor, DescribeStabsFields);
    }
    case StabsReader::MEMBER_FUNCTIONS:
    {
      auto sets = syb::read_stabs_member_functions(cursor);
      return Finish(sets, cursor, DescribeStabsMemberFunctions);
    }
  }
  return {};
}

void ExpectStabsCases(const std::vector<StabsCase>& cases)
{
  for (const StabsCase& c : cases)
  {
    SCOPED_TRACE(c.input);
    const StabsParse parsed = ParseStabs(c.reader, c.input);
    EXPECT_EQ(parsed.ok, c.ok);
    EXPECT_EQ(parsed.text, c.text);
    if (c.ok)
    {
      EXPECT_EQ(parsed.rest, c.rest);
    }
  }
}

std::map<std::string, std::vector<std::string>> ReadStabsCorpus()
{
  std::map<std::string, std::vector<std::string>> units;
  for (const auto& file : std::filesystem::directory_iterator(std::string(SYB_FIXTURES_DIR) + "/stabs-corpus"))
  {
    const std::string name = file.path().filename().string();
    if (file.path().extension() == ".txt")
      units[name] = ReadFixtureLines("stabs-corpus/" + name);
  }
  return units;
}
