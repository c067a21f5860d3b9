#include "syb/mdebug_importer.h"

#include "syb/mdebug_section.h"
#include "syb/symbol_database.h"
#include "syb/symbol_file.h"
#include "syb/symbol_table.h"

#include "MdebugPatching.h"
#include "SymbolFileExercise.h"
#include "SymbolDatabaseDump.h"
#include "SymbolFileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

using namespace syb::ast;
using syb::SymbolHandle;
using syb::u32;
using syb::u8;
using testing::ElementsAre;

namespace {

constexpr syb::ImporterFlags kDebuggerFlags = 0x2180;

// Imports every table of a fixture's bytes into the database under a new module.
syb::Outcome<SymbolHandle> Import(syb::SymbolDatabase& database, std::vector<u8> bytes,
                                  syb::ImporterFlags flags = kDebuggerFlags, const std::atomic_bool* interrupt = nullptr,
                                  const syb::DemanglerCallbacks& demanglers = {})
{
  syb::Outcome<std::unique_ptr<syb::SymbolFile>> file = syb::parse_symbol_file(std::move(bytes), "fixture.elf");
  EXPECT_TRUE(file.success());
  syb::Outcome<syb::SymbolTables> tables = (*file)->symbol_tables();
  EXPECT_TRUE(tables.success());
  return syb::import_symbol_tables(database, *tables, "fixture.elf", kNone, flags, demanglers, interrupt);
}

template <typename List>
const auto* Named(const List& list, const std::string& name)
{
  const auto found = list.handles_named(name);
  return found.empty() ? nullptr : list.find_by_handle(found.begin()->second);
}

// The symbols a database holds besides its symbol sources, which imports leave behind.
size_t SymbolCount(const syb::SymbolDatabase& database)
{
  return database.total_symbols() - database.symbol_source_list.size();
}

} // namespace

TEST(SybMdebugImport, AProgramImportsItsFilesTypesFunctionsAndVariables)
{
  syb::SymbolDatabase database;
  ReportCollector reports;
  ASSERT_EQ(FailureOf(Import(database, ReadFixture("game.elf"))), "");
  EXPECT_THAT(reports.warnings(), ElementsAre());

  ASSERT_EQ(database.source_file_list.size(), 2u);
  const syb::SourceFileSymbol& game = database.source_file_list.at(0);
  EXPECT_EQ(game.m_symbol_name, "game.s");
  EXPECT_EQ(game.m_given_path, "game.s");
  EXPECT_EQ(game.m_start_address, 0x00100000u);
  EXPECT_TRUE(game.m_toolchain_labels.empty()); // the "@stabs" marker is not one
  EXPECT_EQ(game.function_handles().size(), 5u);
  EXPECT_EQ(game.global_handles().size(), 5u);

  const syb::DataTypeSymbol* int_type = Named(database.data_type_list, "int");
  ASSERT_NE(int_type, nullptr);
  EXPECT_EQ(int_type->m_defining_files.size(), 2u); // one type for both files
  EXPECT_FALSE(int_type->m_single_file);
  const syb::DataTypeSymbol* point = Named(database.data_type_list, "point");
  ASSERT_NE(point, nullptr);
  EXPECT_TRUE(point->m_single_file);

  const syb::GlobalVariableSymbol* scratch = Named(database.global_variable_list, "scratch");
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(scratch->m_byte_size, 64u);
  EXPECT_EQ(scratch->m_location, syb::LOCATION_BSS);
  // A cross reference is resolved by name only: the type tree takes no size from its target, but
  // the variable takes the target's size.
  const syb::GlobalVariableSymbol* origin = Named(database.global_variable_list, "origin");
  ASSERT_NE(origin, nullptr);
  const TypeName& point_name = origin->type()->as<TypeName>();
  EXPECT_EQ(point_name.target_handle, point->handle());
  EXPECT_TRUE(point_name.by_name_only);
  EXPECT_EQ(point_name.stabs_link, nullptr);
  EXPECT_EQ(origin->type()->known_size_bytes, -1);
  EXPECT_EQ(origin->m_byte_size, 8u);

  const syb::FunctionSymbol* main_function = Named(database.function_list, "main");
  ASSERT_NE(main_function, nullptr);
  EXPECT_EQ(main_function->m_source_file_handle, game.handle());
  EXPECT_EQ(main_function->m_frame_size, 40u);
  EXPECT_EQ(main_function->local_handles()->size(), 1u);
}

