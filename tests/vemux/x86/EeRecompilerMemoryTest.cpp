// The recompiler's memory accesses of a handler page against the interpreter's: every width of
// load and store, through the run-time lookup and the dispatchers and through known addresses
// calling the handler directly, reaches a page whose accessors record each access; loaded values
// carry their sign bit so that the extensions show, and 128-bit values arrive whole. Fast accesses
// take at least five bytes; one whose page becomes a handler page faults once and is patched (a
// store then hands the handler the value of the register it took it from); a fault no access
// recorded still ends the process. The generated virtual-to-physical translation reads the page
// map, and register jumps take it under the game fix that asks for it.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbFastmem.h"
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EE/EeRecompilerMemory.h"
#include "common/emitter/Emitter.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace x86Emitter;

namespace {

constexpr uint32_t kHandlerPage = 0x30000000;
constexpr uint32_t kHandlerPhysical = 0x1E000000;

std::vector<std::string> g_accesses;
// The EE cycle count each access saw.
std::vector<uint64_t> g_accessCycles;

// The counts the accesses since the last call saw, from `start`.
std::vector<uint64_t> TakeAccessCycles(uint64_t start)
{
  std::vector<uint64_t> cycles;
  for (uint64_t cycle : g_accessCycles)
    cycles.push_back(cycle - start);
  g_accessCycles.clear();
  return cycles;
}

// Every byte read from the page: its address's low byte with the top bit set.
uint64_t Pattern(uint32_t address, int bytes)
{
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; i--)
    value = (value << 8) | (0x80 | ((address + i) & 0x7F));
  return value;
}

template <typename T>
VEMUX_JIT_CALL T Read(uint32_t address)
{
  g_accesses.push_back(fmt::format("read{} {:x}", sizeof(T) * 8, address));
  g_accessCycles.push_back(eeCpuRegs.cycle);
  return static_cast<T>(Pattern(address, sizeof(T)));
}

VEMUX_JIT_CALL u128 Read128(uint32_t address)
{
  g_accesses.push_back(fmt::format("read128 {:x}", address));
  return u128::From64(Pattern(address, 8), Pattern(address + 8, 8));
}

template <typename T>
VEMUX_JIT_CALL void Write(uint32_t address, T value)
{
  g_accesses.push_back(fmt::format("write{} {:x} {:x}", sizeof(T) * 8, address, static_cast<uint64_t>(value)));
  g_accessCycles.push_back(eeCpuRegs.cycle);
}

VEMUX_JIT_CALL void Write128(uint32_t address, const u128* value)
{
  g_accesses.push_back(fmt::format("write128 {:x} {:x} {:x}", address, value->High(), value->Low()));
}

const VtlbAccessorSet kRecorder = {Read<uint8_t>,  Read<uint16_t>,  Read<uint32_t>,  Read<uint64_t>,  Read128,
                                   Write<uint8_t>, Write<uint16_t>, Write<uint32_t>, Write<uint64_t>, Write128};

constexpr uint32_t IType(uint32_t op, int rt, int base, int16_t offset)
{
  return (op << 26) | (static_cast<uint32_t>(base) << 21) | (static_cast<uint32_t>(rt) << 16) |
         static_cast<uint16_t>(offset);
}

// Loads of every width into registers 5 and up (not 8), then stores of every width from seeded values,
// all at `base` (4: seeded, unknown; 8: built by LUI, known).
std::vector<uint32_t> Accesses(int base)
{
  constexpr uint32_t kLoads[] = {0x20, 0x24, 0x21, 0x25, 0x23, 0x27, 0x37, 0x1E, 0x31};
  constexpr uint32_t kStores[] = {0x28, 0x29, 0x2B, 0x3F, 0x1F, 0x39};
  std::vector<uint32_t> words = {IType(15, 8, 0, static_cast<int16_t>(kHandlerPage >> 16))};
  int reg = 5;
  int16_t offset = 0x10;
  for (uint32_t op : kLoads)
  {
    if (reg == 8)
      reg++;
    words.push_back(IType(op, op == 0x31 ? 3 : reg++, base, offset));
    offset = static_cast<int16_t>(offset + 0x20);
  }
  // Unaligned pairs read the word and doubleword around the address.
  words.push_back(IType(0x22, 20, base, 0x203));
  words.push_back(IType(0x1B, 21, base, 0x215));
  for (uint32_t op : kStores)
  {
    words.push_back(IType(op, op == 0x39 ? 3 : 25, base, offset));
    offset = static_cast<int16_t>(offset + 0x20);
  }
  words.push_back(IType(0x2A, 25, base, 0x301));
  words.push_back(IType(0x2D, 25, base, 0x312));
  return words;
}

