#include "vemux/Input/SDLInputSource.h"

#include "vemux/Input/InputDeviceNotices.h"
#include "vemux/Input/SDLInputNames.h"

#include "common/Linux/LoadedFunctions.h"
#include "common/Logger.h"
#include "common/SettingsInterface.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

constexpr uint32_t kButtonSubType = 0;
constexpr uint32_t kAxisSubType = 1;
// A stick or trigger nearer its rest than this reads as at rest, so that a worn stick's drift does
// not send a stream of events.
constexpr float kAxisDeadZone = 0.15f;

struct SdlGameControllers
{
  LoadedFunctions library{"libSDL2-2.0.so.0"};
  decltype(&SDL_SetHint) set_hint = nullptr;
  decltype(&SDL_InitSubSystem) init = nullptr;
  decltype(&SDL_QuitSubSystem) quit = nullptr;
  decltype(&SDL_GetError) get_error = nullptr;
  decltype(&SDL_PollEvent) poll_event = nullptr;
  decltype(&SDL_FlushEvents) flush_events = nullptr;
  decltype(&SDL_NumJoysticks) joystick_count = nullptr;
  decltype(&SDL_JoystickGetDeviceInstanceID) device_instance = nullptr;
  decltype(&SDL_IsGameController) is_controller = nullptr;
  decltype(&SDL_GameControllerOpen) open = nullptr;
  decltype(&SDL_GameControllerClose) close = nullptr;
  decltype(&SDL_GameControllerName) name = nullptr;
  decltype(&SDL_GameControllerGetType) type = nullptr;
  decltype(&SDL_GameControllerSetPlayerIndex) set_player = nullptr;

  SdlGameControllers()
  {
    library.Find(set_hint, "SDL_SetHint");
    library.Find(init, "SDL_InitSubSystem");
    library.Find(quit, "SDL_QuitSubSystem");
    library.Find(get_error, "SDL_GetError");
    library.Find(poll_event, "SDL_PollEvent");
    library.Find(flush_events, "SDL_FlushEvents");
    library.Find(joystick_count, "SDL_NumJoysticks");
    library.Find(device_instance, "SDL_JoystickGetDeviceInstanceID");
    library.Find(is_controller, "SDL_IsGameController");
    library.Find(open, "SDL_GameControllerOpen");
    library.Find(close, "SDL_GameControllerClose");
    library.Find(name, "SDL_GameControllerName");
    library.Find(type, "SDL_GameControllerGetType");
    library.Find(set_player, "SDL_GameControllerSetPlayerIndex");
    if (!library.Problem().empty())
      LogWarning("No SDL input source: %s", library.Problem().c_str());
  }
};

// Loaded once for the process, so that a missing library is reported once.
SdlGameControllers* Sdl()
{
  static SdlGameControllers sdl;
  return sdl.library.Problem().empty() ? &sdl : nullptr;
}

InputLayout LayoutOf(SDL_GameControllerType type)
{
  switch (type)
  {
    case SDL_CONTROLLER_TYPE_XBOX360:
    case SDL_CONTROLLER_TYPE_XBOXONE: return InputLayout::Xbox;
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5: return InputLayout::Playstation;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return InputLayout::Nintendo;
    default: return InputLayout::Unknown;
  }
}

// SDL's axis value as -1 to 1 (a trigger 0 to 1), at rest inside the dead zone.
float AxisValue(Sint16 value)
{
  const float scaled = std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f);
  return std::fabs(scaled) < kAxisDeadZone ? 0.0f : scaled;
}

} // namespace

struct SDLInputSource::Controller
{
  SDL_GameController* handle = nullptr;
  SDL_JoystickID instance = -1;
  uint32_t pad = 0;
  InputLayout layout = InputLayout::Unknown;
  std::array<bool, SDLInputNames::kButtonCount> buttons{};
  std::array<float, SDLInputNames::kAxisCount> axes{};

  InputSourceEvent Event(uint32_t sub_type, uint32_t number, float value) const
  {
    return {InputBindingKey::Make(SDLInputNames::kSourceType, sub_type, number, pad), value, layout};
  }

  // The release of everything held: the axes, then the buttons, as SDL sends a removed pad's.
  void Release(std::vector<InputSourceEvent>* events)
  {
    for (uint32_t axis = 0; axis < axes.size(); axis++)
    {
      if (std::exchange(axes[axis], 0.0f) != 0.0f)
        events->push_back(Event(kAxisSubType, axis, 0.0f));
    }
    for (uint32_t button = 0; button < buttons.size(); button++)
    {
      if (std::exchange(buttons[button], false))
        events->push_back(Event(kButtonSubType, button, 0.0f));
    }
  }
};

SDLInputSource::Options SDLInputSource::Options::From(const SettingsInterface& si)
{
  Options options;
  options.raw_input = si.ReadBoolValue("InputSources", "SDLRawInput", false);
  options.enhanced_mode = si.ReadBoolValue("InputSources", "SDLControllerEnhancedMode", true);
  options.ps5_player_led = si.ReadBoolValue("InputSources", "SDLPS5PlayerLED", true);
  return options;
}

