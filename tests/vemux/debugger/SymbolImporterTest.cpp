// The EE symbol importer: nocash files with their rows and a line longer than a line may be, a
// failed nocash import, extra files with their condition and base address expressions, the
// default nocash path beside a disc image, the run conditions, an ELF imported by the worker, and
// the memory scan that waits for the program's entry.
#include "common/Eventually.h"
#include "common/FileContents.h"

#include "syb/ast.h"
#include "syb/SymbolTestSupport.h"
#include "syb/symbol_database.h"
#include "vemux/Config/Config.h"
#include "vemux/debugger/BreakpointManager.h"
#include "vemux/debugger/NocashSymbols.h"
#include "vemux/debugger/SymbolGuardian.h"
#include "vemux/debugger/SymbolImporter.h"
#include "vemux/ScratchFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class LiveMachine final : public DebuggerVmLinks
{
public:
  bool IsVMLive() override { return true; }
};

class SymbolImporterTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    folder = std::filesystem::temp_directory_path() / ("importer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Debugger::SetVmLinks(&live);
    saved = g_emulator_config.DebuggerAnalysis;
  }
  void TearDown() override
  {
    importer.StopWorker();
    g_emulator_config.DebuggerAnalysis = saved;
    Debugger::SetVmLinks(nullptr);
    std::filesystem::remove_all(folder);
  }

  std::string Write(const char* name, const std::string& text)
  {
    const std::string path = (folder / name).string();
    std::ofstream(path) << text;
    return path;
  }

  static std::vector<uint8_t> ReadElf() { return ReadFileBytes(EE_PROGRAM_ELF); }

  size_t Count() const
  {
    size_t count = 0;
    guardian.Read([&](const syb::SymbolDatabase& db) { count = db.total_symbols(); });
    return count;
  }

  std::filesystem::path folder;
  LiveMachine live;
  VemuxConfig::DebugAnalysisOptions saved;
  SymbolGuardian guardian;
  SymbolImporter importer{guardian};
};

TEST_F(SymbolImporterTest, NocashRowsBecomeFunctionsLabelsAndTypedGlobals)
{
  const std::string overLong = "00100100 long_" + std::string(250, 'x') + " 00200000 bogus\n";
  const std::string path = Write("game.sym", "00000000 0\n"
                                             "00100000 main,00000040\n"
                                             "00100040 loop\n"
                                             "00100044 once,00000001\n"
                                             "00100080 .wrd:0008\n"
                                             "00100090 .dbl:0004\n"
                                             "00100094 .xyz:0004\n"
                                             "no address here\n" +
                                               overLong + "00100200 after\n");
  syb::SymbolDatabase db;
  BuiltInTypeMap builtIns;
  AddBuiltInTypes(db, builtIns);
  ASSERT_EQ(builtIns.size(), 28u);
  std::string error;
  ASSERT_EQ(ImportNocashSymbols(db, path, 0x1000, builtIns, error), NocashResult::Imported) << error;

  const syb::FunctionSymbol* main = db.function_list.find_by_handle(db.function_list.handle_at_address(0x00101000));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->m_symbol_name, "main");
  EXPECT_EQ(main->m_byte_size, 0x40u);
  EXPECT_EQ(db.label_list.handles_at_address(0x00101040).empty(), false);
  EXPECT_EQ(db.label_list.handles_at_address(0x00101044).empty(), false);
  EXPECT_EQ(db.label_list.handles_at_address(0x00101200).empty(), false);
  EXPECT_EQ(db.label_list.handles_at_address(0x00201000).empty(), true);
  EXPECT_EQ(db.label_list.handles_at_address(0x00001000).empty(), true);

  const syb::Symbol* words = db.symbol_at_address(0x00101080, syb::KIND_GLOBAL_VARIABLE);
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->m_symbol_name, "00100080 .wrd:0008");
  ASSERT_NE(words->type(), nullptr);
  ASSERT_EQ(words->type()->descriptor, syb::ast::NODE_ARRAY);
  EXPECT_EQ(static_cast<const syb::ast::Array*>(words->type())->element_count, 4);
  const syb::Symbol* word = db.symbol_at_address(0x00101090, syb::KIND_GLOBAL_VARIABLE);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->type()->descriptor, syb::ast::NODE_TYPE_NAME);
  EXPECT_EQ(db.symbol_at_address(0x00101094, syb::KIND_GLOBAL_VARIABLE), nullptr);

  EXPECT_EQ(ImportNocashSymbols(db, (folder / "absent.sym").string(), 0, builtIns, error), NocashResult::NotOpened);
}

