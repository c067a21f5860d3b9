#include "syb/symbol_database.h"

#include "SymbolTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace syb::ast;
using syb::SymbolHandle;

namespace {

std::unique_ptr<Node> Point(BuiltInKind y_class = BuiltInKind::SINT32, StorageClass storage = STORAGE_NONE)
{
  auto node = std::make_unique<StructOrUnion>();
  node->name = "point";
  node->storage_class = storage;
  for (const auto& [name, builtin_class] : {std::pair{"x", BuiltInKind::SINT32}, std::pair{"y", y_class}})
  {
    auto field = std::make_unique<BuiltIn>();
    field->name = name;
    field->builtin_class = builtin_class;
    field->relative_offset = name[0] == 'x' ? 0 : 4;
    node->fields.push_back(std::move(field));
  }
  return node;
}

std::unique_ptr<Node> AnonymousEnum(const char* constant)
{
  auto node = std::make_unique<Enum>();
  node->constants.emplace_back(0, constant);
  return node;
}

std::vector<SymbolHandle> Handles(const auto& list)
{
  std::vector<SymbolHandle> handles;
  for (const auto& symbol : list)
    handles.push_back(symbol.handle());
  return handles;
}

// Two source files of one import, with the pair that tags the import's symbols.
struct TwoFiles
{
  TwoFiles()
  {
    pair.source = *database.find_or_add_source("Symbol Table Importer");
    first = AddTestSymbol(database.source_file_list, "a.c", pair.source)->handle();
    second = AddTestSymbol(database.source_file_list, "b.c", pair.source)->handle();
  }

  syb::Outcome<syb::DataTypeSymbol*> Add(std::unique_ptr<Node> node, SymbolHandle file, syb::StabsTypeNumber number = {1, 1},
                                         const char* name = "point")
  {
    return database.add_data_type_unless_duplicate(std::move(node), number, name,
                                                   *database.source_file_list.find_by_handle(file), pair);
  }

  syb::SymbolDatabase database;
  syb::SourceModulePair pair;
  SymbolHandle first;
  SymbolHandle second;
};

} // namespace

TEST(SybSymbolSources, ASourceIsFoundByNameAndMadeAgainAfterItsRemoval)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = *database.find_or_add_source("Symbol Table Importer");
  EXPECT_EQ(*database.find_or_add_source("Symbol Table Importer"), source);
  EXPECT_NE(*database.find_or_add_source("IRX Export Table"), source);
  EXPECT_EQ(database.symbol_source_list.size(), 2u);
  EXPECT_EQ(database.symbol_source_list.find_by_handle(source)->source(), source);

  database.remove_by_source(source, false);
  EXPECT_EQ(database.symbol_source_list.size(), 1u);
  EXPECT_GT(*database.find_or_add_source("Symbol Table Importer"), source);
}

TEST(SybSymbolSources, PairsMatchTheirSourceAndTheirModuleOrNone)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = AddTestSource(database, "one");
  const SymbolHandle other_source = AddTestSource(database, "two");
  AddTestSymbol(database.module_list, "m", 0x1000, source);
  AddTestSymbol(database.module_list, "n", 0x2000, source);
  const syb::ModuleSymbol* module = &database.module_list.at(0);
  const syb::ModuleSymbol* other_module = &database.module_list.at(1);
  AddTestSymbol(database.label_list, "a", 0, source);
  AddTestSymbol(database.label_list, "b", 0, source, module);
  const syb::LabelSymbol* plain = &database.label_list.at(0);
  const syb::LabelSymbol* in_module = &database.label_list.at(1);

  EXPECT_TRUE((syb::SourceModulePair{source, nullptr}.matches(*plain)));
  EXPECT_FALSE((syb::SourceModulePair{source, nullptr}.matches(*in_module)));
  EXPECT_TRUE((syb::SourceModulePair{source, module}.matches(*in_module)));
  EXPECT_FALSE((syb::SourceModulePair{source, module}.matches(*plain)));
  EXPECT_FALSE((syb::SourceModulePair{source, other_module}.matches(*in_module)));
  EXPECT_FALSE((syb::SourceModulePair{other_source, module}.matches(*in_module)));
}

