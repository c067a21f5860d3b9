// The rich-presence kit: publishes what the player is doing to a presence service on the host.
// No such service exists on this platform, so the shipped kit refuses to initialise and says why;
// tests install a scripted kit that records what it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Error;

namespace RichPresence {

struct Activity
{
  std::string details;
  std::string state;
  std::string large_image_key;
  std::string large_image_text;
  // Calendar seconds.
  int64_t start_time = 0;
};

// False with the reason when no presence service can be reached.
bool Initialize(std::string_view application_id, Error* error);
void UpdatePresence(const Activity& activity);
void ClearPresence();
void RunCallbacks();
void Shutdown();

// A scripted kit for tests: it initialises when `available` is set and records every call.
struct Script
{
  bool available = true;
  int initializations = 0;
  int shutdowns = 0;
  int clears = 0;
  int callback_runs = 0;
  std::vector<Activity> published;
};
// Null restores the shipped kit.
void SetScriptForTests(Script* script);

} // namespace RichPresence
