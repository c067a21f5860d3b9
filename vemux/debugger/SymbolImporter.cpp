#include "vemux/debugger/SymbolImporter.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/Threading.h"
#include "syb/elf.h"
#include "syb/legacy_demangler/legacy_demangler.h"
#include "syb/symbol_database.h"
#include "syb/symbol_file.h"
#include "syb/symbol_table.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/debugger/BreakpointManager.h"
#include "vemux/debugger/ElfMemoryReader.h"
#include "vemux/debugger/MIPSAnalyst.h"
#include "vemux/debugger/MipsExpressionFunctions.h"
#include "vemux/debugger/R5900DebugInterface.h"
#include "vemux/debugger/SymbolGuardian.h"

#include <optional>
#include <strings.h>
#include <system_error>

namespace {

constexpr syb::ImporterFlags kImporterFlags = 0x2180;

void ReportLibraryError(const syb::Failure& failure, syb::ReportLevel level)
{
  if (level == syb::REPORT_LEVEL_WARNING)
    LogWarning("Warning while importing symbol table: %s", failure.message.c_str());
  else if (level == syb::REPORT_LEVEL_ERROR)
    LogError("Error while importing symbol table: %s", failure.message.c_str());
}

// The symbol library reports through the importer from process start.
const bool s_error_callback_installed = [] {
  syb::set_error_callback(ReportLibraryError);
  return true;
}();

syb::DemanglerCallbacks Demangler(const SymbolImporter::Options& options)
{
  syb::DemanglerCallbacks demangler;
  if (options.DemangleSymbols)
  {
    demangler.demangle_name = syb::legacy_demangle;
    demangler.demangle_operator_name = syb::legacy_demangle_operator;
  }
  return demangler;
}

syb::ImporterFlags Flags(const SymbolImporter::Options& options)
{
  return kImporterFlags | (options.DemangleParameters ? syb::DEMANGLE_PARAMETERS : 0);
}

// The module address of a symbol file imported without a base address.
constexpr uint32_t kUnknownModuleAddress = 0xFFFFFFFF;

void ImportTables(syb::SymbolDatabase& database, const syb::SymbolFile& file, uint32_t moduleAddress,
  const SymbolImporter::Options& options, const std::atomic_bool* interrupt)
{
  auto tables = file.symbol_tables();
  if (!tables.success())
  {
    syb::print_error_line(tables.failure());
    return;
  }
  auto imported =
    syb::import_symbol_tables(database, *tables, file.file_name(), moduleAddress, Flags(options), Demangler(options),
      interrupt);
  if (!imported.success())
    syb::print_error_line(imported.failure());
}

// An expression of an extra file's entry; `fallback` when it does not evaluate.
uint64_t EvaluateOrLog(MipsExpressionFunctions& functions, const std::string& text, const char* what,
  const std::string& path, uint64_t fallback)
{
  uint64_t value = 0;
  std::string error;
  if (ParseAndEvaluateExpression(text.c_str(), functions, value, error))
    return value;
  LogError("Failed to evaluate %s expression '%s' while importing extra symbol file '%s': %s", what, text.c_str(),
    path.c_str(), error.c_str());
  return fallback;
}

bool EndsWithSym(const std::string& path)
{
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".sym") == 0;
}

} // namespace

SymbolImporter g_ee_symbol_importer(g_ee_symbol_guardian);

std::string DefaultNocashPath(const std::string& discPath)
{
  const size_t slash = discPath.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = discPath.rfind('.');
  if (dot == std::string::npos || dot < nameStart)
    return discPath + ".sym";
  return discPath.substr(0, dot) + ".sym";
}

SymbolImporter::SymbolImporter(SymbolGuardian& guardian)
  : m_guardian(guardian)
{
}

SymbolImporter::~SymbolImporter()
{
  StopWorker();
}

void SymbolImporter::HandleNewElf(std::vector<uint8_t> elf, std::string elfPath)
{
  StopWorker();
  Reset();
  const Options& options = g_emulator_config.DebuggerAnalysis;
  if (options.RunCondition == Options::AnalysisCondition::Never ||
      (options.RunCondition == Options::AnalysisCondition::IfDebuggerIsOpen && !m_debuggerOpen))
    return;
  AnalyseElf(std::move(elf), std::move(elfPath), options, true);
}

