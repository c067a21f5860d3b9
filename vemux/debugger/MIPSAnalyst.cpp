#include "vemux/debugger/MIPSAnalyst.h"

#include "common/Logger.h"
#include "syb/symbol_database.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/State/MemoryInterface.h"
#include "vemux/debugger/MipsFields.h"
#include "vemux/debugger/SymbolGuardian.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kJrRa = 0x03E00008;
constexpr size_t kMaxFrames = 1024;

uint32_t Flags(uint32_t word)
{
  return eeLookupOpcode(word).flags;
}

using MipsFields::Rs;
using MipsFields::Rt;

int32_t Immediate(uint32_t word)
{
  return static_cast<int16_t>(word & 0xFFFF);
}

bool IsConditionalBranchWithoutLink(uint32_t flags)
{
  return (flags & 0x400) && !(flags & 0x1000) && ((flags & 0x58) == 0x10 || (flags & 0x78) == 0x40);
}

bool IsDirectJump(uint32_t flags)
{
  return (flags & 0x478) == 0x408;
}

bool IsPlainBranch(uint32_t flags)
{
  return (flags & 0x478) == 0x410;
}

bool IsAddImmediate(uint32_t flags)
{
  return (flags & 0x20038) == 0x20010;
}

bool IsWideStore(uint32_t flags)
{
  const uint32_t size = flags & 7;
  return (flags & 0x4200) == 0x4200 && size >= 3 && size <= 5;
}

uint32_t BranchDestination(uint32_t address, uint32_t word)
{
  return address + 4 + static_cast<uint32_t>(Immediate(word) * 4);
}

uint32_t JumpDestination(uint32_t address, uint32_t word)
{
  return (address & 0xF0000000) | ((word & 0x03FFFFFF) << 2);
}

// Where a conditional branch without link or a direct jump leads; 0xFFFFFFFF for anything else.
uint32_t ConnectingTarget(uint32_t address, uint32_t word)
{
  const uint32_t flags = Flags(word);
  if (IsConditionalBranchWithoutLink(flags))
    return BranchDestination(address, word);
  if (IsDirectJump(flags))
    return JumpDestination(address, word);
  return kNone;
}

const syb::FunctionSymbol* FunctionStartingAt(const syb::SymbolDatabase& database, uint64_t address)
{
  if (address > 0xFFFFFFFF)
    return nullptr;
  return database.function_list.find_by_handle(database.function_list.handle_at_address(static_cast<uint32_t>(address)));
}

// The name of the first label at the address that the compiler did not emit as a marker.
std::string FunctionName(const syb::SymbolDatabase& database, uint32_t address)
{
  for (const auto& [labelAddress, handle] : database.label_list.handles_at_address(address))
  {
    const syb::LabelSymbol* label = database.label_list.find_by_handle(handle);
    if (label && !label->m_compiler_marker)
      return label->m_symbol_name;
  }
  char name[16];
  std::snprintf(name, sizeof(name), "z_un_%08x", address);
  return name;
}

// The scanner walks in 64 bits so that nothing wraps at the top of the address space.
struct ScanState
{
  uint64_t addr;
  uint32_t cs;
  uint32_t furthest = 0;
  bool looking = false;
  bool noReturn = false;
};

} // namespace

uint32_t MIPSAnalyst::FindConnectingBranch(uint32_t target, uint32_t functionStart, uint32_t bound,
  MemoryInterface& memory)
{
  if (static_cast<uint64_t>(target) > static_cast<uint64_t>(bound) + 0x20000 || target >= 0xFFFFF000)
    return kNone;
  uint32_t result = kNone;
  uint32_t low = kNone;
  uint32_t lowBranch = kNone;
  for (uint32_t p = target; p < target + 0x1000; p += 4)
  {
    const uint32_t word = memory.ReadU32(p, nullptr);
    const uint32_t g = ConnectingTarget(p, word);
    if (g != kNone)
    {
      if (functionStart <= g && g <= bound)
        result = p;
      else if (bound < g && g < target && g < low)
      {
        low = g;
        lowBranch = p;
      }
    }
    if (word == kJrRa)
      break;
  }
  if (low == kNone || result != kNone)
    return result;
  for (uint32_t q = low; q < target; q += 4)
  {
    const uint32_t g = ConnectingTarget(q, memory.ReadU32(q, nullptr));
    if (g != kNone && functionStart <= g && g <= bound)
      result = lowBranch;
  }
  return result;
}

