// Finding a stub's library, the table of answered calls, and the log-only observers.
#include "vemux/IopBios/IopHleHooks.h"
#include "vemux/IopBios/IopHleRegisters.h"

#include "vemux/IOP/IopMemory.h"

#include "common/Logger.h"

using namespace IopHle;

namespace {

constexpr uint32_t kImportTableMagic = 0x41E00000;
// The stub list starts 20 bytes into the table; the search looks back at most 2042 words.
constexpr uint32_t kFirstLook = 24;
constexpr uint32_t kLastLook = 8188;
constexpr uint32_t kLibraryNameOffset = 12;
constexpr uint32_t kLibraryNameSize = 8;

struct HookEntry
{
  uint16_t index;
  IopHleHook hook;
};

constexpr HookEntry kFileHooks[] = {
  {4, R3000A::ioman::open_HLE},   {5, R3000A::ioman::close_HLE},   {6, R3000A::ioman::read_HLE},
  {7, R3000A::ioman::write_HLE},  {8, R3000A::ioman::lseek_HLE},   {10, R3000A::ioman::remove_HLE},
  {11, R3000A::ioman::mkdir_HLE}, {12, R3000A::ioman::rmdir_HLE},  {13, R3000A::ioman::dopen_HLE},
  {14, R3000A::ioman::dclose_HLE},
};

IopHleHook FindIn(const HookEntry* begin, const HookEntry* end, uint16_t index)
{
  for (const HookEntry* entry = begin; entry != end; entry++)
  {
    if (entry->index == index)
      return entry->hook;
  }
  return nullptr;
}

const char* const kInterruptNames[] = {
  "INT_VBLANK",   "INT_GM",       "INT_CDROM",   "INT_DMA",      "INT_RTC0",     "INT_RTC1",     "INT_RTC2",
  "INT_SIO0",     "INT_SIO1",     "INT_SPU",     "INT_PIO",      "INT_EVBLANK",  "INT_DVD",      "INT_PCMCIA",
  "INT_RTC3",     "INT_RTC4",     "INT_RTC5",    "INT_SIO2",     "INT_HTR0",     "INT_HTR1",     "INT_HTR2",
  "INT_HTR3",     "INT_USB",      "INT_EXTR",    "INT_FWRE",     "INT_FDMA",     "INT_1A",       "INT_1B",
  "INT_1C",       "INT_1D",       "INT_1E",      "INT_1F",       "INT_dmaMDECi", "INT_dmaMDECo", "INT_dmaGPU",
  "INT_dmaCD",    "INT_dmaSPU",   "INT_dmaPIO",  "INT_dmaOTC",   "INT_dmaBERR",  "INT_dmaSPU2",  "INT_dma8",
  "INT_dmaSIF0",  "INT_dmaSIF1",  "INT_dmaSIO2i", "INT_dmaSIO2o", "INT_2E",      "INT_2F",       "INT_30",
  "INT_31",       "INT_32",       "INT_33",      "INT_34",       "INT_35",       "INT_36",       "INT_37",
  "INT_38",       "INT_39",       "INT_3A",      "INT_3B",       "INT_3C",       "INT_3D",       "INT_3E",
  "INT_3F",
};
static_assert(std::size(kInterruptNames) == 64);

} // namespace

uint32_t iopHleFindImportTable(uint32_t pc)
{
  for (uint32_t back = kFirstLook; back <= kLastLook; back += 4)
  {
    const uint32_t address = pc - back;
    if (iopReadMem32(address) == kImportTableMagic)
      return address;
  }
  return 0;
}

IopHleHook iopHleLookupHook(std::string_view library, uint32_t index)
{
  const uint16_t number = static_cast<uint16_t>(index);
  const bool ioman = library == "ioman";
  const bool iomanx = library == "iomanx";
  if (ioman || iomanx)
  {
    if (number == 15)
      return ioman ? R3000A::ioman::dread_HLE : R3000A::iomanx::dread_HLE;
    if (number == 16)
      return ioman ? R3000A::ioman::getstat_HLE : R3000A::iomanx::getstat_HLE;
    return FindIn(std::begin(kFileHooks), std::end(kFileHooks), number);
  }
  if (library == "sysmem" && number == 14)
    return R3000A::sysmem::Kprintf_HLE;
  if (library == "loadcore" && number == 6)
    return R3000A::loadcore::RegisterLibraryEntries_HLE;
  if (library == "loadcore" && number == 7)
    return R3000A::loadcore::ReleaseLibraryEntries_HLE;
  return nullptr;
}

int32_t iopHleRunImportHook(uint32_t table, uint32_t stubWord)
{
  if (table == 0)
    return 0;
  const std::string library = iopReadString(table + kLibraryNameOffset, kLibraryNameSize);
  const uint16_t index = static_cast<uint16_t>(stubWord);
  const IopHleHook hook = iopHleLookupHook(library, index);
  if (library == "sifcmd" && index == 17)
    R3000A::sifcmd::sceSifRegisterRpc_DEBUG();
  if (library == "intrman" && index == 4)
    R3000A::intrman::RegisterIntrHandler_DEBUG();
  return hook ? hook() : 0;
}

int32_t iopHleRunStubHook(uint32_t pc, uint32_t stubWord)
{
  return iopHleRunImportHook(iopHleFindImportTable(pc), stubWord);
}

namespace R3000A {

int32_t intrman::RegisterIntrHandler_DEBUG()
{
  if (A0() < std::size(kInterruptNames))
    LogVerboseColoured(kHookLogColor, "RegisterIntrHandler: intr %s, handler %x", kInterruptNames[A0()], A2());
  else
    LogVerboseColoured(kHookLogColor, "RegisterIntrHandler: intr UNKNOWN (%d), handler %x", static_cast<int>(A0()), A2());
  return 0;
}

int32_t sifcmd::sceSifRegisterRpc_DEBUG()
{
  LogVerboseColoured(kHookLogColor, "sifcmd sceSifRegisterRpc: rpc_id %x", A1());
  return 0;
}

} // namespace R3000A
