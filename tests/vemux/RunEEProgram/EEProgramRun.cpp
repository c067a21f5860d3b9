#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "common/Jmpctx.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/OutputCapture.h"
#include "common/TraceChannels.h"
#include "vemux/Config/Config.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMSpeedLimiter.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeFpu.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/EE/VtlbFastmem.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <xmmintrin.h>

namespace {

constexpr uint32_t kPage = kVtlbPageSize;
constexpr uint32_t kCauseCode = 0x7C;
constexpr uint32_t kBreakCode = 0x24;
constexpr uint32_t kBreakMask = 0xFC00003F;
constexpr uint32_t kBreakWord = 0x0000000D;
// Kernel mode, coprocessors 0-2 usable, no error or exception level, interrupts off.
constexpr uint32_t kRunStatus = 0x70000000;
// The console channel's colour, by which its lines are told from the log's.
constexpr std::string_view kConsoleColour = "\x1b[36m";
constexpr std::string_view kResetColour = "\x1b[0m";

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, Error* error)
{
  std::optional<std::vector<uint8_t>> loaded = FileSystem::LoadFileBytes(path.c_str());
  if (!loaded)
  {
    Error::ReportText(error, "cannot read " + path);
    return false;
  }
  *bytes = std::move(*loaded);
  return true;
}