std::vector<FoundFunction> MIPSAnalyst::FindFunctions(const syb::SymbolDatabase& database, MemoryInterface& memory,
  uint32_t start, uint32_t end)
{
  std::vector<FoundFunction> found;
  ScanState st{start, start};
  while (st.addr < end)
  {
    const syb::FunctionSymbol* known = FunctionStartingAt(database, st.addr);
    if (known && known->m_start_address != kNone && known->m_byte_size != 0)
    {
      st.addr = static_cast<uint64_t>(known->m_start_address) + known->m_byte_size;
      st.cs = static_cast<uint32_t>(st.addr);
      st.looking = false;
      st.furthest = 0;
      continue;
    }

    const uint32_t addr = static_cast<uint32_t>(st.addr);
    const uint32_t word = memory.ReadU32(addr, nullptr);
    const uint32_t flags = Flags(word);
    const bool directJump = (word >> 26) == 2 && IsDirectJump(flags);
    bool ended = false;
    // Leaves the function unless a branch reaches past here: then the delay slot is examined.
    const auto endUnlessReachedPast = [&] {
      if (st.furthest > st.addr)
      {
        st.addr += 4;
        st.looking = true;
      }
      else
        ended = true;
    };

    if (IsConditionalBranchWithoutLink(flags))
    {
      const uint32_t t = BranchDestination(addr, word);
      if (t != kNone)
      {
        st.furthest = std::max(st.furthest, t);
        // An unconditional branch backwards, with nothing reaching past it: an endless loop.
        if ((word & 0xFFFF0000) == 0x10000000 && t < addr && st.furthest < addr)
        {
          ended = true;
          st.noReturn = true;
        }
      }
    }
    else if (directJump)
    {
      const uint32_t j = JumpDestination(addr, word);
      if (j < st.cs)
        endUnlessReachedPast();
      else if (j > addr && j > st.furthest)
      {
        const uint32_t s = st.furthest != 0 ? st.furthest : addr;
        const uint32_t c = FindConnectingBranch(j, st.cs, s, memory);
        if (c > s && c != kNone && c > addr)
          st.furthest = c;
        else
          endUnlessReachedPast();
      }
    }
    else if (word == kJrRa)
    {
      endUnlessReachedPast();
    }

    if (!ended && st.looking && st.addr >= st.furthest)
    {
      const uint32_t at = static_cast<uint32_t>(st.addr);
      const uint32_t v = memory.ReadU32(at, nullptr);
      const uint32_t vFlags = Flags(v);
      uint32_t g = kNone;
      bool hasTarget = false;
      if (IsPlainBranch(vFlags))
      {
        const uint32_t condition = vFlags & 7;
        if ((condition == 1 && Rs(v) == Rt(v)) || ((condition == 3 || condition == 6) && Rs(v) == 0))
        {
          g = BranchDestination(at, v);
          hasTarget = true;
        }
        else if ((condition == 2 && Rs(v) == Rt(v)) || ((condition == 4 || condition == 5) && Rs(v) == 0))
        {
          g = at + 8;
          hasTarget = true;
        }
      }
      if (!hasTarget && directJump)
      {
        g = JumpDestination(at, v);
        hasTarget = true;
      }
      if (hasTarget)
      {
        if (g == kNone || g < at)
          ended = g < at;
        else
        {
          const uint32_t s = st.furthest != 0 ? st.furthest : at;
          const uint32_t c = FindConnectingBranch(g, st.cs, s, memory);
          if (c > s && c != kNone && c > at)
            st.furthest = c;
        }
      }
    }

    const bool knownAfter = FunctionStartingAt(database, st.addr + 8) != nullptr;
    if (!ended && !knownAfter)
    {
      st.addr += 4;
      continue;
    }
    uint64_t a = st.addr;
    if (!knownAfter)
    {
      while ((a + 8) % 16 != 0 && a + 8 <= 0xFFFFFFFF && memory.ReadU32(static_cast<uint32_t>(a + 8), nullptr) == 0)
        a += 4;
    }
    found.push_back({st.cs, static_cast<uint32_t>(a + 4), st.noReturn});
    st.addr = a + 8;
    st.cs = static_cast<uint32_t>(st.addr);
    st.furthest = 0;
    st.looking = false;
    st.noReturn = false;
  }
  found.push_back({st.cs, static_cast<uint32_t>(st.addr + 4), st.noReturn});
  return found;
}

void MIPSAnalyst::ScanForFunctions(syb::SymbolDatabase& database, MemoryInterface& memory, uint32_t start,
  uint32_t end, bool generateHashes)
{
  const std::vector<FoundFunction> functions = FindFunctions(database, memory, start, end);
  syb::Outcome<syb::SymbolHandle> source = database.find_or_add_source("Function Scanner");
  if (!source.success())
  {
    LogError("MIPSAnalyst: %s", source.failure().message.c_str());
    return;
  }
  for (const FoundFunction& function : functions)
  {
    syb::FunctionSymbol* symbol =
      database.function_list.find_by_handle(database.function_list.handle_at_address(function.start));
    bool added = false;
    if (!symbol)
    {
      syb::Outcome<syb::FunctionSymbol*> result =
        database.function_list.add_symbol(FunctionName(database, function.start), function.start, *source, nullptr);
      if (!result.success())
      {
        LogError("MIPSAnalyst: %s", result.failure().message.c_str());
        return;
      }
      symbol = *result;
      added = true;
    }
    if (symbol->m_byte_size == 0)
      symbol->m_byte_size = function.end - function.start + 4;
    if (added && generateHashes)
    {
      if (std::optional<uint32_t> hash = ComputeFunctionHash(*symbol, memory))
        symbol->set_code_hash(*hash);
    }
    symbol->m_never_returns = function.noReturn;
  }
}

