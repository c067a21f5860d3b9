// RunEEProgram: runs guest code through the EE interpreter or recompiler and prints what it did:
// the guest's "EEout" console text, chosen memory, `pc` and the COP0 exception registers.
//
//   RunEEProgram (--elf FILE | --binary FILE@ADDR)... [--entry ADDR] [--map VADDR:SIZE:PADDR]...
//                [--reg NAME=VALUE]... [--limit N] [--dump ADDR:SIZE]... [--extended-ram]
//                [--console-only] [--disassemble ADDR:COUNT]... [--registers CATEGORY]...
//                [--cpu interpreter|recompiler|both]
//                [--eval EXPR]... [--eval-file FILE]... [--break ADDR[,CONDITION]]... [--backtrace]
//                [--scan-functions ADDR:SIZE]... [--symbols ELF]...
//
// The program's segments are mapped at their addresses and the --map ranges at theirs; nothing
// else is. A flat binary alone starts at its first byte. It runs until a BREAK, a fetch from an
// unmapped page (an exception's vector among them) or --limit instructions (default 100 000 000;
// under the recompiler EE cycles, checked at the event test between blocks). A run that ends
// other than at a BREAK exits with status 3 and says on the error output how it stopped, with the
// address of the access that failed. Numbers are decimal or 0x hex; registers go by
// number or name (a0, sp, ra, ...). --console-only prints the console text alone. After the run, --disassemble prints COUNT words
// from ADDR through the EE debug interface, one "address<TAB>word<TAB>text" line each, and
// --registers prints the name and text of every register of a category (by name, "GPR", or
// index) as the debug interface shows them, and --eval and --eval-file (one expression a line)
// print each expression's value or its error text.
//
// --cpu both runs the program on two fresh machines, one per provider, and prints "same" or the
// first difference of their end states (exit status 1); alike runs that stop short of a BREAK exit
// with status 3 and the stop on the error output.
//
// --break sets an EE breakpoint in the debugger's breakpoint manager, with an optional condition
// expression. Before each instruction the tool asks the manager as a debugger front end does; at
// a hit it prints "hit", the pc and the general registers, then resumes past the breakpoint once
// (skip-first). With --backtrace each hit also prints the stack walked from the live pc, ra and sp,
// one "frame ENTRY sp SP size SIZE" line a frame. --scan-functions runs the function scanner over
// the range after the run and prints "function START SIZE NAME" (with " noreturn") a function.
// --symbols imports an ELF's symbol tables into the EE symbol database before the run, so that
// expressions and conditions may name them.
#include "vemux/RunEEProgram/EEProgramRun.h"
#include "vemux/RunEEProgram/EEProgramStopText.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "syb/symbol_database.h"
#include "syb/symbol_file.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/debugger/BreakpointManager.h"
#include "vemux/debugger/BreakpointManagerTestAccess.h"
#include "vemux/debugger/MIPSAnalyst.h"
#include "vemux/debugger/MipsExpressionFunctions.h"
#include "vemux/debugger/R5900DebugInterface.h"
#include "vemux/debugger/SymbolGuardian.h"
#include "vemux/debugger/SymbolImporter.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr const char* kRegisterNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                            "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                            "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

bool ParseNumber(const std::string& text, uint64_t* value)
{
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text.c_str(), &end, 0);
  return errno == 0 && !text.empty() && *end == '\0';
}

// A count: digits alone, so that "-5" is refused instead of wrapping to a count near 2^64.
bool ParseCount(const std::string& text, uint64_t* value)
{
  return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) && ParseNumber(text, value);
}

bool Parse32(const std::string& text, uint32_t* value)
{
  uint64_t wide = 0;
  if (!ParseNumber(text, &wide) || wide > 0xFFFFFFFF)
    return false;
  *value = static_cast<uint32_t>(wide);
  return true;
}

