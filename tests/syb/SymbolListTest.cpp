#include "syb/symbol_database.h"

#include "SymbolTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using syb::SymbolHandle;
using syb::u32;

TEST(SybSymbolHandlesDeathTest, FirstSymbolOfEveryKindInAFreshProcessGetsHandleZero)
{
  EXPECT_IN_FRESH_PROCESS([] {
    syb::SymbolDatabase database;
    const SymbolHandle source = AddTestSource(database);
    std::string problem = source.value() == 0 ? "" : "symbol source ";
    database.for_each_list([&](auto& list) {
      if (list.KIND == syb::KIND_SYMBOL_SOURCE)
        return;
      if (AddTestSymbol(list, "first", 0x100, source)->handle().value() != 0)
        problem += list.KIND == syb::KIND_FUNCTION ? "function " : "another kind ";
    });
    return problem;
  });
}

TEST(SybSymbolHandlesDeathTest, AnExhaustedKindFailsEveryAddAndLeavesTheOthersWorking)
{
  EXPECT_IN_FRESH_PROCESS([] {
    syb::SymbolDatabase database;
    const SymbolHandle source = AddTestSource(database);
    syb::set_handle_counter_for_testing(syb::KIND_LABEL, 0xFFFFFFFE);
    std::string problem;
    if (AddTestSymbol(database.label_list, "last", 0x10, source)->handle().value() != 0xFFFFFFFE)
      problem += "the last handle is 0xFFFFFFFE; ";
    for (int attempt = 0; attempt < 2; attempt++)
    {
      const auto label = database.label_list.add_symbol("late", 0x20, source, nullptr);
      if (label.success() || label.failure().message != "Ran out of handles to use for Label symbols.")
        problem += "adding a label fails; ";
      else if (!std::strstr(label.failure().source_file, "syb/symbol_list"))
        problem += "the failure names its source file; ";
    }
    if (database.label_list.size() != 1 || database.label_list.handle_at_address(0x20).valid())
      problem += "the failed adds leave the list alone; ";
    if (!database.function_list.add_symbol("still", 0x20, source, nullptr).success())
      problem += "functions still get handles; ";
    return problem;
  });
}

TEST(SybSymbolList, AddressesAreRelativeToTheModule)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = AddTestSource(database);
  struct Case
  {
    u32 address;
    bool with_module;
    u32 module_address;
    u32 expected;
  };
  const Case cases[] = {
    {0x100, true, 0x00200000, 0x00200100},
    {0x100, true, 0xFFFFFFFF, 0x100}, // a module without an address counts as loaded at 0
    {0xFFFFFFFF, true, 0x00200000, 0xFFFFFFFF},
    {0x100, false, 0, 0x100},
    {0xFFFFFFFF, false, 0, 0xFFFFFFFF},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " in a module at " << c.module_address);
    const syb::ModuleSymbol* module =
      c.with_module ? AddTestSymbol(database.module_list, "module", c.module_address, source) : nullptr;
    const SymbolHandle module_handle = module ? module->handle() : SymbolHandle();
    const syb::FunctionSymbol* function = AddTestSymbol(database.function_list, "f", c.address, source, module);
    EXPECT_EQ(function->m_start_address, c.expected);
    EXPECT_EQ(function->module_handle(), module_handle);
    EXPECT_EQ(function->source(), source);
    const SymbolHandle function_handle = function->handle();
    database.function_list.sweep_marked(); // nothing marked: nothing changes
    if (c.expected == 0xFFFFFFFF)
    {
      EXPECT_TRUE(database.function_list.handles_at_address(0xFFFFFFFF).empty());
    }
    else
    {
      EXPECT_EQ(database.function_list.handles_at_address(c.expected).back().second, function_handle);
    }
  }
}

TEST(SybSymbolList, ModulesAndSymbolSourcesTagThemselves)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = AddTestSource(database);
  EXPECT_EQ(database.symbol_source_list.find_by_handle(source)->source(), source);

  const syb::ModuleSymbol* outer = AddTestSymbol(database.module_list, "outer", 0x1000, source);
  const SymbolHandle outer_handle = outer->handle();
  EXPECT_EQ(outer->module_handle(), outer_handle);
  EXPECT_EQ(outer->m_start_address, 0x1000u);

  // A module given a module is still tagged with itself, but placed relative to the other.
  const syb::ModuleSymbol* inner = AddTestSymbol(database.module_list, "inner", 0x10, source, outer);
  EXPECT_EQ(inner->module_handle(), inner->handle());
  EXPECT_EQ(inner->m_start_address, 0x1010u);
}

