// The EE recompiler's memory accesses: code that reaches an EE address through the virtual TLB's
// page map (a direct host access, or a call through a shared dispatcher into the page's handler),
// or, for addresses known while compiling, straight to the host location or the handler.
// Loaded values land in the register the destination callback answers (RAX or XMM0 without
// one). A guest fault leaves the block with every register written back: a misaligned access of
// an aligned form is logged and dropped, the guest running on at the next instruction; a TLB miss
// raises the guest's exception.
#pragma once

#include "vemux/x86/RegCache/RegCache.h"

#include "common/emitter/Registers.h"

#include <cstdint>

// Fast memory (with "EnableFastmem", unless the instruction's fast access faulted before): one
// access through the view of the EE address space based in RBP, recorded so that a fault patches
// it into a jump to code that reaches the page through its handler.
//
// The dispatchers: 32-byte slots at direction × 256 + signed × 160 + size index × 32 (8 to 128
// bits), a byte 0xCC where no slot is. Regenerated at every rebuild, after the EE stubs.
extern uint8_t* vtlbIndirectDispatchers;
inline constexpr uint32_t kVtlbDispatcherBytes = 640;
// Also forgets the exits of patched accesses and makes the recompiler the fast-memory patcher.
void vtlbGenIndirectDispatchers();

// The exits a block takes from inside an instruction (a fast access where the guest faults, an
// instruction whose exception is raised by its interpreter body), emitted after its tail.
void recResetColdExits();
void recEmitColdExits();
// The open rel32 jump at `site`, taken, leaves the block with the compile state of this point
// written back: `body`, the interpreter's body of the instruction being compiled, runs with the
// guest's pc after it and raises its exception; then the block's cycles so far are counted and
// the event test runs.
void recAddColdInterpreterExit(uint8_t* site, RecInterpreterHandler body);

// Answers the host register (general or XMM) that receives a loaded value.
using RecDestination = int (*)();

// Reads of 8-64 bits (32 with `xmm` into an XMM register), the address in the 32-bit register
// `address`. With `checkAlignment` a misaligned address is dropped as the EE's aligned forms
// have it. Answers the destination register.
int vtlbGenRead(int bits, bool sign, bool xmm, x86Emitter::RegOperand address, RecDestination dest,
                bool checkAlignment = false);
int vtlbGenReadConst(int bits, bool sign, bool xmm, uint32_t address, RecDestination dest);
// 128 bits, the address in ECX already a multiple of 16.
int vtlbGenReadQuad(RecDestination dest);
// A known address's quadword of RAM without a destination is not read (answers -1).
int vtlbGenReadQuadConst(uint32_t address, RecDestination dest);

// Writes of 8-64 bits from the general register `data` (the 32-bit form of an XMM register with
// `xmm`); 128 bits from the XMM register `data`. The data and the address are taken before
// anything is flushed.
void vtlbGenWrite(int bits, bool xmm, x86Emitter::RegOperand address, int data, bool checkAlignment = false);
void vtlbGenWriteConst(int bits, bool xmm, uint32_t address, int data);

// The physical address of the EE address in ECX, into EAX, through the virtual-to-physical page
// map (made here when it does not exist yet); ECX keeps only the offset within the page and RDX
// may change.
void vtlbGenVirtualToPhysical();
