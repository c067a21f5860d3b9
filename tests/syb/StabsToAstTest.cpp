#include "syb/stabs_to_ast.h"

#include "SymbolDatabaseDump.h"
#include "SymbolFileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace syb::ast;
using syb::ImporterFlags;
using syb::StabsType;
using testing::ElementsAre;

namespace {

constexpr const char* kAstDepthMessage =
  "Call depth greater than 200 in stabs_type_to_ast, probably infinite recursion.";

// The symbol strings of one translation unit, parsed, with the map of their numbered types.
class Unit
{
public:
  explicit Unit(std::vector<const char*> symbols)
  {
    for (const char* text : symbols)
    {
      const char* cursor = text;
      syb::Outcome<syb::StabsParsedSymbol> symbol = syb::read_stabs_symbol(cursor);
      EXPECT_TRUE(symbol.success()) << text << ": " << symbol.failure().message;
      m_types.push_back(std::move(symbol->type));
    }
    for (const auto& type : m_types)
      type->register_numbered_types(m_map);
    context.file_handle = syb::SymbolHandle(7);
    context.type_records = &m_map;
  }

  const StabsType& type(size_t index = 0) const { return *m_types.at(index); }

  syb::StabsConversionContext context;

private:
  std::vector<std::unique_ptr<StabsType>> m_types;
  syb::StabsTypeMap m_map;
};

struct Converted
{
  std::string text; // the tree as a declaration of "x", or the failure's message
  std::unique_ptr<Node> node;
  std::vector<std::string> warnings;
};

Converted Convert(const Unit& unit, const StabsType& type, ImporterFlags flags = 0, bool substitute_type_name = false,
                  bool substitute_self_reference = false)
{
  syb::StabsConversionContext context = unit.context;
  context.importer_flags = flags;
  ReportCollector reports;
  syb::Outcome<std::unique_ptr<Node>> node =
    syb::stabs_type_to_ast(type, nullptr, context, 0, substitute_type_name, substitute_self_reference);
  Converted result;
  result.warnings = reports.warnings();
  if (!node.success())
  {
    result.text = node.failure().message;
    EXPECT_THAT(node.failure().source_file, testing::EndsWith("_to_ast.cpp"));
    return result;
  }
  result.node = std::move(*node);
  result.text = TypeDeclaration(*result.node, "x", nullptr);
  return result;
}

Converted Convert(std::vector<const char*> symbols, ImporterFlags flags = 0, bool substitute_type_name = false)
{
  const Unit unit(std::move(symbols));
  return Convert(unit, unit.type(), flags, substitute_type_name);
}

const char* kInt = "int:t(0,1)=r(0,1);-2147483648;2147483647;";
const char* kVoid = "void:t(0,2)=(0,2)";

struct Case
{
  const char* what;
  std::vector<const char*> symbols; // the first one is converted
  const char* text;
  bool substitute_type_name = false;
};

} // namespace

