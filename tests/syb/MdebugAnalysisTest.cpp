#include "syb/mdebug_analysis.h"

#include "syb/mdebug_importer.h"
#include "syb/mdebug_symbols.h"
#include "syb/stabs_to_ast.h"
#include "syb/symbol_database.h"

#include "SymbolDatabaseDump.h"
#include "SymbolFileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using syb::LocalSymbolTableAnalyser;
using syb::SymbolHandle;
using syb::u32;
using testing::ElementsAre;

namespace {

// One import of one or more units into a database: the group, and for each unit its source file
// and an analyser, with STABS types parsed from symbol strings.
class Analysis
{
public:
  explicit Analysis(u32 module_address = kNone, syb::ImporterFlags flags = 0)
  {
    context.group.source = *database.find_or_add_source("MIPS Debug Symbol Table");
    context.group.module_symbol = *database.module_list.add_symbol("game.elf", module_address, context.group.source, nullptr);
    context.flags = flags;
    NextUnit("unit.c");
  }

  // Starts the next translation unit, with a source file starting at 0x1000 (before relocation).
  LocalSymbolTableAnalyser& NextUnit(const char* path, const char* given_path = "unit.c")
  {
    syb::SourceFileSymbol* source_file =
      *database.source_file_list.add_symbol(path, 0x1000, context.group.source, context.group.module_symbol);
    source_file->m_given_path = given_path;
    m_units.push_back(std::make_unique<UnitState>());
    UnitState& unit = *m_units.back();
    unit.conversion.file_handle = source_file->handle();
    unit.conversion.type_records = &unit.types;
    unit.conversion.importer_flags = context.flags;
    unit.analyser = std::make_unique<LocalSymbolTableAnalyser>(database, context, unit.conversion, *source_file);
    return *unit.analyser;
  }

  LocalSymbolTableAnalyser& analyser() { return *m_units.back()->analyser; }

  // The type of a symbol string of the current unit, its numbered types entered.
  const syb::StabsType& Type(const char* text) { return *Entry(text).stab.type; }

  // The whole entry of a symbol string, as the STABS list would give it.
  syb::MdebugStabsEntry& Entry(const char* text, bool typedef_named = false)
  {
    const char* cursor = text;
    syb::Outcome<syb::StabsParsedSymbol> symbol = syb::read_stabs_symbol(cursor);
    EXPECT_TRUE(symbol.success()) << text;
    UnitState& unit = *m_units.back();
    auto& entry = unit.entries.emplace_back(std::make_unique<syb::MdebugStabsEntry>());
    entry->kind = syb::TYPED_STAB;
    entry->stab = std::move(*symbol);
    entry->typedef_named = typedef_named;
    entry->stab.type->register_numbered_types(unit.types);
    return *entry;
  }

  const syb::FunctionSymbol& Function(const std::string& name)
  {
    const auto found = database.function_list.handles_named(name);
    EXPECT_FALSE(found.empty()) << name;
    return *database.function_list.find_by_handle(found.begin()->second);
  }

  template <typename List>
  std::vector<std::string> Names(const List& list, const std::optional<std::vector<SymbolHandle>>& handles)
  {
    std::vector<std::string> names;
    if (handles)
    {
      for (const SymbolHandle handle : *handles)
        names.push_back(list.find_by_handle(handle)->m_symbol_name);
    }
    return names;
  }

  syb::SymbolDatabase database;
  syb::MdebugImportContext context;

private:
  struct UnitState
  {
    syb::StabsTypeMap types;
    syb::StabsConversionContext conversion;
    std::vector<std::unique_ptr<syb::MdebugStabsEntry>> entries;
    std::unique_ptr<LocalSymbolTableAnalyser> analyser;
  };
  std::vector<std::unique_ptr<UnitState>> m_units;
};

constexpr const char* kInt = "int:t(0,1)=r(0,1);-2147483648;2147483647;";

syb::MdebugProcedureRecord Procedure(syb::s32 frame_size)
{
  syb::MdebugProcedureRecord procedure{};
  procedure.frame_size = frame_size;
  return procedure;
}

} // namespace

