#pragma once

#include <string_view>

// Writes the whole text to a file descriptor, resuming after interruptions and short writes.
// False when the descriptor refuses it.
bool WriteAllToFd(int fd, std::string_view text);
