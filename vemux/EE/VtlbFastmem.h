// The recompiler's fast memory: a 4 GiB host range in which every EE virtual page that the
// virtual TLB maps to ordinary memory is a view of the same data-area page, with the reverse
// index from data-area offsets to the pages that show them; the records of the fast accesses the
// recompiler emits and the guest PCs whose fast accesses faulted; and the write protection of
// main-RAM pages (in the EE block and in every view) by which the recompiler notices code that
// changes itself. Runs on the EE thread or while the EE is stopped.
#pragma once

#include "common/HostPlatform.h"
#include "common/PageFaultHandler.h"

#include <cstdint>

inline constexpr uint32_t kFastmemNoOffset = 0xFFFFFFFF;

enum class PageProtectionMode : uint32_t
{
  Unprotected = 0,
  WriteProtected = 1,
  Manual = 2,
  NotRam = 3,
};

struct PageProtectionRecord
{
  uint32_t address;
  PageProtectionMode mode;
};

struct FastmemAccessRecord
{
  uint32_t guestPc;
  uint32_t gprMask;
  uint32_t vectorMask;
  uint8_t codeSize;
  uint8_t addressRegister;
  uint8_t dataRegister;
  uint8_t sizeBits;
  bool signExtend;
  bool load;
  bool vectorData;
};

// The start of the fast-memory range; null until the first view is placed.
extern uint8_t* vtlbFastmemBase;

// The data-area offset of a host page, the bytes from there to the end of its block, and the
// access its views get; false outside the data area's EE (below the DMA dummies), IOP and VU blocks.
bool vtlbHostToDataOffset(const void* host, uint32_t* offset, uint32_t* bytesLeft, PageAccess* access);

// The views of `pages` virtual pages from `vaddr` show the data area from `offset` on (the
// addresses wrap); a page that already shows its offset keeps its view. Neighbouring pages are
// placed in one mapping.
void vtlbFastmemMapRange(uint32_t vaddr, uint32_t offset, uint32_t pages, PageAccess access);
// Unmaps `pages` pages from `vaddr` (the addresses wrap); nothing to walk while no view exists.
void vtlbFastmemUnmapRange(uint32_t vaddr, uint32_t pages);
// The data-area offset page `vaddr` shows, or kFastmemNoOffset.
uint32_t vtlbFastmemPageOffset(uint32_t vaddr);
void vtlbFastmemUnmapAll();
void vtlbFastmemShutdown();
// Every view again from the virtual map, when the recompiler is in use and "EnableFastmem" is on.
void vtlbFastmemRebuild();
// Reprotects every view of the data-area pages behind [paddr, paddr + size).
void vtlbFastmemProtectPhysical(uint32_t paddr, uint32_t size, PageAccess access);

void vtlbRecordFastmemAccess(uint64_t codeAddress, uint32_t codeSize, uint32_t guestPc, uint32_t gprMask,
                             uint32_t vectorMask, uint32_t addressRegister, uint32_t dataRegister, uint32_t sizeBits,
                             bool signExtend, bool load, bool vectorData);
// The newest record for the host code address, or null.
const FastmemAccessRecord* vtlbFastmemAccessRecord(uint64_t codeAddress);
// Makes a recorded fast access that faulted reach its page another way: answers where the
// thread resumes (code that performs the access and returns after the recorded bytes, or past
// the access once the patcher has performed it on the fault's registers), or 0 when it cannot.
// The guest PC is then remembered as faulting. Runs on the faulting thread outside the signal
// handler. Set by the recompiler; installs the page-fault handler.
using FastmemPatcher = uintptr_t (*)(uint64_t codeAddress, const FastmemAccessRecord& record,
                                     PageFaultHandler::Context& fault);
void vtlbSetFastmemPatcher(FastmemPatcher patcher);
void vtlbAddFaultingGuestPc(uint32_t pc);
bool vtlbIsFaultingGuestPc(uint32_t pc);
// Forgets every recorded access and every faulting PC.
void vtlbClearFastmemRecords();
// Forgets the recorded accesses only (the code they lay in is gone); the PCs whose accesses
// faulted stay, so that their next compile takes the lookup.
void vtlbForgetFastmemAccesses();

PageProtectionMode vtlbPageProtectionMode(uint32_t paddr);
// Makes the main-RAM page of EE address `vaddr` read-only in the EE block and every view.
void vtlbProtectPage(uint32_t vaddr);
void vtlbResetPageProtection();
// A host write fault at `address`: when it lies on a write-protected RAM page (in the EE block
// or a view), the page is made writable everywhere, its compiled code dropped and its mode set
// to Manual, and the answer is true (the write can be retried).
bool vtlbHandleWriteFault(const void* address);