// "A:B" or "A:B:C" into 32-bit numbers.
bool ParseFields(const std::string& text, uint32_t* fields, size_t count)
{
  size_t start = 0;
  for (size_t i = 0; i < count; ++i)
  {
    const size_t colon = i + 1 < count ? text.find(':', start) : text.size();
    if (colon == std::string::npos || !Parse32(text.substr(start, colon - start), &fields[i]))
      return false;
    start = colon + 1;
  }
  return true;
}

bool ParseRegister(const std::string& text, EEProgram* program)
{
  const size_t equals = text.find('=');
  if (equals == std::string::npos)
    return false;
  const std::string name = text.substr(0, equals);
  uint64_t value = 0;
  if (!ParseNumber(text.substr(equals + 1), &value))
    return false;
  for (uint32_t index = 0; index < 32; ++index)
  {
    if (name == kRegisterNames[index] || name == std::to_string(index) || (name == "s8" && index == 30))
    {
      program->registers.emplace_back(index, value);
      return true;
    }
  }
  return false;
}

int Usage()
{
  std::fprintf(stderr, "usage: RunEEProgram (--elf FILE | --binary FILE@ADDR)... [--entry ADDR] "
                       "[--map VADDR:SIZE:PADDR]... [--reg NAME=VALUE]... [--limit N] [--dump ADDR:SIZE]... "
                       "[--extended-ram] [--console-only] [--disassemble ADDR:COUNT]... [--registers CATEGORY]... "
                       "[--cpu interpreter|recompiler|both] [--eval EXPR]... [--eval-file FILE]... "
                       "[--break ADDR[,CONDITION]]... [--backtrace] [--scan-functions ADDR:SIZE]... [--symbols ELF]...\n");
  return 2;
}

// The limit as it counts under the provider: the interpreter counts instructions, the recompiler
// EE cycles, which it compares with the limit when it runs the event test between blocks.
std::string LimitText(bool recompiler, uint64_t limit)
{
  return "the limit of " + std::to_string(limit) +
         (recompiler ? " EE cycles (checked at the event test between blocks)" : " instructions");
}

std::string CountText(bool recompiler, const EEProgramResult& result)
{
  return recompiler ? std::to_string(result.cycles) + " EE cycles"
                    : std::to_string(result.instructions) + " instructions";
}

// The category by name or index; -1 when there is none.
int FindCategory(const std::string& text)
{
  for (int c = 0; c < g_ee_debug_interface.GetCategoryCount(); ++c)
  {
    if (text == g_ee_debug_interface.GetCategoryName(c))
      return c;
  }
  uint64_t index = 0;
  return ParseNumber(text, &index) && index < static_cast<uint64_t>(g_ee_debug_interface.GetCategoryCount())
           ? static_cast<int>(index)
           : -1;
}

void PrintDebugViews(const std::vector<std::pair<uint32_t, uint32_t>>& listings, const std::vector<int>& categories)
{
  for (const auto& [address, count] : listings)
  {
    for (uint32_t i = 0; i < count; ++i)
    {
      const uint32_t at = address + 4 * i;
      std::printf("%08x\t%08x\t%s\n", at, g_ee_debug_interface.ReadU32(at, nullptr),
                  g_ee_debug_interface.DisassembleAt(at, false).c_str());
    }
  }
  for (const int category : categories)
  {
    for (int r = 0; r < g_ee_debug_interface.CountRegisters(category); ++r)
      std::printf("%s\t%s\n", g_ee_debug_interface.NameOfRegister(category, r),
                  g_ee_debug_interface.GetRegisterText(category, r).c_str());
  }
}

void PrintExpression(const std::string& text)
{
  MipsExpressionFunctions functions(&g_ee_debug_interface, nullptr, true);
  uint64_t value = 0;
  std::string error;
  if (ParseAndEvaluateExpression(text.c_str(), functions, value, error))
    std::printf("%s\t0x%016llx\n", text.c_str(), static_cast<unsigned long long>(value));
  else
    std::printf("%s\terror\t%s\n", text.c_str(), error.c_str());
}

bool PrintExpressionFile(const std::string& path)
{
  std::ifstream file(path);
  if (!file)
    return false;
  std::string line;
  while (std::getline(file, line))
    PrintExpression(line);
  return true;
}