TEST(SybStabsToAst, RecordsBecomeNodesOfTheirKind)
{
  const Case cases[] = {
    {"range", {kInt}, "int x"},
    {"void, a type defined as itself", {kVoid}, "void x"},
    {"pointer", {"p:G(0,3)=*(0,1)", kInt}, "int *x"},
    {"reference", {"p:G(0,3)=&(0,1)", kInt}, "int &x"},
    {"const and volatile", {"p:G(0,3)=k(0,4)=B(0,1)", kInt}, "const volatile int x"},
    {"size attribute", {"p:G(0,3)=@s64;(0,1)", kInt}, "int x"},
    {"function", {"f:F(0,3)=f(0,1)", kInt}, "int x()"},
    {"method", {"m:G(0,3)=#(0,5),(0,1),(0,6)=*(0,5),(0,1);", kInt, "S:T(0,5)=s4a:(0,1),0,32;;"}, "int x(S *, int)"},
    {"array", {"a:G(0,3)=ar(0,1);0;9;(0,1)", kInt}, "int x[10]"},
    {"array of none", {"a:G(0,3)=ar(0,1);0;-1;(0,1)", kInt}, "int x[0]"},
    {"array of arrays", {"a:G(0,3)=ar(0,1);0;3;(0,4)=ar(0,1);0;7;(0,1)", kInt}, "int x[4][8]"},
    {"enum", {"e:T(0,3)=eRED:0,GREEN:5,;"}, "enum {RED, GREEN = 5} x"},
    {"cross reference", {"p:G(0,3)=*(0,4)=xsnode:"}, "struct node *x"},
    {"pointer to data member", {"m:G(0,3)=@(0,5),(0,1)", kInt, "S:T(0,5)=s4a:(0,1),0,32;;"}, "int S::*x"},
    {"floating point built-in", {"f:G(0,3)=R1;4;0;"}, "unsigned int x"},
    {"boolean built-in", {"b:G(0,3)=-16;"}, "bool x"},
    {"struct", {"S:T(0,5)=s8a:(0,1),0,32;b:(0,6)=*(0,5),32,32;;", kInt}, "struct { int a; S *b; } x"},
    {"union", {"U:T(0,5)=u4a:(0,1),0,32;c:(0,7)=r(0,7);0;127;,0,8;;", kInt}, "union { int a; char c; } x"},
    // Followed through the map, and replaced by a name when substituting.
    {"by number", {"g:G(0,3)", "h:G(0,3)=*(0,1)", kInt}, "int *x"},
    {"by number, named", {"g:G(0,1)", kInt}, "int x"},
    {"substituted at the top", {kInt}, "int x", true},
    // A pointer to void keeps its shape; another named pointer becomes its name.
    {"named pointer to void", {"g:G(0,3)", "vp:t(0,3)=*(0,2)=(0,2)"}, "void *x"},
    {"named pointer to pointer to void", {"g:G(0,3)", "vpp:t(0,3)=*(0,4)=*(0,2)=(0,2)"}, "void **x"},
    // The chain is followed through definitions only.
    {"named pointer to void by number", {"g:G(0,3)", "vp:t(0,3)=*(0,2)", kVoid}, "vp x"},
    {"named pointer to int", {"g:G(0,3)", "ip:t(0,3)=*(0,1)", kInt}, "ip x"},
    {"named with one space", {"g:G(0,3)", " :T(0,3)=s4a:(0,1),0,32;;", kInt}, "struct { int a; } x"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const Converted converted = Convert(c.symbols, 0, c.substitute_type_name);
    EXPECT_EQ(converted.text, c.text);
    EXPECT_THAT(converted.warnings, ElementsAre());
  }
}

TEST(SybStabsToAst, FailuresEndTheWholeConversion)
{
  const Case cases[] = {
    {"unknown built-in", {"b:G(0,3)=-5;"}, "Unknown built-in type!"},
    {"inside a qualifier", {"b:G(0,3)=k(0,4)=-5;"}, "Unknown built-in type!"},
    {"inside a struct", {"S:T(0,5)=s4a:(0,6)=B(0,7)=-3;,0,32;;"}, "Unknown built-in type!"},
    {"range that fits no kind", {"r:G(0,3)=r(0,3);1;2;"}, "Failed to classify range."},
    {"array from 1", {"a:G(0,3)=ar(0,1);1;9;(0,1)", kInt}, "Invalid index type for array."},
    {"array low without digits", {"a:G(0,3)=ar(0,1);x;9;(0,1)", kInt}, "Failed to parse low part of range as integer."},
    {"array high without digits", {"a:G(0,3)=ar(0,1);0;;(0,1)", kInt}, "Failed to parse high part of range as integer."},
    // The index is not a range: the descriptor is tested before the record is read as one.
    {"array index by number", {"a:G(0,3)=a(0,1)(0,1)", kInt}, "Invalid index type for array."},
    {"array index a pointer", {"a:G(0,3)=a*(0,1)(0,1)", kInt}, "Invalid index type for array."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Convert(c.symbols).text, c.text);
  }

  // A bare reference without a number cannot be looked up, whatever the flags.
  const Unit unit({kInt});
  const StabsType anonymous(syb::StabsTypeNumber{});
  EXPECT_EQ(Convert(unit, anonymous).text, "Cannot lookup type (type is anonymous).");
  // Neither can a record the parser never makes.
  StabsType odd(syb::StabsTypeNumber{0, 9}, 'Z');
  EXPECT_EQ(Convert(unit, odd).text, "Result of stabs_type_to_ast call is nullptr.");
}

// A number missing from the map, and conversions that go deeper than 200 (a cycle of type numbers,
// a long chain of pointers): errors in the tree after a warning, or failures with
// FAIL_ON_TYPE_ERRORS.
TEST(SybStabsToAst, TypeErrorsWarnUnlessTheyAreAskedToFail)
{
  std::vector<std::unique_ptr<StabsType>> chain;
  auto innermost = std::make_unique<syb::StabsPointerType>(syb::StabsTypeNumber{});
  innermost->pointee_type = std::make_unique<StabsType>(syb::StabsTypeNumber{0, 1});
  std::unique_ptr<StabsType> pointers = std::move(innermost);
  for (int level = 1; level < 250; level++)
  {
    auto pointer = std::make_unique<syb::StabsPointerType>(syb::StabsTypeNumber{});
    pointer->pointee_type = std::move(pointers);
    pointers = std::move(pointer);
  }

  struct ErrorCase
  {
    const char* what;
    std::vector<const char*> symbols;
    const StabsType* type; // instead of the first symbol's
    std::string message;
    int pointers_above; // pointer levels converted above the error node
  };
  const ErrorCase cases[] = {
    {"missing number", {"g:G(0,3)=*(0,9)"}, nullptr, "Failed to lookup STABS type by its type number (0,9).", 1},
    {"cycle of numbers", {"a:G(0,3)=(0,4)", "b:G(0,4)=(0,3)"}, nullptr, kAstDepthMessage, 0},
    {"250 pointers", {kInt}, pointers.get(), kAstDepthMessage, 201},
  };
  for (const ErrorCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    const Unit unit(c.symbols);
    const StabsType& type = c.type ? *c.type : unit.type();
    const Converted failed = Convert(unit, type, syb::FAIL_ON_TYPE_ERRORS);
    EXPECT_EQ(failed.text, c.message);
    EXPECT_EQ(failed.node, nullptr);

    const Converted warned = Convert(unit, type);
    ASSERT_NE(warned.node, nullptr);
    EXPECT_THAT(warned.warnings, ElementsAre(c.message));
    const Node* node = warned.node.get();
    int pointers_above = 0;
    while (node->descriptor == NODE_POINTER_OR_REFERENCE)
    {
      node = node->as<PointerOrReference>().target.get();
      pointers_above++;
    }
    EXPECT_EQ(pointers_above, c.pointers_above);
    ASSERT_EQ(node->descriptor, NODE_ERROR);
    EXPECT_EQ(node->as<Error>().message, c.message);
  }
}

TEST(SybStabsToAst, NamedTypesBelowTheTopBecomeLinkedTypeNames)
{
  const Unit unit({"node:T(0,3)=s8next:(0,4)=*(0,3),0,32;tag:(0,5)=xestate:,32,32;;"});
  const Converted node = Convert(unit, unit.type());
  EXPECT_EQ(node.text, "struct { node *next; enum state tag; } x");
  const auto& fields = node.node->as<StructOrUnion>().fields;
  const TypeName& next = fields[0]->as<PointerOrReference>().target->as<TypeName>();
  EXPECT_EQ(next.origin, ORIGIN_REFERENCE);
  EXPECT_EQ(next.stabs_link->type_name, "node");
  EXPECT_EQ(next.stabs_link->file_handle, 7u);
  EXPECT_EQ(next.stabs_link->type_number, (syb::StabsTypeNumber{0, 3}));
  EXPECT_FALSE(next.stabs_link->cross_reference_kind);
  const TypeName& tag = *static_cast<const TypeName*>(fields[1].get());
  EXPECT_EQ(tag.origin, ORIGIN_CROSS_REFERENCE);
  EXPECT_EQ(tag.stabs_link->file_handle, syb::SymbolHandle::INVALID);
  EXPECT_EQ(tag.stabs_link->type_number, syb::StabsTypeNumber{});
  EXPECT_EQ(tag.stabs_link->cross_reference_kind, 2);
  EXPECT_EQ(fields[1]->name, "tag");
  EXPECT_EQ(fields[1]->relative_offset, 4);

  // Substituting at the top gives the name alone.
  const Converted named = Convert(unit, unit.type(), 0, true);
  ASSERT_EQ(named.node->descriptor, NODE_TYPE_NAME);
  EXPECT_EQ(named.node->as<TypeName>().stabs_link->type_name, "node");
}

// An anonymous struct's member functions refer to the struct itself; a typedef later names them.
TEST(SybStabsToAst, AnonymousStructsReferToThemselvesAsThis)
{
  const Unit unit({" :T(0,3)=s4a:(0,1),0,32;get::(0,4)=#(0,3),(0,1),(0,5)=*(0,3);:_get;2A.;;", kInt});
  syb::StabsConversionContext context = unit.context;
  context.importer_flags = syb::KEEP_SPECIAL_MEMBER_FUNCTIONS;
  syb::Outcome<std::unique_ptr<Node>> node = syb::stabs_type_to_ast(unit.type(), nullptr, context, 0, false, true);
  ASSERT_TRUE(node.success());
  StructOrUnion& record = (*node)->as<StructOrUnion>();
  ASSERT_EQ(record.member_functions.size(), 1u);
  const Function& get = record.member_functions[0]->as<Function>();
  EXPECT_EQ(get.name, "get");
  ASSERT_EQ(get.parameters->size(), 1u);
  const TypeName& self = get.parameters->at(0)->as<PointerOrReference>().target->as<TypeName>();
  EXPECT_EQ(self.origin, ORIGIN_THIS);
  EXPECT_EQ(self.stabs_link->type_name, " ");
  EXPECT_EQ(self.stabs_link->type_number, (syb::StabsTypeNumber{0, 3}));

  // Pointers at a struct of the same shape are pointed at the typedef; others stay.
  auto shaped_like = [](size_t fields, size_t member_functions) {
    auto pointer = std::make_unique<PointerOrReference>();
    auto target = std::make_unique<StructOrUnion>();
    for (size_t i = 0; i < fields; i++)
      target->fields.push_back(std::make_unique<BuiltIn>());
    for (size_t i = 0; i < member_functions; i++)
      target->member_functions.push_back(std::make_unique<Function>());
    pointer->target = std::move(target);
    return pointer;
  };
  auto method = std::make_unique<Function>();
  method->parameters.emplace();
  method->parameters->push_back(shaped_like(1, 2)); // as the struct will be
  method->parameters->push_back(shaped_like(2, 2));
  record.member_functions.push_back(std::move(method));
  record.link_self_parameters_to_typedef("handle_t", {0, 3}, syb::SymbolHandle(9));
  const auto& parameters = *record.member_functions[1]->as<Function>().parameters;
  const TypeName& linked = parameters[0]->as<PointerOrReference>().target->as<TypeName>();
  EXPECT_EQ(linked.origin, ORIGIN_REFERENCE);
  EXPECT_EQ(linked.stabs_link->type_name, "handle_t");
  EXPECT_EQ(linked.stabs_link->file_handle, 9u);
  EXPECT_EQ(linked.stabs_link->type_number, (syb::StabsTypeNumber{0, 3}));
  EXPECT_EQ(parameters[1]->as<PointerOrReference>().target->descriptor, NODE_STRUCT_OR_UNION);
}

TEST(SybStabsToAst, RangesClassifyByTheirBounds)
{
  struct RangeCase
  {
    const char* low;
    const char* high;
    BuiltInKind kind;
    const char* failure = nullptr;
  };
  const RangeCase cases[] = {
    {"0", "255", BuiltInKind::UINT8},
    {"-128", "127", BuiltInKind::SINT8},
    {"128", "127", BuiltInKind::SINT8},
    {"0", "127", BuiltInKind::PLAIN8},
    {"0", "65535", BuiltInKind::UINT16},
    {"-32768", "32767", BuiltInKind::SINT16},
    {"0", "4294967295", BuiltInKind::UINT32},
    {"-2147483648", "2147483647", BuiltInKind::SINT32},
    {"2147483648", "2147483647", BuiltInKind::SINT32},
    {"0", "-1", BuiltInKind::PLAIN128},
    {"4", "0", BuiltInKind::FLOAT32},
    {"8", "0", BuiltInKind::FLOAT64},
    {"16", "0", BuiltInKind::FLOAT128},
    {"0", "18446744073709551615", BuiltInKind::UINT64},
    {"-9223372036854775808", "9223372036854775807", BuiltInKind::SINT64},
    {"0000000000000", "01777777777777777777777", BuiltInKind::UINT64},
    {"01000000000000000000000", "0777777777777777777777", BuiltInKind::SINT64},
    {"00000000000000000000000000000000000000000000", "03777777777777777777777777777777777777777777",
     BuiltInKind::UINT128},
    {"00", "0377", BuiltInKind::UINT8}, // octal
    {"0", "0377", BuiltInKind::UINT8},
    {"1", "2", {}, "Failed to classify range."},
    {"0", "256", {}, "Failed to classify range."},
    {"", "1", {}, "Failed to parse low part of range as integer."},
    {"x", "1", {}, "Failed to parse low part of range as integer."},
    {"0", "-", {}, "Failed to parse high part of range as integer."},
  };
  for (const RangeCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.low << ";" << c.high);
    syb::StabsRangeType range({0, 1});
    range.low = c.low;
    range.high = c.high;
    syb::Outcome<BuiltInKind> kind = syb::builtin_kind_of_range(range);
    if (c.failure)
    {
      ASSERT_FALSE(kind.success());
      EXPECT_EQ(kind.failure().message, c.failure);
    }
    else
    {
      ASSERT_TRUE(kind.success()) << kind.failure().message;
      EXPECT_EQ(*kind, c.kind);
    }
  }
}