TEST(SybSymbolList, OfTwoSymbolsAtOneAddressTheFirstIsFoundAndOnlyTheLastCovers)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = AddTestSource(database);
  syb::SymbolList<syb::FunctionSymbol>& functions = database.function_list;
  AddTestSymbol(functions, "wide", 0x1000, source)->m_byte_size = 0x100;
  AddTestSymbol(functions, "narrow", 0x1000, source)->m_byte_size = 4;

  const SymbolHandle wide = functions.at(0).handle();
  const SymbolHandle narrow = functions.at(1).handle();
  EXPECT_EQ(functions.handle_at_address(0x1000), wide);
  const auto both = functions.handles_at_address(0x1000);
  ASSERT_EQ(std::ranges::distance(both), 2);
  EXPECT_EQ(both.begin()->second, wide);
  EXPECT_EQ(std::next(both.begin())->second, narrow);

  EXPECT_EQ(functions.symbol_covering(0x1003)->handle(), narrow);
  EXPECT_EQ(functions.symbol_covering(0x1004), nullptr); // "wide" would cover it, but is not examined
  EXPECT_FALSE(functions.handle_at_address(0x1001).valid());

  // A symbol of size 0 covers nothing, not even its own start.
  AddTestSymbol(functions, "empty", 0x2000, source);
  EXPECT_EQ(functions.symbol_covering(0x2000), nullptr);
}

TEST(SybSymbolList, LookupsFollowTheKindsIndexes)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = AddTestSource(database);
  const SymbolHandle local = AddTestSymbol(database.local_variable_list, "x", 0x500, source)->handle();
  const SymbolHandle parameter = AddTestSymbol(database.parameter_variable_list, "y", 0x600, source)->handle();

  // Local variables have no name index, parameters neither index.
  EXPECT_EQ(database.symbol_named("x", syb::ALL_SYMBOL_KINDS), nullptr);
  syb::SymbolKind kind = syb::KIND_DATA_TYPE;
  ASSERT_NE(database.symbol_at_address(0x500, syb::ALL_SYMBOL_KINDS, &kind), nullptr);
  EXPECT_EQ(database.symbol_at_address(0x500, syb::ALL_SYMBOL_KINDS)->handle(), local);
  EXPECT_EQ(kind, syb::KIND_LOCAL_VARIABLE);
  EXPECT_EQ(database.symbol_named("y", syb::ALL_SYMBOL_KINDS), nullptr);
  EXPECT_EQ(database.symbol_at_address(0x600, syb::ALL_SYMBOL_KINDS), nullptr);
  EXPECT_EQ(database.symbol_covering(0x600, syb::ALL_SYMBOL_KINDS), nullptr);
  EXPECT_EQ(database.parameter_variable_list.find_by_handle(parameter)->m_symbol_name, "y");

  EXPECT_EQ(database.local_variable_list.find_by_handle(SymbolHandle()), nullptr);
  EXPECT_EQ(database.local_variable_list.find_by_handle(SymbolHandle(local.value() + 1)), nullptr);
  EXPECT_THROW(database.local_variable_list.at(1), std::out_of_range);
  EXPECT_THROW(database.local_variable_list.at(-1), std::out_of_range);
  EXPECT_EQ(database.total_symbols(), 3u);
}

