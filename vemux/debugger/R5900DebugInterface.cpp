#include "vemux/debugger/R5900DebugInterface.h"

#include "common/TextUtil.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/debugger/BiosThreadLists.h"
#include "vemux/debugger/EeDisassembler.h"
#include "vemux/debugger/MIPSAnalyst.h"
#include "vemux/debugger/SymbolGuardian.h"
#include "vemux/debugger/SymbolImporter.h"

#include <bit>
#include <cstdio>
#include <cstring>

constinit R5900DebugInterface g_ee_debug_interface;

const char* const gsPrivRegNames[19] = {"PMODE",   "SMODE1",   "SMODE2",  "SRFSH",    "SYNCH1",  "SYNCH2",  "SYNCV",
                                        "DISPFB1", "DISPLAY1", "DISPFB2", "DISPLAY2", "EXTBUF",  "EXTDATA", "EXTWRITE",
                                        "BGCOLOR", "CSR",      "IMR",     "BUSDIR",   "SIGLBLID"};
const uint32_t gsPrivRegOffsets[19] = {0x000, 0x010, 0x020, 0x030, 0x040, 0x050, 0x060,
                                       0x070, 0x080, 0x090, 0x0A0, 0x0B0, 0x0C0, 0x0D0,
                                       0x0E0, 0x1000, 0x1010, 0x1040, 0x1080};

namespace {

constexpr uint32_t kGsPrivBase = 0x12000000;
// sp and ra in the context the BIOS saves for a thread it switched out.
constexpr uint32_t kSavedSpOffset = 0x1D0;
constexpr uint32_t kSavedRaOffset = 0x1F0;

struct Category
{
  const char* name;
  int width;
  int count;
};

constexpr Category kCategories[] = {
  {"GPR", 128, 35}, {"CP0", 32, 32},  {"FPR", 32, 32}, {"FCR", 32, 32},
  {"VU0f", 128, 33}, {"VU0i", 32, 32}, {"GS", 64, 19},
};
constexpr int kCategoryCount = static_cast<int>(std::size(kCategories));

bool IsCategory(int category)
{
  return category >= 0 && category < kCategoryCount;
}

u128 Word(uint32_t value)
{
  return u128::From64(value);
}

u128 FromVector(const VuVector& vector)
{
  u128 value;
  std::memcpy(&value, vector.lane, sizeof(value));
  return value;
}

template <typename T>
T Read(uint32_t address, bool* valid)
{
  T value;
  const bool ok = g_ee_debug_interface.IsAddressValid(address) && vtlbReadBytes(address, &value, sizeof(T));
  if (valid)
    *valid = ok;
  if (!ok)
    std::memset(&value, 0xFF, sizeof(T));
  return value;
}

template <typename T>
bool Write(uint32_t address, const T& value)
{
  return g_ee_debug_interface.IsAddressValid(address) && vtlbWriteBytes(address, &value, sizeof(T));
}

} // namespace

uint8_t R5900DebugInterface::ReadU8(uint32_t address, bool* valid) { return Read<uint8_t>(address, valid); }
uint16_t R5900DebugInterface::ReadU16(uint32_t address, bool* valid) { return Read<uint16_t>(address, valid); }
uint32_t R5900DebugInterface::ReadU32(uint32_t address, bool* valid) { return Read<uint32_t>(address, valid); }
uint64_t R5900DebugInterface::ReadU64(uint32_t address, bool* valid) { return Read<uint64_t>(address, valid); }
u128 R5900DebugInterface::ReadU128(uint32_t address, bool* valid) { return Read<u128>(address, valid); }

bool R5900DebugInterface::WriteU8(uint32_t address, uint8_t value) { return Write(address, value); }
bool R5900DebugInterface::WriteU16(uint32_t address, uint16_t value) { return Write(address, value); }
bool R5900DebugInterface::WriteU32(uint32_t address, uint32_t value) { return Write(address, value); }
bool R5900DebugInterface::WriteU64(uint32_t address, uint64_t value) { return Write(address, value); }
bool R5900DebugInterface::WriteU128(uint32_t address, u128 value) { return Write(address, value); }