template <typename T>
T Field(const std::vector<uint8_t>& bytes, size_t offset)
{
  T value{};
  if (offset + sizeof(T) <= bytes.size())
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Log text as standard error shows it: the log's colour sequences (ESC '[' ... 'm') only go to a
// terminal, so that a redirected error output holds plain text.
std::string ForStandardError(std::string_view text)
{
  static const bool terminal = isatty(STDERR_FILENO) != 0;
  if (terminal)
    return std::string(text);
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
  {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[')
    {
      const size_t end = text.find('m', i + 2);
      if (end != std::string_view::npos)
      {
        i = end;
        continue;
      }
    }
    plain.push_back(text[i]);
  }
  return plain;
}

// Splits the captured console output: the channel's coloured lines are the guest's text, the
// rest is the log, which goes on to the error output.
std::string SplitConsole(const std::string& captured)
{
  std::string console;
  size_t start = 0;
  while (start < captured.size())
  {
    size_t end = captured.find('\n', start);
    if (end == std::string::npos)
      end = captured.size();
    std::string_view line(captured.data() + start, end - start);
    start = end + 1;
    if (line.substr(0, kConsoleColour.size()) == kConsoleColour)
    {
      line.remove_prefix(kConsoleColour.size());
      if (line.size() >= kResetColour.size() && line.substr(line.size() - kResetColour.size()) == kResetColour)
        line.remove_suffix(kResetColour.size());
      console.append(line);
      console.push_back('\n');
    }
    else
    {
      const std::string text = ForStandardError(line);
      std::fprintf(stderr, "%s\n", text.c_str());
    }
  }
  return console;
}

} // namespace

bool LoadEEProgramElf(const std::string& path, EEProgram* program, Error* error)
{
  std::vector<uint8_t> file;
  if (!ReadFile(path, &file, error))
    return false;
  // ELFCLASS32, little-endian, machine 8 (MIPS).
  if (file.size() < 52 || std::memcmp(file.data(), "\x7F" "ELF\x01\x01", 6) != 0 || Field<uint16_t>(file, 18) != 8)
  {
    Error::ReportText(error, path + " is not a 32-bit little-endian MIPS ELF file");
    return false;
  }
  program->entry = Field<uint32_t>(file, 24);
  const uint32_t table = Field<uint32_t>(file, 28);
  const uint16_t entry_size = Field<uint16_t>(file, 42);
  const uint16_t count = Field<uint16_t>(file, 44);
  for (uint32_t i = 0; i < count; ++i)
  {
    const size_t header = table + static_cast<size_t>(i) * entry_size;
    if (header + 32 > file.size())
    {
      Error::ReportText(error, path + ": the program header table runs past the file");
      return false;
    }
    // PT_LOAD segments: their file bytes, then zeros up to the memory size.
    if (Field<uint32_t>(file, header) != 1)
      continue;
    const uint32_t offset = Field<uint32_t>(file, header + 4);
    const uint32_t vaddr = Field<uint32_t>(file, header + 8);
    const uint32_t file_size = Field<uint32_t>(file, header + 16);
    const uint32_t memory_size = Field<uint32_t>(file, header + 20);
    if (static_cast<uint64_t>(offset) + file_size > file.size() || file_size > memory_size)
    {
      Error::ReportText(error, path + ": a segment runs past the file");
      return false;
    }
    EEProgramSegment segment{vaddr, std::vector<uint8_t>(memory_size, 0)};
    std::copy_n(file.begin() + offset, file_size, segment.bytes.begin());
    program->segments.push_back(std::move(segment));
  }
  return true;
}

EEProgram EEProgramFromWords(uint32_t address, const std::vector<uint32_t>& words)
{
  constexpr uint32_t kBreak = 0x0000000D;
  EEProgram program;
  program.segments.push_back({address, std::vector<uint8_t>((words.size() + 1) * 4)});
  if (!words.empty())
    std::memcpy(program.segments[0].bytes.data(), words.data(), words.size() * 4);
  std::memcpy(program.segments[0].bytes.data() + words.size() * 4, &kBreak, 4);
  program.entry = address;
  return program;
}

bool RunToBiosIdleLoop()
{
  constexpr uint32_t kBranchToSelf = 0x1000FFFF;
  constexpr uint64_t kIdleSearchLimit = 10000000;
  for (uint64_t i = 0; i < kIdleSearchLimit; ++i)
  {
    if (vtlbPeek32(eeCpuRegs.pc, nullptr) == kBranchToSelf)
      return true;
    EeInterpreterProvider.Step();
  }
  return false;
}

void MapUserMemoryDirectly()
{
  vtlbMapVirtual(0, 0, 0x02000000);
}

bool PlaceElf(const std::string& path, Error* error)
{
  EEProgram program;
  if (!LoadEEProgramElf(path, &program, error))
    return false;
  MapUserMemoryDirectly();
  for (const EEProgramSegment& segment : program.segments)
  {
    for (size_t done = 0; done < segment.bytes.size(); ++done)
    {
      uint8_t* host = static_cast<uint8_t*>(vtlbPhysicalToHost((segment.address + done) & 0x1FFFFFFF));
      if (!host)
      {
        Error::ReportText(error, "the ELF reaches past RAM");
        return false;
      }
      *host = segment.bytes[done];
    }
  }
  eeCpuRegs.pc = program.entry;
  return true;
}

bool LoadEEProgramBinary(const std::string& path, uint32_t address, EEProgram* program, Error* error)
{
  EEProgramSegment segment{address, {}};
  if (!ReadFile(path, &segment.bytes, error))
    return false;
  program->segments.push_back(std::move(segment));
  return true;
}

EEProgramMachine::EEProgramMachine()
{
  // Vsyncs queue for the GS thread, and time is never paced to the host's clock.
  g_emulator_config.GS.VsyncQueueSize = 1 << 30;
  gs.StartGSThread();
  VMManager::Internal::InitializeSpeedLimiter(LimiterMode::Unlimited);
  VMManager::Internal::StoreVMState(VMRunState::Running);
  activeEeCpu = &EeInterpreterProvider;
  // Nothing runs on this machine's IOP, so it has no events of its own that would bring the EE's
  // event tests forward.
  iop.event_interval = 0;
  iop.next_event = uint64_t{1} << 62;
}

EEProgramMachine::~EEProgramMachine()
{
  if (m_reserved)
    m_reserved->Shutdown();
  activeEeCpu = nullptr;
  VMManager::Internal::StoreVMState(VMRunState::None);
  eeReleaseMachineMemory();
}

bool EEProgramMachine::Load(const EEProgram& program, Error* error)
{
  if (!eeReserveMachineMemory(error))
    return false;
  eeSetExtendedRam(program.extended_ram);
  ResetProcessor();
  // Only what the program brings and asks for is mapped.
  eeResetMemory(EeVirtualSpace::Unmapped);
  // As a boot does: no page keeps the protection an earlier program's compiled code gave it.
  vtlbResetPageProtection();

  if (!CopySegments(program, error))
    return false;
  for (const EEProgramSegment& segment : program.segments)
  {
    const uint32_t first = segment.address & ~(kPage - 1);
    const uint32_t end = (segment.address + static_cast<uint32_t>(segment.bytes.size()) + kPage - 1) & ~(kPage - 1);
    vtlbMapVirtual(first, first & 0x1FFFFFFF, end - first);
  }
  for (const EEProgramMapping& mapping : program.mappings)
    vtlbMapVirtual(mapping.vaddr, mapping.paddr, mapping.size);

  // Code compiled from an earlier program is dropped with it.
  if (m_reserved)
    m_reserved->Reset();
  m_fastmemViews = false;
  Prepare(program.entry, program.registers);
  log.clear();
  return true;
}

void EEProgramMachine::Restart(const EEProgram& program)
{
  ResetProcessor();
  vtlbResetPageProtection();
  // Load placed the same segments already.
  CopySegments(program, nullptr);
  if (m_reserved)
    m_reserved->Reset();
  Prepare(program.entry, program.registers);
  log.clear();
}

void EEProgramMachine::ResetProcessor()
{
  eeResetCpu();
  eeResetHardware();
  intBlockCycles = 0;
  intLastBranchTarget = 0;
  intExitRequested = false;
}

bool EEProgramMachine::CopySegments(const EEProgram& program, Error* error)
{
  for (const EEProgramSegment& segment : program.segments)
  {
    const uint32_t size = static_cast<uint32_t>(segment.bytes.size());
    for (uint32_t done = 0; done < size;)
    {
      const uint32_t address = segment.address + done;
      const uint32_t chunk = std::min(size - done, kPage - (address & (kPage - 1)));
      void* host = vtlbPhysicalToHost(address & 0x1FFFFFFF);
      if (!host)
      {
        Error::ReportText(error, "a segment reaches 0x" + FakeUnits::Hex(address) + ", where there is no memory");
        return false;
      }
      std::memcpy(host, segment.bytes.data() + done, chunk);
      done += chunk;
    }
  }
  return true;
}

void EEProgramMachine::Prepare(uint32_t entry, const std::vector<std::pair<uint32_t, uint64_t>>& registers)
{
  for (const auto& [index, value] : registers)
    eeCpuRegs.gpr[index & 31].u64[0] = value;
  eeCpuRegs.gpr[0] = u128::From64(0);
  eeCpuRegs.pc = entry;
  eeCpuRegs.cop0[Cop0::Status] = kRunStatus;
}

void EEProgramMachine::StepUntilStopped()
{
  // An abandoned instruction (value 0) and an exit (value 1) both come back here, and the
  // stepping goes on from the current pc.
  jmpctx_save(&intResumePoint);
  EEProgramResult& result = m_result;
  while (result.instructions < m_limit)
  {
    if (stopBeforeStep && stopBeforeStep())
    {
      result.stop = EEProgramStop::Stopped;
      return;
    }
    const uint32_t pc = eeCpuRegs.pc;
    const int64_t entry = vtlbVirtualMap[pc >> kVtlbPageShift];
    if (entry == kVtlbHandlerEntry + kVtlbTlbMissId)
    {
      result.stop = EEProgramStop::UnmappedFetch;
      return;
    }
    const int64_t host = static_cast<int64_t>(static_cast<uint64_t>(entry) + pc);
    uint32_t word = 0;
    if (host >= 0)
      std::memcpy(&word, reinterpret_cast<const void*>(host), 4);
    intStepInstruction();
    // A taken branch ran its delay slot inside the step, which leaves the slot's word in `code`.
    result.instructions += eeCpuRegs.code != word ? 2 : 1;
    if ((eeCpuRegs.code & kBreakMask) == kBreakWord && (eeCpuRegs.cop0[Cop0::Cause] & kCauseCode) == kBreakCode)
    {
      result.stop = EEProgramStop::Break;
      return;
    }
  }
  result.stop = EEProgramStop::Limit;
}

namespace {

EEProgramMachine* s_running = nullptr;
// The running machine's cycle limit, beside the pointer, so that a check that stops nothing reads
// no line of the machine.
uint64_t s_runningLimit = 0;

} // namespace

bool EEProgramMachine::StopCheck()
{
  const uint32_t pc = eeCpuRegs.pc;
  if (vtlbVirtualMap[pc >> kVtlbPageShift] == kVtlbHandlerEntry + kVtlbTlbMissId)
  {
    const bool is_break =
      (eeCpuRegs.code & kBreakMask) == kBreakWord && (eeCpuRegs.cop0[Cop0::Cause] & kCauseCode) == kBreakCode;
    s_running->m_result.stop = is_break ? EEProgramStop::Break : EEProgramStop::UnmappedFetch;
    return true;
  }
  if (eeCpuRegs.cycle >= s_runningLimit)
  {
    s_running->m_result.stop = EEProgramStop::Limit;
    return true;
  }
  return false;
}

void EEProgramMachine::ExecuteUntilStopped()
{
  if (m_reserved != m_provider)
  {
    if (m_reserved)
      m_reserved->Shutdown();
    m_provider->Reserve();
    m_provider->Reset();
    m_reserved = m_provider;
  }
  m_limit += eeCpuRegs.cycle;
  m_result.stop = EEProgramStop::Limit;
  s_running = this;
  s_runningLimit = m_limit;
  recSetRunCheck(StopCheck);
  m_provider->Execute();
  recSetRunCheck(nullptr);
  s_running = nullptr;
  // The provider's own stop at an address it cannot run pauses the machine.
  if (VMManager::CurrentVMState() == VMRunState::Paused)
  {
    VMManager::Internal::StoreVMState(VMRunState::Running);
    m_result.stop = EEProgramStop::UnmappedFetch;
  }
}

EEProgramResult EEProgramMachine::Run(uint64_t instruction_limit, bool capture_console)
{
  return Run(EeInterpreterProvider, instruction_limit, capture_console);
}

EEProgramResult EEProgramMachine::Run(const EeCpuProvider& provider, uint64_t limit, bool capture_console)
{
  const ScopedEeFpControl fp_control;
  m_provider = &provider;
  activeEeCpu = &provider;
  // As a boot does once the recompiler is chosen: the views of fast memory are made.
  if (&provider == &EeRecompilerProvider && g_emulator_config.Cpu.Recompiler.EnableFastmem && !m_fastmemViews)
  {
    vtlbFastmemRebuild();
    m_fastmemViews = true;
  }
  m_limit = limit;
  m_result = {};
  BufferedConsoleChannel& console = g_ConsoleChannels.ee_out;
  const auto run = [this] {
    const uint64_t start = eeCpuRegs.cycle;
    if (m_provider == &EeInterpreterProvider)
      StepUntilStopped();
    else
      ExecuteUntilStopped();
    m_result.cycles = eeCpuRegs.cycle - start;
    m_result.mxcsrControl = _mm_getcsr() & ~0x3Fu;
  };
  if (!capture_console)
  {
    run();
    return m_result;
  }
  console.enabled = true;
  Logger::EnableTimestamps(false);
  Logger::SetConsoleSinkLevel(3);
  const CapturedOutput output = CaptureOutput(run);
  Logger::SetConsoleSinkLevel(0);
  Logger::EnableTimestamps(true);
  console.enabled = false;
  std::fputs(ForStandardError(output.err).c_str(), stderr);
  m_result.console = SplitConsole(output.out);
  return m_result;
}

std::vector<uint8_t> EEProgramMachine::Peek(uint32_t address, uint32_t size) const
{
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i)
    bytes[i] = vtlbPeek8(address + i, nullptr);
  return bytes;
}

EEProgramState CaptureEEProgramState(const EEProgramMachine& machine, const EEProgram& program, EEProgramStop stop)
{
  EEProgramState state;
  state.stop = stop;
  auto add = [&](std::string name, std::string value) { state.values.emplace_back(std::move(name), std::move(value)); };
  auto hex = [](uint64_t value, int digits) {
    char text[20];
    std::snprintf(text, sizeof(text), "%0*" PRIx64, digits, value);
    return std::string(text);
  };
  auto add128 = [&](const std::string& name, const u128& value) {
    add(name, hex(value.u64[1], 16) + "_" + hex(value.u64[0], 16));
  };
  for (int i = 0; i < 32; ++i)
    add128("r" + std::to_string(i), eeCpuRegs.gpr[i]);
  add128("hi", eeCpuRegs.hi);
  add128("lo", eeCpuRegs.lo);
  add("sa", hex(eeCpuRegs.shiftAmount, 8));
  add("pc", hex(eeCpuRegs.pc, 8));
  static constexpr std::pair<const char*, int> kCop0[] = {{"Status", Cop0::Status},     {"Cause", Cop0::Cause},
                                                          {"EPC", Cop0::EPC},           {"BadVAddr", Cop0::BadVAddr},
                                                          {"Context", Cop0::Context},   {"EntryHi", Cop0::EntryHi}};
  for (const auto& [name, index] : kCop0)
    add(name, hex(eeCpuRegs.cop0[index], 8));
  for (int i = 0; i < 32; ++i)
    add("f" + std::to_string(i), hex(eeFpuRegs.fpr[i], 8));
  add("fcr31", hex(eeFpuRegs.fcr[31], 8));
  for (const EEProgramSegment& segment : program.segments)
    state.memory.emplace_back(segment.address, machine.Peek(segment.address, static_cast<uint32_t>(segment.bytes.size())));
  for (const EEProgramMapping& mapping : program.mappings)
    state.memory.emplace_back(mapping.vaddr, machine.Peek(mapping.vaddr, mapping.size));
  return state;
}

namespace {

EEProgramState RunOn(EEProgramMachine& machine, const EEProgram& program, const EeCpuProvider& provider,
                     uint64_t limit, std::string* failure)
{
  // Loaded as for the interpreter: the fast-memory views are made once the run asks for them.
  activeEeCpu = &EeInterpreterProvider;
  Error error;
  if (!machine.Load(program, &error))
  {
    *failure = "the program does not load: " + error.description;
    return {};
  }
  const EEProgramResult result = machine.Run(provider, limit, false);
  EEProgramState state = CaptureEEProgramState(machine, program, result.stop);
  char mxcsr[12];
  std::snprintf(mxcsr, sizeof(mxcsr), "%08x", result.mxcsrControl);
  state.values.emplace_back("MXCSR control", mxcsr);
  return state;
}

const char* StopName(EEProgramStop stop)
{
  return stop == EEProgramStop::Break ? "break" : stop == EEProgramStop::UnmappedFetch ? "unmapped fetch" : "limit";
}

} // namespace

std::string CompareEEProviders(const EEProgram& program, const EeCpuProvider& first, const EeCpuProvider& second,
                               uint64_t limit, EEProgramStop* first_stop)
{
  EEProgramMachine machine;
  return CompareEEProviders(machine, program, first, second, limit, first_stop);
}

std::string CompareEEProviders(EEProgramMachine& machine, const EEProgram& program, const EeCpuProvider& first,
                               const EeCpuProvider& second, uint64_t limit, EEProgramStop* first_stop)
{
  std::string failure;
  const EEProgramState a = RunOn(machine, program, first, limit, &failure);
  if (!failure.empty())
    return failure;
  if (first_stop)
    *first_stop = a.stop;
  const EEProgramState b = RunOn(machine, program, second, limit, &failure);
  if (!failure.empty())
    return failure;
  if (a.stop != b.stop)
    return std::string("stop: ") + StopName(a.stop) + " / " + StopName(b.stop);
  for (size_t i = 0; i < a.values.size(); ++i)
    if (a.values[i].second != b.values[i].second)
      return a.values[i].first + ": " + a.values[i].second + " / " + b.values[i].second;
  for (size_t r = 0; r < a.memory.size(); ++r)
  {
    const std::vector<uint8_t>& x = a.memory[r].second;
    const std::vector<uint8_t>& y = b.memory[r].second;
    for (size_t i = 0; i < x.size(); ++i)
    {
      if (x[i] != y[i])
      {
        char text[80];
        std::snprintf(text, sizeof(text), "byte %08x: %02x / %02x", a.memory[r].first + static_cast<uint32_t>(i), x[i], y[i]);
        return text;
      }
    }
  }
  return "same";
}