// A type named where its number is first defined is found through the number, and gives its size.
TEST(SybMdebugImport, NamesResolvedThroughTheTypeNumbersCarryTheirTargetsSize)
{
  syb::SymbolDatabase database;
  ASSERT_EQ(FailureOf(Import(database, ReadFixture("class-stabs.elf"))), "");
  const syb::GlobalVariableSymbol* object = Named(database.global_variable_list, "base_object");
  ASSERT_NE(object, nullptr);
  const TypeName& base_name = object->type()->as<TypeName>();
  EXPECT_EQ(base_name.target_handle, Named(database.data_type_list, "Base")->handle());
  EXPECT_FALSE(base_name.by_name_only);
  EXPECT_EQ(base_name.stabs_link, nullptr);
  EXPECT_EQ(object->m_byte_size, 12u);
  EXPECT_EQ(Named(database.global_variable_list, "derived_object")->m_byte_size, 32u);
}

// Globals whose type names a struct or union the import resolved by name (a struct, a union, an
// array of the struct, a typedef of it) take its size, which gdb gives them too, and are found by
// any address inside them. Where the name leads to no type of the import, .symtab's size stands in.
TEST(SybMdebugImport, GlobalsTypedThroughANameResolvedByNameTakeItsSize)
{
  struct Global
  {
    std::string name;
    u32 address;
    u32 size;
  };
  std::vector<Global> globals;
  for (const std::string& line : ReadFixtureLines("xrefs.elf.gdb-sizes.txt"))
  {
    const size_t first = line.find(" | "), second = line.find(" | ", first + 3);
    ASSERT_NE(second, std::string::npos) << line;
    globals.push_back({line.substr(0, first), static_cast<u32>(std::stoul(line.substr(first + 3), nullptr, 16)),
                       static_cast<u32>(std::stoul(line.substr(second + 3)))});
  }
  ASSERT_EQ(globals.size(), 4u);

  // The struct renamed where it is described, so that its cross references find no type.
  std::vector<u8> unresolved = ReadFixture("xrefs.elf");
  const std::string_view described = "s:T(";
  const auto at = std::search(unresolved.begin(), unresolved.end(), described.begin(), described.end());
  ASSERT_NE(at, unresolved.end());
  *at = 'q';

  for (const bool resolved : {true, false})
  {
    SCOPED_TRACE(resolved ? "resolved by name" : "through .symtab");
    syb::SymbolDatabase database;
    ASSERT_EQ(FailureOf(Import(database, resolved ? ReadFixture("xrefs.elf") : unresolved)), "");
    for (const Global& global : globals)
    {
      SCOPED_TRACE(global.name);
      const syb::GlobalVariableSymbol* symbol = Named(database.global_variable_list, global.name);
      ASSERT_NE(symbol, nullptr);
      EXPECT_EQ(symbol->m_start_address, global.address);
      EXPECT_EQ(symbol->m_byte_size, global.size);
      for (const u32 inside : {global.address, global.address + global.size - 1})
      {
        const syb::Symbol* covering = database.symbol_covering(inside, syb::KIND_GLOBAL_VARIABLE);
        EXPECT_EQ(covering ? covering->handle() : SymbolHandle(), symbol->handle()) << inside;
      }
    }
  }
}

