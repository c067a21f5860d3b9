// The input manager's sources: the SDL game-controller source, made and shut down as the
// "InputSources" settings say and polled for its events, which go through the input manager's event
// entry.
#include "vemux/Input/InputSources.h"
#include "vemux/Input/InputManager.h"
#include "vemux/Input/SDLInputSource.h"

#include "common/SettingsInterface.h"

#include <memory>
#include <mutex>

namespace {

struct Sources
{
  std::mutex mutex;
  std::unique_ptr<SDLInputSource> sdl;
  // The releases of a source shut down, sent at the next poll: the settings lock that a shut-down
  // is made under must not be held while events run.
  std::vector<InputSourceEvent> pending;
};

// Never destroyed: a source outlives every thread that polls it, up to the process's end.
Sources& State()
{
  static Sources* sources = new Sources;
  return *sources;
}

} // namespace

void InputManager::RecreateSources(SettingsInterface& si)
{
  const bool enabled = si.ReadBoolValue("InputSources", "SDL", true);
  const SDLInputSource::Options options = SDLInputSource::Options::From(si);
  Sources& sources = State();
  std::lock_guard lock(sources.mutex);
  // SDL takes its options when its subsystem starts: a change of them restarts the source.
  if (sources.sdl && (!enabled || sources.sdl->options() != options))
  {
    sources.sdl->ReleaseAll(&sources.pending);
    sources.sdl.reset();
  }
  if (enabled && !sources.sdl)
    sources.sdl = SDLInputSource::Create(options);
}

void InputManager::PollSources()
{
  Sources& sources = State();
  std::vector<InputSourceEvent> events;
  {
    std::lock_guard lock(sources.mutex);
    events = std::move(sources.pending);
    sources.pending.clear();
    if (sources.sdl)
      sources.sdl->Poll(&events);
  }
  for (const InputSourceEvent& event : events)
    InvokeEvents(event.key, event.value, event.layout);
}

std::vector<std::pair<std::string, std::string>> InputManager::Internal::ListSourceDevices()
{
  Sources& sources = State();
  std::lock_guard lock(sources.mutex);
  return sources.sdl ? sources.sdl->ListDevices() : std::vector<std::pair<std::string, std::string>>();
}