TEST(SybSymbolSources, EqualTypesFromTwoFilesBecomeOneDataType)
{
  TwoFiles files;
  const syb::Outcome<syb::DataTypeSymbol*> created = files.Add(Point(), files.first, {1, 3});
  ASSERT_TRUE(created.success());
  ASSERT_NE(*created, nullptr);
  const SymbolHandle point = (*created)->handle();
  EXPECT_EQ((*created)->m_defining_files, std::vector{files.first});
  EXPECT_EQ((*created)->type_version(), 1u);
  EXPECT_EQ((*created)->m_mismatch_field, nullptr);

  const syb::Outcome<syb::DataTypeSymbol*> reused = files.Add(Point(), files.second, {2, 7});
  ASSERT_TRUE(reused.success());
  EXPECT_EQ(*reused, nullptr);
  const syb::DataTypeSymbol* type = files.database.data_type_list.find_by_handle(point);
  EXPECT_EQ(files.database.data_type_list.size(), 1u);
  EXPECT_EQ(type->m_defining_files, (std::vector{files.first, files.second}));
  EXPECT_EQ(type->type_version(), 1u);
  EXPECT_EQ(files.database.source_file_list.find_by_handle(files.first)->m_types_by_stabs_number.at({1, 3}), point);
  EXPECT_EQ(files.database.source_file_list.find_by_handle(files.second)->m_types_by_stabs_number.at({2, 7}), point);

  // No type number: the file's map is left alone, but the file still defines the type.
  ASSERT_TRUE(files.Add(Point(), files.second, {5, -1}).success());
  EXPECT_EQ(files.database.source_file_list.find_by_handle(files.second)->m_types_by_stabs_number.size(), 1u);
  EXPECT_EQ(type->m_defining_files.size(), 3u);
}

TEST(SybSymbolSources, TypesOfDifferentSourcesOrModulesStayApart)
{
  TwoFiles files;
  const syb::ModuleSymbol* module = AddTestSymbol(files.database.module_list, "game.elf", 0, files.pair.source);
  ASSERT_TRUE(files.Add(Point(), files.first).success());

  syb::SourceModulePair other_source{*files.database.find_or_add_source("Other"), nullptr};
  syb::SourceModulePair in_module{files.pair.source, module};
  for (const syb::SourceModulePair& pair : {other_source, in_module})
  {
    const auto added = files.database.add_data_type_unless_duplicate(
      Point(), {1, 1}, "point", *files.database.source_file_list.find_by_handle(files.second), pair);
    ASSERT_TRUE(added.success());
    ASSERT_NE(*added, nullptr);
    EXPECT_TRUE(pair.matches(**added));
    EXPECT_EQ((*added)->m_mismatch_field, nullptr); // the other type was never compared
  }
  EXPECT_EQ(files.database.data_type_list.size(), 3u);
}

TEST(SybSymbolSources, DifferingTypesOfOneNameCarryTheLabelOfTheDifference)
{
  TwoFiles files;
  const SymbolHandle integer = (*files.Add(Point(), files.first))->handle();
  const SymbolHandle floating = (*files.Add(Point(BuiltInKind::FLOAT32), files.second))->handle();
  const auto& types = files.database.data_type_list;
  EXPECT_STREQ(types.find_by_handle(integer)->m_mismatch_field, "builtin class");
  EXPECT_STREQ(types.find_by_handle(floating)->m_mismatch_field, "builtin class");

  // A third one equal to the second is folded into it; the comparison with the first recorded
  // the label again on the way.
  EXPECT_EQ(*files.Add(Point(BuiltInKind::FLOAT32), files.first, {1, 9}), nullptr);
  EXPECT_EQ(types.find_by_handle(floating)->m_defining_files, (std::vector{files.second, files.first}));
  EXPECT_EQ(files.database.source_file_list.find_by_handle(files.first)->m_types_by_stabs_number.at({1, 9}), floating);

  // Anonymous enums differ all the time and say nothing about it.
  const SymbolHandle a = (*files.Add(AnonymousEnum("A"), files.first, {1, 2}, ""))->handle();
  const SymbolHandle b = (*files.Add(AnonymousEnum("B"), files.second, {2, 2}, ""))->handle();
  EXPECT_EQ(types.find_by_handle(a)->m_mismatch_field, nullptr);
  EXPECT_EQ(types.find_by_handle(b)->m_mismatch_field, nullptr);
}

