#pragma once

#include "vemux/Config/Config.h"

#include <cstdint>
#include <functional>
#include <vector>

class MTGSLinks;
struct GSFreezeData;
enum class GSVSyncMode : uint8_t;

namespace Threading {
class Thread;
}

// The queue through which the machine emulation hands GS work to the GS thread: one producer
// writes 16-byte commands into a fixed ring, the GS thread opens the GS, executes them in order
// and closes it on request. Under the bridge nothing starts the thread; the bridge drives the GS
// itself.
namespace MTGS {

// Word 0 of a ring entry; the GS thread executes exactly these.
enum class Command : uint32_t
{
  Vsync = 3,
  Freeze = 4,
  Reset = 5,
  SoftReset = 6,
  GIFPathPacket = 7,
  MTVUPacket = 8,
  ReadFIFO = 9,
  Call = 10,
};

// A save-state request: the GS freeze record, and the result the GS thread stores.
struct FreezeRequest
{
  GSFreezeData* freeze_record;
  int32_t result;
};

struct GIFPathPacketRange
{
  uint32_t offset;
  uint32_t size;
};

constexpr uint32_t kRingEntries = 0x80000;
constexpr uint32_t kNoPacketOffset = 0xFFFFFFFFu;

void SetLinks(MTGSLinks* links);
// Null until links are installed.
MTGSLinks* InstalledLinks();

bool StartThread();
void CloseGSThread();
bool IsGSThreadOpen();
Threading::Thread& GetGSThread();
int32_t QueuedFrameCount();

void QueueVsync(bool registers_written);
void QueueGSReset(bool hardware);
void QueueGIFPathPacket(GIFPathPacketRange packet, uint32_t path);
void QueueGIFPathRelease(uint32_t size, uint32_t path);
void QueueMTVUPacket(uint32_t path);
void QueueReadFIFO(uint64_t* destination, uint32_t quadwords);
void SendSimplePacket(Command command, uint32_t word1, uint32_t word2, uint32_t word3);
void Freeze(int32_t mode, FreezeRequest* request);
void WaitGS(bool sync_registers = true, bool weak = false, bool mtvu = false);
void WaitGSForMTVU(bool mtvu);

// Runs the call on the GS thread without waiting. While no GS thread is open (always so under the
// bridge, whose host thread owns the GS) the call waits in a list until the GS owner runs it with
// RunQueuedGSThreadCalls, so nothing fills a ring that no thread drains.
void QueueGSThreadCall(std::function<void()> call);
// The GS owner's turn: runs the calls queued while no GS thread was open, oldest first. A GS
// thread that opens takes this turn itself before anything else.
void RunQueuedGSThreadCalls();
void GameChanged();
void ApplySettings();
void SetVSyncMode(GSVSyncMode mode, bool allow_present_throttle);
void SetSoftwareRendering(bool software, GSInterlaceMode interlace, bool show_message);
void FlipSoftwareRendering();
bool SaveMemorySnapshot(uint32_t width, uint32_t height, bool apply_aspect, bool crop_borders, uint32_t* out_width,
                        uint32_t* out_height, std::vector<uint32_t>* out_pixels);
void PresentCurrentFrame();
void SetPresentWhileIdle(bool present);
void ResizeDisplayWindow(uint32_t width, uint32_t height, float scale);
void UpdateDisplayWindow();

} // namespace MTGS