bool R5900DebugInterface::ReadBlock(uint32_t address, void* destination, uint32_t size)
{
  return vtlbReadBytes(address, destination, size);
}

bool R5900DebugInterface::WriteBlock(uint32_t address, const void* source, uint32_t size)
{
  return vtlbWriteBytes(address, source, size);
}

bool R5900DebugInterface::BlockEquals(uint32_t address, const void* data, uint32_t size)
{
  return vtlbCompareBytes(address, data, size) == 0;
}

int R5900DebugInterface::GetCategoryCount() const
{
  return kCategoryCount;
}

const char* R5900DebugInterface::GetCategoryName(int category) const
{
  return IsCategory(category) ? kCategories[category].name : "Invalid";
}

int R5900DebugInterface::GetRegisterWidth(int category) const
{
  return IsCategory(category) ? kCategories[category].width : 0;
}

int R5900DebugInterface::CountRegisters(int category) const
{
  return IsCategory(category) ? kCategories[category].count : 0;
}

bool R5900DebugInterface::IsFloatCategory(int category) const
{
  return category == EeDebugCategory::Fpr || category == EeDebugCategory::Vu0f;
}

const char* R5900DebugInterface::NameOfRegister(int category, int index) const
{
  if (!IsRegister(category, index))
    return "Invalid";
  switch (category)
  {
    case EeDebugCategory::Gpr: return index < 32 ? eeGprNames[index] : eeSpecialRegNames[index - 32];
    case EeDebugCategory::Cop0: return eeCop0Names[index];
    case EeDebugCategory::Fpr: return eeFprNames[index];
    case EeDebugCategory::Fcr: return eeFcrNames[index];
    case EeDebugCategory::Vu0f: return index < 32 ? vuVfNames[index] : "ACC";
    case EeDebugCategory::Vu0i: return vuViNames[index];
    default: return gsPrivRegNames[index];
  }
}

u128 R5900DebugInterface::GetRegisterValue(int category, int index) const
{
  if (!IsRegister(category, index))
    return u128::From64(0);
  switch (category)
  {
    case EeDebugCategory::Gpr:
      if (index == 32)
        return Word(eeCpuRegs.pc);
      return index == 33 ? eeCpuRegs.hi : index == 34 ? eeCpuRegs.lo : eeCpuRegs.gpr[index];
    case EeDebugCategory::Cop0: return Word(eeCpuRegs.cop0[index]);
    case EeDebugCategory::Fpr: return Word(eeFpuRegs.fpr[index]);
    case EeDebugCategory::Fcr: return Word(eeFpuRegs.fcr[index]);
    case EeDebugCategory::Vu0f: return FromVector(index == 32 ? vu0Regs.ACC : vu0Regs.VF[index]);
    case EeDebugCategory::Vu0i: return Word(vu0Regs.VI[index].lane[0]);
    default: return eeGsWindowRead128(kGsPrivBase + gsPrivRegOffsets[index]);
  }
}

std::string R5900DebugInterface::GetRegisterText(int category, int index) const
{
  if (!IsRegister(category, index) || category > EeDebugCategory::Vu0f)
    return {};
  const u128 value = GetRegisterValue(category, index);
  if (category == EeDebugCategory::Fpr)
  {
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(std::bit_cast<float>(value.u32[0])));
    return text;
  }
  return TextUtil::U128ToHexText(value);
}

u128 R5900DebugInterface::ReadHi() const
{
  return eeCpuRegs.hi;
}

u128 R5900DebugInterface::ReadLo() const
{
  return eeCpuRegs.lo;
}

uint32_t R5900DebugInterface::GetProgramCounter() const
{
  return eeCpuRegs.pc;
}

bool R5900DebugInterface::GetCop0Condition() const
{
  // Every channel whose condition bit D_PCR enables has its D_STAT bit set.
  const uint32_t pcr = eeHwRegister32(EeReg::DmacPcr);
  const uint32_t stat = eeHwRegister32(EeReg::DmacStat);
  return ((pcr & ~stat) & 0x3FF) == 0;
}

