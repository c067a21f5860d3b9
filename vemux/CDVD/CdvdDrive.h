#pragma once

#include <cstdint>

// What the drive emulation offers the source layer and the file-system reader: sector access
// through the current source, with every sector read also written to an open block dump, and the
// notice of a new disc.

// The sector and size of the last started read.
extern uint32_t cdvdLastReadLsn;
extern uint32_t cdvdLastReadSize;

int32_t cdvdStartSectorRead(uint32_t lsn, int32_t mode);
// 0 done, -1 error, -2 not ready yet.
int32_t cdvdGetReadSector(uint8_t* buffer);
int32_t cdvdReadSectorBlocking(uint8_t* buffer, uint32_t lsn, int32_t mode);

// Called by a source when its disc changes.
void cdvdOnNewDisc();
