#include "syb/ast.h"
#include "syb/symbol_database.h"

#include "SymbolTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace syb::ast;
using syb::SymbolHandle;

namespace {

using NodeMaker = std::function<std::unique_ptr<Node>()>;

std::unique_ptr<Node> Scalar(BuiltInKind kind, const char* name = "", syb::s32 offset = -1)
{
  auto node = std::make_unique<BuiltIn>();
  node->builtin_class = kind;
  node->name = name;
  node->relative_offset = offset;
  return node;
}

std::unique_ptr<Node> Int(const char* name = "", syb::s32 offset = -1)
{
  return Scalar(BuiltInKind::SINT32, name, offset);
}

template <typename Kind>
std::unique_ptr<Node> With(std::unique_ptr<Kind> node, const std::function<void(Kind&)>& change)
{
  change(*node);
  return node;
}

std::unique_ptr<Node> Struct(std::vector<std::unique_ptr<Node>> fields)
{
  auto node = std::make_unique<StructOrUnion>();
  node->name = "point";
  node->fields = std::move(fields);
  return node;
}

std::vector<std::unique_ptr<Node>> Nodes(std::unique_ptr<Node> a, std::unique_ptr<Node> b = nullptr,
                                         std::unique_ptr<Node> c = nullptr)
{
  std::vector<std::unique_ptr<Node>> nodes;
  for (auto* node : {&a, &b, &c})
  {
    if (*node)
      nodes.push_back(std::move(*node));
  }
  return nodes;
}

std::unique_ptr<Node> TwoInts(const char* first, const char* second)
{
  return Struct(Nodes(Int(first, 0), Int(second, 4)));
}

std::unique_ptr<Node> WithStorage(std::unique_ptr<Node> node, StorageClass storage)
{
  node->storage_class = storage;
  return node;
}

std::unique_ptr<Node> Func(std::optional<size_t> parameter_count, bool with_return = true, syb::s32 modifier = 0,
                           syb::s32 vtable_slot = -1)
{
  auto node = std::make_unique<Function>();
  if (with_return)
    node->return_type = Int();
  if (parameter_count)
  {
    node->parameters.emplace();
    for (size_t i = 0; i < *parameter_count; i++)
      node->parameters->push_back(Int());
  }
  node->modifier = modifier;
  node->vtable_slot = vtable_slot;
  return node;
}

std::unique_ptr<Node> PointerTo(std::unique_ptr<Node> target, bool pointer = true)
{
  auto node = std::make_unique<PointerOrReference>();
  node->kind_is_pointer = pointer;
  node->target = std::move(target);
  return node;
}

std::unique_ptr<Node> ArrayOf(std::unique_ptr<Node> element, syb::s32 count)
{
  auto node = std::make_unique<Array>();
  node->element = std::move(element);
  node->element_count = count;
  return node;
}

std::unique_ptr<Node> Named(syb::u32 handle, const char* link_name = nullptr, syb::s32 type_index = -1)
{
  auto node = std::make_unique<TypeName>();
  node->target_handle = SymbolHandle(handle);
  if (link_name)
  {
    node->stabs_link = std::make_unique<StabsTypeNameLink>();
    node->stabs_link->type_name = link_name;
    node->stabs_link->type_number.type_index = type_index;
  }
  return node;
}

struct CompareCase
{
  const char* what;
  NodeMaker lhs;
  NodeMaker rhs;
  MatchVerdict verdict;
  syb::u32 field;
};

const CompareCase kCompareCases[] = {
  {"equal structs", [] { return TwoInts("x", "y"); }, [] { return TwoInts("x", "y"); }, EQUAL, 0},
  {"generated member names", [] { return TwoInts("$_1", "y"); }, [] { return TwoInts("$_27", "y"); }, EQUAL, 0},
  {"one-character name against a generated one", [] { return TwoInts("$", "y"); }, [] { return TwoInts("$_2", "y"); },
   DIFFERENT, FIELD_NAME},
  {"plain names", [] { return TwoInts("x", "y"); }, [] { return TwoInts("x", "z"); }, DIFFERENT, FIELD_NAME},
  {"vtable pointers of any name",
   [] { return Struct(Nodes(With<BuiltIn>(std::make_unique<BuiltIn>(), [](BuiltIn& n) { n.name = "_vptr$A"; n.vtable_pointer_field = 1; }))); },
   [] { return Struct(Nodes(With<BuiltIn>(std::make_unique<BuiltIn>(), [](BuiltIn& n) { n.name = "_vptr.B"; n.vtable_pointer_field = 1; }))); },
   EQUAL, 0},
  {"one vtable pointer",
   [] { return Struct(Nodes(With<BuiltIn>(std::make_unique<BuiltIn>(), [](BuiltIn& n) { n.name = "_vptr$A"; n.vtable_pointer_field = 1; }))); },
   [] { return Struct(Nodes(With<BuiltIn>(std::make_unique<BuiltIn>(), [](BuiltIn& n) { n.name = "_vptr.B"; }))); },
   DIFFERENT, FIELD_NAME},
  {"typedef against none", [] { return WithStorage(Int(), STORAGE_TYPEDEF); }, [] { return Int(); }, EQUAL_PREFER_LEFT, 0},
  {"none against typedef", [] { return Int(); }, [] { return WithStorage(Int(), STORAGE_TYPEDEF); }, EQUAL_PREFER_RIGHT, 0},
  {"typedef against static", [] { return WithStorage(Int(), STORAGE_TYPEDEF); },
   [] { return WithStorage(Int(), STORAGE_STATIC); }, DIFFERENT, FIELD_STORAGE_CLASS},
  {"members preferring both sides",
   [] { return Struct(Nodes(WithStorage(Int("a", 0), STORAGE_TYPEDEF), Int("b", 4))); },
   [] { return Struct(Nodes(Int("a", 0), WithStorage(Int("b", 4), STORAGE_TYPEDEF))); }, EQUAL_CONFLICTED, 0},
  {"conflict, then a difference",
   [] { return Struct(Nodes(WithStorage(Int("a", 0), STORAGE_TYPEDEF), Int("b", 4), Int("c", 8))); },
   [] { return Struct(Nodes(Int("a", 0), WithStorage(Int("b", 4), STORAGE_TYPEDEF), Scalar(BuiltInKind::FLOAT32, "c", 8))); },
   DIFFERENT, FIELD_BUILTIN_CLASS},
  {"member offsets", [] { return Struct(Nodes(Int("a", 0))); }, [] { return Struct(Nodes(Int("a", 4))); },
   DIFFERENT, FIELD_RELATIVE_OFFSET},
  {"sizes", [] { return With<BuiltIn>(std::make_unique<BuiltIn>(), [](BuiltIn& n) { n.size_in_bits = 32; }); },
   [] { return std::make_unique<BuiltIn>(); }, DIFFERENT, FIELD_SIZE},
  {"constness", [] { return With<BuiltIn>(std::make_unique<BuiltIn>(), [](BuiltIn& n) { n.const_qualified = 1; }); },
   [] { return std::make_unique<BuiltIn>(); }, DIFFERENT, FIELD_CONSTNESS},
  {"volatility, access and known size are not compared",
   [] { return With<BuiltIn>(std::make_unique<BuiltIn>(), [](BuiltIn& n) { n.volatile_qualified = 1; n.access = ACCESS_PRIVATE; n.known_size_bytes = 4; }); },
   [] { return std::make_unique<BuiltIn>(); }, EQUAL, 0},
  {"kinds", [] { return Int(); }, [] { return std::make_unique<Enum>(); }, DIFFERENT, FIELD_DESCRIPTOR},
  {"built-in classes", [] { return Int(); }, [] { return Scalar(BuiltInKind::UINT32); }, DIFFERENT, FIELD_BUILTIN_CLASS},
  {"pointer against reference", [] { return PointerTo(Int()); }, [] { return PointerTo(Int(), false); },
   DIFFERENT, FIELD_DESCRIPTOR},
  {"pointer targets", [] { return PointerTo(Int()); }, [] { return PointerTo(Scalar(BuiltInKind::UINT8)); },
   DIFFERENT, FIELD_BUILTIN_CLASS},
  {"array lengths", [] { return ArrayOf(Int(), 4); }, [] { return ArrayOf(Int(), 5); }, DIFFERENT, FIELD_ARRAY_ELEMENT_COUNT},
  {"array elements first", [] { return ArrayOf(Int(), 4); }, [] { return ArrayOf(Scalar(BuiltInKind::UINT8), 5); },
   DIFFERENT, FIELD_BUILTIN_CLASS},
  {"bit field offsets",
   [] { return With<BitField>(std::make_unique<BitField>(), [](BitField& n) { n.bitfield_offset = 1; n.field_type = Int(); }); },
   [] { return With<BitField>(std::make_unique<BitField>(), [](BitField& n) { n.bitfield_offset = 2; n.field_type = Int(); }); },
   DIFFERENT, FIELD_BITFIELD_OFFSET},
  {"enum constants",
   [] { return With<Enum>(std::make_unique<Enum>(), [](Enum& n) { n.constants = {{0, "A"}, {1, "B"}}; }); },
   [] { return With<Enum>(std::make_unique<Enum>(), [](Enum& n) { n.constants = {{0, "A"}, {2, "B"}}; }); },
   DIFFERENT, FIELD_ENUM_CONSTANT},
  {"error messages are not compared",
   [] { return With<Error>(std::make_unique<Error>(), [](Error& n) { n.message = "one"; }); },
   [] { return With<Error>(std::make_unique<Error>(), [](Error& n) { n.message = "two"; }); }, EQUAL, 0},
  {"empty parameter list against none", [] { return Func(0); }, [] { return Func(std::nullopt); },
   DIFFERENT, FIELD_FUNCTION_PARAMETER},
  {"parameter counts", [] { return Func(1); }, [] { return Func(2); }, DIFFERENT, FIELD_FUNCTION_PARAMETER_COUNT},
  {"return type present on one side", [] { return Func(1); }, [] { return Func(1, false); },
   DIFFERENT, FIELD_FUNCTION_RETURN_TYPE_HAS_VALUE},
  {"modifiers", [] { return Func(1, true, 1); }, [] { return Func(1, true, 2); }, DIFFERENT, FIELD_FUNCTION_MODIFIER},
  {"vtable slots are not compared", [] { return Func(1, true, 0, 3); }, [] { return Func(1, true, 0, 4); }, EQUAL, 0},
  {"struct against union", [] { return TwoInts("x", "y"); },
   [] { auto node = TwoInts("x", "y"); node->as<StructOrUnion>().struct_kind = false; return node; },
   DIFFERENT, FIELD_DESCRIPTOR},
  {"base class counts", [] { return TwoInts("x", "y"); },
   [] { auto node = TwoInts("x", "y"); node->as<StructOrUnion>().base_classes.push_back(Int()); return node; },
   DIFFERENT, FIELD_BASE_CLASS_COUNT},
  {"field counts", [] { return TwoInts("x", "y"); }, [] { return Struct(Nodes(Int("x", 0))); }, DIFFERENT, FIELD_FIELDS_SIZE},
  {"member function counts", [] { return TwoInts("x", "y"); },
   [] { auto node = TwoInts("x", "y"); node->as<StructOrUnion>().member_functions.push_back(Func(0)); return node; },
   DIFFERENT, FIELD_MEMBER_FUNCTION_COUNT},
  {"type name targets", [] { return Named(1); }, [] { return Named(2); }, DIFFERENT, FIELD_TYPE_NAME},
  {"type name link on one side", [] { return Named(1, "point"); }, [] { return Named(1); }, DIFFERENT, FIELD_TYPE_NAME},
  {"type name link names", [] { return Named(1, "point"); }, [] { return Named(1, "vector"); }, DIFFERENT, FIELD_TYPE_NAME},
  {"type name link numbers are not compared", [] { return Named(1, "point", 3); }, [] { return Named(1, "point", 4); },
   EQUAL, 0},
  {"a child left out on one side", [] { return ArrayOf(nullptr, 4); }, [] { return ArrayOf(Int(), 4); },
   DIFFERENT, FIELD_DESCRIPTOR},
  {"a child left out on both sides", [] { return ArrayOf(nullptr, 4); }, [] { return ArrayOf(nullptr, 4); }, EQUAL, 0},
};

} // namespace