struct Outcome
{
  std::vector<std::string> accesses;
  EEProgramState state;
};

Outcome RunOn(EEProgramMachine& machine, const EEProgram& program, const EeCpuProvider& provider)
{
  Error error;
  EXPECT_TRUE(machine.Load(program, &error)) << error.description;
  const uint32_t id = vtlbAddHandlerSet(kRecorder);
  EXPECT_NE(id, kVtlbInvalidId);
  vtlbMapPhysicalToHandler(id, kHandlerPhysical, kVtlbPageSize);
  vtlbMapVirtual(kHandlerPage, kHandlerPhysical, kVtlbPageSize);
  g_accesses.clear();
  const EEProgramStop stop = machine.Run(provider, 1000000, false).stop;
  EXPECT_EQ(stop, EEProgramStop::Break);
  return {g_accesses, CaptureEEProgramState(machine, program, stop)};
}

TEST(EeRecompilerMemory, HandlerPagesSeeWhatTheInterpreterMakesThemSee)
{
  const bool fastmem = g_emulator_config.Cpu.Recompiler.EnableFastmem;
  g_emulator_config.Cpu.Recompiler.EnableFastmem = false;
  EEProgramMachine machine;
  for (int base : {4, 8})
  {
    SCOPED_TRACE(base);
    EEProgram program = EEProgramFromWords(0x100000, Accesses(base));
    program.registers = {{4, kHandlerPage}, {25, 0xF1E2D3C4B5A69788}, {20, 0x1111111122222222},
                         {21, 0x3333333344444444}};
    const Outcome interpreter = RunOn(machine, program, EeInterpreterProvider);
    // The FPU register moves through the interpreter's body either way.
    const Outcome recompiler = RunOn(machine, program, EeRecompilerProvider);
    ASSERT_EQ(interpreter.accesses.size(), 21u);
    EXPECT_EQ(recompiler.accesses, interpreter.accesses);
    ASSERT_EQ(recompiler.state.values.size(), interpreter.state.values.size());
    for (size_t i = 0; i < interpreter.state.values.size(); i++)
      EXPECT_EQ(recompiler.state.values[i], interpreter.state.values[i]);
    // A signed halfword read through a handler keeps its sign in the upper word.
    EXPECT_EQ(eeCpuRegs.gpr[7].u64[0], 0xFFFFFFFFFFFFD1D0u);
  }
  g_emulator_config.Cpu.Recompiler.EnableFastmem = fastmem;
}

