#include "vemux/VM/VMGsThreadLinks.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/GS/Renderers/Common/MTGSLinks.h"
#include "vemux/VIF/VifState.h"
#include "vemux/VM/VMGsRendererLinks.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMSpeedLimiter.h"
#include "vemux/VU/VuThreadGsLinks.h"

namespace {

class MachineGsLinks : public MTGSLinks
{
public:
  bool GSopen(const VemuxConfig::GraphicsOptions& options, GSRendererType renderer, GSPrivilegedRegs* regs,
              GSVSyncMode vsync_mode, bool allow_present_throttle) override
  {
    vmInstallGsRendererLinks();
    if (::GSopen(options, renderer, regs, vsync_mode, allow_present_throttle))
      return true;
    vmUninstallGsRendererLinks();
    return false;
  }
  void GSTearDown() override
  {
    ::GSTearDown();
    vmUninstallGsRendererLinks();
  }
  void GSvsync(uint32_t field, bool registers_written) override { ::GSvsync(field, registers_written); }
  int32_t GSSaveOrLoadState(int32_t mode, GSFreezeData* data) override { return ::GSSaveOrLoadState(mode, data); }
  void GSResetState(bool hardware) override { ::GSResetState(hardware); }
  void GSResetGifPaths(uint32_t mask) override { ::GSResetGifPaths(mask); }
  void GSTransferGif(const uint8_t* data, uint32_t quadwords) override { ::GSTransferGif(data, quadwords); }
  void GSStartAndReadFifo(uint64_t* destination, uint32_t quadwords) override
  {
    ::GSStartAndReadFifo(destination, quadwords);
  }
  void GSReadLocalMemoryNow(uint64_t* destination, uint32_t quadwords, uint64_t bitbltbuf, uint64_t trxpos,
                            uint64_t trxreg) override
  {
    ::GSReadLocalMemoryNow(destination, quadwords, bitbltbuf, trxpos, trxreg);
  }
  void GSRedisplayCurrentFrame() override { ::GSRedisplayCurrentFrame(); }
  void GSPacePresentation() override { ::GSPacePresentation(); }
  bool GSHasOutputWindow() override { return ::GSHasOutputWindow(); }
  void GSGameChanged() override { ::GSNotifyGameChanged(); }
  void GSUpdateConfig(const VemuxConfig::GraphicsOptions& options) override { ::GSUpdateConfig(options); }
  void GSApplyVSyncMode(GSVSyncMode mode, bool allow_present_throttle) override
  {
    ::GSApplyVSyncMode(mode, allow_present_throttle);
  }
  void GSSetSoftwareRendering(bool software, GSInterlaceMode interlace) override
  {
    ::GSSetSoftwareRendering(software, interlace);
  }
  bool GSCaptureFrameToMemory(uint32_t width, uint32_t height, bool apply_aspect, bool crop_borders,
                              uint32_t* out_width, uint32_t* out_height, std::vector<uint32_t>* pixels) override
  {
    return ::GSCaptureFrameToMemory(width, height, apply_aspect, crop_borders, out_width, out_height, pixels);
  }
  void GSResizeOutputWindow(uint32_t width, uint32_t height, float scale) override
  {
    ::GSResizeOutputWindow(width, height, scale);
  }
  void GSRecreateOutputWindow() override { ::GSRecreateOutputWindow(); }

  bool IsVMRunning() override { return VMManager::GetState() == VMRunState::Running; }
  bool IsVMPaused() override { return VMManager::GetState() == VMRunState::Paused; }
  GSVSyncMode EffectiveVSyncMode() override { return VMManager::EffectiveVSyncMode(); }
  bool PresentThrottleAllowed() override { return VMManager::PresentThrottleAllowed(); }

  GSPrivilegedRegs& EERegisters() override { return eeGsPrivRegs; }
  void EETransferRegisters(uint64_t* bitbltbuf, uint64_t* trxpos, uint64_t* trxreg) override
  {
    *bitbltbuf = vif1State.gsDownloadRegs[0];
    *trxpos = vif1State.gsDownloadRegs[1];
    *trxreg = vif1State.gsDownloadRegs[2];
  }

  std::atomic<int32_t>& GifPathQueuedBytes(uint32_t path) override { return gifUnit.paths[path].pendingReadBytes; }
  const uint8_t* GifPathBuffer(uint32_t path) override { return gifUnit.paths[path].packetBuffer; }
};

} // namespace

MTGSLinks& vmGsThreadLinks()
{
  static VuThreadGsLinks<MachineGsLinks> links;
  return links;
}

void vmInstallGsThreadLinks()
{
  if (!MTGS::InstalledLinks())
    MTGS::SetLinks(&vmGsThreadLinks());
}