void SymbolImporter::Reset()
{
  m_guardian.ModifyDatabase([this](syb::SymbolDatabase& database) {
    database.clear();
    m_builtIns.clear();
    AddBuiltInTypes(database, m_builtIns);
  });
}

void SymbolImporter::AnalyseElf(std::vector<uint8_t> elf, std::string elfPath, Options options, bool waitForEntry)
{
  if (!Debugger::VmLinks().IsVMLive())
    return;
  std::string nocashPath;
  if (cdvdActiveSourceType() == CdvdSourceType::Iso)
    nocashPath = DefaultNocashPath(cdvdSourcePath(CdvdSourceType::Iso));
  StopWorker();
  try
  {
    m_worker = std::thread(&SymbolImporter::Work, this, std::move(elf), std::move(elfPath), std::move(nocashPath),
      std::move(options), waitForEntry);
  }
  catch (const std::system_error& error)
  {
    // The database keeps its built-in types.
    LogError("Cannot start the symbol worker: %s", error.what());
  }
}

void SymbolImporter::SignalEntryReached()
{
  {
    std::lock_guard lock(m_mutex);
    m_entryReached = true;
  }
  m_condition.notify_all();
}

void SymbolImporter::StopWorker()
{
  if (m_worker.joinable())
  {
    m_interrupt = true;
    {
      std::lock_guard lock(m_mutex);
      m_entryReached = true;
    }
    m_condition.notify_all();
    m_worker.join();
    m_interrupt = false;
  }
  std::lock_guard lock(m_mutex);
  m_entryReached = false;
}

void SymbolImporter::Work(std::vector<uint8_t> elfBytes, std::string elfPath, std::string nocashPath,
  Options options, bool waitForEntry)
{
  Threading::NameCurrentThread("Symbol Worker");
  auto parsed = syb::parse_elf_file(std::move(elfBytes));
  if (!parsed.success())
  {
    syb::print_error_line(parsed.failure());
    return;
  }
  const syb::ElfImage& elf = *parsed;
  const syb::ElfSymbolFile symbolFile(elf, elfPath);
  syb::SymbolDatabase database;
  BuiltInTypeMap builtIns;
  m_guardian.Read([&](const syb::SymbolDatabase&) { builtIns = m_builtIns; });
  ImportSymbols(database, symbolFile, nocashPath, options, builtIns, &m_interrupt);

  if (!m_interrupt && options.GenerateFunctionHashes)
  {
    ElfMemoryReader reader(elf);
    ComputeFunctionHashes(database, reader);
  }
  if (!m_interrupt && waitForEntry && options.FunctionScanMode == Options::FunctionScanSource::ScanFromMemory)
  {
    std::unique_lock lock(m_mutex);
    m_condition.wait(lock, [this] { return m_entryReached; });
    if (m_interrupt)
      return;
  }
  if (m_interrupt)
    return;
  m_guardian.ModifyDatabase([&](syb::SymbolDatabase& live) {
    ClearSymbolSources(live, options);
    if (m_interrupt)
      return;
    live.absorb(database);
    if (!m_interrupt)
      ScanForFunctions(live, elf, options);
  });
}

void SymbolImporter::ImportSymbols(syb::SymbolDatabase& database, const syb::ElfSymbolFile& elf,
  const std::string& nocashPath, const Options& options, const BuiltInTypeMap& builtIns,
  const std::atomic_bool* interrupt)
{
  if (options.ImportSymbolsFromELF)
    ImportTables(database, elf, kUnknownModuleAddress, options, interrupt);
  if (!nocashPath.empty() && options.UnstoredImportFlag)
  {
    std::string error;
    if (ImportNocashSymbols(database, nocashPath, 0, builtIns, error) == NocashResult::Failed)
      LogError("Failed to import symbol file '%s': %s", nocashPath.c_str(), error.c_str());
  }
  ImportExtraSymbolFiles(database, options, builtIns, interrupt);
  LogInfo("Imported %d symbols.", static_cast<int>(database.total_symbols()));
}