TEST(SybTypeTree, ComparisonGivesTheVerdictAndTheFirstDifferingField)
{
  for (const CompareCase& c : kCompareCases)
  {
    SCOPED_TRACE(c.what);
    const NodeMatch match = match_nodes(*c.lhs(), *c.rhs(), nullptr, true);
    EXPECT_EQ(match.verdict, c.verdict);
    EXPECT_EQ(match.field, c.field) << compare_field_label(match.field);
  }
}

TEST(SybTypeTree, WithoutOwnFieldsOnlyTheKindAndTheChildrenCount)
{
  EXPECT_EQ(match_nodes(*Int("a", 0), *WithStorage(Int("b", 4), STORAGE_STATIC), nullptr, false).verdict, EQUAL);
  EXPECT_EQ(match_nodes(*Int(), *Scalar(BuiltInKind::UINT8), nullptr, false).verdict, DIFFERENT);
  EXPECT_EQ(match_nodes(*TwoInts("x", "y"), *TwoInts("x", "z"), nullptr, false).field, FIELD_NAME);
}

TEST(SybTypeTree, FieldLabelsAndTablesAreDataAsTheyStand)
{
  EXPECT_STREQ(compare_field_label(0), "error");
  EXPECT_STREQ(compare_field_label(12), "function paramaeter count");
  EXPECT_STREQ(compare_field_label(20), "type name");
  EXPECT_STREQ(compare_field_label(24), "variable block");
  EXPECT_STREQ(compare_field_label(25), "");

  const std::pair<syb::u32, syb::s32> sizes[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {9, 4}, {12, 8}, {16, 16}, {17, 0}, {0xFFFFFFFF, 0}};
  for (const auto& [builtin_class, bytes] : sizes)
    EXPECT_EQ(size_of_builtin_class(static_cast<BuiltInKind>(builtin_class)), bytes) << builtin_class;

  EXPECT_STREQ(type_name_origin_text(ORIGIN_REFERENCE), "reference");
  EXPECT_STREQ(type_name_origin_text(ORIGIN_CROSS_REFERENCE), "cross_reference");
  EXPECT_STREQ(type_name_origin_text(ORIGIN_THIS), "this");
  EXPECT_STREQ(type_name_origin_text(3), "");
}