TEST(SybMdebugImport, TheStopRequestIsReadBeforeEachFile)
{
  const std::atomic_bool stop(true);
  syb::SymbolDatabase database;
  EXPECT_EQ(FailureOf(Import(database, ReadFixture("game.elf"), kDebuggerFlags, &stop)),
            "Operation interrupted by user.");
  EXPECT_EQ(SymbolCount(database), 0u);

  // Without files there is nothing to stop: the passes run and the import succeeds.
  std::vector<u8> bytes = ReadFixture("game.elf");
  MdebugPatching(bytes).SetFileCount(0);
  EXPECT_EQ(FailureOf(Import(database, std::move(bytes), kDebuggerFlags, &stop)), "");
  EXPECT_EQ(database.source_file_list.size(), 0u);
  EXPECT_GT(database.function_list.size(), 0u); // from .symtab
}

// Where a 'G' stab's address and section class come from: the external symbol of its name when
// there is one, else its own storage; an 'S' stab's from its own storage.
TEST(SybMdebugImport, GlobalsTakeTheirPlaceFromTheExternalSymbols)
{
  struct Case
  {
    const char* what;
    std::function<void(MdebugPatching&)> patch;
    const char* failure;
    u32 address;
    syb::GlobalLocationKind location;
  };
  const Case cases[] = {
    {"as compiled", [](MdebugPatching&) {}, "", 0x00110148, syb::LOCATION_DATA},
    {"no external symbol", [](MdebugPatching& p) { p.RenameExternal("frame_count", "frame_counx"); }, "", kNone,
     syb::LOCATION_NIL},
    {"stab in text, external in data", [](MdebugPatching& p) { p.SetLocalStorage("frame_count:G", 1); }, "",
     0x00110148, syb::LOCATION_DATA},
    {"stab in text, no external symbol",
     [](MdebugPatching& p) {
       p.SetLocalStorage("frame_count:G", syb::MDEBUG_STORAGE_TEXT);
       p.RenameExternal("frame_count", "frame_counx");
     },
     "Invalid global variable location.", 0, {}},
    {"external in text", [](MdebugPatching& p) { p.SetExternalStorage("frame_count", syb::MDEBUG_STORAGE_TEXT); },
     "Invalid global variable location.", 0, {}},
    {"external undefined", [](MdebugPatching& p) { p.SetExternalStorage("frame_count", syb::MDEBUG_STORAGE_UNDEFINED); },
     "", kNone, syb::LOCATION_NIL},
    {"static in text", [](MdebugPatching& p) { p.SetLocalStorage("hidden_counter:S", syb::MDEBUG_STORAGE_TEXT); },
     "Invalid global variable location.", 0, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::vector<u8> bytes = ReadFixture("game.elf");
    MdebugPatching patching(bytes);
    c.patch(patching);
    syb::SymbolDatabase database;
    EXPECT_EQ(FailureOf(Import(database, std::move(bytes))), c.failure);
    if (*c.failure)
      continue;
    const syb::GlobalVariableSymbol* frame_count = Named(database.global_variable_list, "frame_count");
    ASSERT_NE(frame_count, nullptr);
    EXPECT_EQ(frame_count->m_start_address, c.address);
    EXPECT_EQ(frame_count->m_location, c.location);
  }
}

TEST(SybMdebugImport, InfoSymbolsOtherThanTheStabsMarkerAreToolchainLabels)
{
  std::vector<u8> bytes = ReadFixture("game.elf");
  MdebugPatching(bytes).ReplaceLocalText(0, "@stabs", "@other");
  syb::SymbolDatabase database;
  ASSERT_EQ(FailureOf(Import(database, std::move(bytes))), "");
  // The linker keeps one string for both files' markers.
  for (const syb::SourceFileSymbol& file : database.source_file_list)
    EXPECT_THAT(file.m_toolchain_labels, ElementsAre("@other"));
}

// A failure in the third of three files fails the import, and the driver takes away what the first
// two left: the database dumps as before.
TEST(SybMdebugImport, AFailingFileLeavesTheDatabaseAsItWas)
{
  syb::SymbolDatabase database;
  ASSERT_EQ(FailureOf(Import(database, ReadFixture("game.elf"))), "");
  const std::string before = DumpDatabase(database);

  std::vector<u8> bytes = ReadFixture("scopes.elf");
  MdebugPatching(bytes).ReplaceLocalText(2, "tally:F", "tally:Q");
  syb::Outcome<SymbolHandle> module = Import(database, std::move(bytes));
  EXPECT_THAT(FailureOf(module), testing::StartsWith("Invalid symbol descriptor 'Q'. Symbol string: tally:Q"));
  EXPECT_EQ(DumpDatabase(database), before);

  // Undamaged, the same file imports three source files.
  ASSERT_EQ(FailureOf(Import(database, ReadFixture("scopes.elf"))), "");
  EXPECT_EQ(database.source_file_list.size(), 5u);
}

TEST(SybMdebugImport, FunctionsThatShareAnAddressAreCleanedUpByTheFlags)
{
  struct Case
  {
    syb::ImporterFlags flags;
    bool alias_kept;
  };
  for (const Case& c : {Case{0, true}, Case{syb::REMOVE_FUNCTIONS_WITHOUT_ADDRESS, false}})
  {
    SCOPED_TRACE(c.flags);
    syb::SymbolDatabase database;
    ReportCollector reports;
    ASSERT_EQ(FailureOf(Import(database, ReadFixture("scopes.elf"), c.flags)), "");
    // The external procedure symbol confirms the first; the alias loses its address.
    const syb::FunctionSymbol* entry = Named(database.function_list, "entry_point");
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->m_start_address, kNone);
    const syb::FunctionSymbol* alias = Named(database.function_list, "entry_alias");
    EXPECT_EQ(alias != nullptr, c.alias_kept);
    if (alias)
    {
      EXPECT_EQ(alias->m_start_address, kNone);
    }
    EXPECT_THAT(reports.warnings(),
                ElementsAre("Discarding address of function symbol 'entry_alias' as it is probably incorrect."));
  }
}