// Additions reach the indexes at the next look-up: what is added between look-ups, swept or
// relocated before the first one is found as if each addition had been indexed at once.
TEST(SybSymbolList, IndexesHoldEveryAdditionInAddOrderAcrossLookups)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = AddTestSource(database);
  syb::SymbolList<syb::FunctionSymbol>& functions = database.function_list;
  const SymbolHandle a = AddTestSymbol(functions, "same", 0x100, source)->handle();
  const SymbolHandle b = AddTestSymbol(functions, "b", 0x100, source)->handle();
  EXPECT_EQ(std::ranges::distance(functions.handles_at_address(0x100)), 2);
  const SymbolHandle c = AddTestSymbol(functions, "same", 0x100, source)->handle();
  const SymbolHandle d = AddTestSymbol(functions, "d", 0x50, source)->handle();
  AddTestSymbol(functions, "none", 0xFFFFFFFF, source);
  std::vector<SymbolHandle> at_0x100;
  for (const auto& entry : functions.handles_at_address(0x100))
    at_0x100.push_back(entry.second);
  EXPECT_EQ(at_0x100, (std::vector<SymbolHandle>{a, b, c}));
  EXPECT_EQ(functions.handle_at_address(0x50), d);
  EXPECT_EQ(functions.first_handle_after_address(0x50), a);
  EXPECT_TRUE(functions.handles_at_address(0xFFFFFFFF).empty());
  EXPECT_EQ(functions.handles_named("same").begin()->second, a);
  EXPECT_EQ(functions.handles_named("same").back().second, c);

  // Relocated and swept before any look-up saw them.
  const SymbolHandle e = AddTestSymbol(functions, "e", 0x300, source)->handle();
  functions.find_by_handle(b)->mark_for_destruction();
  AddTestSymbol(functions, "f", 0x400, source)->mark_for_destruction();
  EXPECT_TRUE(functions.relocate_symbol(e, 0x350));
  functions.sweep_marked();
  EXPECT_TRUE(functions.handles_at_address(0x300).empty());
  EXPECT_EQ(functions.handle_at_address(0x350), e);
  EXPECT_TRUE(functions.handles_at_address(0x400).empty());
  EXPECT_TRUE(functions.handles_named("f").empty());
  EXPECT_EQ(std::ranges::distance(functions.handles_at_address(0x100)), 2);
}

// Handles ascend with gaps where symbols were swept or another database drew from the counter.
TEST(SybSymbolList, FindingByHandleCopesWithGapsAndHandlesOutsideTheList)
{
  syb::SymbolDatabase database;
  syb::SymbolDatabase other;
  const SymbolHandle source = AddTestSource(database);
  const SymbolHandle other_source = AddTestSource(other);
  syb::SymbolList<syb::FunctionSymbol>& functions = database.function_list;
  std::vector<SymbolHandle> kept;
  for (int i = 0; i < 8; i++)
  {
    syb::FunctionSymbol* function = AddTestSymbol(functions, "f", 0x100 * static_cast<u32>(i), source);
    if (i % 3 == 1)
      function->mark_for_destruction();
    else
      kept.push_back(function->handle());
    AddTestSymbol(other.function_list, "g", 0, other_source);
  }
  functions.sweep_marked();
  ASSERT_EQ(functions.size(), kept.size());
  for (const SymbolHandle handle : kept)
    EXPECT_EQ(functions.find_by_handle(handle)->handle(), handle);
  EXPECT_EQ(functions.find_by_handle(SymbolHandle(kept.front().value() - 1)), nullptr);
  EXPECT_EQ(functions.find_by_handle(SymbolHandle(kept.front().value() + 1)), nullptr);
  EXPECT_EQ(functions.find_by_handle(SymbolHandle(kept.back().value() + 1)), nullptr);
  EXPECT_EQ(functions.find_by_handle(SymbolHandle(0xFFFFFFFE)), nullptr);
  EXPECT_EQ(functions.symbol_covering(0x200 + 4), nullptr); // swept
  functions.find_by_handle(kept[1])->m_byte_size = 8;
  EXPECT_EQ(functions.symbol_covering(0x200 + 4)->handle(), kept[1]);
}

