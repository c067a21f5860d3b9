#pragma once

#include <chrono>

// How often the open physical disc source re-reads a sector to keep the drive spinning (30
// seconds unless changed); takes effect at the next wait.
void discSetKeepAliveInterval(std::chrono::milliseconds interval);