TEST(SybTypeTree, NodesStartEmptyAndAccessCanBeIgnored)
{
  Function function;
  EXPECT_EQ(function.descriptor, NODE_FUNCTION);
  EXPECT_EQ(function.storage_class, STORAGE_NONE);
  EXPECT_EQ(function.access, ACCESS_PUBLIC);
  EXPECT_EQ(function.known_size_bytes, -1);
  EXPECT_EQ(function.relative_offset, -1);
  EXPECT_EQ(function.size_in_bits, -1);
  EXPECT_FALSE(function.parameters.has_value());
  EXPECT_EQ(function.vtable_slot, -1);

  function.set_access(ACCESS_PRIVATE, syb::IGNORE_ACCESS);
  EXPECT_EQ(function.access, ACCESS_PUBLIC);
  function.set_access(ACCESS_PROTECTED, syb::NO_IMPORTER_FLAGS);
  EXPECT_EQ(function.access, ACCESS_PROTECTED);

  TypeName name;
  name.target_handle = SymbolHandle(7);
  EXPECT_EQ(name.handle_unless_by_name(), SymbolHandle(7));
  name.by_name_only = true;
  EXPECT_FALSE(name.handle_unless_by_name().valid());
}

namespace {

std::vector<std::string> warnings;

void RecordWarning(const syb::Failure& failure, syb::ReportLevel level)
{
  if (level == syb::REPORT_LEVEL_WARNING)
    warnings.push_back(failure.message);
}

// A database in which type (1,5) of one source file is an int.
struct StabsNumberedInt
{
  StabsNumberedInt()
  {
    const SymbolHandle source = AddTestSource(database);
    syb::DataTypeSymbol* type = AddTestSymbol(database.data_type_list, "int", source);
    type->replace_type(Int());
    syb::SourceFileSymbol* file = AddTestSymbol(database.source_file_list, "a.c", source);
    file->m_types_by_stabs_number[{1, 5}] = type->handle();
    file_handle = file->handle();
    type_handle = type->handle();
  }