TEST(SybSymbolDatabase, QueriesOverKindsTakeTheFirstKindInListOrder)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = AddTestSource(database);
  AddTestSymbol(database.section_list, ".text", 0x1000, source)->m_byte_size = 0x1000;
  AddTestSymbol(database.function_list, "main", 0x1000, source)->m_byte_size = 0x10;
  AddTestSymbol(database.label_list, "main", 0x1008, source);
  AddTestSymbol(database.source_file_list, "main.c", 0x1000, source)->m_byte_size = 0x100;
  AddTestSymbol(database.data_type_list, "main", source); // no address index: never found by these queries

  struct Case
  {
    const char* what;
    const syb::Symbol* (*query)(const syb::SymbolDatabase&, u32 kinds, syb::SymbolKind*);
    u32 kinds;
    const char* expected_name; // null: nothing
    syb::SymbolKind expected_kind;
  };
  const Case cases[] = {
    {"at 0x1000", [](const auto& d, u32 k, auto* o) { return d.symbol_at_address(0x1000, k, o); },
     syb::ALL_SYMBOL_KINDS, "main", syb::KIND_FUNCTION},
    {"at 0x1000, sections only", [](const auto& d, u32 k, auto* o) { return d.symbol_at_address(0x1000, k, o); },
     syb::KIND_SECTION, ".text", syb::KIND_SECTION},
    {"at 0x1004", [](const auto& d, u32 k, auto* o) { return d.symbol_at_address(0x1004, k, o); },
     syb::ALL_SYMBOL_KINDS, nullptr, {}},
    {"covering 0x100F", [](const auto& d, u32 k, auto* o) { return d.symbol_covering(0x100F, k, o); },
     syb::ALL_SYMBOL_KINDS, "main", syb::KIND_FUNCTION},
    {"covering 0x1010", [](const auto& d, u32 k, auto* o) { return d.symbol_covering(0x1010, k, o); },
     syb::KIND_FUNCTION, nullptr, {}},
    {"covering 0x1010, any kind", [](const auto& d, u32 k, auto* o) { return d.symbol_covering(0x1010, k, o); },
     syb::ALL_SYMBOL_KINDS, ".text", syb::KIND_SECTION},
    {"covering 0x1080, not sections", [](const auto& d, u32 k, auto* o) { return d.symbol_covering(0x1080, k, o); },
     syb::ALL_SYMBOL_KINDS & ~syb::KIND_SECTION, "main.c", syb::KIND_SOURCE_FILE},
    {"after 0xFFF", [](const auto& d, u32 k, auto* o) { return d.next_symbol_after(0xFFF, k, o); },
     syb::ALL_SYMBOL_KINDS, "main", syb::KIND_FUNCTION},
    {"after 0xFFF, sections and sources", [](const auto& d, u32 k, auto* o) { return d.next_symbol_after(0xFFF, k, o); },
     syb::KIND_SECTION | syb::KIND_SOURCE_FILE, ".text", syb::KIND_SECTION},
    {"after 0x1000", [](const auto& d, u32 k, auto* o) { return d.next_symbol_after(0x1000, k, o); },
     syb::ALL_SYMBOL_KINDS, "main", syb::KIND_LABEL},
    {"after 0x1008", [](const auto& d, u32 k, auto* o) { return d.next_symbol_after(0x1008, k, o); },
     syb::ALL_SYMBOL_KINDS, nullptr, {}},
    {"named main", [](const auto& d, u32 k, auto* o) { return d.symbol_named("main", k, o); },
     syb::ALL_SYMBOL_KINDS, "main", syb::KIND_FUNCTION},
    {"named main, labels", [](const auto& d, u32 k, auto* o) { return d.symbol_named("main", k, o); },
     syb::KIND_LABEL | syb::KIND_DATA_TYPE, "main", syb::KIND_LABEL},
    {"named mai", [](const auto& d, u32 k, auto* o) { return d.symbol_named("mai", k, o); },
     syb::ALL_SYMBOL_KINDS, nullptr, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    syb::SymbolKind kind = syb::KIND_DATA_TYPE;
    const syb::Symbol* symbol = c.query(database, c.kinds, &kind);
    ASSERT_EQ(symbol != nullptr, c.expected_name != nullptr);
    if (symbol)
    {
      EXPECT_EQ(symbol->m_symbol_name, c.expected_name);
      EXPECT_EQ(kind, c.expected_kind);
    }
  }
}