void R5900DebugInterface::SetProgramCounter(uint32_t pc)
{
  eeCpuRegs.pc = pc;
}

void R5900DebugInterface::SetRegisterValue(int category, int index, const u128& value)
{
  if (!IsRegister(category, index))
    return;
  switch (category)
  {
    case EeDebugCategory::Gpr:
      if (index == 32)
        eeCpuRegs.pc = value.u32[0];
      else
        (index == 33 ? eeCpuRegs.hi : index == 34 ? eeCpuRegs.lo : eeCpuRegs.gpr[index]) = value;
      break;
    case EeDebugCategory::Cop0: eeCpuRegs.cop0[index] = value.u32[0]; break;
    case EeDebugCategory::Fpr: eeFpuRegs.fpr[index] = value.u32[0]; break;
    case EeDebugCategory::Fcr: eeFpuRegs.fcr[index] = value.u32[0]; break;
    case EeDebugCategory::Vu0f:
      std::memcpy((index == 32 ? vu0Regs.ACC : vu0Regs.VF[index]).lane, &value, sizeof(value));
      break;
    case EeDebugCategory::Vu0i: vu0Regs.VI[index].lane[0] = value.u32[0]; break;
    default: vtlbWrite64(kGsPrivBase + gsPrivRegOffsets[index], value.u64[0]); break;
  }
}

bool R5900DebugInterface::IsAddressValid(uint32_t address) const
{
  const uint32_t offset = address & 0x0FFFFFFF;
  switch (address >> 28)
  {
    case 0x0:
    case 0x2:
      // The lowest 512 KiB of RAM belong to the kernel.
      return offset >= 0x80000 && offset < eeRamSize && vtlbPhysicalToHost(offset) != nullptr;
    case 0x1:
      return offset < 0xD000 || (address >= 0x11000000 && address < 0x11010000) ||
             (offset >= 0x2000000 && offset < 0x2001100);
    case 0x7: return offset < 0x4000;
    case 0x8:
    case 0xA: return offset < 0x100000;
    case 0x9:
    case 0xB: return offset > 0xFBFFFFF;
    case 0xF: return offset > 0xFFF7FFF;
    default: return false;
  }
}

uint32_t R5900DebugInterface::GetCycleCount() const
{
  return static_cast<uint32_t>(eeCpuRegs.cycle);
}

DebugCpu R5900DebugInterface::GetCpuKind() const
{
  return DebugCpu::Ee;
}

SymbolGuardian& R5900DebugInterface::SymbolStore() const
{
  return g_ee_symbol_guardian;
}

SymbolImporter* R5900DebugInterface::ImporterOrNull() const
{
  return &g_ee_symbol_importer;
}

std::vector<std::unique_ptr<BiosThread>> R5900DebugInterface::ListBiosThreads() const
{
  return CollectEeThreads();
}

std::vector<StackFrame> R5900DebugInterface::WalkStack(const BiosThread& thread) const
{
  // The interface holds no state: walking only reads through it.
  DebugInterface& self = const_cast<R5900DebugInterface&>(*this);
  if (thread.GetRawStatus() == 1)
  {
    return WalkStackFrames(self, GetProgramCounter(), GetRegisterValue(0, 31).u32[0], GetRegisterValue(0, 29).u32[0],
      thread.GetStartAddress());
  }
  // The saved context holds 16 bytes a register; both of its ends must be in directly mapped memory.
  const uint32_t context = thread.GetStackPointer() & 0x1FFFFFFF;
  const auto* first = static_cast<const uint8_t*>(vtlbPhysicalToHost(context));
  if (!first || !vtlbPhysicalToHost((context + kSavedRaOffset + 3) & 0x1FFFFFFF))
    return {};
  uint32_t sp = 0;
  uint32_t ra = 0;
  std::memcpy(&sp, first + kSavedSpOffset, sizeof(sp));
  std::memcpy(&ra, first + kSavedRaOffset, sizeof(ra));
  return WalkStackFrames(self, thread.GetCurrentPc(), ra, sp, thread.GetStartAddress());
}

std::vector<IopModuleRecord> R5900DebugInterface::ListModules() const
{
  return {};
}