// A fast load and store of a RAM page that becomes a handler page after compilation: the first
// run faults, is patched and gives the handler's values; the patched code serves later runs, and a
// recompile of the instructions emits the lookup instead.
TEST(EeRecompilerMemory, AFastAccessThatFaultsIsPatched)
{
  const bool fastmem = g_emulator_config.Cpu.Recompiler.EnableFastmem;
  g_emulator_config.Cpu.Recompiler.EnableFastmem = true;
  constexpr uint32_t kData = 0x00200000;
  constexpr uint32_t kCode = 0x00100000;
  EEProgram program = EEProgramFromWords(kCode, {IType(0x21, 5, 4, 0x22), IType(0x3F, 25, 4, 0x40)});
  program.mappings.push_back({kData, kVtlbPageSize, kData});
  program.registers = {{4, kData}, {25, 0x0123456789ABCDEF}};
  EEProgramMachine machine;
  Error error;
  ASSERT_TRUE(machine.Load(program, &error)) << error.description;
  ASSERT_EQ(machine.Run(EeRecompilerProvider, 1000000, false).stop, EEProgramStop::Break);
  EXPECT_EQ(eeCpuRegs.gpr[5].u64[0], 0u);
  ASSERT_NE(vtlbFastmemBase, nullptr);

  // The two fast accesses lie in the block; neither has faulted.
  const BASEBLOCK entry = *recBaseBlockOf(kCode);
  auto recordsIn = [](uintptr_t from, uintptr_t to) {
    std::vector<uint8_t*> sites;
    for (uintptr_t at = from; at < to; at++)
      if (vtlbFastmemAccessRecord(at))
        sites.push_back(reinterpret_cast<uint8_t*>(at));
    return sites;
  };
  const std::vector<uint8_t*> sites = recordsIn(entry, entry + 512);
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_NE(sites[0][0], 0xE9);
  EXPECT_FALSE(vtlbIsFaultingGuestPc(kCode));

  const uint32_t id = vtlbAddHandlerSet(kRecorder);
  vtlbMapPhysicalToHandler(id, kHandlerPhysical, kVtlbPageSize);
  vtlbMapVirtual(kData, kHandlerPhysical, kVtlbPageSize);
  for (int run = 0; run < 2; run++)
  {
    SCOPED_TRACE(run);
    g_accesses.clear();
    machine.Prepare(kCode, {{5, 0}});
    ASSERT_EQ(machine.Run(EeRecompilerProvider, 1000000, false).stop, EEProgramStop::Break);
    EXPECT_EQ(eeCpuRegs.gpr[5].u64[0], 0xFFFFFFFFFFFFA3A2u);
    EXPECT_EQ(g_accesses, (std::vector<std::string>{"read16 1e000022", "write64 1e000040 123456789abcdef"}));
    EXPECT_EQ(sites[0][0], 0xE9);
    EXPECT_EQ(sites[1][0], 0xE9);
    EXPECT_TRUE(vtlbIsFaultingGuestPc(kCode));
    EXPECT_TRUE(vtlbIsFaultingGuestPc(kCode + 4));
  }

  // Compiled again, the two instructions take the lookup.
  EeRecompilerProvider.Clear(kCode, 3);
  g_accesses.clear();
  machine.Prepare(kCode, {{5, 0}});
  ASSERT_EQ(machine.Run(EeRecompilerProvider, 1000000, false).stop, EEProgramStop::Break);
  EXPECT_EQ(eeCpuRegs.gpr[5].u64[0], 0xFFFFFFFFFFFFA3A2u);
  EXPECT_EQ(g_accesses.size(), 2u);
  const BASEBLOCK again = *recBaseBlockOf(kCode);
  EXPECT_NE(again, entry);
  EXPECT_TRUE(recordsIn(again, again + 512).empty());
  g_emulator_config.Cpu.Recompiler.EnableFastmem = fastmem;
}

// Fast stores of each width whose value is still in the host register of the instruction that
// made it: the page becomes a handler page after compilation, and the patched code hands the
// handler that register's value.
TEST(EeRecompilerMemory, APatchedFastStoreTakesItsValueFromItsRegister)
{
  const bool fastmem = g_emulator_config.Cpu.Recompiler.EnableFastmem;
  g_emulator_config.Cpu.Recompiler.EnableFastmem = true;
  constexpr uint32_t kData = 0x00200000;
  constexpr uint32_t kCode = 0x00100000;
  constexpr uint64_t kValue = 0x0123456789ABCDEF;
  // DADDU rd, rs, $0.
  const auto copy = [](uint32_t rd, uint32_t rs) { return (rs << 21) | (rd << 11) | 0x2D; };
  struct Row
  {
    uint32_t op;
    int16_t offset;
    const char* access;
  };
  EEProgramMachine machine;
  for (const Row row : {Row{0x28, 0x41, "write8 1e000041 ef"}, Row{0x29, 0x42, "write16 1e000042 cdef"},
                        Row{0x2B, 0x44, "write32 1e000044 89abcdef"},
                        Row{0x3F, 0x48, "write64 1e000048 123456789abcdef"}})
  {
    SCOPED_TRACE(row.access);
    EEProgram program = EEProgramFromWords(kCode, {copy(25, 24), IType(row.op, 25, 4, row.offset), copy(26, 25)});
    program.mappings.push_back({kData, kVtlbPageSize, kData});
    program.registers = {{4, kData}, {24, kValue}};
    Error error;
    ASSERT_TRUE(machine.Load(program, &error)) << error.description;
    EeRecompilerProvider.Reset();
    ASSERT_EQ(machine.Run(EeRecompilerProvider, 1000000, false).stop, EEProgramStop::Break);
    const BASEBLOCK entry = *recBaseBlockOf(kCode);
    uint8_t* site = nullptr;
    for (uintptr_t at = entry; at < entry + 512 && !site; at++)
      if (vtlbFastmemAccessRecord(at))
        site = reinterpret_cast<uint8_t*>(at);
    ASSERT_NE(site, nullptr);

    const uint32_t id = vtlbAddHandlerSet(kRecorder);
    vtlbMapPhysicalToHandler(id, kHandlerPhysical, kVtlbPageSize);
    vtlbMapVirtual(kData, kHandlerPhysical, kVtlbPageSize);
    g_accesses.clear();
    machine.Prepare(kCode, {{25, 0}, {26, 0}});
    ASSERT_EQ(machine.Run(EeRecompilerProvider, 1000000, false).stop, EEProgramStop::Break);
    EXPECT_EQ(site[0], 0xE9);
    EXPECT_EQ(g_accesses, std::vector<std::string>{row.access});
    EXPECT_EQ(eeCpuRegs.gpr[26].u64[0], kValue);
  }
  EeRecompilerProvider.Reset();
  g_emulator_config.Cpu.Recompiler.EnableFastmem = fastmem;
}