TEST(SybSymbolSources, OnlyAPreferenceForTheNewTreeReplacesTheExistingOne)
{
  struct Case
  {
    StorageClass existing;
    StorageClass added;
    bool replaced;
  };
  const Case cases[] = {
    {STORAGE_NONE, STORAGE_TYPEDEF, true}, // EQUAL_PREFER_RIGHT
    {STORAGE_TYPEDEF, STORAGE_NONE, false}, // EQUAL_PREFER_LEFT
    {STORAGE_TYPEDEF, STORAGE_TYPEDEF, false}, // EQUAL
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << int(c.existing) << " then " << int(c.added));
    TwoFiles files;
    const syb::DataTypeSymbol* type = *files.Add(Point(BuiltInKind::SINT32, c.existing), files.first);
    const SymbolHandle handle = type->handle();
    const Node* first_tree = type->type();
    EXPECT_EQ(*files.Add(Point(BuiltInKind::SINT32, c.added), files.second), nullptr);
    type = files.database.data_type_list.find_by_handle(handle);
    EXPECT_EQ(type->type() != first_tree, c.replaced);
    EXPECT_EQ(type->type_version(), c.replaced ? 2u : 1u);
    EXPECT_EQ(type->type()->storage_class, c.replaced ? c.added : c.existing);
  }
}

TEST(SybSymbolSources, AbsorbingMergesByHandleAndRebuildsTheIndexes)
{
  syb::SymbolDatabase live, scratch;
  const SymbolHandle live_source = AddTestSource(live);
  const SymbolHandle scratch_source = AddTestSource(scratch);
  // Handles drawn in turn: the scratch database gets the first and the last.
  const SymbolHandle h1 = AddTestSymbol(scratch.function_list, "one", 0x100, scratch_source)->handle();
  const SymbolHandle h2 = AddTestSymbol(live.function_list, "two", 0x200, live_source)->handle();
  const SymbolHandle h3 = AddTestSymbol(live.function_list, "three", 0x100, live_source)->handle();
  syb::FunctionSymbol* four = AddTestSymbol(scratch.function_list, "four", 0x400, scratch_source);
  const SymbolHandle h4 = four->handle();
  four->mark_for_destruction();
  four->replace_type(std::make_unique<Function>());
  four->m_symbol_name = "renamed"; // indexes are rebuilt from the current names

  live.absorb(scratch);
  EXPECT_EQ(Handles(live.function_list), (std::vector{h1, h2, h3, h4}));
  EXPECT_EQ(live.function_list.handle_at_address(0x100), h1); // equal addresses in handle order
  EXPECT_EQ(live.function_list.handles_at_address(0x100).back().second, h3);
  EXPECT_EQ(live.function_list.handle_at_address(0x200), h2);
  EXPECT_EQ(live.function_list.handle_at_address(0x400), h4);
  EXPECT_EQ(live.function_list.handles_named("renamed").begin()->second, h4);
  EXPECT_TRUE(live.function_list.handles_named("four").empty());
  EXPECT_TRUE(live.function_list.find_by_handle(h4)->is_marked());
  EXPECT_EQ(live.function_list.find_by_handle(h4)->type()->descriptor, NODE_FUNCTION);
  EXPECT_EQ(live.symbol_source_list.size(), 2u);

  EXPECT_EQ(scratch.total_symbols(), 0u);
  EXPECT_FALSE(scratch.function_list.handle_at_address(0x100).valid());
  EXPECT_TRUE(scratch.symbol_source_list.handles_named("Test Source").empty());

  live.sweep_marked();
  EXPECT_EQ(Handles(live.function_list), (std::vector{h1, h2, h3}));
  EXPECT_FALSE(live.function_list.handle_at_address(0x400).valid());
}