bool FindStackFrameStart(DebugInterface& cpu, StackFrame& frame, uint32_t lowest, int& ra)
{
  uint32_t a = frame.pc - 4;
  if (lowest == kNone)
    lowest = a < 0x100000 ? 0 : a - 0x100000;
  if (!cpu.IsAddressValid(a) || a < lowest)
    return false;
  bool raSaved = false;
  int32_t raOffset = -1;
  for (;;)
  {
    const uint32_t word = cpu.ReadU32(a, nullptr);
    const uint32_t flags = Flags(word);
    if (IsWideStore(flags) && Rs(word) == 29 && Rt(word) == 31)
    {
      raOffset = Immediate(word);
      raSaved = true;
    }
    // The return of the function before this one.
    if (Rs(word) == 31 && (flags & 0x400) && (flags & 0x28))
    {
      frame.entry = a + 8;
      frame.stackSize = 0;
      return true;
    }
    if (IsAddImmediate(flags) && Rs(word) == 29 && Rt(word) == 29 && Immediate(word) <= 0)
    {
      bool candidate = true;
      if (a >= 0x80 && cpu.IsAddressValid(a))
      {
        // A constant loaded into sp nearby means this is no prologue.
        for (uint32_t k = 0; k < 32; k++)
        {
          const uint32_t b = a - 4 * k;
          if (!cpu.IsAddressValid(b))
            break;
          const uint32_t v = cpu.ReadU32(b, nullptr);
          const uint32_t immediate = v & 0xFFFF;
          if (IsAddImmediate(Flags(v)) && immediate >= 0xF000 && immediate <= 0xF7FF && (Rs(v) == 0 || Rt(v) == 0) &&
              (Rs(v) == 29 || Rt(v) == 29))
          {
            candidate = false;
            break;
          }
        }
      }
      if (candidate)
      {
        frame.entry = a;
        frame.stackSize = -Immediate(word);
        const uint32_t slot = frame.sp + static_cast<uint32_t>(raOffset);
        if (raSaved && cpu.IsAddressValid(slot))
          ra = static_cast<int>(cpu.ReadU32(slot, nullptr));
        return true;
      }
    }
    a -= 4;
    if (!cpu.IsAddressValid(a) || a < lowest)
      return false;
  }
}

std::vector<StackFrame> WalkStackFrames(DebugInterface& cpu, uint32_t pc, uint32_t ra, uint32_t sp,
  uint32_t threadEntry)
{
  std::vector<StackFrame> frames;
  if (pc == threadEntry)
    return frames;
  StackFrame frame{kNone, pc, sp, -1};
  uint32_t previousEntry = kNone;
  int raValue = static_cast<int>(ra);
  const SymbolGuardian& symbols = cpu.SymbolStore();
  for (;;)
  {
    const uint32_t s = symbols.FunctionOverlappingAddress(frame.pc).address;
    if (!FindStackFrameStart(cpu, frame, s, raValue))
    {
      if (s != kNone && static_cast<uint32_t>(raValue) != kNone)
      {
        frame.entry = s;
        frame.stackSize = 0;
      }
      else
      {
        const uint32_t lowest = frame.pc > threadEntry ? threadEntry : frame.pc - 0x20000;
        if (!FindStackFrameStart(cpu, frame, lowest, raValue))
        {
          frame.entry = s;
          frame.stackSize = 0;
          frames.push_back(frame);
          break;
        }
      }
    }
    frames.push_back(frame);
    if (frame.entry == threadEntry || symbols.FunctionOverlappingAddress(frame.entry).address == threadEntry ||
        frame.entry == previousEntry || frames.size() >= kMaxFrames)
      break;
    previousEntry = frame.entry;
    frame = StackFrame{kNone, static_cast<uint32_t>(raValue), frame.sp + static_cast<uint32_t>(frame.stackSize), -1};
    raValue = -1;
  }
  return frames;
}

std::optional<uint32_t> ComputeFunctionHash(const syb::FunctionSymbol& function, MemoryInterface& memory)
{
  if (function.m_start_address == kNone || function.m_byte_size == 0 || function.m_byte_size > 0x100000)
    return std::nullopt;
  uint32_t hash = 0;
  for (uint32_t i = 0; i < function.m_byte_size / 4; i++)
  {
    bool valid = false;
    const uint32_t word = memory.ReadU32(function.m_start_address + 4 * i, &valid);
    if (!valid)
      return std::nullopt;
    hash = hash * 31 + (word >> 26);
  }
  return hash;
}

void ComputeFunctionHashes(syb::SymbolDatabase& database, MemoryInterface& memory)
{
  for (syb::FunctionSymbol& function : database.function_list)
  {
    if (std::optional<uint32_t> hash = ComputeFunctionHash(function, memory))
      function.set_code_hash(*hash);
  }
}
