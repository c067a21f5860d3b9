// The replayer reaches the machine here: it runs as the EE (with the IOP interpreter), writes the
// EE's copy of the GS privileged registers, appends its transfers to the GIF unit's path buffers,
// paces its fields to the speed limiter's target and does the VM manager's per-vsync work; the
// game list names the serial of a dump that carries only a CRC.
#include "vemux/VM/VMDumpPlayback.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/GS/Renderers/Common/GSDumpReplayer.h"
#include "vemux/GS/Renderers/Common/GSDumpReplayerLinks.h"
#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/VM/GameListHooks.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMSpeedLimiter.h"

namespace {

void Nothing() {}
void ClearNothing(uint32_t, uint32_t) {}

const EeCpuProvider kDumpEeProvider = {
    Nothing,
    Nothing,
    GSDumpReplayer::CpuReset,
    GSDumpReplayer::CpuStep,
    GSDumpReplayer::CpuExecute,
    GSDumpReplayer::CpuExitExecution,
    Nothing,
    ClearNothing,
};

class MachineDumpReplayerLinks final : public GSDumpReplayerLinks
{
public:
  void InstallReplayerProviders() override
  {
    activeEeCpu = &kDumpEeProvider;
    activeIopCpu = &IopInterpreterProvider;
  }
  void ClearProviders() override
  {
    activeEeCpu = nullptr;
    activeIopCpu = nullptr;
  }
  float CurrentTargetSpeed() override { return VMManager::CurrentTargetSpeed(); }
  void HandleGuestVsync() override { VMManager::Internal::HandleGuestVsync(); }
  bool ShouldStopExecution() override { return VMManager::Internal::ShouldStopExecution(); }

  GSPrivilegedRegs& EERegisters() override { return eeGsPrivRegs; }
  // The bytes go behind the path's parsed data and count as parsed: they are one whole packet.
  bool AppendGifPathPacket(uint32_t path, const uint8_t* data, uint32_t size, uint32_t* offset) override
  {
    GifPath& buffer = gifUnit.paths[path];
    if (!buffer.AppendPacketData(data, size))
      return false;
    *offset = buffer.parseOffset;
    buffer.parseOffset += size;
    return true;
  }
  std::string LookupSerialByCRC(uint32_t crc) override
  {
    return VMManager::Internal::RegisteredGameListHooks().SerialForCRC(crc);
  }
};

MachineDumpReplayerLinks s_replayer_links;

} // namespace

bool VMManager::Internal::LoadGSDumpForPlayback(const std::string& path, Error* error)
{
  GSDumpReplayer::SetLinks(&s_replayer_links);
  return GSDumpReplayer::Initialize(path.c_str(), error);
}

const EeCpuProvider& VMManager::Internal::DumpPlaybackEeProvider()
{
  return kDumpEeProvider;
}
