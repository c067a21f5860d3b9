#include "vemux/Recording/InputRecordingControls.h"

#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/Recording/InputRecordingLog.h"
#include "vemux/VM/VMManager.h"

namespace {

constexpr float kModeMessageSeconds = 5.0f;

} // namespace

void InputRecordingControls::setMode(uint32_t mode, const char* text, bool wait)
{
  const std::string_view message = Host::LookupTranslationAsView("InputRecordingControls", text);
  if (wait && VMManager::CurrentVMState() != VMRunState::Paused)
  {
    m_pending = [this, mode, message = std::string(message)] {
      m_mode.store(mode, std::memory_order_relaxed);
      InputRecordingLog::ConsoleAndScreen(message, kModeMessageSeconds);
    };
    return;
  }
  m_mode.store(mode, std::memory_order_relaxed);
  InputRecordingLog::ConsoleAndScreen(message, kModeMessageSeconds);
  MTGS::PresentCurrentFrame();
}

void InputRecordingControls::setRecordMode(bool wait)
{
  setMode(kRecordMode, "Record Mode Enabled", wait);
}

void InputRecordingControls::setReplayMode(bool wait)
{
  setMode(kReplayMode, "Replay Mode Enabled", wait);
}

void InputRecordingControls::toggleMode()
{
  if (inReplayMode())
    setRecordMode(true);
  else
    setReplayMode(true);
}

void InputRecordingControls::runQueuedActions()
{
  bool ran = false;
  while (m_pending)
  {
    const std::function<void()> action = std::move(m_pending);
    m_pending = nullptr;
    action();
    ran = true;
  }
  if (ran)
    MTGS::PresentCurrentFrame();
}

void InputRecordingControls::reset()
{
  m_pending = nullptr;
  m_mode.store(kReplayMode, std::memory_order_relaxed);
}
