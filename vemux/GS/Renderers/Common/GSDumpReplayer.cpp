#include "vemux/GS/Renderers/Common/GSDumpReplayer.h"

#include "common/Error.h"
#include "common/HostPlatform.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/PerfTimer.h"
#include "common/Threading.h"
#include "vemux/GS/GSFreezeData.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/Common/GSDumpFile.h"
#include "vemux/GS/Renderers/Common/GSDumpFormat.h"
#include "vemux/GS/Renderers/Common/GSDumpReplayerLinks.h"
#include "vemux/GS/Renderers/Common/GSDumpReplayerState.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

GSDumpReplayerLinks::~GSDumpReplayerLinks() = default;

uint64_t GSDumpReplayerLinks::TicksPerSecond()
{
  return HostPlatform::TicksPerSecond();
}

uint64_t GSDumpReplayerLinks::CurrentTicks()
{
  return HostPlatform::CurrentTicks();
}

void GSDumpReplayerLinks::SleepMs(uint32_t milliseconds)
{
  Threading::SleepMs(static_cast<int>(milliseconds));
}

void GSDumpReplayerLinks::SpinForHalfMicrosecond()
{
  Threading::SpinForHalfMicrosecond();
}

GSDumpReplayerState::State GSDumpReplayerState::s;

namespace {

using GSDumpReplayerState::s;

constexpr uint32_t kPath1OldBufferSize = 16384;

GSDumpReplayerLinks* s_replayer_links = nullptr;
bool s_first_step = false;
int32_t s_remaining_loops = 0;
bool s_executing = false;
uint64_t s_frame_period = 0;
uint64_t s_next_frame_time = 0;
uint8_t s_path1_old_buffer[kPath1OldBufferSize];

// Waits until the next field is due at the target speed.
void PaceVsync()
{
  const uint32_t rate = static_cast<uint32_t>(s_replayer_links->CurrentTargetSpeed() * 60.0f);
  if (rate == 0)
  {
    s_frame_period = 0;
    return;
  }
  const uint64_t ticks_per_second = s_replayer_links->TicksPerSecond();
  s_frame_period = (ticks_per_second + rate / 2) / rate;
  if (s_frame_period == 0)
    return;

  const int64_t ms = static_cast<int64_t>(ticks_per_second / 1000);
  const int64_t now = static_cast<int64_t>(s_replayer_links->CurrentTicks());
  const int64_t next = static_cast<int64_t>(s_next_frame_time);
  if (ms > 0 && next - (now + ms) > ms)
    s_replayer_links->SleepMs(static_cast<uint32_t>((next - now - ms) / ms));
  while (s_replayer_links->CurrentTicks() < s_next_frame_time)
    s_replayer_links->SpinForHalfMicrosecond();
  s_next_frame_time = std::max(s_next_frame_time + s_frame_period, s_replayer_links->CurrentTicks());
}

void PlayTransfer(const GSDumpFile::Packet& packet)
{
  if (packet.path >= 1 && packet.path <= 3)
  {
    GSDumpReplayer::TransferOnGifPath(packet.path - 1, packet.data, packet.length);
  }
  else if (packet.path == 0)
  {
    // Old-style PATH1 transfers were sent from a buffer of this size.
    if (packet.length > kPath1OldBufferSize)
    {
      LogWarning("GSDumpReplayer: Path1Old transfer exceeds 16KB buffer. Skipping transfer");
      return;
    }
    if (packet.length)
      std::memcpy(s_path1_old_buffer, packet.data, packet.length);
    GSDumpReplayer::TransferOnGifPath(0, s_path1_old_buffer, packet.length);
  }
}

void PlayPacket(const GSDumpFile::Packet& packet)
{
  switch (packet.type)
  {
    case GSDumpFormat::kTransfer: PlayTransfer(packet); break;
    case GSDumpFormat::kVsync:
      s.frame_number.fetch_add(1, std::memory_order_relaxed);
      PaceVsync();
      // The field comes from CSR in the registers sent with the vsync, not from the packet.
      MTGS::QueueVsync(false);
      s_replayer_links->HandleGuestVsync();
      if (s_replayer_links->ShouldStopExecution())
        s_executing = false;
      Host::PumpMessagesOnCPUThread();
      break;
    case GSDumpFormat::kReadFifo:
    {
      uint32_t quadwords;
      std::memcpy(&quadwords, packet.data, sizeof(quadwords));
      // The data read back are not used, but the GS must see the read.
      std::vector<uint64_t> buffer(size_t{quadwords} * 2 + 2);
      MTGS::QueueReadFIFO(buffer.data(), quadwords);
      break;
    }
    case GSDumpFormat::kRegisters:
      std::memcpy(&s_replayer_links->EERegisters(), packet.data, std::min<size_t>(packet.length, sizeof(GSPrivilegedRegs)));
      break;
  }
}

void LoadDumpState()
{
  const std::vector<uint8_t>& regs = s.dump->GetRegsData();
  std::memcpy(&s_replayer_links->EERegisters(), regs.data(), std::min(regs.size(), sizeof(GSPrivilegedRegs)));
  // The state goes through the GS's own checked loader on the GS thread; a copy, since the
  // loader takes a writable record.
  std::vector<uint8_t> state = s.dump->GetStateData();
  GSFreezeData freeze{static_cast<int32_t>(state.size()), state.data()};
  MTGS::FreezeRequest request{&freeze, 0};
  MTGS::Freeze(0, &request);
  if (request.result != 0)
    Host::ReportErrorPrintf("GSDumpReplayer", "Failed to load GS state.");
}

} // namespace