TEST(SybSymbolList, RelocationMovesOnlyTheAddressEntry)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = AddTestSource(database);
  syb::SymbolList<syb::FunctionSymbol>& functions = database.function_list;
  const SymbolHandle first = AddTestSymbol(functions, "first", 0x100, source)->handle();
  const SymbolHandle second = AddTestSymbol(functions, "second", 0x200, source)->handle();

  EXPECT_FALSE(functions.relocate_symbol(SymbolHandle(second.value() + 1), 0x300));
  EXPECT_FALSE(functions.relocate_symbol(SymbolHandle(), 0x300));
  EXPECT_TRUE(functions.handles_at_address(0x300).empty());

  EXPECT_TRUE(functions.relocate_symbol(first, 0x100));
  EXPECT_EQ(std::ranges::distance(functions.handles_at_address(0x100)), 1);

  // A moved symbol goes after those already at its new address.
  EXPECT_TRUE(functions.relocate_symbol(first, 0x200));
  EXPECT_TRUE(functions.handles_at_address(0x100).empty());
  EXPECT_EQ(functions.handle_at_address(0x200), second);
  EXPECT_EQ(functions.handles_at_address(0x200).back().second, first);
  EXPECT_EQ(functions.find_by_handle(first)->m_start_address, 0x200u);

  EXPECT_TRUE(functions.relocate_symbol(second, 0xFFFFFFFF));
  EXPECT_EQ(functions.handle_at_address(0x200), first);
  EXPECT_TRUE(functions.handles_at_address(0xFFFFFFFF).empty());
  EXPECT_EQ(functions.handles_named("second").begin()->second, second); // names stay indexed
}

TEST(SybSymbolList, ReplacingTheTypeCountsVersionsAndKeepsTheMark)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = AddTestSource(database);
  syb::GlobalVariableSymbol* global = AddTestSymbol(database.global_variable_list, "g", 0x100, source);
  EXPECT_EQ(global->type(), nullptr);
  EXPECT_EQ(global->type_version(), 0u);

  global->replace_type(std::make_unique<syb::ast::BuiltIn>());
  global->mark_for_destruction();
  global->replace_type(std::make_unique<syb::ast::Error>());
  EXPECT_EQ(global->type_version(), 2u);
  EXPECT_TRUE(global->is_marked());
  EXPECT_EQ(global->type()->descriptor, syb::ast::NODE_ERROR);
}

namespace {

std::vector<std::pair<std::string, int>> demangler_calls;
const char* demangler_answer;

char* TestDemangler(const char* mangled, int options)
{
  demangler_calls.emplace_back(mangled, options);
  return demangler_answer ? strdup(demangler_answer) : nullptr;
}

} // namespace

TEST(SybSymbolList, ImportedNamesAreDemangledAndKeepTheirRawForm)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = AddTestSource(database);
  struct Case
  {
    syb::ImporterFlags flags;
    bool with_demangler;
    const char* answer; // what the demangler returns; null for nothing
    int expected_options; // -1: the demangler is not called
    const char* expected_name;
  };
  const Case cases[] = {
    {0, true, "f(int)", 0, "f(int)"},
    {syb::DEMANGLE_PARAMETERS, true, "f(int)", 0x1, "f(int)"},
    {syb::DEMANGLE_RETURN_TYPE_LAST, true, "f(int)", 0x20, "f(int)"},
    {0xFFFFFFFF & ~syb::KEEP_MANGLED_NAMES, true, "f(int)", 0x21, "f(int)"}, // no other flag passes through
    {syb::KEEP_MANGLED_NAMES | syb::DEMANGLE_PARAMETERS, true, "f(int)", -1, "f__Fi"},
    {syb::DEMANGLE_PARAMETERS, false, nullptr, -1, "f__Fi"},
    {0, true, nullptr, 0, "f__Fi"}, // not recognised
    {0, true, "", 0, "f__Fi"},      // an empty answer keeps the name
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags << ", answer " << (c.answer ? c.answer : "none"));
    syb::DemanglerCallbacks demanglers;
    if (c.with_demangler)
      demanglers.demangle_name = TestDemangler;
    demangler_answer = c.answer;
    demangler_calls.clear();

    const auto function = database.function_list.add_imported_symbol("f__Fi", source, nullptr, 0x100, c.flags, demanglers);
    const auto global = database.global_variable_list.add_imported_symbol("f__Fi", source, nullptr, 0x200, c.flags, demanglers);
    ASSERT_TRUE(function.success());
    ASSERT_TRUE(global.success());
    const bool demangled = std::string(c.expected_name) != "f__Fi";
    for (const auto& [name, raw_name] : {std::pair{(*function)->m_symbol_name, (*function)->raw_name_or_name()},
                                         std::pair{(*global)->m_symbol_name, (*global)->raw_name_or_name()}})
    {
      EXPECT_EQ(name, c.expected_name);
      EXPECT_EQ(raw_name, "f__Fi");
    }
    EXPECT_EQ(database.function_list.handles_named(c.expected_name).back().second, (*function)->handle());
    if (c.expected_options < 0)
    {
      EXPECT_TRUE(demangler_calls.empty());
    }
    else
    {
      ASSERT_EQ(demangler_calls.size(), 2u);
      EXPECT_EQ(demangler_calls[0], std::make_pair(std::string("f__Fi"), c.expected_options));
    }
    (*function)->m_symbol_name = "other";
    EXPECT_EQ((*function)->raw_name_or_name(), demangled ? "f__Fi" : "other");
  }

  // Labels take their name as it is.
  syb::DemanglerCallbacks demanglers;
  demanglers.demangle_name = TestDemangler;
  const auto label = database.label_list.add_imported_symbol("f__Fi", source, nullptr, 0x300);
  ASSERT_TRUE(label.success());
  EXPECT_EQ((*label)->m_symbol_name, "f__Fi");
}