// The ELF's symbol tables into the EE symbol database, as the importer's worker reads them.
bool ImportElfSymbols(const std::string& path)
{
  std::optional<std::vector<uint8_t>> bytes = FileSystem::LoadFileBytes(path.c_str());
  if (!bytes)
    return false;
  auto elf = syb::parse_elf_file(std::move(*bytes));
  if (!elf.success())
    return false;
  const syb::ElfSymbolFile file(std::move(*elf), path);
  g_ee_symbol_importer.Reset();
  g_ee_symbol_guardian.ModifyDatabase([&](syb::SymbolDatabase& database) {
    SymbolImporter::ImportSymbols(database, file, std::string(), VemuxConfig::DebugAnalysisOptions(), {}, nullptr);
  });
  return true;
}

// False when an expression file cannot be read.
bool PrintExpressions(const std::vector<std::pair<bool, std::string>>& expressions)
{
  for (const auto& [isFile, text] : expressions)
  {
    if (!isFile)
      PrintExpression(text);
    else if (!PrintExpressionFile(text))
    {
      std::fprintf(stderr, "RunEEProgram: cannot read %s\n", text.c_str());
      return false;
    }
  }
  return true;
}

// "ADDR" or "ADDR,CONDITION": an enabled EE breakpoint, with the condition compiled against the
// EE's debug interface.
bool AddBreakpoint(const std::string& text)
{
  const size_t comma = text.find(',');
  uint32_t address = 0;
  if (!Parse32(text.substr(0, comma), &address))
    return false;
  BreakpointManager::AddBreakpoint(DebugCpu::Ee, address, false, true, false);
  if (comma == std::string::npos)
    return true;
  BreakpointCondition condition;
  condition.debug = &g_ee_debug_interface;
  condition.expressionString = text.substr(comma + 1);
  MipsExpressionFunctions functions(&g_ee_debug_interface, nullptr, true);
  std::string error;
  if (!CompileExpression(condition.expressionString.c_str(), functions, condition.expression, error))
  {
    std::fprintf(stderr, "RunEEProgram: %s\n", error.c_str());
    return false;
  }
  BreakpointManagerTestAccess::SetNewestCondition(condition);
  return true;
}

// The front end's test before an instruction: a breakpoint there, not the one just resumed from,
// and its condition (when it has one) true.
bool BreakpointHit()
{
  BreakpointManager::ClearSkipFirstIfTriggered(DebugCpu::Ee);
  const uint32_t pc = eeCpuRegs.pc;
  if (!BreakpointManager::HasBreakpointAt(DebugCpu::Ee, pc))
    return false;
  if (BreakpointManager::SkipFirstAddressAt(DebugCpu::Ee) != 0)
  {
    BreakpointManager::MarkTriggered(DebugCpu::Ee);
    return false;
  }
  if (const BreakpointCondition* condition = BreakpointManager::ConditionAt(DebugCpu::Ee, pc))
  {
    uint64_t value = 0;
    std::string error;
    if (!EvaluateCompiledExpression(condition->debug, condition->expression, value, error) || value == 0)
      return false;
  }
  return true;
}

void PrintHit(bool backtrace, uint32_t entry)
{
  std::printf("hit pc %08x\n", eeCpuRegs.pc);
  for (int r = 0; r < 32; ++r)
    std::printf("%s\t%016llx\n", kRegisterNames[r], static_cast<unsigned long long>(eeCpuRegs.gpr[r].Low()));
  if (!backtrace)
    return;
  const std::vector<StackFrame> frames =
    WalkStackFrames(g_ee_debug_interface, eeCpuRegs.pc, eeCpuRegs.gpr[31].u32[0], eeCpuRegs.gpr[29].u32[0], entry);
  for (const StackFrame& frame : frames)
    std::printf("frame %08x sp %08x size %d\n", frame.entry, frame.sp, frame.stackSize);
}