// Handles run out only when a kind's process-wide counter is exhausted, so this runs in a fresh
// process. A file that fails part-way, into a database that already holds nocash symbols or into
// one that has no nocash source yet, leaves it as it was: no symbol and no source added.
TEST(SymbolImporterNocashDeathTest, AFailedImportLeavesTheDatabaseAsItWas)
{
  EXPECT_IN_FRESH_PROCESS([] {
    const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("nocash-failure-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto write = [&](const char* name, const char* text) {
      std::ofstream(folder / name) << text;
      return (folder / name).string();
    };
    const std::string first = write("first.sym", "00100000 first,00000010\n");
    const std::string failing = write("failing.sym", "00200000 main,00000040\n00200080 .dbl:0004\n00200040 loop\n");
    std::string problem;
    std::string error;
    syb::SymbolDatabase holding;
    syb::SymbolDatabase fresh;
    BuiltInTypeMap builtIns;
    AddBuiltInTypes(holding, builtIns);
    AddBuiltInTypes(fresh, builtIns);
    if (ImportNocashSymbols(holding, first, 0, builtIns, error) != NocashResult::Imported)
      problem += "the first file imports; ";
    const size_t held = holding.total_symbols();
    const size_t builtInCount = fresh.total_symbols();

    syb::set_handle_counter_for_testing(syb::KIND_LABEL, 0xFFFFFFFF);
    for (syb::SymbolDatabase* db : {&holding, &fresh})
    {
      error.clear();
      if (ImportNocashSymbols(*db, failing, 0, builtIns, error) != NocashResult::Failed ||
          error != "Ran out of handles to use for Label symbols.")
        problem += "the label fails the import with its text; ";
      if (db->function_list.handle_at_address(0x00200000).valid() ||
          db->symbol_at_address(0x00200080, syb::KIND_GLOBAL_VARIABLE) != nullptr)
        problem += "the symbols before the failing line are not kept; ";
    }
    if (holding.total_symbols() != held || fresh.total_symbols() != builtInCount)
      problem += "nothing is added, not even the source; ";
    if (!holding.function_list.handle_at_address(0x00100000).valid())
      problem += "the symbols imported before stay; ";
    // A later file without labels imports under the same source.
    const std::string functions = write("functions.sym", "00300000 again,00000020\n");
    const auto sources = [&] {
      const auto named = holding.symbol_source_list.handles_named("Nocash Symbols");
      return std::distance(named.begin(), named.end());
    };
    if (ImportNocashSymbols(holding, functions, 0, builtIns, error) != NocashResult::Imported || sources() != 1 ||
        !holding.function_list.handle_at_address(0x00300000).valid())
      problem += "a later file imports under the one nocash source; ";
    std::filesystem::remove_all(folder);
    return problem;
  });
}

// Extra files: each entry's condition and base address are expressions over the symbols imported
// so far. A condition of 0, or one that does not evaluate, skips the entry; a base address that
// does not evaluate imports at 0; only its low 32 bits count. A symbol table file's base address
// is its module's address, and a file without one has a module of unknown address.
TEST_F(SymbolImporterTest, ExtraFilesFollowTheirConditionAndBaseAddressExpressions)
{
  struct Entry
  {
    const char* name;
    const char* condition;
    const char* base;
    bool imported;
    uint32_t address;
  };
  const Entry entries[] = {
    {"plain", "", "", true, 0x100},
    {"true_condition", "1", "", true, 0x100},
    {"false_condition", "0", "", false, 0},
    {"broken_condition", "1 +", "", false, 0},
    {"unknown_name_condition", "missing_symbol", "", false, 0},
    {"based", "", "0x1000", true, 0x1100},
    {"broken_base", "", "(1", true, 0x100},
    {"wide_base", "", "0x100000000 + 0x20", true, 0x120},
    {"anchor", "", "0xFFF00", true, 0x100000},
    {"after_anchor", "anchor == 0x100000", "anchor + 0x10", true, 0x100110},
    {"not_after_anchor", "anchor != 0x100000", "", false, 0},
  };
  SymbolImporter::Options options = g_emulator_config.DebuggerAnalysis;
  options.ExtraSymbolFiles.clear();
  for (const Entry& entry : entries)
  {
    const std::string path = Write((std::string(entry.name) + ".sym").c_str(), std::string("00000100 ") + entry.name + "\n");
    options.ExtraSymbolFiles.push_back({path, entry.base, entry.condition});
  }
  const std::string absent = (folder / "absent.sym").string();
  options.ExtraSymbolFiles.push_back({absent, "", ""});
  std::filesystem::copy_file(EE_PROGRAM_ELF, folder / "based.elf");
  std::filesystem::copy_file(EE_PROGRAM_ELF, folder / "unbased.elf");
  options.ExtraSymbolFiles.push_back({(folder / "based.elf").string(), "0x2000", "1"});
  options.ExtraSymbolFiles.push_back({(folder / "unbased.elf").string(), "", ""});

  syb::SymbolDatabase db;
  BuiltInTypeMap builtIns;
  AddBuiltInTypes(db, builtIns);
  LogCapture log;
  SymbolImporter::ImportExtraSymbolFiles(db, options, builtIns, nullptr);

  for (const Entry& entry : entries)
  {
    SCOPED_TRACE(entry.name);
    const syb::Symbol* label = db.symbol_named(entry.name, syb::KIND_LABEL);
    ASSERT_EQ(label != nullptr, entry.imported);
    if (label)
    {
      EXPECT_EQ(label->m_start_address, entry.address);
    }
  }
  auto module = [&](const char* name) -> const syb::Symbol* {
    for (const syb::ModuleSymbol& symbol : db.module_list)
    {
      if (symbol.m_symbol_name == name)
        return &symbol;
    }
    return nullptr;
  };
  const syb::Symbol* based = module("based.elf");
  const syb::Symbol* unbased = module("unbased.elf");
  ASSERT_NE(based, nullptr);
  ASSERT_NE(unbased, nullptr);
  EXPECT_EQ(based->m_start_address, 0x2000u);
  EXPECT_EQ(unbased->m_start_address, 0xFFFFFFFFu);

  const std::string text = log.Text();
  EXPECT_NE(text.find("Failed to evaluate condition expression '1 +' while importing extra symbol file '" +
                      (folder / "broken_condition.sym").string() + "': Not enough arguments."),
    std::string::npos)
    << text;
  EXPECT_NE(text.find("Failed to evaluate base address expression '(1' while importing extra symbol file '" +
                      (folder / "broken_base.sym").string() + "': Parenthesis not closed."),
    std::string::npos)
    << text;
  EXPECT_NE(text.find("Cannot open symbol file '" + absent + "'."), std::string::npos) << text;
}

