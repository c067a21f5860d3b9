#pragma once

#include "vemux/Config/Config.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct GSFreezeData;
struct GSPrivilegedRegs;
enum class GSVSyncMode : uint8_t;

// What the GS thread queue reaches outside the GS device layer: the GS entry layer (called on
// the GS thread, the immediate local-memory read on the producer's), the virtual machine
// manager's run state and presentation choices, the EE side's register copies, the GIF unit's path buffers and
// the VU1 thread's PATH1 packet queue. Those layers are built after this one; each installs one
// implementation with MTGS::SetLinks before the GS thread is started.
class MTGSLinks
{
public:
  virtual ~MTGSLinks();

  // GS entry layer.
  virtual bool GSopen(const VemuxConfig::GraphicsOptions& options, GSRendererType renderer, GSPrivilegedRegs* regs,
                      GSVSyncMode vsync_mode, bool allow_present_throttle) = 0;
  virtual void GSTearDown() = 0;
  virtual void GSvsync(uint32_t field, bool registers_written) = 0;
  virtual int32_t GSSaveOrLoadState(int32_t mode, GSFreezeData* data) = 0;
  virtual void GSResetState(bool hardware) = 0;
  virtual void GSResetGifPaths(uint32_t mask) = 0;
  virtual void GSTransferGif(const uint8_t* data, uint32_t quadwords) = 0;
  virtual void GSStartAndReadFifo(uint64_t* destination, uint32_t quadwords) = 0;
  virtual void GSReadLocalMemoryNow(uint64_t* destination, uint32_t quadwords, uint64_t bitbltbuf, uint64_t trxpos,
                                    uint64_t trxreg) = 0;
  virtual void GSRedisplayCurrentFrame() = 0;
  virtual void GSPacePresentation() = 0;
  virtual bool GSHasOutputWindow() = 0;
  virtual void GSGameChanged() = 0;
  virtual void GSUpdateConfig(const VemuxConfig::GraphicsOptions& options) = 0;
  virtual void GSApplyVSyncMode(GSVSyncMode mode, bool allow_present_throttle) = 0;
  virtual void GSSetSoftwareRendering(bool software, GSInterlaceMode interlace) = 0;
  virtual bool GSCaptureFrameToMemory(uint32_t width, uint32_t height, bool apply_aspect, bool crop_borders,
                                      uint32_t* out_width, uint32_t* out_height, std::vector<uint32_t>* pixels) = 0;
  virtual void GSResizeOutputWindow(uint32_t width, uint32_t height, float scale) = 0;
  virtual void GSRecreateOutputWindow() = 0;

  // Virtual machine manager: its run state, and the presentation choices the GS opens with.
  virtual bool IsVMRunning() = 0;
  virtual bool IsVMPaused() = 0;
  virtual GSVSyncMode EffectiveVSyncMode() = 0;
  virtual bool PresentThrottleAllowed() = 0;

  // EE side: the privileged registers its GS register handlers write, and its copies of
  // BITBLTBUF, TRXPOS and TRXREG.
  virtual GSPrivilegedRegs& EERegisters() = 0;
  virtual void EETransferRegisters(uint64_t* bitbltbuf, uint64_t* trxpos, uint64_t* trxreg) = 0;

  // GIF unit, path 0-2: the bytes still queued to the GS thread, and the packet buffer.
  virtual std::atomic<int32_t>& GifPathQueuedBytes(uint32_t path) = 0;
  virtual const uint8_t* GifPathBuffer(uint32_t path) = 0;

  // VU1 thread: its PATH1 packet semaphore (try, then wait), the next descriptor of the packet
  // queue without taking it (false when the queue is empty), taking it, and how many descriptors
  // are queued.
  virtual bool TryTakeVU1PacketCount() = 0;
  virtual void WaitVU1PacketCount() = 0;
  virtual bool PeekVU1Packet(uint32_t* offset, uint32_t* size, uint32_t* extra) = 0;
  virtual void PopVU1Packet() = 0;
  virtual uint32_t VU1PacketsOutstanding() = 0;
};