void SymbolImporter::ImportExtraSymbolFiles(syb::SymbolDatabase& database, const Options& options,
  const BuiltInTypeMap& builtIns, const std::atomic_bool* interrupt)
{
  MipsExpressionFunctions functions(&g_ee_debug_interface, &database, true);
  for (const Options::ExtraSymbolFile& entry : options.ExtraSymbolFiles)
  {
    if (interrupt && *interrupt)
      return;
    std::string path = Path::NormalizeSeparators(entry.Path);
    if (path.empty() || path[0] != '/')
      path = Path::Join(EmuFolders::GameSettings, path);

    if (!entry.Condition.empty() && EvaluateOrLog(functions, entry.Condition, "condition", path, 0) == 0)
      continue;
    std::optional<uint32_t> baseAddress;
    if (!entry.BaseAddress.empty())
      baseAddress = static_cast<uint32_t>(EvaluateOrLog(functions, entry.BaseAddress, "base address", path, 0));

    if (EndsWithSym(path))
    {
      std::string error;
      const NocashResult result = ImportNocashSymbols(database, path, baseAddress.value_or(0), builtIns, error);
      if (result == NocashResult::Failed)
        LogError("Failed to import symbol file '%s': %s", path.c_str(), error.c_str());
      else if (result == NocashResult::NotOpened)
        LogError("Cannot open symbol file '%s'.", path.c_str());
      continue;
    }
    std::optional<std::vector<uint8_t>> bytes = FileSystem::LoadFileBytes(path.c_str());
    if (!bytes)
    {
      LogError("Failed to read extra symbol file '%s'.", path.c_str());
      continue;
    }
    auto file = syb::parse_symbol_file(std::move(*bytes), std::string(Path::FileNamePart(path)));
    if (!file.success())
    {
      syb::print_error_line(file.failure());
      continue;
    }
    ImportTables(database, **file, baseAddress.value_or(kUnknownModuleAddress), options, interrupt);
  }
}

void SymbolImporter::ClearSymbolSources(syb::SymbolDatabase& database, const Options& options)
{
  std::vector<syb::SymbolHandle> chosen;
  for (const syb::SymbolSourceSymbol& source : database.symbol_source_list)
  {
    const std::string& name = source.m_symbol_name;
    bool clear = name.find("Symbol Table") != std::string::npos || name == "Nocash Symbols" ||
                 name == "Function Scanner" || name == "ELF Section Headers";
    if (!options.AutomaticallySelectSymbolsToClear)
    {
      for (const Options::SymbolSource& configured : options.SymbolSources)
      {
        if (configured.Name == name)
          clear = configured.ClearDuringAnalysis;
      }
    }
    if (clear)
      chosen.push_back(source.handle());
  }
  for (const syb::SymbolHandle source : chosen)
    database.remove_by_source(source, false);
}

void SymbolImporter::ScanForFunctions(syb::SymbolDatabase& database, const syb::ElfImage& elf,
  const Options& options)
{
  if (options.FunctionScanMode == Options::FunctionScanSource::Skip)
    return;
  MipsExpressionFunctions functions(&g_ee_debug_interface, &database, true);
  uint32_t start = 0;
  uint32_t end = 0;
  if (options.CustomFunctionScanRange)
  {
    uint64_t value = 0;
    std::string error;
    if (!ParseAndEvaluateExpression(options.FunctionScanStartAddress.c_str(), functions, value, error))
    {
      LogError("Failed to evaluate start address expression '%s' while scanning for functions: %s",
        options.FunctionScanStartAddress.c_str(), error.c_str());
      return;
    }
    start = static_cast<uint32_t>(value);
    if (!ParseAndEvaluateExpression(options.FunctionScanEndAddress.c_str(), functions, value, error))
    {
      LogError("Failed to evaluate end address expression '%s' while scanning for functions: %s",
        options.FunctionScanEndAddress.c_str(), error.c_str());
      return;
    }
    end = static_cast<uint32_t>(value);
  }
  else
  {
    const syb::ElfProgramHeader* segment = elf.entry_point_segment();
    if (!segment)
      return;
    start = segment->p_vaddr;
    end = segment->p_vaddr + segment->p_filesz;
  }
  if (options.FunctionScanMode == Options::FunctionScanSource::ScanFromMemory)
  {
    MIPSAnalyst::ScanForFunctions(database, g_ee_debug_interface, start, end, options.GenerateFunctionHashes);
  }
  else
  {
    ElfMemoryReader reader(elf);
    MIPSAnalyst::ScanForFunctions(database, reader, start, end, options.GenerateFunctionHashes);
  }
}