void GSDumpReplayer::SetLinks(GSDumpReplayerLinks* links)
{
  s_replayer_links = links;
}

bool GSDumpReplayer::Initialize(const char* path, Error* error)
{
  const PerfTimer timer;
  LogInfo("(GSDumpReplayer) Reading file '%s'...", path);
  Error local;
  std::unique_ptr<GSDumpFile> dump = GSDumpFile::OpenByExtension(path, &local);
  const bool ok = dump && dump->ParseDump(&local);
  if (!ok)
  {
    Error::ReportText(error, fmt::format(fmt::runtime(Host::LookupTranslationAsView(
                                           "GSDumpReplayer", "Failed to open or read '{}': {}")),
                                         Path::FileNamePart(path), local.description));
    s.dump.reset();
    s.packet_count.store(0, std::memory_order_relaxed);
    return false;
  }
  LogInfo("(GSDumpReplayer) Read file in %.2f ms.", timer.ElapsedMilliseconds());
  s.dump = std::move(dump);
  s.packet_count.store(static_cast<uint32_t>(s.dump->GetPackets().size()), std::memory_order_relaxed);
  s_replayer_links->InstallReplayerProviders();
  s_remaining_loops = -1;
  return true;
}

void GSDumpReplayer::Unload()
{
  LogInfo("(GSDumpReplayer) Shutting down.");
  s_replayer_links->ClearProviders();
  s.dump.reset();
  s.packet_count.store(0, std::memory_order_relaxed);
}

bool GSDumpReplayer::IsDumpLoaded()
{
  return s.dump != nullptr;
}

bool GSDumpReplayer::IsRunner()
{
  return false;
}

int32_t GSDumpReplayer::RemainingLoops()
{
  return s_remaining_loops;
}

int32_t GSDumpReplayer::GetFrameNumber()
{
  return s.frame_number.load(std::memory_order_relaxed);
}

uint32_t GSDumpReplayer::GetDumpCRC()
{
  return s.dump ? s.dump->GetCRC() : 0;
}

std::string GSDumpReplayer::GetDumpSerial()
{
  if (!s.dump)
    return {};
  if (!s.dump->GetSerial().empty())
    return s.dump->GetSerial();
  return s.dump->GetCRC() != 0 ? s_replayer_links->LookupSerialByCRC(s.dump->GetCRC()) : std::string();
}

void GSDumpReplayer::CpuReset()
{
  s_first_step = true;
  s.cursor.store(0, std::memory_order_relaxed);
  s.frame_number.store(0, std::memory_order_relaxed);
}

void GSDumpReplayer::CpuStep()
{
  if (!s.dump)
    return;
  if (s_first_step)
  {
    LoadDumpState();
    s_first_step = false;
  }

  const std::vector<GSDumpFile::Packet>& packets = s.dump->GetPackets();
  if (packets.empty())
  {
    // Nothing to play: the state alone is shown.
    s_executing = false;
    return;
  }
  const uint32_t index = s.cursor.load(std::memory_order_relaxed);
  const uint32_t next = (index + 1) % static_cast<uint32_t>(packets.size());
  s.cursor.store(next, std::memory_order_relaxed);
  if (next == 0)
  {
    s.frame_number.store(0, std::memory_order_relaxed);
    if (s_remaining_loops > 0)
      s_remaining_loops--;
    if (s_remaining_loops == 0)
    {
      Host::RequestVMStop();
      s_executing = false;
    }
  }
  PlayPacket(packets[index]);
}

void GSDumpReplayer::CpuExecute()
{
  s_executing = true;
  s_next_frame_time = s_replayer_links->CurrentTicks();
  while (s_executing)
    CpuStep();
}

void GSDumpReplayer::CpuExitExecution()
{
  s_executing = false;
}

void GSDumpReplayer::TransferOnGifPath(uint32_t path, const uint8_t* data, uint32_t size)
{
  // A transfer the path's buffer cannot hold is skipped rather than read past the buffer.
  uint32_t offset = 0;
  if (s_replayer_links->AppendGifPathPacket(path, data, size, &offset))
    MTGS::QueueGIFPathPacket({offset, size}, path);
}