TEST(SybMdebugAnalysis, AFunctionCollectsItsParametersLocalsBlocksAndLines)
{
  Analysis a;
  LocalSymbolTableAnalyser& analyser = a.analyser();
  const syb::StabsType& type_int = a.Type(kInt);
  const syb::MdebugProcedureRecord procedure = Procedure(32);
  ASSERT_EQ(FailureOf(analyser.on_procedure("f", 0x1100, &procedure, false)), "");
  EXPECT_EQ(analyser.phase(), syb::INSIDE_FUNCTION);
  ASSERT_EQ(FailureOf(analyser.on_function("f", a.Type("f:F(0,1)"), 0x1100)), "");
  ASSERT_EQ(FailureOf(analyser.on_parameter("a", type_int, false, 4, false)), "");
  ASSERT_EQ(FailureOf(analyser.on_parameter("b", type_int, true, 16, false)), "");
  ASSERT_EQ(FailureOf(analyser.on_parameter("c", type_int, false, 5, true)), "");
  ASSERT_EQ(FailureOf(analyser.on_label("$LM1", 0x1104, 7)), "");
  ASSERT_EQ(FailureOf(analyser.on_label("L2", 0x1108, 8)), "");   // not a line label
  ASSERT_EQ(FailureOf(analyser.on_label("$LM3", kNone, 9)), "");   // no address
  ASSERT_EQ(FailureOf(analyser.on_include_file("inline.h", 0x1110)), "");
  ASSERT_EQ(FailureOf(analyser.local_variable("x", type_int, -8, '_', syb::MDEBUG_STORAGE_NIL)), "");
  ASSERT_EQ(FailureOf(analyser.on_block_open(0x10)), "");
  ASSERT_EQ(FailureOf(analyser.local_variable("y", type_int, 3, 'r', syb::MDEBUG_STORAGE_NIL)), "");
  ASSERT_EQ(FailureOf(analyser.on_block_open(0x14)), "");
  ASSERT_EQ(FailureOf(analyser.local_variable("z", type_int, 0x3000, 'V', syb::MDEBUG_STORAGE_SDATA)), "");
  ASSERT_EQ(FailureOf(analyser.on_block_close(0x18)), ""); // the inner block closes first
  ASSERT_EQ(FailureOf(analyser.on_block_close(0x20)), "");
  ASSERT_EQ(FailureOf(analyser.on_text_end("f", 0x40)), "");
  EXPECT_EQ(analyser.phase(), syb::AFTER_FUNCTION_TEXT);
  ASSERT_EQ(FailureOf(analyser.close_function()), "");
  EXPECT_EQ(analyser.phase(), syb::OUTSIDE_FUNCTION);
  ASSERT_EQ(FailureOf(analyser.on_end_of_symbols()), "");

  const syb::FunctionSymbol& f = a.Function("f");
  EXPECT_EQ(f.m_start_address, 0x1100u);
  EXPECT_EQ(f.m_byte_size, 0x40u);
  EXPECT_EQ(f.m_frame_size, 32u);
  EXPECT_EQ(f.m_storage_kind, syb::ast::STORAGE_NONE);
  ASSERT_NE(f.type(), nullptr);
  EXPECT_EQ(TypeDeclaration(*f.type(), "f", nullptr), "int f"); // a function stab gives its return type
  ASSERT_EQ(f.m_line_table.size(), 1u);
  EXPECT_EQ(f.m_line_table[0].address, 0x1104u);
  EXPECT_EQ(f.m_line_table[0].line_number, 7);
  ASSERT_EQ(f.m_included_files.size(), 1u);
  EXPECT_EQ(f.m_included_files[0].path, "inline.h");
  EXPECT_THAT(a.Names(a.database.parameter_variable_list, f.parameter_handles()), ElementsAre("a", "b", "c"));
  EXPECT_THAT(a.Names(a.database.local_variable_list, f.local_handles()), ElementsAre("x", "y", "z"));

  std::vector<std::string> parameters;
  for (const syb::ParameterVariableSymbol& parameter : a.database.parameter_variable_list)
  {
    EXPECT_EQ(parameter.m_function_handle, f.handle());
    const auto text = [](const auto& place) { return VariableLocationText(place); };
    parameters.push_back(std::visit(text, parameter.m_variable_location));
  }
  EXPECT_THAT(parameters, ElementsAre("register 4", "stack 16", "register 5 by reference"));

  // A block scopes the locals made since the last block opened; its range counts from the
  // function's start, not the file's (0x1000).
  struct LocalExpectation
  {
    const char* location;
    u32 address, live_from, live_to;
  };
  const LocalExpectation locals[] = {
    {"stack -8", kNone, 0x1110, 0x1120},
    {"register 3", kNone, 0x1114, 0x1118},
    {"static 4", 0x3000, kNone, kNone}, // in .sdata; no block opened after it
  };
  ASSERT_EQ(a.database.local_variable_list.size(), std::size(locals));
  for (size_t i = 0; i < std::size(locals); i++)
  {
    SCOPED_TRACE(i);
    const syb::LocalVariableSymbol& local = a.database.local_variable_list.at(static_cast<syb::s32>(i));
    EXPECT_EQ(VariableLocationText(local.m_variable_location), locals[i].location);
    EXPECT_EQ(local.m_start_address, locals[i].address);
    EXPECT_EQ(local.m_live_from, locals[i].live_from);
    EXPECT_EQ(local.m_live_to, locals[i].live_to);
    EXPECT_EQ(local.m_function_handle, f.handle());
  }
  EXPECT_EQ(a.database.local_variable_list.at(2).type()->storage_class, syb::ast::STORAGE_STATIC);

  const syb::SourceFileSymbol& file = a.database.source_file_list.at(0);
  EXPECT_THAT(file.function_handles(), ElementsAre(f.handle()));
  EXPECT_EQ(f.m_source_file_handle, file.handle());
}

