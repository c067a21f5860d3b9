// The IOP's import-call hooks: how a J into an IRX import stub is traced to its library and export
// index, the table of calls the host answers (the I/O manager's on "host:" paths, Kprintf, the
// library registration observers), and those answers. A hook reads and writes the guest registers
// by the o32 convention; non-zero means the call is complete and pc is ra, 0 that the guest's own
// routine runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using IopHleHook = int32_t (*)();

// The log colour of the hooks' trace lines.
inline constexpr int32_t kHookLogColor = 7;

// The import table above the stub whose delay slot is at `pc`, or 0 when there is none.
uint32_t iopHleFindImportTable(uint32_t pc);
// Only the low 16 bits of `index` count; null when the host does not answer that call.
IopHleHook iopHleLookupHook(std::string_view library, uint32_t index);
// Runs the observers and the hook of the stub word's call in the table's library.
int32_t iopHleRunImportHook(uint32_t table, uint32_t stubWord);
// The interpreter's entry: the stub's delay slot at `pc` holds `stubWord`.
int32_t iopHleRunStubHook(uint32_t pc, uint32_t stubWord);

// The debugger's list heads; 0 until a library registration sets them.
extern uint32_t iopThreadListAddress;
extern uint32_t iopModuleListAddress;

// The address of the "PsIIload" marker at or up to 76 bytes below `address`, or 0.
uint32_t iopFindPsIIloadMarker(uint32_t address);

// Kprintf's text for the format at its arguments on the guest stack at `sp` (argument k at
// sp + 4k): at most 4095 bytes.
std::string iopHleFormatKprintf(const std::string& format, uint32_t sp);

namespace R3000A {

namespace ioman {
int32_t open_HLE();
int32_t close_HLE();
int32_t read_HLE();
int32_t write_HLE();
int32_t lseek_HLE();
int32_t remove_HLE();
int32_t mkdir_HLE();
int32_t rmdir_HLE();
int32_t dopen_HLE();
int32_t dclose_HLE();
int32_t dread_HLE();
int32_t getstat_HLE();
} // namespace ioman

namespace iomanx {
int32_t dread_HLE();
int32_t getstat_HLE();
} // namespace iomanx

namespace sysmem {
int32_t Kprintf_HLE();
}

namespace loadcore {
int32_t RegisterLibraryEntries_HLE();
int32_t ReleaseLibraryEntries_HLE();
// The symbol work of a library's registration and release, for its export table.
void LoadFuncs(uint32_t table);
void ReleaseFuncs(uint32_t table);
} // namespace loadcore

namespace intrman {
int32_t RegisterIntrHandler_DEBUG();
}

namespace sifcmd {
int32_t sceSifRegisterRpc_DEBUG();
}

} // namespace R3000A