// Fields: a field is a bit-field when its size differs from what its type has by nature.
TEST(SybStabsToAst, FieldsAreMembersOrBitFieldsByTheirWidth)
{
  const Unit unit({
    "S:T(0,3)=s12plain:(0,1),0,32;three:(0,1),13,3;half:(0,4)=r(0,4);-32768;32767;,32,16;"
    " :(0,1),51,5; :(0,1),64,32;tint:(0,5)=xecolour:,96,8;bit:(0,6)=-16;,104,1;sized:(0,7)=@s8;(0,1),112,8;"
    "back:(0,1),-13,3;$vf3:(0,8)=*(0,1),0;count:/0(0,1):_1S$count;;",
    kInt});
  const Converted converted = Convert(unit, unit.type());
  ASSERT_NE(converted.node, nullptr) << converted.text;
  struct Expected
  {
    NodeKind kind;
    const char* name;
    syb::s32 relative_offset;
    syb::s32 bitfield_offset; // bit-fields only
  };
  const Expected expected[] = {
    {NODE_TYPE_NAME, "plain", 0, 0},
    {NODE_BIT_FIELD, "three", 1, 5},
    {NODE_BUILT_IN, "half", 4, 0},
    {NODE_BIT_FIELD, "", 6, 3},       // a bit-field named with one space has no name
    {NODE_TYPE_NAME, " ", 8, 0},      // an ordinary member keeps it
    {NODE_BIT_FIELD, "tint", 12, 0},  // an enum is 32 bits wide
    {NODE_BIT_FIELD, "bit", 13, 0},   // a boolean 8
    {NODE_TYPE_NAME, "sized", 14, 0}, // a size attribute gives the width
    {NODE_BIT_FIELD, "back", -1, -5}, // the remainder keeps the offset's sign
    {NODE_POINTER_OR_REFERENCE, "$vf3", 0, 0},
    {NODE_TYPE_NAME, "count", 0, 0},
  };
  const auto& fields = converted.node->as<StructOrUnion>().fields;
  ASSERT_EQ(fields.size(), std::size(expected));
  for (size_t i = 0; i < fields.size(); i++)
  {
    SCOPED_TRACE(i);
    const Node& field = *fields[i];
    EXPECT_EQ(field.descriptor, expected[i].kind);
    EXPECT_EQ(field.name, expected[i].name);
    if (field.descriptor == NODE_BIT_FIELD)
    {
      EXPECT_EQ(field.relative_offset, expected[i].relative_offset);
      EXPECT_EQ(field.as<BitField>().bitfield_offset, expected[i].bitfield_offset);
      EXPECT_NE(field.as<BitField>().field_type, nullptr);
    }
  }
  EXPECT_TRUE(fields[9]->vtable_pointer_field);
  EXPECT_EQ(fields[10]->storage_class, STORAGE_STATIC);
  EXPECT_EQ(fields[10]->access, ACCESS_PRIVATE);
  EXPECT_EQ(converted.node->size_in_bits, 96);

  // IGNORE_ACCESS keeps every member public.
  const Converted public_only = Convert(unit, unit.type(), syb::IGNORE_ACCESS);
  EXPECT_EQ(public_only.node->as<StructOrUnion>().fields[10]->access, ACCESS_PUBLIC);
}