namespace {

// A function with a parameter and a local, and a global, all in one source file.
struct Program
{
  Program()
  {
    importer = *database.find_or_add_source("Symbol Table Importer");
    irx = *database.find_or_add_source("IRX Export Table");
    module = AddTestSymbol(database.module_list, "sio2man", 0x40000, irx)->handle();
    const syb::ModuleSymbol* module_symbol = database.module_list.find_by_handle(module);
    function = AddTestSymbol(database.function_list, "sio2man[04]::init", 0x100, irx, module_symbol)->handle();
    AddTestSymbol(database.label_list, "loop", 0x120, irx, module_symbol);
    parameter = AddTestSymbol(database.parameter_variable_list, "port", importer)->handle();
    local = AddTestSymbol(database.local_variable_list, "i", 0x40110, importer)->handle();
    global = AddTestSymbol(database.global_variable_list, "state", 0x50000, importer)->handle();
    file = AddTestSymbol(database.source_file_list, "sio2man.c", importer)->handle();
    syb::FunctionSymbol* f = database.function_list.find_by_handle(function);
    f->assign_parameter_handles(std::vector{parameter}, database.parameter_variable_list);
    f->assign_local_handles(std::vector{local}, database.local_variable_list);
    syb::SourceFileSymbol* source_file = database.source_file_list.find_by_handle(file);
    source_file->assign_function_handles({function}, database.function_list);
    source_file->assign_global_handles({global}, database.global_variable_list);
  }

  bool Has(const auto& list, SymbolHandle handle) const { return list.find_by_handle(handle) != nullptr; }

  syb::SymbolDatabase database;
  SymbolHandle importer, irx, module, function, parameter, local, global, file;
};

} // namespace

