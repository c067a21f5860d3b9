// The "loadcore" observers: a library's registration names its exports in the IOP symbol
// database (a newer minor version of the same major version replaces the older one) and finds the
// debugger's thread and module list heads; a release removes the library's symbols again.
#include "vemux/IopBios/IopBiosLinks.h"
#include "vemux/IopBios/IopFunctionNames.h"
#include "vemux/IopBios/IopHleHooks.h"
#include "vemux/IopBios/IopHleRegisters.h"
#include "vemux/IopBios/IopHostFiles.h"

#include "vemux/Config/Config.h"
#include "vemux/IOP/IopMemory.h"

#include "common/Logger.h"

#include <fmt/format.h>

uint32_t iopThreadListAddress = 0;
uint32_t iopModuleListAddress = 0;

using namespace IopHle;

namespace {

constexpr uint32_t kMinorOffset = 8;
constexpr uint32_t kMajorOffset = 9;
constexpr uint32_t kVersionOffset = 8;
constexpr uint32_t kNameOffset = 12;
constexpr uint32_t kNameSize = 8;
constexpr uint32_t kExportsOffset = 20;
constexpr const char* kSourceName = "IRX Export Table";

constexpr uint32_t kPsIIloadFirst = 0x49497350;
constexpr uint32_t kPsIIloadSecond = 0x64616F6C;
constexpr uint32_t kPsIIloadLookBack = 76;
constexpr uint32_t kModuleListPointer = 0x3F0;

struct Library
{
  std::string name;
  uint32_t major;
  uint32_t minor;
};

Library ReadLibrary(uint32_t table)
{
  return {iopReadString(table + kNameOffset, kNameSize), iopReadMem8(table + kMajorOffset),
          iopReadMem8(table + kMinorOffset)};
}

void AddSymbols(uint32_t table, const Library& library)
{
  IopBiosLinks& links = IopBios::Links();
  uint32_t source = 0;
  if (!links.FindOrAddSymbolSource(kSourceName, &source))
    return;
  std::vector<uint32_t> older;
  for (const IrxModuleSymbol& module : links.ModulesNamed(library.name))
  {
    if (!module.irx || module.major != library.major)
      continue;
    if (module.minor >= library.minor)
      return;
    older.push_back(module.handle);
  }
  for (const uint32_t handle : older)
    links.RemoveModule(handle);
  uint32_t module = 0;
  if (!links.AddIrxModule(library.name, source, library.major, library.minor, &module))
    return;
  for (uint32_t e = 0;; e++)
  {
    const uint32_t address = iopReadMem32(table + kExportsOffset + 4 * e);
    if (address == 0)
      break;
    const std::string_view function = iopHleImportFunctionName(library.name, e);
    const std::string name = function.empty() ? fmt::format("{}[{:02}]::unkn_{:02}", library.name, e, e)
                                              : fmt::format("{}[{:02}]::{}", library.name, e, function);
    if (!links.AddFunction(name, address, source, module))
      break;
  }
}

void FindThreadList(uint32_t table)
{
  const uint32_t version = iopReadMem32(table + kVersionOffset);
  const uint32_t export3 = iopReadMem32(table + kExportsOffset + 12);
  const uint32_t high = iopReadMem32(export3);
  const uint32_t low = iopReadMem32(export3 + 4);
  iopThreadListAddress = (high << 16) + (low & 0xFFFF) + 0x42C + (version >= 0x102 ? 4 : 0);
}

} // namespace

uint32_t iopFindPsIIloadMarker(uint32_t address)
{
  for (uint32_t back = 0; back <= kPsIIloadLookBack; back += 4)
  {
    const uint32_t at = address - back;
    if (iopReadMem32(at) == kPsIIloadFirst && iopReadMem32(at + 4) == kPsIIloadSecond)
      return at;
  }
  return 0;
}

namespace R3000A::loadcore {

void LoadFuncs(uint32_t table)
{
  if (!g_emulator_config.DebuggerAnalysis.GenerateSymbolsForIRXExports)
    return;
  const Library library = ReadLibrary(table);
  LogVerboseColoured(kHookLogColor, "RegisterLibraryEntries: %8.8s version %x.%02x", library.name.c_str(),
                     library.major, library.minor);
  IopBios::Links().ModifySymbols([&]() { AddSymbols(table, library); });
}

void ReleaseFuncs(uint32_t table)
{
  const Library library = ReadLibrary(table);
  LogVerboseColoured(kHookLogColor, "ReleaseLibraryEntries: %8.8s version %x.%02x", library.name.c_str(),
                     library.major, library.minor);
  IopBiosLinks& links = IopBios::Links();
  links.ModifySymbols([&]() {
    std::vector<uint32_t> same;
    for (const IrxModuleSymbol& module : links.ModulesNamed(library.name))
    {
      if (module.irx && module.major == library.major && module.minor == library.minor)
        same.push_back(module.handle);
    }
    for (const uint32_t handle : same)
      links.RemoveModule(handle);
  });
}

int32_t RegisterLibraryEntries_HLE()
{
  const uint32_t table = A0();
  LoadFuncs(table);
  if (iopReadString(table + kNameOffset, kIopHlePathLimit) == "thbase")
    FindThreadList(table);
  const uint32_t list = iopReadMem32(kModuleListPointer);
  const uint32_t marker = iopFindPsIIloadMarker(list);
  iopModuleListAddress = marker != 0 ? marker + 24 + 16 : list - 32 + 16;
  return 0;
}

int32_t ReleaseLibraryEntries_HLE()
{
  ReleaseFuncs(A0());
  return 0;
}

} // namespace R3000A::loadcore