namespace {

// A database with one import's group and a source file starting at 0x1000, for the passes.
struct Group
{
  Group()
  {
    pair.source = *database.find_or_add_source("MIPS Debug Symbol Table");
    other.source = *database.find_or_add_source("Other");
    file = (*database.source_file_list.add_symbol("unit.c", 0x1000, pair.source, nullptr))->handle();
  }

  SymbolHandle Function(const char* name, u32 address, const syb::SourceModulePair* group = nullptr)
  {
    const syb::SourceModulePair& tag = group ? *group : pair;
    return (*database.function_list.add_symbol(name, address, tag.source, tag.module_symbol))->handle();
  }

  SymbolHandle DataType(const char* name, std::unique_ptr<Node> tree, const syb::SourceModulePair* group = nullptr)
  {
    const syb::SourceModulePair& tag = group ? *group : pair;
    syb::DataTypeSymbol* type = *database.data_type_list.add_symbol(name, tag.source, tag.module_symbol);
    type->replace_type(std::move(tree));
    return type->handle();
  }

  std::vector<u32> Addresses(const std::vector<SymbolHandle>& handles) const
  {
    std::vector<u32> addresses;
    for (const SymbolHandle handle : handles)
      addresses.push_back(database.function_list.find_by_handle(handle)->m_start_address);
    return addresses;
  }

  syb::SymbolDatabase database;
  syb::SourceModulePair pair;
  syb::SourceModulePair other;
  SymbolHandle file;
};

std::unique_ptr<TypeName> Link(const char* name, SymbolHandle file, syb::StabsTypeNumber number,
                               std::optional<syb::s32> cross_reference_kind = std::nullopt,
                               TypeNameOrigin origin = ORIGIN_REFERENCE)
{
  auto type_name = std::make_unique<TypeName>();
  type_name->origin = origin;
  type_name->stabs_link = std::make_unique<StabsTypeNameLink>();
  type_name->stabs_link->type_name = name;
  type_name->stabs_link->file_handle = file.value();
  type_name->stabs_link->type_number = number;
  type_name->stabs_link->cross_reference_kind = cross_reference_kind;
  return type_name;
}

std::unique_ptr<Node> Int()
{
  auto node = std::make_unique<BuiltIn>();
  node->builtin_class = BuiltInKind::SINT32;
  return node;
}

std::unique_ptr<Node> Struct(syb::s32 bytes)
{
  auto node = std::make_unique<StructOrUnion>();
  node->size_in_bits = bytes * 8;
  return node;
}

} // namespace