TEST(SybMdebugAnalysis, SymbolsOutOfPlaceFailOrAreDropped)
{
  struct Case
  {
    const char* what;
    std::function<syb::Outcome<void>(LocalSymbolTableAnalyser&, const syb::StabsType&)> run;
    const char* failure; // empty: success
    size_t locals;
  };
  const Case cases[] = {
    {"local before any function",
     [](auto& analyser, const auto& type) { return analyser.local_variable("x", type, -4, '_', syb::MDEBUG_STORAGE_NIL); },
     "", 0},
    {"parameter before any function",
     [](auto& analyser, const auto& type) { return analyser.on_parameter("p", type, true, 8, false); },
     "Parameter symbol before first func/proc symbol.", 0},
    {"block close without an open block", [](auto& analyser, const auto&) { return analyser.on_block_close(8); },
     "RBRAC symbol without a matching LBRAC symbol.", 0},
    {"END text outside a function", [](auto& analyser, const auto&) { return analyser.on_text_end("f", 8); }, "", 0},
    {"static local in text",
     [](auto& analyser, const auto& type) {
       (void)analyser.on_procedure("f", 0x1100, nullptr, false);
       return analyser.local_variable("s", type, 0x1100, 'V', syb::MDEBUG_STORAGE_TEXT);
     },
     "Invalid static local variable location TEXT.", 1},
    {"static local in a storage without a name",
     [](auto& analyser, const auto& type) {
       (void)analyser.on_procedure("f", 0x1100, nullptr, false);
       return analyser.local_variable("s", type, 0x1100, 'V', static_cast<syb::MdebugStorage>(29));
     },
     "Invalid static local variable location 29.", 1},
    {"local of another descriptor",
     [](auto& analyser, const auto& type) {
       (void)analyser.on_procedure("f", 0x1100, nullptr, false);
       return analyser.local_variable("s", type, 0, 'G', syb::MDEBUG_STORAGE_NIL);
     },
     "LocalSymbolTableAnalyser::local_variable() called with bad symbol descriptor.", 1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Analysis a;
    EXPECT_EQ(FailureOf(c.run(a.analyser(), a.Type(kInt))), c.failure);
    EXPECT_EQ(a.database.local_variable_list.size(), c.locals);
    EXPECT_EQ(a.database.parameter_variable_list.size(), 0u);
  }
}

TEST(SybMdebugAnalysis, AFileMustNotEndInsideAFunction)
{
  struct Case
  {
    const char* what;
    bool end_text;
    bool close;
    const char* failure;
  };
  const Case cases[] = {
    {"no END symbol, no closing stab", false, false, "Unexpected end of symbol table for 'unit.c'."},
    {"END symbol, no closing stab", true, false, ""},
    {"closing stab, no END symbol", false, true, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Analysis a;
    LocalSymbolTableAnalyser& analyser = a.analyser();
    const syb::StabsType& type_int = a.Type(kInt);
    ASSERT_EQ(FailureOf(analyser.on_procedure("f", 0x1100, nullptr, false)), "");
    ASSERT_EQ(FailureOf(analyser.on_parameter("p", type_int, false, 4, false)), "");
    if (c.end_text)
    {
      ASSERT_EQ(FailureOf(analyser.on_text_end("f", 8)), "");
    }
    if (c.close)
    {
      ASSERT_EQ(FailureOf(analyser.close_function()), "");
    }
    EXPECT_EQ(FailureOf(analyser.on_end_of_symbols()), c.failure);
    if (!*c.failure)
    {
      EXPECT_THAT(a.Names(a.database.parameter_variable_list, a.Function("f").parameter_handles()), ElementsAre("p"));
    }
  }
}

// A PROC symbol and the 'F' stab of the same name make one function; the stab's address wins when
// it is higher, unless the module was loaded elsewhere.
TEST(SybMdebugAnalysis, TheFunctionStabMovesItsProcedureUnlessTheModuleIsLoadedElsewhere)
{
  struct Case
  {
    u32 module_address;
    u32 stab_address;
    u32 expected;
  };
  const Case cases[] = {
    {kNone, 0x180, 0x180},
    {0, 0x180, 0x180},
    {0, 0x80, 0x100},     // lower: the procedure's stays
    {0, kNone, 0x100},
    {0x2000, 0x2180, 0x2100}, // relocated by the module
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.module_address << " " << c.stab_address);
    Analysis a(c.module_address);
    LocalSymbolTableAnalyser& analyser = a.analyser();
    ASSERT_EQ(FailureOf(analyser.on_procedure("f", 0x100, nullptr, true)), "");
    ASSERT_EQ(FailureOf(analyser.on_function("f", a.Type("f:F(0,1)=(0,1)"), c.stab_address)), "");
    EXPECT_EQ(a.database.function_list.size(), 1u);
    EXPECT_EQ(a.Function("f").m_start_address, c.expected);
    EXPECT_EQ(a.database.function_list.handle_at_address(c.expected), a.Function("f").handle());
    EXPECT_EQ(a.Function("f").m_storage_kind, syb::ast::STORAGE_STATIC);
  }
}

TEST(SybMdebugAnalysis, IncludedFilesOutsideFunctionsNameWhereTheNextOneIsDefined)
{
  Analysis a;
  LocalSymbolTableAnalyser& analyser = a.analyser();
  const syb::StabsType& type = a.Type("f:F(0,1)=(0,1)");
  ASSERT_EQ(FailureOf(analyser.on_source_file("unit.c")), "");
  ASSERT_EQ(FailureOf(analyser.on_function("first", type, 0x1100)), "");
  ASSERT_EQ(FailureOf(analyser.on_text_end("first", 4)), "");
  ASSERT_EQ(FailureOf(analyser.on_include_file("header.h", 0x1104)), ""); // after the END symbol
  ASSERT_EQ(FailureOf(analyser.on_function("second", type, 0x1104)), "");
  ASSERT_EQ(FailureOf(analyser.on_text_end("second", 4)), "");
  ASSERT_EQ(FailureOf(analyser.on_end_of_symbols()), "");
  EXPECT_EQ(a.Function("first").m_defining_path, "unit.c");
  EXPECT_EQ(a.Function("second").m_defining_path, "header.h");
  EXPECT_TRUE(a.Function("first").m_included_files.empty());
  EXPECT_EQ(a.analyser().phase(), syb::OUTSIDE_FUNCTION);

  // A unit without a recorded path records none.
  Analysis unnamed;
  LocalSymbolTableAnalyser& second = unnamed.NextUnit("other.c", "");
  ASSERT_EQ(FailureOf(second.on_include_file("header.h", 0)), "");
  ASSERT_EQ(FailureOf(second.on_function("f", unnamed.Type("f:F(0,1)=(0,1)"), 0x1100)), "");
  EXPECT_EQ(unnamed.Function("f").m_defining_path, "");
}

TEST(SybMdebugAnalysis, DataTypesAreNamedTypedefsAndMergedAcrossFiles)
{
  struct Case
  {
    const char* text;
    bool typedef_named;
    syb::ImporterFlags flags;
    const char* name;
    bool is_typedef;
  };
  const Case cases[] = {
    {"point:T(0,2)=s8x:(0,1),0,32;y:(0,1),32,32;;", false, 0, "point", false},
    {"point:T(0,2)=s8x:(0,1),0,32;y:(0,1),32,32;;", true, 0, "point", true},
    {"point:T(0,2)=s8x:(0,1),0,32;y:(0,1),32,32;;", false, syb::STRUCTS_AS_TYPEDEFS, "point", true},
    {"point:T(0,2)=s8x:(0,1),0,32;y:(0,1),32,32;;", false, syb::UNIONS_AS_TYPEDEFS, "point", false},
    {"word:T(0,2)=u4x:(0,1),0,32;;", false, syb::UNIONS_AS_TYPEDEFS, "word", true},
    {"colour:T(0,2)=eRED:0,;", false, syb::ENUMS_AS_TYPEDEFS, "colour", true},
    {" :T(0,2)=eRED:0,;", false, 0, "", false}, // one space: no name
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.text << " flags " << c.flags);
    Analysis a(kNone, c.flags);
    a.Type(kInt);
    ASSERT_EQ(FailureOf(a.analyser().on_data_type(a.Entry(c.text, c.typedef_named))), "");
    ASSERT_EQ(a.database.data_type_list.size(), 1u);
    const syb::DataTypeSymbol& type = a.database.data_type_list.at(0);
    EXPECT_EQ(type.m_symbol_name, c.name);
    EXPECT_EQ(type.type()->name, c.name);
    EXPECT_EQ(type.type()->storage_class == syb::ast::STORAGE_TYPEDEF, c.is_typedef);
    EXPECT_EQ(a.database.source_file_list.at(0).m_types_by_stabs_number.count({0, 2}), 1u);
  }

  // One struct declared by two files: one symbol defined by both, or one per file when duplicates
  // are kept.
  for (const syb::ImporterFlags flags : {0u, syb::KEEP_DUPLICATE_TYPES})
  {
    SCOPED_TRACE(flags);
    Analysis a(kNone, flags);
    for (const char* path : {"a.c", "b.c"})
    {
      LocalSymbolTableAnalyser& analyser = a.NextUnit(path);
      a.Type(kInt);
      ASSERT_EQ(FailureOf(analyser.on_data_type(a.Entry("point:T(0,2)=s8x:(0,1),0,32;y:(0,1),32,32;;"))), "");
    }
    const size_t symbols = flags ? 2 : 1;
    ASSERT_EQ(a.database.data_type_list.size(), symbols);
    EXPECT_EQ(a.database.data_type_list.at(0).m_defining_files.size(), flags ? 1u : 2u);
    const auto& last_file = a.database.source_file_list.at(2);
    EXPECT_EQ(last_file.m_types_by_stabs_number.at({0, 2}), a.database.data_type_list.at(symbols - 1).handle());
  }
}