// With no room left in the code area for patch code, the faulted accesses are performed where they
// stand, every time they fault, and a rebuild is asked for; after it the instructions take the
// lookup. Results are those of the patched code, and the handlers see the same cycle counts.
TEST(EeRecompilerMemory, AFaultWithNoRoomForPatchCodeIsPerformedInPlace)
{
  const bool fastmem = g_emulator_config.Cpu.Recompiler.EnableFastmem;
  g_emulator_config.Cpu.Recompiler.EnableFastmem = true;
  constexpr uint32_t kData = 0x00200000;
  constexpr uint32_t kCode = 0x00100000;
  EEProgram program = EEProgramFromWords(kCode, {IType(0x21, 5, 4, 0x22), IType(0x3F, 25, 4, 0x40)});
  program.mappings.push_back({kData, kVtlbPageSize, kData});
  program.registers = {{4, kData}, {25, 0x0123456789ABCDEF}};
  EEProgramMachine machine;
  Error error;
  ASSERT_TRUE(machine.Load(program, &error)) << error.description;
  const auto compiledSize = [&machine] {
    EeRecompilerProvider.Reset();
    machine.Prepare(kCode, {{5, 0}});
    EXPECT_EQ(machine.Run(EeRecompilerProvider, 1000000, false).stop, EEProgramStop::Break);
    return static_cast<uint32_t>(recCodeCursor - codeAreaAddress(0));
  };
  const uint32_t fast = compiledSize();
  g_emulator_config.Cpu.Recompiler.EnableFastmem = false;
  const uint32_t lookup = compiledSize();
  g_emulator_config.Cpu.Recompiler.EnableFastmem = true;
  // The area ends where the lookup form still fits but patch code after the fast form does not.
  const uint32_t end = fast + 511;
  ASSERT_LT(lookup + 64, end);
  recSetCodeLimitsForTest(end, end);
  ASSERT_EQ(compiledSize(), fast);
  const BASEBLOCK entry = *recBaseBlockOf(kCode);

  const uint32_t id = vtlbAddHandlerSet(kRecorder);
  vtlbMapPhysicalToHandler(id, kHandlerPhysical, kVtlbPageSize);
  vtlbMapVirtual(kData, kHandlerPhysical, kVtlbPageSize);
  std::vector<uint8_t*> sites;
  for (uintptr_t at = entry; at < entry + 512; at++)
    if (vtlbFastmemAccessRecord(at))
      sites.push_back(reinterpret_cast<uint8_t*>(at));
  ASSERT_EQ(sites.size(), 2u);
  g_accesses.clear();
  machine.Prepare(kCode, {{5, 0}});
  uint64_t start = eeCpuRegs.cycle;
  g_accessCycles.clear();
  // The rebuild is asked for by leaving Execute; the run goes on from there.
  EEProgramStop stop = machine.Run(EeRecompilerProvider, 1000000, false).stop;
  EXPECT_NE(sites[0][0], 0xE9);
  EXPECT_NE(sites[1][0], 0xE9);
  // A run that left before its stop was seen goes on to it (the BREAK's vector page, where a
  // fetch stops the run as a fetch from an unmapped page).
  for (int more = 0; stop == EEProgramStop::Limit && more < 3; more++)
    stop = machine.Run(EeRecompilerProvider, 1000000, false).stop;
  ASSERT_TRUE(stop == EEProgramStop::Break || stop == EEProgramStop::UnmappedFetch);
  EXPECT_EQ((eeCpuRegs.cop0[Cop0::Cause] >> 2) & 31, 9u);
  EXPECT_EQ(eeCpuRegs.gpr[5].u64[0], 0xFFFFFFFFFFFFA3A2u);
  EXPECT_EQ(g_accesses, (std::vector<std::string>{"read16 1e000022", "write64 1e000040 123456789abcdef"}));
  EXPECT_TRUE(vtlbIsFaultingGuestPc(kCode));
  EXPECT_TRUE(vtlbIsFaultingGuestPc(kCode + 4));
  const std::vector<uint64_t> inPlace = TakeAccessCycles(start);

  // Rebuilt, the block takes the lookup.
  g_accesses.clear();
  machine.Prepare(kCode, {{5, 0}});
  start = eeCpuRegs.cycle;
  ASSERT_EQ(machine.Run(EeRecompilerProvider, 1000000, false).stop, EEProgramStop::Break);
  EXPECT_EQ(TakeAccessCycles(start), inPlace);
  EXPECT_EQ(eeCpuRegs.gpr[5].u64[0], 0xFFFFFFFFFFFFA3A2u);
  EXPECT_EQ(g_accesses.size(), 2u);
  const BASEBLOCK again = *recBaseBlockOf(kCode);
  bool recorded = false;
  for (uintptr_t at = again; at < again + 512; at++)
    recorded = recorded || vtlbFastmemAccessRecord(at) != nullptr;
  EXPECT_FALSE(recorded);
  recSetCodeLimitsForTest(0, 0);
  EeRecompilerProvider.Reset();
  g_emulator_config.Cpu.Recompiler.EnableFastmem = fastmem;
}