TEST(SybStabsToAst, BaseClassesKeepTheirOffsetAccessAndVirtuality)
{
  const Unit unit({"D:T(0,3)=s12!2,020,(0,4);1164,(0,5);x:(0,1),64,32;;", "B:T(0,4)=s4b:(0,1),0,32;;",
                   "V:T(0,5)=s4v:(0,1),0,32;;", kInt});
  const Converted converted = Convert(unit, unit.type());
  ASSERT_NE(converted.node, nullptr) << converted.text;
  const auto& bases = converted.node->as<StructOrUnion>().base_classes;
  ASSERT_EQ(bases.size(), 2u);
  EXPECT_EQ(bases[0]->as<TypeName>().stabs_link->type_name, "B");
  EXPECT_EQ(bases[0]->relative_offset, 0);
  EXPECT_EQ(bases[0]->access, ACCESS_PUBLIC);
  EXPECT_FALSE(bases[0]->virtual_base);
  EXPECT_EQ(bases[1]->relative_offset, 64); // as written, not divided
  EXPECT_EQ(bases[1]->access, ACCESS_PROTECTED);
  EXPECT_TRUE(bases[1]->virtual_base);
}

namespace {

// "NAME::#..." member function sets of a class `Box<int>`, by the names given.
std::string ClassWithMethods(const std::vector<const char*>& names)
{
  std::string text = "Box<int>:T(0,3)=s4a:(0,1),0,32;";
  for (const char* name : names)
    text += std::string(name) + "::(0,4)=#(0,3),(0,1),(0,5)=*(0,3);:_m;2A*3;(0,3);;";
  return text + ";";
}

std::vector<std::string> Describe(const StructOrUnion& record)
{
  std::vector<std::string> lines;
  for (const auto& member : record.member_functions)
  {
    std::string line = member->name;
    if (member->ctor_or_dtor)
      line += " ctor_or_dtor";
    if (member->special_member)
      line += " special";
    if (member->descriptor == NODE_FUNCTION)
      line += " modifier " + std::to_string(member->as<Function>().modifier) + " slot " +
              std::to_string(member->as<Function>().vtable_slot);
    lines.push_back(line);
  }
  return lines;
}

char* DemangleOperator(const char* name, int)
{
  return std::strcmp(name, "__as") == 0 ? strdup("operator=") : std::strcmp(name, "__nw") == 0 ? strdup("") : nullptr;
}

} // namespace