  std::unique_ptr<Node> Reference(syb::u32 file, syb::s32 file_index, syb::s32 type_index) const
  {
    auto node = Named(99, "int");
    node->name = "a";
    node->relative_offset = 0;
    node->as<TypeName>().stabs_link->file_handle = file;
    node->as<TypeName>().stabs_link->type_number = {file_index, type_index};
    return node;
  }

  syb::SymbolDatabase database;
  SymbolHandle file_handle;
  SymbolHandle type_handle;
};

} // namespace

TEST(SybTypeTree, ATypeNameIsPreferredOverTheTypeItsNumberStandsFor)
{
  const StabsNumberedInt fixture;
  const auto name_side = [&] { return Struct(Nodes(fixture.Reference(fixture.file_handle.value(), 1, 5))); };
  const auto expanded_side = [&] { return Struct(Nodes(Int("a", 0))); };

  EXPECT_EQ(match_nodes(*name_side(), *expanded_side(), &fixture.database, true).verdict, EQUAL_PREFER_LEFT);
  EXPECT_EQ(match_nodes(*expanded_side(), *name_side(), &fixture.database, true).verdict, EQUAL_PREFER_RIGHT);
  // Without the database the two simply differ.
  const NodeMatch alone = match_nodes(*name_side(), *expanded_side(), nullptr, true);
  EXPECT_EQ(alone.verdict, DIFFERENT);
  EXPECT_EQ(alone.field, FIELD_DESCRIPTOR);

  // The referenced tree is compared without its own fields: its name does not matter.
  EXPECT_TRUE(fixture.Reference(fixture.file_handle.value(), 1, 5)->stabs_reference_matches(*Int("b"), fixture.database));
  EXPECT_FALSE(fixture.Reference(fixture.file_handle.value(), 1, 5)->stabs_reference_matches(*Scalar(BuiltInKind::UINT8), fixture.database));
  EXPECT_FALSE(Int()->stabs_reference_matches(*Int(), fixture.database));
}