// The unaligned forms read into RAX: MOV EAX, [RCX + RBP] takes 3 bytes and gets a DS override and
// an empty REX prefix in front, so that a jump can replace it; MOV RAX, [RCX + RBP] takes 4 and gets
// the override.
TEST(EeRecompilerMemory, FastAccessesArePaddedToFiveBytes)
{
  const bool fastmem = g_emulator_config.Cpu.Recompiler.EnableFastmem;
  g_emulator_config.Cpu.Recompiler.EnableFastmem = true;
  constexpr uint32_t kCode = 0x00100000;
  EEProgram program = EEProgramFromWords(kCode, {IType(0x22, 5, 4, 1), IType(0x1A, 6, 4, 3)});
  program.registers = {{4, kCode}};
  EEProgramMachine machine;
  Error error;
  ASSERT_TRUE(machine.Load(program, &error)) << error.description;
  ASSERT_EQ(machine.Run(EeRecompilerProvider, 1000000, false).stop, EEProgramStop::Break);
  const BASEBLOCK entry = *recBaseBlockOf(kCode);
  std::vector<std::vector<uint8_t>> accesses;
  for (uintptr_t at = entry; at < entry + 1024; at++)
  {
    if (const FastmemAccessRecord* record = vtlbFastmemAccessRecord(at))
    {
      const auto* code = reinterpret_cast<const uint8_t*>(at);
      accesses.emplace_back(code, code + record->codeSize);
    }
  }
  EXPECT_EQ(accesses, (std::vector<std::vector<uint8_t>>{{0x3E, 0x40, 0x8B, 0x04, 0x29},
                                                         {0x3E, 0x48, 0x8B, 0x04, 0x29}}));
  g_emulator_config.Cpu.Recompiler.EnableFastmem = fastmem;
}