void PrintScannedFunctions(const std::vector<std::pair<uint32_t, uint32_t>>& ranges)
{
  for (const auto& [address, size] : ranges)
  {
    syb::SymbolDatabase database;
    MIPSAnalyst::ScanForFunctions(database, g_ee_debug_interface, address, address + size, true);
    for (const syb::FunctionSymbol& function : database.function_list)
      std::printf("function %08x %u %s%s\n", function.m_start_address, function.m_byte_size,
                  function.m_symbol_name.c_str(), function.m_never_returns ? " noreturn" : "");
  }
}

int RunTool(int argc, char** argv)
{
  EEProgram program;
  std::vector<std::pair<uint32_t, uint32_t>> dumps;
  std::vector<std::pair<uint32_t, uint32_t>> listings;
  std::vector<int> categories;
  std::vector<std::pair<bool, std::string>> expressions;
  std::vector<std::string> breakpoints;
  std::vector<std::string> symbol_files;
  std::vector<std::pair<uint32_t, uint32_t>> scans;
  bool backtrace = false;
  uint64_t limit = 100000000;
  bool console_only = false;
  bool entry_given = false;
  bool elf_given = false;
  std::string cpu = "interpreter";
  Error error;
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    if (arg == "--extended-ram")
    {
      program.extended_ram = true;
      continue;
    }
    if (arg == "--console-only")
    {
      console_only = true;
      continue;
    }
    if (arg == "--backtrace")
    {
      backtrace = true;
      continue;
    }
    if (i + 1 >= argc)
      return Usage();
    const std::string value = argv[++i];
    uint32_t fields[3];
    if (arg == "--elf")
    {
      const uint32_t entry = program.entry;
      if (!LoadEEProgramElf(value, &program, &error))
      {
        std::fprintf(stderr, "RunEEProgram: %s\n", error.description.c_str());
        return 1;
      }
      if (entry_given)
        program.entry = entry;
      elf_given = true;
    }
    else if (arg == "--binary")
    {
      const size_t at = value.rfind('@');
      if (at == std::string::npos || !Parse32(value.substr(at + 1), &fields[0]))
        return Usage();
      if (!LoadEEProgramBinary(value.substr(0, at), fields[0], &program, &error))
      {
        std::fprintf(stderr, "RunEEProgram: %s\n", error.description.c_str());
        return 1;
      }
    }
    else if (arg == "--cpu" && (value == "interpreter" || value == "recompiler" || value == "both"))
      cpu = value;
    else if (arg == "--entry" && Parse32(value, &program.entry))
      entry_given = true;
    else if (arg == "--map" && ParseFields(value, fields, 3))
      program.mappings.push_back({fields[0], fields[1], fields[2]});
    else if (arg == "--dump" && ParseFields(value, fields, 2))
      dumps.emplace_back(fields[0], fields[1]);
    else if (arg == "--scan-functions" && ParseFields(value, fields, 2))
      scans.emplace_back(fields[0], fields[1]);
    else if (arg == "--disassemble" && ParseFields(value, fields, 2))
      listings.emplace_back(fields[0], fields[1]);
    else if (arg == "--eval")
      expressions.emplace_back(false, value);
    else if (arg == "--eval-file")
      expressions.emplace_back(true, value);
    else if (arg == "--break")
      breakpoints.push_back(value);
    else if (arg == "--symbols")
      symbol_files.push_back(value);
    else if (arg == "--registers" && FindCategory(value) >= 0)
      categories.push_back(FindCategory(value));
    else if (!(arg == "--reg" && ParseRegister(value, &program)) && !(arg == "--limit" && ParseCount(value, &limit)))
      return Usage();
  }
  if (program.segments.empty())
    return Usage();
  // A flat binary alone starts at its first byte.
  if (!entry_given && !elf_given)
    program.entry = program.segments.front().address;

  if (cpu == "both")
  {
    EEProgramStop stop = EEProgramStop::Break;
    const std::string difference =
      CompareEEProviders(program, EeInterpreterProvider, EeRecompilerProvider, limit, &stop);
    std::printf("%s\n", difference.c_str());
    if (difference != "same")
      return 1;
    // Alike, but short of the program's end: the second run's state is the first's.
    if (stop != EEProgramStop::Break)
    {
      std::fflush(stdout);
      std::fprintf(stderr, "RunEEProgram: both providers stopped at %s\n",
                   DescribeEEProgramStop(stop, "the limit").c_str());
      return 3;
    }
    return 0;
  }
  // Never destroyed: it ends with the process (see main).
  EEProgramMachine& machine = *new EEProgramMachine;
  if (!machine.Load(program, &error))
  {
    std::fprintf(stderr, "RunEEProgram: %s\n", error.description.c_str());
    return 1;
  }
  for (const std::string& path : symbol_files)
  {
    if (!ImportElfSymbols(path))
    {
      std::fprintf(stderr, "RunEEProgram: cannot read the symbols of %s\n", path.c_str());
      return 1;
    }
  }
  for (const std::string& text : breakpoints)
  {
    if (!AddBreakpoint(text))
      return Usage();
  }
  if (!breakpoints.empty())
    machine.stopBeforeStep = BreakpointHit;
  const EeCpuProvider& provider = cpu == "recompiler" ? EeRecompilerProvider : EeInterpreterProvider;
  const bool recompiler = &provider == &EeRecompilerProvider;
  EEProgramResult result = machine.Run(provider, limit, true);
  std::string console = result.console;
  uint64_t instructions = result.instructions;
  uint64_t cycles = result.cycles;
  while (result.stop == EEProgramStop::Stopped && instructions < limit)
  {
    PrintHit(backtrace, program.entry);
    BreakpointManager::SetSkipFirstAddress(DebugCpu::Ee, eeCpuRegs.pc);
    result = machine.Run(provider, limit - instructions, true);
    console += result.console;
    instructions += result.instructions;
    cycles += result.cycles;
  }
  result.console = console;
  result.instructions = instructions;
  result.cycles = cycles;
  // Every stop but the program's own BREAK is a failed run: status 3 and a line that says why.
  const std::string stop = "stopped at " + DescribeEEProgramStop(result.stop, LimitText(recompiler, limit)) +
                           " after " + CountText(recompiler, result);
  const bool ended = result.stop == EEProgramStop::Break;
  const auto finish = [&] {
    PrintDebugViews(listings, categories);
    PrintScannedFunctions(scans);
    const bool printed = PrintExpressions(expressions);
    std::fflush(stdout);
    if (!ended)
    {
      std::fprintf(stderr, "RunEEProgram: %s\n", stop.c_str());
      return 3;
    }
    return printed ? 0 : 1;
  };
  if (console_only)
  {
    std::fputs(result.console.c_str(), stdout);
    return finish();
  }
  std::printf("EEout:\n%s", result.console.c_str());
  // A byte no page maps shows as "--", never as a zero the memory would hold.
  for (const auto& [address, size] : dumps)
  {
    for (uint32_t i = 0; i < size; ++i)
    {
      if (i % 16 == 0)
        std::printf("%s%08x:", i == 0 ? "" : "\n", address + i);
      bool mapped = false;
      const uint8_t byte = vtlbPeek8(address + i, &mapped);
      if (mapped)
        std::printf(" %02x", byte);
      else
        std::printf(" --");
    }
    std::printf("\n");
  }
  const uint32_t* cop0 = eeCpuRegs.cop0;
  std::printf("pc %08x\n", eeCpuRegs.pc);
  std::printf("Status %08x Cause %08x EPC %08x BadVAddr %08x Context %08x EntryHi %08x\n", cop0[Cop0::Status],
              cop0[Cop0::Cause], cop0[Cop0::EPC], cop0[Cop0::BadVAddr], cop0[Cop0::Context], cop0[Cop0::EntryHi]);
  std::printf("%s\n", stop.c_str());
  return finish();
}

} // namespace

int main(int argc, char** argv)
{
  const int status = RunTool(argc, argv);
  // The machine's memory, its threads and the views of fast memory go with the process: once the
  // output is written the tool ends without tearing them down.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
