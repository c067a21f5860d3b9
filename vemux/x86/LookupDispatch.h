// The dispatch both recompilers jump through when the next guest address is known only at run
// time: the guest pc's 64 KiB page selects a slot array, the address the slot, the slot the host
// code (a block, or a stub that compiles or reports it).
#pragma once

#include <cstdint>

// MOV EAX, [pc]; MOV EDX, EAX; SHR EAX, 16; MOV RCX, [lut + RAX * 8]; JMP [RCX + RDX * 2].
void EmitLookupDispatch(const uint32_t* pc, const uintptr_t* lut);
