// The rich-presence kit: publishes what the player is doing to the chat client's desktop program,
// which takes presence over a local Unix socket (PresenceFrames.h). A worker thread connects,
// shakes hands and writes; the calls below only hand it the latest activity and never wait for
// the service. A missing or closed socket is retried quietly, at most once every few seconds, and
// the activity of the moment is sent again on each new connection. A socket whose listener is
// another user (possible in a shared folder such as /tmp) is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class Error;

namespace RichPresence {

struct Activity
{
  std::string details;
  // Empty: no state line.
  std::string state;
  std::string large_image_key;
  std::string large_image_text;
  // Calendar seconds; 0: no start time.
  int64_t start_time = 0;
};

// Starts the worker for this application id; the socket folder is read from the environment now.
// False with the reason only when the worker cannot start: a service that is not running is
// looked for again later.
bool Initialize(std::string_view application_id, Error* error);
// Replaces the published activity.
void UpdatePresence(const Activity& activity);
// Clears the published activity.
void ClearPresence();
void RunCallbacks();
// Sends a pending change when connected, then closes the connection and ends the worker.
void Shutdown();

// How long the worker waits before it looks for the service again, and for its answer to the
// handshake.
inline constexpr int kRetrySeconds = 3;
inline constexpr int kAnswerSeconds = 5;

} // namespace RichPresence