// Known addresses of the hardware registers: INTC_STAT read as a plain load (or through its
// handler under "IntcStat") gives what the interpreter reads, and a timer read ends the block so
// that the instruction after it starts another.
TEST(EeRecompilerMemory, KnownHardwareReadsGiveTheInterpretersValues)
{
  constexpr uint32_t kCode = 0x00100000;
  EEProgram program = EEProgramFromWords(kCode, {
                                                  IType(15, 8, 0, 0x1001),   // lui t0, 0x1001
                                                  IType(0x23, 9, 8, -0x1000), // lw t1, -0x1000(t0): INTC_STAT
                                                  IType(15, 10, 0, 0x1000),  // lui t2, 0x1000
                                                  IType(0x23, 11, 10, 0),    // lw t3, 0(t2): T0_COUNT
                                                  IType(9, 12, 0, 7),        // addiu t4, zero, 7
                                                });
  program.mappings.push_back({0x10000000, 0x10000, 0x10000000});
  const bool intcStat = g_emulator_config.Speedhacks.IntcStat;
  for (const bool hack : {false, true})
  {
    SCOPED_TRACE(hack);
    g_emulator_config.Speedhacks.IntcStat = hack;
    uint64_t values[2][2] = {};
    int run = 0;
    for (const EeCpuProvider* provider : {&EeInterpreterProvider, &EeRecompilerProvider})
    {
      EEProgramMachine machine;
      Error error;
      ASSERT_TRUE(machine.Load(program, &error)) << error.description;
      std::memcpy(eeHwRegs + 0xF000, "\x04\x02\x00\x00", 4);
      ASSERT_EQ(machine.Run(*provider, 1000000, false).stop, EEProgramStop::Break);
      values[run][0] = eeCpuRegs.gpr[9].u64[0];
      values[run][1] = eeCpuRegs.gpr[12].u64[0];
      run++;
      if (provider != &EeRecompilerProvider)
        continue;
      const int block = recBlocks.LastIndex(recPhysicalOf(kCode + 16));
      ASSERT_GE(block, 0);
      EXPECT_EQ(recBlocks[block].startAddress, recPhysicalOf(kCode + 16));
    }
    EXPECT_EQ(values[0][0], 0x204u);
    EXPECT_EQ(values[1][0], values[0][0]);
    EXPECT_EQ(values[1][1], 7u);
  }
  g_emulator_config.Speedhacks.IntcStat = intcStat;
}

// The generated translation reads the virtual-to-physical page map as the map's own lookup does:
// the identity pages and a page the map sends elsewhere, with the offset within the page kept.
TEST(EeRecompilerMemory, VirtualToPhysicalCodeReadsThePageMap)
{
  EEProgramMachine machine;
  Error error;
  ASSERT_TRUE(machine.Load(EEProgramFromWords(0x100000, {}), &error)) << error.description;
  ASSERT_EQ(machine.Run(EeRecompilerProvider, 1000000, false).stop, EEProgramStop::Break);
  SetCodeBase(nullptr);
  SetCodePointer(recCodeCursor);
  const auto translate = reinterpret_cast<uint32_t(VEMUX_JIT_CALL*)(uint32_t)>(GetCodePointer());
  vtlbGenVirtualToPhysical();
  EmitRet();
  ASSERT_NE(vtlbVirtualToPhysicalMap, nullptr);
  const uint32_t saved = vtlbVirtualToPhysicalMap[0x30000];
  vtlbVirtualToPhysicalMap[0x30000] = 0x00345000;
  for (uint32_t address : {0x00000000u, 0x00100ABCu, 0x80100004u, 0xBFC00FFFu, 0x30000ABCu, 0xFFFFF001u})
  {
    SCOPED_TRACE(address);
    EXPECT_EQ(translate(address), vtlbVirtualToPhysical(address));
  }
  EXPECT_EQ(translate(0x30000ABC), 0x00345ABCu);
  vtlbVirtualToPhysicalMap[0x30000] = saved;
  EeRecompilerProvider.Reset();
}

