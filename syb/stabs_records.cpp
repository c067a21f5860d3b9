#include "syb/stabs.h"

namespace syb {

namespace {

void visit(const std::unique_ptr<StabsType>& type, StabsTypeMap& output)
{
  if (type)
    type->register_numbered_types(output);
}

} // namespace

void StabsType::register_numbered_types(StabsTypeMap& output) const
{
  if (type_number.type_index >= 0 && descriptor)
    output.emplace(type_number, this);
}

void StabsTypeReferenceType::register_numbered_types(StabsTypeMap& output) const
{
  StabsType::register_numbered_types(output);
  visit(aliased_type, output);
}

void StabsArrayType::register_numbered_types(StabsTypeMap& output) const
{
  StabsType::register_numbered_types(output);
  visit(index_type, output);
  visit(element_type, output);
}

void StabsFunctionType::register_numbered_types(StabsTypeMap& output) const
{
  StabsType::register_numbered_types(output);
  visit(return_type, output);
}

void StabsVolatileQualifierType::register_numbered_types(StabsTypeMap& output) const
{
  StabsType::register_numbered_types(output);
  visit(qualified_type, output);
}

void StabsConstQualifierType::register_numbered_types(StabsTypeMap& output) const
{
  StabsType::register_numbered_types(output);
  visit(qualified_type, output);
}

void StabsRangeType::register_numbered_types(StabsTypeMap& output) const
{
  StabsType::register_numbered_types(output);
  visit(base_type, output);
}

void StabsStructOrUnionType::register_numbered_types(StabsTypeMap& output) const
{
  StabsType::register_numbered_types(output);
  for (const BaseClass& base_class : base_classes)
    visit(base_class.type, output);
  for (const Field& field : fields)
    visit(field.type, output);
  for (const MemberFunctionSet& set : member_functions)
  {
    for (const MemberFunction& overload : set.overloads)
    {
      visit(overload.type, output);
      visit(overload.virtual_type, output);
    }
  }
  visit(first_base_class, output);
}

void StabsMethodType::register_numbered_types(StabsTypeMap& output) const
{
  StabsType::register_numbered_types(output);
  visit(return_type, output);
  visit(class_type, output);
  for (const std::unique_ptr<StabsType>& parameter_type : parameter_types)
    visit(parameter_type, output);
}

void StabsReferenceType::register_numbered_types(StabsTypeMap& output) const
{
  StabsType::register_numbered_types(output);
  visit(referenced_type, output);
}

void StabsPointerType::register_numbered_types(StabsTypeMap& output) const
{
  StabsType::register_numbered_types(output);
  visit(pointee_type, output);
}

void StabsPointerToDataMemberType::register_numbered_types(StabsTypeMap& output) const
{
  StabsType::register_numbered_types(output);
  visit(class_type, output);
  visit(member_type, output);
}

void StabsSizeTypeAttributeType::register_numbered_types(StabsTypeMap& output) const
{
  StabsType::register_numbered_types(output);
  visit(sized_type, output);
}

} // namespace syb