TEST(SybTypeTree, ABrokenTypeReferenceIsReportedAndDoesNotMatch)
{
  StabsNumberedInt fixture;
  const struct CallbackSlot
  {
    CallbackSlot() { syb::set_error_callback(RecordWarning); }
    ~CallbackSlot() { syb::set_error_callback(nullptr); }
  } slot;
  struct Case
  {
    const char* what;
    syb::u32 file;
    syb::s32 file_index;
    syb::s32 type_index;
    const char* warning; // null: none
  };
  const Case cases[] = {
    {"no file", SymbolHandle::INVALID, 1, 5, nullptr},
    {"no type number", fixture.file_handle.value(), 1, -1, nullptr},
    {"a number the file does not map", fixture.file_handle.value(), 0, 5, nullptr},
    {"a missing file", fixture.file_handle.value() + 100, 1, 5, "Inconsistent symbol database: source_file"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    warnings.clear();
    EXPECT_FALSE(fixture.Reference(c.file, c.file_index, c.type_index)->stabs_reference_matches(*Int("a", 0), fixture.database));
    EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
  }

  // The data type the number maps to has gone.
  warnings.clear();
  fixture.database.data_type_list.clear();
  EXPECT_EQ(match_nodes(*Struct(Nodes(fixture.Reference(fixture.file_handle.value(), 1, 5))), *Struct(Nodes(Int("a", 0))),
                        &fixture.database, true).verdict,
            DIFFERENT);
  EXPECT_EQ(warnings, std::vector<std::string>{"Inconsistent symbol database: referenced_type && referenced_type->type()"});
}
