#include "WindowPads.h"

#include "SDLVirtualPad.h"
#include "UiScript.h"

#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(16);

} // namespace

WindowPads::WindowPads(std::function<void()> poll) : m_poll(std::move(poll))
{
  m_thread = std::thread([this] { Run(); });
}

WindowPads::~WindowPads()
{
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_stop_changed.notify_all();
  m_thread.join();
}

void WindowPads::Run()
{
  // One poll in the CPU thread's queue at a time, however long the thread is busy.
  auto queued = std::make_shared<std::atomic<bool>>(false);
  std::unique_lock lock(m_mutex);
  while (!m_stop_changed.wait_for(lock, kPollInterval, [this] { return m_stop; }))
  {
    if (VMManager::CurrentVMState() == VMRunState::Running || queued->exchange(true))
      continue;
    if (!VMManager::PostToCpuThread(
          [poll = m_poll, queued] {
            poll();
            queued->store(false);
          },
          false))
      queued->store(false);
  }
}

void WindowPads::RunCommand(const UiCommand& command)
{
  const auto step = static_cast<VirtualPadStep>(command.code);
  bool done = true;
  if (step == VirtualPadStep::Attach)
  {
    done = !m_virtual_pad;
    if (done)
    {
      m_virtual_pad = std::make_unique<SDLVirtualPad>();
      if (!m_virtual_pad->Problem().empty())
      {
        std::fprintf(stderr, "line %d: no virtual pad: %s\n", command.line, m_virtual_pad->Problem().c_str());
        m_virtual_pad.reset();
      }
    }
  }
  else if (!m_virtual_pad)
  {
    done = false;
  }
  else if (step == VirtualPadStep::Detach)
  {
    m_virtual_pad.reset();
  }
  else if (step == VirtualPadStep::Axis)
  {
    m_virtual_pad->SetAxis(command.file, command.x);
  }
  else
  {
    m_virtual_pad->SetButton(command.file, step == VirtualPadStep::Press);
  }
  if (!done)
    std::fprintf(stderr, "line %d: %s\n", command.line,
                 step == VirtualPadStep::Attach ? "a virtual pad is attached already" : "no virtual pad is attached");

  VMManager::PostToCpuThread(m_poll, true);
}
