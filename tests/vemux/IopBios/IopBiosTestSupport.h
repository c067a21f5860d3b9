// Calling the BIOS hooks as a guest import stub would: arguments in a0-a3, a return address in ra,
// strings placed in IOP memory.
#pragma once

#include "vemux/IopBios/IopHleHooks.h"

#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr uint32_t kHookReturn = 0x1230;

struct HookAnswer
{
  int32_t completed;
  int32_t v0;
  uint32_t pc;
};

HookAnswer CallHook(IopHleHook hook, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0);
// Writes the text and its terminating zero.
void PutGuestString(uint32_t address, std::string_view text);
// A library's export table: version, name, the export addresses and the zero word after them.
void PutExportTable(uint32_t table, std::string_view name, uint8_t major, uint8_t minor,
                    const std::vector<uint32_t>& exports);