TEST(SymbolImporterPaths, TheDefaultNocashFileSitsBesideTheDiscImage)
{
  const std::pair<const char*, const char*> cases[] = {{"/games/disc.iso", "/games/disc.sym"},
    {"/games/disc", "/games/disc.sym"}, {"/games/v1.2/disc", "/games/v1.2/disc.sym"},
    {"D:\\games\\disc.iso", "D:\\games\\disc.sym"}, {"/games/disc.tar.gz", "/games/disc.tar.sym"}};
  for (const auto& [disc, sym] : cases)
    EXPECT_EQ(DefaultNocashPath(disc), sym) << disc;
}

TEST_F(SymbolImporterTest, RunConditionsThatDoNotAnalyseLeaveOnlyTheBuiltInTypes)
{
  using Condition = VemuxConfig::DebugAnalysisOptions::AnalysisCondition;
  for (const Condition condition : {Condition::Never, Condition::IfDebuggerIsOpen})
  {
    g_emulator_config.DebuggerAnalysis.RunCondition = condition;
    importer.HandleNewElf(ReadElf(), EE_PROGRAM_ELF);
    importer.StopWorker();
    EXPECT_EQ(Count(), 29u);
  }
}

TEST_F(SymbolImporterTest, TheWorkerImportsTheElfAndScansAfterTheEntryWhenScanningMemory)
{
  auto& options = g_emulator_config.DebuggerAnalysis;
  options.RunCondition = VemuxConfig::DebugAnalysisOptions::AnalysisCondition::Always;
  options.FunctionScanMode = VemuxConfig::DebugAnalysisOptions::FunctionScanSource::ScanFromELF;
  importer.HandleNewElf(ReadElf(), EE_PROGRAM_ELF);
  ASSERT_TRUE(Eventually([&] { return Count() > 29; }));
  EXPECT_TRUE(guardian.FunctionExistsWithStartingAddress(guardian.SymbolWithName("ee_main", syb::KIND_FUNCTION).address));

  // A second program stops the first worker; scanning memory waits for the entry point. The range
  // is empty, as this test has no machine memory to read.
  options.FunctionScanMode = VemuxConfig::DebugAnalysisOptions::FunctionScanSource::ScanFromMemory;
  options.CustomFunctionScanRange = true;
  options.FunctionScanStartAddress = "0";
  options.FunctionScanEndAddress = "0";
  options.GenerateFunctionHashes = false;
  importer.HandleNewElf(ReadElf(), EE_PROGRAM_ELF);
  EXPECT_EQ(Count(), 29u);
  importer.HandleNewElf(ReadElf(), EE_PROGRAM_ELF);
  EXPECT_EQ(Count(), 29u);
  importer.SignalEntryReached();
  ASSERT_TRUE(Eventually([&] { return Count() > 29; }));
}

} // namespace
