#include "SDLVirtualPad.h"

#include "vemux/Input/SDLInputNames.h"

#include "common/Linux/LoadedFunctions.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace {

struct SdlVirtualJoysticks
{
  LoadedFunctions library{"libSDL2-2.0.so.0"};
  decltype(&SDL_SetHint) set_hint = nullptr;
  decltype(&SDL_InitSubSystem) init = nullptr;
  decltype(&SDL_QuitSubSystem) quit = nullptr;
  decltype(&SDL_GetError) get_error = nullptr;
  decltype(&SDL_JoystickAttachVirtualEx) attach = nullptr;
  decltype(&SDL_JoystickDetachVirtual) detach = nullptr;
  decltype(&SDL_NumJoysticks) joystick_count = nullptr;
  decltype(&SDL_JoystickGetDeviceInstanceID) device_instance = nullptr;
  decltype(&SDL_JoystickOpen) open = nullptr;
  decltype(&SDL_JoystickClose) close = nullptr;
  decltype(&SDL_JoystickSetVirtualButton) set_button = nullptr;
  decltype(&SDL_JoystickSetVirtualAxis) set_axis = nullptr;

  SdlVirtualJoysticks()
  {
    library.Find(set_hint, "SDL_SetHint");
    library.Find(init, "SDL_InitSubSystem");
    library.Find(quit, "SDL_QuitSubSystem");
    library.Find(get_error, "SDL_GetError");
    library.Find(attach, "SDL_JoystickAttachVirtualEx");
    library.Find(detach, "SDL_JoystickDetachVirtual");
    library.Find(joystick_count, "SDL_NumJoysticks");
    library.Find(device_instance, "SDL_JoystickGetDeviceInstanceID");
    library.Find(open, "SDL_JoystickOpen");
    library.Find(close, "SDL_JoystickClose");
    library.Find(set_button, "SDL_JoystickSetVirtualButton");
    library.Find(set_axis, "SDL_JoystickSetVirtualAxis");
  }
};

SdlVirtualJoysticks& Sdl()
{
  static SdlVirtualJoysticks sdl;
  return sdl;
}

} // namespace

SDLVirtualPad::SDLVirtualPad()
{
  SdlVirtualJoysticks& sdl = Sdl();
  if (!sdl.library.Problem().empty())
  {
    m_problem = sdl.library.Problem();
    return;
  }
  // The joystick subsystem is kept while the pad lives, whether or not a source runs.
  sdl.set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl.init(SDL_INIT_JOYSTICK) != 0)
  {
    m_problem = sdl.get_error();
    return;
  }
  SDL_VirtualJoystickDesc description{};
  description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  description.naxes = SDL_CONTROLLER_AXIS_MAX;
  description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  description.name = "Virtual Pad";
  const int device = sdl.attach(&description);
  m_instance = device < 0 ? -1 : sdl.device_instance(device);
  m_joystick = device < 0 ? nullptr : sdl.open(device);
  if (!m_joystick)
  {
    m_problem = sdl.get_error();
    sdl.quit(SDL_INIT_JOYSTICK);
  }
}

SDLVirtualPad::~SDLVirtualPad()
{
  if (!m_joystick)
    return;
  SdlVirtualJoysticks& sdl = Sdl();
  for (int device = 0; device < sdl.joystick_count(); device++)
  {
    if (sdl.device_instance(device) == m_instance)
    {
      sdl.detach(device);
      break;
    }
  }
  sdl.close(m_joystick);
  sdl.quit(SDL_INIT_JOYSTICK);
}

bool SDLVirtualPad::SetButton(std::string_view name, bool pressed)
{
  const std::optional<InputBindingKey> key = SDLInputNames::ParseInput(0, name);
  if (!m_joystick || !key || key->SubType() != 0)
    return false;
  return Sdl().set_button(m_joystick, static_cast<int>(key->Data()), pressed ? SDL_PRESSED : SDL_RELEASED) == 0;
}

bool SDLVirtualPad::SetAxis(std::string_view name, float value)
{
  const std::optional<InputBindingKey> key = SDLInputNames::ParseInput(0, name);
  if (!m_joystick || !key || key->SubType() != 1 || key->Modifier() != InputBindingKey::ModifierFullAxis ||
      key->Invert())
    return false;
  const auto position = static_cast<Sint16>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
  return Sdl().set_axis(m_joystick, static_cast<int>(key->Data()), position) == 0;
}