std::unique_ptr<SDLInputSource> SDLInputSource::Create(const Options& options)
{
  SdlGameControllers* sdl = Sdl();
  if (!sdl)
    return nullptr;
  // The host program keeps its own signal handlers. The face buttons are named by their place, so
  // SDL maps them by place, not by their labels.
  sdl->set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl->set_hint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  sdl->set_hint(SDL_HINT_JOYSTICK_RAWINPUT, options.raw_input ? "1" : "0");
  sdl->set_hint(SDL_HINT_JOYSTICK_HIDAPI_PS4_RUMBLE, options.enhanced_mode ? "1" : "0");
  sdl->set_hint(SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, options.enhanced_mode ? "1" : "0");
  sdl->set_hint(SDL_HINT_JOYSTICK_HIDAPI_PS5_PLAYER_LED, options.ps5_player_led ? "1" : "0");
  if (sdl->init(SDL_INIT_GAMECONTROLLER) != 0)
  {
    LogError("SDL's game controllers did not start: %s", sdl->get_error());
    return nullptr;
  }
  std::unique_ptr<SDLInputSource> source(new SDLInputSource(options));
  for (int device = 0; device < sdl->joystick_count(); device++)
    source->OpenController(device);
  return source;
}

SDLInputSource::SDLInputSource(const Options& options) : m_options(options) {}

SDLInputSource::~SDLInputSource()
{
  SdlGameControllers* sdl = Sdl();
  for (const std::unique_ptr<Controller>& controller : m_controllers)
    sdl->close(controller->handle);
  sdl->flush_events(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
  sdl->quit(SDL_INIT_GAMECONTROLLER);
}

void SDLInputSource::OpenController(int device_index)
{
  SdlGameControllers* sdl = Sdl();
  const SDL_JoystickID instance = sdl->device_instance(device_index);
  if (!sdl->is_controller(device_index) || std::any_of(m_controllers.begin(), m_controllers.end(),
                                                       [instance](const auto& c) { return c->instance == instance; }))
    return;
  SDL_GameController* handle = sdl->open(device_index);
  if (!handle)
  {
    LogError("Cannot open game controller %d: %s", device_index, sdl->get_error());
    return;
  }
  auto controller = std::make_unique<Controller>();
  controller->handle = handle;
  controller->instance = instance;
  controller->layout = LayoutOf(sdl->type(handle));
  while (
    std::any_of(m_controllers.begin(), m_controllers.end(), [&](const auto& c) { return c->pad == controller->pad; }))
    controller->pad++;
  sdl->set_player(handle, static_cast<int>(controller->pad));
  const char* name = sdl->name(handle);
  LogInfo("Game controller %s connected as SDL-%u", name ? name : "(unnamed)", controller->pad);
  m_controllers.push_back(std::move(controller));
}

void SDLInputSource::CloseController(size_t index, std::vector<InputSourceEvent>* events)
{
  Controller& controller = *m_controllers[index];
  controller.Release(events);
  Sdl()->close(controller.handle);
  LogInfo("Game controller SDL-%u disconnected", controller.pad);
  m_controllers.erase(m_controllers.begin() + static_cast<std::ptrdiff_t>(index));
}

void SDLInputSource::Poll(std::vector<InputSourceEvent>* events)
{
  SdlGameControllers* sdl = Sdl();
  const auto find = [this](SDL_JoystickID instance) -> Controller* {
    for (const std::unique_ptr<Controller>& controller : m_controllers)
    {
      if (controller->instance == instance)
        return controller.get();
    }
    return nullptr;
  };
  SDL_Event event;
  while (sdl->poll_event(&event))
  {
    switch (event.type)
    {
      case SDL_CONTROLLERDEVICEADDED: OpenController(event.cdevice.which); break;
      case SDL_CONTROLLERDEVICEREMOVED:
        for (size_t i = 0; i < m_controllers.size(); i++)
        {
          if (m_controllers[i]->instance == event.cdevice.which)
          {
            const std::string device = fmt::format("SDL-{}", m_controllers[i]->pad);
            CloseController(i, events);
            InputManager::OnDeviceRemoved(device);
            break;
          }
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
      {
        Controller* controller = find(event.cbutton.which);
        const bool pressed = event.cbutton.state == SDL_PRESSED;
        if (controller && event.cbutton.button < controller->buttons.size() &&
            std::exchange(controller->buttons[event.cbutton.button], pressed) != pressed)
          events->push_back(controller->Event(kButtonSubType, event.cbutton.button, pressed ? 1.0f : 0.0f));
        break;
      }
      case SDL_CONTROLLERAXISMOTION:
      {
        Controller* controller = find(event.caxis.which);
        const float value = AxisValue(event.caxis.value);
        if (controller && event.caxis.axis < controller->axes.size() &&
            std::exchange(controller->axes[event.caxis.axis], value) != value)
          events->push_back(controller->Event(kAxisSubType, event.caxis.axis, value));
        break;
      }
      default: break;
    }
  }
}

void SDLInputSource::ReleaseAll(std::vector<InputSourceEvent>* events)
{
  for (const std::unique_ptr<Controller>& controller : m_controllers)
    controller->Release(events);
}

std::vector<std::pair<std::string, std::string>> SDLInputSource::ListDevices() const
{
  std::vector<const Controller*> sorted;
  for (const std::unique_ptr<Controller>& controller : m_controllers)
    sorted.push_back(controller.get());
  std::sort(sorted.begin(), sorted.end(), [](const Controller* a, const Controller* b) { return a->pad < b->pad; });
  std::vector<std::pair<std::string, std::string>> devices;
  for (const Controller* controller : sorted)
  {
    const char* name = Sdl()->name(controller->handle);
    devices.emplace_back("SDL-" + std::to_string(controller->pad), name ? name : "");
  }
  return devices;
}