TEST(SybMdebugAnalysis, GlobalsKeepTheirLocationAndStayWithoutATypeWhenItFails)
{
  Analysis a;
  LocalSymbolTableAnalyser& analyser = a.analyser();
  a.Type(kInt);
  ASSERT_EQ(FailureOf(analyser.on_global_variable("counter", 0x4000, a.Type("counter:S(0,1)"), true,
                                                  syb::LOCATION_SBSS)),
            "");
  EXPECT_EQ(FailureOf(analyser.on_global_variable("broken", 0x4004, a.Type("broken:G(0,3)=-3;"), false,
                                                  syb::LOCATION_DATA)),
            "Unknown built-in type!");
  ASSERT_EQ(FailureOf(analyser.on_end_of_symbols()), "");

  const syb::GlobalVariableSymbol& counter = a.database.global_variable_list.at(0);
  EXPECT_EQ(counter.m_start_address, 0x4000u);
  EXPECT_EQ(counter.m_location, syb::LOCATION_SBSS);
  EXPECT_EQ(counter.m_storage_kind, syb::ast::STORAGE_STATIC);
  EXPECT_EQ(TypeDeclaration(*counter.type(), "counter", nullptr), "int counter");
  const syb::GlobalVariableSymbol& broken = a.database.global_variable_list.at(1);
  EXPECT_EQ(broken.type(), nullptr);
  EXPECT_THAT(a.database.source_file_list.at(0).global_handles(), ElementsAre(counter.handle(), broken.handle()));
}