TEST(SybSymbolSources, RemovalTakesOwnedSymbolsOnlyWhenAsked)
{
  struct Case
  {
    const char* what;
    void (*remove)(Program&, bool with_owned);
    bool with_owned;
    bool function_stays, parameter_stays, local_stays, global_stays, file_stays, module_stays;
  };
  const Case cases[] = {
    {"module, tagged symbols only", [](Program& p, bool o) { p.database.remove_by_module(p.module, o); }, false,
     false, true, true, true, true, false},
    {"module, with owned symbols", [](Program& p, bool o) { p.database.remove_by_module(p.module, o); }, true,
     false, false, false, true, true, false},
    {"source of the exports, tagged only", [](Program& p, bool o) { p.database.remove_by_source(p.irx, o); }, false,
     false, true, true, true, true, false},
    {"source of the exports, with owned", [](Program& p, bool o) { p.database.remove_by_source(p.irx, o); }, true,
     false, false, false, true, true, false},
    // The source file owns the function, which is tagged with another source.
    {"source of the file, tagged only", [](Program& p, bool o) { p.database.remove_by_source(p.importer, o); }, false,
     true, false, false, false, false, true},
    {"source of the file, with owned", [](Program& p, bool o) { p.database.remove_by_source(p.importer, o); }, true,
     false, false, false, false, false, true},
    {"a module nothing carries", [](Program& p, bool o) { p.database.remove_by_module(SymbolHandle(p.module.value() + 9), o); },
     true, true, true, true, true, true, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Program p;
    c.remove(p, c.with_owned);
    EXPECT_EQ(p.Has(p.database.function_list, p.function), c.function_stays);
    EXPECT_EQ(p.Has(p.database.parameter_variable_list, p.parameter), c.parameter_stays);
    EXPECT_EQ(p.Has(p.database.local_variable_list, p.local), c.local_stays);
    EXPECT_EQ(p.Has(p.database.global_variable_list, p.global), c.global_stays);
    EXPECT_EQ(p.Has(p.database.source_file_list, p.file), c.file_stays);
    EXPECT_EQ(p.Has(p.database.module_list, p.module), c.module_stays);
    EXPECT_EQ(p.database.label_list.size(), c.module_stays ? 1u : 0u);
    EXPECT_EQ(p.database.function_list.handle_at_address(0x40100), c.function_stays ? p.function : SymbolHandle());
    EXPECT_EQ(p.database.local_variable_list.handle_at_address(0x40110).valid(), c.local_stays);
    // Survivors keep their links to removed symbols; lookups through them find nothing.
    if (c.function_stays)
    {
      EXPECT_EQ(p.database.function_list.find_by_handle(p.function)->parameter_handles(), std::vector{p.parameter});
    }
  }
}

TEST(SybSymbolSources, ClearingEmptiesEveryListButKeepsHandlesGrowing)
{
  Program p;
  p.database.clear();
  EXPECT_EQ(p.database.total_symbols(), 0u);
  EXPECT_FALSE(p.database.function_list.handle_at_address(0x40100).valid());
  EXPECT_TRUE(p.database.symbol_source_list.handles_named("IRX Export Table").empty());
  EXPECT_GT(*p.database.find_or_add_source("IRX Export Table"), p.irx);
}

TEST(SybSymbolSources, SectionNamesSayWhetherTheyHoldCodeOrData)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = AddTestSource(database);
  struct Case
  {
    const char* name;
    bool text;
    bool data;
  };
  const Case cases[] = {
    {".text", true, false},   {".data", false, true},  {".lita", false, true},   {".lit4", false, true},
    {".lit8", false, true},   {".bss", false, true},   {".lit", false, true},    {".rdata", false, true},
    {".rodata", false, true}, {".sbss", false, true},  {".sdata", false, true},  {".rodata1", false, false},
    {".Text", false, false},  {".DATA", false, false}, {".text.a", false, false}, {"", false, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const syb::SectionSymbol* section = AddTestSymbol(database.section_list, c.name, 0x1000, source);
    EXPECT_EQ(section->is_text_section(), c.text);
    EXPECT_EQ(section->holds_data(), c.data);
  }
}

namespace {

int destroyed_nodes = 0;

struct CountedNode : Error
{
  ~CountedNode() override { destroyed_nodes++; }
};

} // namespace

TEST(SybSymbolSourcesDeathTest, ExhaustedKindsFailSourcesAndDataTypesAndDropTheTree)
{
  EXPECT_IN_FRESH_PROCESS([] {
    std::string problem;
    TwoFiles files;
    syb::set_handle_counter_for_testing(syb::KIND_DATA_TYPE, 0xFFFFFFFF);
    const auto type = files.Add(std::make_unique<CountedNode>(), files.first);
    if (type.success() || type.failure().message != "Ran out of handles to use for Data Type symbols.")
      problem += "the data type fails; ";
    if (destroyed_nodes != 1 || files.database.data_type_list.size() != 0)
      problem += "the tree is destroyed and nothing added; ";
    if (!files.database.source_file_list.find_by_handle(files.first)->m_types_by_stabs_number.empty())
      problem += "the file's map is untouched; ";

    syb::set_handle_counter_for_testing(syb::KIND_SYMBOL_SOURCE, 0xFFFFFFFF);
    if (!files.database.find_or_add_source("Symbol Table Importer").success())
      problem += "an existing source is still found; ";
    const auto source = files.database.find_or_add_source("New");
    if (source.success() || source.failure().message != "Ran out of handles to use for Symbol Source symbols.")
      problem += "a new source fails; ";
    return problem;
  });
}
