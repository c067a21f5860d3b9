#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class OpticalDrive;

// The physical disc source's state and its reading side: the block cache, the IO thread with its
// request queue and read-ahead, and the keep-alive thread. Shared by DiscSource.cpp and
// DiscSourceIo.cpp, and by the tests that watch the cache.

inline constexpr uint32_t kDiscBlockSectors = 16;
inline constexpr uint32_t kDiscRawSectorBytes = 2352;
inline constexpr uint32_t kDiscBlockBytes = kDiscBlockSectors * kDiscRawSectorBytes;

// The opened drive; null while the source is closed. Replaced only while both threads are stopped.
extern std::unique_ptr<OpticalDrive> discDrive;
// The disc type, tray state and flags, shared by the IO thread and the caller.
extern std::atomic<int32_t> discType;
extern std::atomic<int32_t> discTrayState;
extern std::atomic<bool> discMediaAbsent;
extern std::atomic<bool> discInsideHandler;
extern std::atomic<void (*)()> discNewDiscHandler;

// Defined by the source: rebuilds the track table and disc type from the drive.
void discRefreshInfo();

// Both may throw std::system_error when a thread cannot be started.
void discStartIoThread();
void discStartKeepAliveThread();
// Stops the keep-alive thread, then the IO thread, and destroys the drive (its speed restored).
void discCloseDrive();

void discClearCache();
// The block holding `lsn` is in the cache.
bool discBlockCached(uint32_t lsn);
// Queues the block holding `lsn` for the IO thread unless it is cached or past the disc end.
void discRequestBlock(uint32_t lsn);
// The sector in the requested form, from the cache or read now; null when the read failed.
const uint8_t* discGetCachedSector(uint32_t lsn, int32_t mode);
// Copies the sector in the requested form into `buffer`: 0, or -1 past the disc end or when the
// read failed.
int32_t discReadSectorDirect(uint32_t lsn, int32_t mode, uint8_t* buffer);