TEST(SybImporterOptions, AStopIsRequestedOnlyThroughASetFlag)
{
  std::atomic_bool stop = false;
  EXPECT_FALSE(syb::interrupt_requested(nullptr));
  EXPECT_FALSE(syb::interrupt_requested(&stop));
  stop = true;
  EXPECT_TRUE(syb::interrupt_requested(&stop));
}

TEST(SybSymbolList, AssigningChildrenKeepsTheirLinksBack)
{
  syb::SymbolDatabase database;
  const SymbolHandle source = AddTestSource(database);
  std::vector<SymbolHandle> parameters;
  for (const char* name : {"a", "b", "c"})
    parameters.push_back(AddTestSymbol(database.parameter_variable_list, name, source)->handle());
  const SymbolHandle f = AddTestSymbol(database.function_list, "f", 0x100, source)->handle();
  const SymbolHandle g = AddTestSymbol(database.function_list, "g", 0x200, source)->handle();
  const auto function_of = [&](size_t i) {
    return database.parameter_variable_list.find_by_handle(parameters[i])->m_function_handle;
  };

  // Invalid and absent handles are skipped.
  database.function_list.find_by_handle(f)->assign_parameter_handles(
    std::vector{parameters[0], parameters[1], SymbolHandle(), SymbolHandle(parameters[2].value() + 7)},
    database.parameter_variable_list);
  EXPECT_EQ(function_of(0), f);
  EXPECT_EQ(function_of(1), f);
  EXPECT_FALSE(function_of(2).valid());

  // A child that another function took is not let go by the old owner.
  database.function_list.find_by_handle(g)->assign_parameter_handles(std::vector{parameters[1]},
                                                                      database.parameter_variable_list);
  database.function_list.find_by_handle(f)->assign_parameter_handles(std::vector{parameters[2]},
                                                                      database.parameter_variable_list);
  EXPECT_FALSE(function_of(0).valid());
  EXPECT_EQ(function_of(1), g);
  EXPECT_EQ(function_of(2), f);

  database.function_list.find_by_handle(f)->assign_parameter_handles(std::nullopt, database.parameter_variable_list);
  EXPECT_FALSE(function_of(2).valid());
  EXPECT_FALSE(database.function_list.find_by_handle(f)->parameter_handles().has_value());

  // The same for a source file's functions.
  syb::SourceFileSymbol* file = AddTestSymbol(database.source_file_list, "a.c", source);
  file->assign_function_handles({f, g}, database.function_list);
  EXPECT_EQ(database.function_list.find_by_handle(g)->m_source_file_handle, file->handle());
  file->assign_function_handles({g}, database.function_list);
  EXPECT_FALSE(database.function_list.find_by_handle(f)->m_source_file_handle.valid());
  EXPECT_EQ(database.function_list.find_by_handle(g)->m_source_file_handle, file->handle());
}
