// Game controllers through SDL's game-controller API, which the process loads when the first source
// is made. The source opens every controller SDL knows and each one connected later, and turns
// their buttons and axes into input events with the keys of SDLInputNames.h.
#pragma once

#include "vemux/Input/InputBindingTypes.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class SettingsInterface;

struct InputSourceEvent
{
  InputBindingKey key;
  float value;
  InputLayout layout;
};

class SDLInputSource
{
public:
  // The "InputSources" options SDL takes as hints when its game-controller subsystem starts.
  struct Options
  {
    bool raw_input = false;
    bool enhanced_mode = true;
    bool ps5_player_led = true;

    static Options From(const SettingsInterface& si);
    bool operator==(const Options&) const = default;
  };

  // Null when SDL cannot be loaded (said once in the log) or its game-controller subsystem does not
  // start (said each time).
  static std::unique_ptr<SDLInputSource> Create(const Options& options);
  // Closes the controllers and stops the subsystem; the events still queued for them are dropped.
  ~SDLInputSource();
  SDLInputSource(const SDLInputSource&) = delete;
  SDLInputSource& operator=(const SDLInputSource&) = delete;

  const Options& options() const { return m_options; }

  // Reads SDL's events: opens the controllers connected since, appends the input events of the open
  // ones (axes inside the dead zone at rest) and, for a controller gone, the release of every
  // button and axis it held, then closes it.
  void Poll(std::vector<InputSourceEvent>* events);
  // Appends the release of every button and axis the controllers hold, as a shut-down source.
  void ReleaseAll(std::vector<InputSourceEvent>* events);
  // ("SDL-<pad>", the controller's name) of each open controller, by pad number.
  std::vector<std::pair<std::string, std::string>> ListDevices() const;

private:
  struct Controller;

  explicit SDLInputSource(const Options& options);
  void OpenController(int device_index);
  void CloseController(size_t index, std::vector<InputSourceEvent>* events);

  Options m_options;
  std::vector<std::unique_ptr<Controller>> m_controllers;
};