// The recompiler takes a block's words from the physical address its guest address masks to, so
// code the TLB maps elsewhere is reached only under the game fix that translates jump targets:
// there JR and JALR go to the physical address of their target. The interpreter runs the code at
// the virtual address; both end alike but for the BREAK's address.
TEST(EeRecompilerMemory, RegisterJumpsUnderTheTlbFixReachThePhysicalAddress)
{
  constexpr uint32_t kCode = 0x00100000;
  constexpr uint32_t kTarget = 0x30000010;
  constexpr uint32_t kPhysicalTarget = 0x00200010;
  constexpr uint32_t kJr = (8u << 21) | 8;
  constexpr uint32_t kJalrT1 = (8u << 21) | (9u << 11) | 9;
  struct Row
  {
    const char* name;
    uint32_t jump;
    bool known;
  };
  const bool fix = g_emulator_config.Gamefixes.GoemonTlb;
  g_emulator_config.Gamefixes.GoemonTlb = true;
  EEProgramMachine machine;
  for (const Row row : {Row{"jr known", kJr, true}, Row{"jr seeded", kJr, false}, Row{"jalr known", kJalrT1, true},
                        Row{"jalr seeded", kJalrT1, false}})
  {
    SCOPED_TRACE(row.name);
    std::vector<uint32_t> words;
    if (row.known)
      words = {IType(15, 8, 0, static_cast<int16_t>(kTarget >> 16)), IType(13, 8, 8, kTarget & 0xFFFF)};
    words.push_back(row.jump);
    words.push_back(IType(9, 3, 0, 5)); // addiu v1, zero, 5 in the delay slot
    const uint32_t linked = kCode + 4 * static_cast<uint32_t>(words.size());
    EEProgram program = EEProgramFromWords(kCode, words);
    // addiu v0, zero, 7; break at the target's physical address, mapped at the virtual one.
    program.segments.push_back({kPhysicalTarget & ~0xFFFu, std::vector<uint8_t>(0x20)});
    const uint32_t target[] = {IType(9, 2, 0, 7), 0x0000000D};
    std::memcpy(program.segments.back().bytes.data() + (kPhysicalTarget & 0xFFF), target, sizeof(target));
    program.mappings.push_back({kTarget & ~0xFFFu, kVtlbPageSize, kPhysicalTarget & ~0xFFFu});
    program.registers = {{8, row.known ? 0 : kTarget}};
    for (const EeCpuProvider* provider : {&EeInterpreterProvider, &EeRecompilerProvider})
    {
      const bool recompiler = provider == &EeRecompilerProvider;
      SCOPED_TRACE(recompiler ? "recompiler" : "interpreter");
      Error error;
      ASSERT_TRUE(machine.Load(program, &error)) << error.description;
      ASSERT_EQ(machine.Run(*provider, 1000000, false).stop, EEProgramStop::Break);
      EXPECT_EQ(eeCpuRegs.cop0[Cop0::EPC], (recompiler ? kPhysicalTarget : kTarget) + 4);
      EXPECT_EQ(eeCpuRegs.gpr[2].u64[0], 7u);
      EXPECT_EQ(eeCpuRegs.gpr[3].u64[0], 5u);
      EXPECT_EQ(eeCpuRegs.gpr[9].u64[0], row.jump == kJalrT1 ? linked : 0u);
    }
  }
  g_emulator_config.Gamefixes.GoemonTlb = fix;
}

TEST(EeRecompilerMemoryDeath, AFaultNoAccessRecordedEndsTheProcess)
{
  const bool fastmem = g_emulator_config.Cpu.Recompiler.EnableFastmem;
  g_emulator_config.Cpu.Recompiler.EnableFastmem = true;
  EEProgramMachine machine;
  Error error;
  ASSERT_TRUE(machine.Load(EEProgramFromWords(0x100000, {}), &error)) << error.description;
  ASSERT_EQ(machine.Run(EeRecompilerProvider, 1000000, false).stop, EEProgramStop::Break);
  ASSERT_NE(vtlbFastmemBase, nullptr);
  // An unmapped page of the fast-memory range, touched by host code no record names.
  EXPECT_DEATH(*reinterpret_cast<volatile uint32_t*>(vtlbFastmemBase + 0x40001000) = 1, "");
  g_emulator_config.Cpu.Recompiler.EnableFastmem = fastmem;
}

} // namespace