TEST(SybMdebugImport, OpenTypeNamesResolveByNumberByNameOrToAForwardDeclaration)
{
  struct Case
  {
    const char* what;
    const char* name;
    syb::StabsTypeNumber number;
    std::optional<syb::s32> cross_reference_kind;
    TypeNameOrigin origin;
    syb::ImporterFlags flags;
    const char* target; // the data type named, or empty when the name stays open
    bool by_name_only;
    const char* warning;
    const char* failure;
  };
  const char* const unresolved = "Unresolved reference type name 'ghost' with STABS type number (0,9).";
  const Case cases[] = {
    {"by number", "whatever", {0, 3}, {}, ORIGIN_REFERENCE, 0, "point", false, "", ""},
    {"by name", "point", {0, 9}, {}, ORIGIN_REFERENCE, 0, "point", true, "", ""},
    {"by name, only in the group", "elsewhere", {0, 9}, {}, ORIGIN_REFERENCE, 0, "", false,
     "Unresolved reference type name 'elsewhere' with STABS type number (0,9).", ""},
    {"this, left open", "ghost", {0, 9}, {}, ORIGIN_THIS, syb::FAIL_ON_TYPE_ERRORS, "", false, "", ""},
    {"struct declared forward", "ghost", {0, 9}, 0, ORIGIN_CROSS_REFERENCE, 0, "ghost", true, "", ""},
    {"union declared forward", "ghost", {0, 9}, 1, ORIGIN_CROSS_REFERENCE, 0, "ghost", true, "", ""},
    {"enum declared forward", "ghost", {0, 9}, 2, ORIGIN_CROSS_REFERENCE, 0, "ghost", true, "", ""},
    {"not found", "ghost", {0, 9}, {}, ORIGIN_REFERENCE, 0, "", false, unresolved, ""},
    {"not found, failing", "ghost", {0, 9}, {}, ORIGIN_REFERENCE, syb::FAIL_ON_TYPE_ERRORS, "", false, "", unresolved},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Group g;
    const SymbolHandle point = g.DataType("point", Struct(8));
    g.database.source_file_list.find_by_handle(g.file)->m_types_by_stabs_number[{0, 3}] = point;
    g.DataType("elsewhere", Struct(4), &g.other);
    const size_t types_before = g.database.data_type_list.size();

    auto holder = std::make_unique<PointerOrReference>();
    holder->target = Link(c.name, g.file, c.number, c.cross_reference_kind, c.origin);
    syb::Outcome<void> outcome;
    syb::TypeNameBinding binding{g.database, g.pair, &c.flags, &outcome};
    ReportCollector reports;
    syb::bind_type_names(*holder, binding);

    EXPECT_EQ(FailureOf(outcome), c.failure);
    if (*c.warning)
      EXPECT_THAT(reports.warnings(), ElementsAre(c.warning));
    else
      EXPECT_THAT(reports.warnings(), ElementsAre());
    const TypeName& type_name = holder->target->as<TypeName>();
    if (!*c.target)
    {
      EXPECT_FALSE(type_name.target_handle.valid());
      EXPECT_NE(type_name.stabs_link, nullptr);
      continue;
    }
    const syb::DataTypeSymbol* target = g.database.data_type_list.find_by_handle(type_name.target_handle);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_symbol_name, c.target);
    EXPECT_EQ(type_name.by_name_only, c.by_name_only);
    EXPECT_EQ(type_name.stabs_link, nullptr);
    const bool declared_forward = c.cross_reference_kind.has_value();
    EXPECT_EQ(target->m_synthesised, declared_forward);
    EXPECT_EQ(g.database.data_type_list.size(), types_before + declared_forward);
    if (declared_forward)
    {
      EXPECT_TRUE(g.pair.matches(*target));
      const char* const kinds[] = {"struct { }", "union { }", "enum {}"};
      EXPECT_EQ(TypeDeclaration(*target->type(), "", nullptr), kinds[*c.cross_reference_kind]);
    }
  }
}

