// A game controller of SDL's virtual joystick driver for tests and the window host's scripts: SDL
// lists it as a game controller with every button and axis, so the SDL source opens it as it opens
// a connected pad. Its buttons and axes are set here and reach the source's next poll.
#pragma once

#include <string>
#include <string_view>

struct _SDL_Joystick;

class SDLVirtualPad
{
public:
  // Attaches the pad; Problem() says why when it could not.
  SDLVirtualPad();
  // Detaches it.
  ~SDLVirtualPad();
  SDLVirtualPad(const SDLVirtualPad&) = delete;
  SDLVirtualPad& operator=(const SDLVirtualPad&) = delete;

  const std::string& Problem() const { return m_problem; }

  // By the input names of the SDL source's binding texts ("FaceSouth", "LeftX", ...); false for a
  // name of neither kind. An axis takes -1 to 1 (a trigger 0 to 1).
  bool SetButton(std::string_view name, bool pressed);
  bool SetAxis(std::string_view name, float value);

private:
  _SDL_Joystick* m_joystick = nullptr;
  int m_instance = -1;
  std::string m_problem;
};
