#include "vemux/GS/Renderers/DX11/GSPresentClock.h"

#include "common/HostPlatform.h"
#include "common/Threading.h"
#include "common/WaitableTimer.h"

namespace {

class SystemPresentClock final : public GSPresentClock
{
public:
  uint64_t TicksPerSecond() override { return HostPlatform::TicksPerSecond(); }
  int64_t Ticks() override { return static_cast<int64_t>(HostPlatform::CurrentTicks()); }

  bool CreateTimer() override
  {
    m_timer = std::make_unique<Threading::WaitableTimer>();
    if (!m_timer->IsValid())
      m_timer.reset();
    return m_timer != nullptr;
  }

  bool SleepOnTimer(int64_t units) override
  {
    if (!m_timer || !m_timer->SetRelative(static_cast<uint64_t>(units) * 100u))
      return false;
    m_timer->Wait(100);
    return true;
  }

  void Pause() override { CpuPauseOnce(); }

private:
  std::unique_ptr<Threading::WaitableTimer> m_timer;
};

} // namespace

std::unique_ptr<GSPresentClock> MakeSystemPresentClock()
{
  return std::make_unique<SystemPresentClock>();
}