TEST(SybMdebugImport, SizesFollowNamesResolvedByNumberAndStopAtCycles)
{
  Group g;
  const SymbolHandle record = g.DataType("record", Struct(12));
  auto by_number = Link("record", g.file, {0, 3});
  by_number->target_handle = record;
  auto by_name = Link("record", g.file, {0, 3});
  by_name->target_handle = record;
  by_name->by_name_only = true;
  // Two typedefs that name each other.
  const SymbolHandle first = g.DataType("first", nullptr);
  const SymbolHandle second = g.DataType("second", nullptr);
  auto first_tree = Link("second", g.file, {0, 5});
  first_tree->target_handle = second;
  auto second_tree = Link("first", g.file, {0, 4});
  second_tree->target_handle = first;
  g.database.data_type_list.find_by_handle(first)->replace_type(std::move(first_tree));
  g.database.data_type_list.find_by_handle(second)->replace_type(std::move(second_tree));
  auto to_cycle = Link("first", g.file, {0, 4});
  to_cycle->target_handle = first;

  auto array = std::make_unique<Array>();
  array->element = std::move(by_number);
  array->element_count = 3;
  auto bit_field = std::make_unique<BitField>();
  bit_field->field_type = Int();
  struct Case
  {
    const char* what;
    std::unique_ptr<Node> tree;
    syb::s32 size;
  };
  Case cases[] = {
    {"array of a name resolved by number", std::move(array), 36},
    {"name resolved by name", std::move(by_name), -1},
    {"name in a cycle", std::move(to_cycle), -1},
    {"pointer", std::make_unique<PointerOrReference>(), 4},
    {"enum", std::make_unique<Enum>(), 4},
    {"struct without a size", std::make_unique<StructOrUnion>(), 0},
    {"bit-field", std::move(bit_field), -1},
    {"function", std::make_unique<Function>(), -1},
  };
  for (Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    syb::fill_type_sizes(*c.tree, g.database);
    EXPECT_EQ(c.tree->known_size_bytes, c.size);
    EXPECT_EQ(c.tree->size_blocked, c.size < 0);
  }
  EXPECT_EQ(g.database.data_type_list.find_by_handle(record)->type()->known_size_bytes, 12);
  EXPECT_TRUE(g.database.data_type_list.find_by_handle(first)->type()->size_blocked);
}

// A chain of types each naming the next is sized without a recursion as deep as the chain.
TEST(SybMdebugImport, ALongChainOfTypeNamesIsSized)
{
  Group g;
  constexpr int kLength = 200000;
  SymbolHandle next = g.DataType("last", Int());
  for (int i = 0; i < kLength; i++)
  {
    auto name = Link("next", g.file, {0, i});
    name->target_handle = next;
    next = g.DataType("link", std::move(name));
  }
  syb::fill_type_sizes(*g.database.data_type_list.find_by_handle(next)->type(), g.database);
  EXPECT_EQ(g.database.data_type_list.find_by_handle(next)->type()->known_size_bytes, 4);
}

TEST(SybMdebugImport, OfOneGroupFunctionWithOneNameAtOneAddressOnlyTheFirstKeepsIt)
{
  Group g;
  const SymbolHandle first = g.Function("twin", 0x2000);
  const SymbolHandle second = g.Function("twin", 0x2000);
  const SymbolHandle other_name = g.Function("other", 0x2000);
  const SymbolHandle other_group = g.Function("twin", 0x2000, &g.other);
  // At the start of the lowest file nothing is merged.
  const SymbolHandle low_first = g.Function("low", 0x1000);
  const SymbolHandle low_second = g.Function("low", 0x1000);
  syb::discard_duplicate_function_addresses(g.database, g.pair);
  EXPECT_THAT(g.Addresses({first, second, other_name, other_group, low_first, low_second}),
              ElementsAre(0x2000, kNone, 0x2000, 0x2000, 0x1000, 0x1000));
}

