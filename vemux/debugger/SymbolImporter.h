// The EE's symbol importer: when the machine loads a program, a "Symbol Worker" thread reads the
// ELF's symbol tables, the nocash file beside the disc image and the configured extra files into a
// private database, waits for the program's entry when it scans memory, and then, under the
// guardian's exclusive lock, clears the chosen symbol sources, merges and scans for functions.
#pragma once

#include "vemux/Config/Config.h"
#include "vemux/debugger/NocashSymbols.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SymbolGuardian;
namespace syb {
class SymbolDatabase;
class ElfImage;
class ElfSymbolFile;
} // namespace syb

class SymbolImporter
{
public:
  using Options = VemuxConfig::DebugAnalysisOptions;

  explicit SymbolImporter(SymbolGuardian& guardian);
  // Stops and joins the worker.
  ~SymbolImporter();
  SymbolImporter(const SymbolImporter&) = delete;
  SymbolImporter& operator=(const SymbolImporter&) = delete;

  // Stops the previous worker, resets the database and, as the run condition says, analyses.
  void HandleNewElf(std::vector<uint8_t> elf, std::string elfPath);
  void AnalyseElf(std::vector<uint8_t> elf, std::string elfPath, Options options, bool waitForEntry);
  // The program reached its entry point; this stops nothing.
  void SignalEntryReached();
  void StopWorker();
  // Empties the database but for the built-in types.
  void Reset();

  void SetDebuggerOpen(bool open) { m_debuggerOpen = open; }

  // The steps of the worker, for callers that import synchronously.
  static void ImportSymbols(syb::SymbolDatabase& database, const syb::ElfSymbolFile& elf,
    const std::string& nocashPath, const Options& options, const BuiltInTypeMap& builtIns,
    const std::atomic_bool* interrupt);
  static void ImportExtraSymbolFiles(syb::SymbolDatabase& database, const Options& options,
    const BuiltInTypeMap& builtIns, const std::atomic_bool* interrupt);
  static void ClearSymbolSources(syb::SymbolDatabase& database, const Options& options);
  static void ScanForFunctions(syb::SymbolDatabase& database, const syb::ElfImage& elf, const Options& options);

private:
  void Work(std::vector<uint8_t> elf, std::string elfPath, std::string nocashPath, Options options,
    bool waitForEntry);

  SymbolGuardian& m_guardian;
  bool m_debuggerOpen = false;
  std::thread m_worker;
  std::atomic_bool m_interrupt{false};
  std::mutex m_mutex;
  std::condition_variable m_condition;
  bool m_entryReached = false;
  BuiltInTypeMap m_builtIns;
};

extern SymbolImporter g_ee_symbol_importer;

// The nocash file beside a disc image: the file name's extension replaced by ".sym", or ".sym"
// appended when it has none.
std::string DefaultNocashPath(const std::string& discPath);