TEST(SybStabsToAst, ConstructorsAndDestructorsAloneAreLeftOutUnlessKept)
{
  struct MethodCase
  {
    std::vector<const char*> names;
    ImporterFlags flags;
    std::vector<std::string> functions;
  };
  const MethodCase cases[] = {
    {{"Box", "~Box"}, 0, {}},
    {{"Box", "~Box"},
     syb::KEEP_SPECIAL_MEMBER_FUNCTIONS,
     {"Box ctor_or_dtor special modifier 2 slot 3", "~Box ctor_or_dtor special modifier 2 slot 3"}},
    {{"Box", "get"},
     0,
     {"Box ctor_or_dtor special modifier 2 slot 3", "get modifier 2 slot 3"}},
    {{"__ct", "__comp_dtor", "$_12", "__as"}, 0, {}}, // "__as" demangles to "operator="
    {{"__as"}, syb::KEEP_MANGLED_NAMES, {"__as modifier 2 slot 3"}},
    {{"__nw", "x"}, 0, {"__nw modifier 2 slot 3", "x modifier 2 slot 3"}}, // empty demangling: the raw name
    {{"Box", "get"}, syb::SKIP_MEMBER_FUNCTIONS, {}},
  };
  for (const MethodCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(c.names) << " flags " << c.flags);
    const std::string text = ClassWithMethods(c.names);
    Unit unit({text.c_str(), kInt});
    unit.context.demanglers.demangle_operator_name = DemangleOperator;
    const Converted converted = Convert(unit, unit.type(), c.flags);
    ASSERT_NE(converted.node, nullptr) << converted.text;
    EXPECT_EQ(Describe(converted.node->as<StructOrUnion>()), c.functions);
  }
}