TEST(SybMdebugImport, SharedAddressesNoExternalProcedureConfirmsAreDiscarded)
{
  Group g;
  std::vector<SymbolHandle> crowd;
  for (int i = 0; i < 13; i++)
    crowd.push_back(g.Function(("crowd_" + std::to_string(i)).c_str(), 0x3000));
  const SymbolHandle confirmed = g.Function("confirmed", 0x4000);
  const SymbolHandle unconfirmed = g.Function("unconfirmed", 0x4000);
  const SymbolHandle elsewhere = g.Function("elsewhere", 0x4000, &g.other);
  syb::MdebugSymbolEntry procedure;
  procedure.kind = syb::MDEBUG_KIND_PROC;
  procedure.value = 0x4000;
  procedure.text = "confirmed";
  const std::map<u32, const syb::MdebugSymbolEntry*> procedures = {{0x4000, &procedure}};

  ReportCollector reports;
  syb::discard_unconfirmed_function_addresses(g.database, g.pair, procedures);
  std::vector<u32> expected(13, kNone);
  expected.back() = 0x3000; // alone at its address by the time it is checked
  EXPECT_EQ(g.Addresses(crowd), expected);
  EXPECT_THAT(g.Addresses({confirmed, unconfirmed, elsewhere}), ElementsAre(0x4000, kNone, 0x4000));

  std::vector<std::string> warnings;
  for (int i = 0; i < 10; i++)
    warnings.push_back("Discarding address of function symbol 'crowd_" + std::to_string(i) +
                       "' as it is probably incorrect.");
  warnings.push_back("Discarding more addresses of function symbols.");
  EXPECT_EQ(reports.warnings(), warnings);
}

// Damage that keeps the shape of the STABS strings, so that it reaches the conversion and the
// analysis and not only the parser: digits (type numbers, sizes, offsets, bounds) become other
// digits, punctuation other punctuation, descriptors other descriptors. Seeded like the mutation
// run of the whole files (SYB_MUTATION_SEEDS, SYB_MUTATION_FIRST_SEED).
TEST(SybMutatedMdebug, DamagedStabsImportWholeOrNotAtAll)
{
  static constexpr std::string_view kDigits = "0123456789";
  static constexpr std::string_view kPunctuation = ",;:=()-";
  static constexpr std::string_view kDescriptors = "sutTGFfSVpPrRx*&@kBea#-";
  const u32 first_seed = EnvironmentNumber("SYB_MUTATION_FIRST_SEED", 0);
  const u32 seeds = EnvironmentNumber("SYB_MUTATION_SEEDS", 300);
  for (const char* fixture : {"game.elf", "types.elf", "class-stabs.elf", "scopes.elf"})
  {
    const std::vector<u8> original = ReadFixture(fixture);
    std::vector<u8> copy = original;
    const MdebugPatching mdebug(copy);
    const size_t strings = mdebug.LocalStringsOffset();
    const size_t size = mdebug.LocalStringsSize();
    for (u32 seed = first_seed; seed - first_seed < seeds; seed++)
    {
      SCOPED_TRACE(testing::Message() << fixture << " seed " << seed);
      std::mt19937 random(seed);
      std::vector<u8> bytes = original;
      const int changes = 1 + static_cast<int>(random() % 6);
      for (int i = 0; i < changes; i++)
      {
        u8& c = bytes[strings + random() % size];
        for (const std::string_view set : {kDigits, kPunctuation, kDescriptors})
        {
          if (set.find(static_cast<char>(c)) != std::string_view::npos)
          {
            c = static_cast<u8>(set[random() % set.size()]);
            break;
          }
        }
      }
      ExerciseSymbolFile(std::move(bytes));
    }
  }
}
