#pragma once

#include "platform/posix/UniqueFd.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// TAP interfaces: Ethernet frames exchanged with the kernel through /dev/net/tun.
namespace netif {

// Attaches to the TAP interface `name` (made by the kernel when it does not exist and the caller
// may), frames without a packet-information header. Invalid with the reason on failure.
posix::UniqueFd openTap(const std::string& name, std::string* error);
// The names of the TAP interfaces, in the order sysfs lists them.
std::vector<std::string> listTapInterfaces();
std::optional<std::array<std::uint8_t, 6>> hardwareAddress(const std::string& name);
// Whether the interface is administratively up.
bool interfaceUp(const std::string& name);
// The bridge (or other master) the interface is enslaved to; empty when none.
std::string masterInterface(const std::string& name);

// An event descriptor that wakes poll once signalled and stays signalled.
posix::UniqueFd makeWakeEvent();
void signalWakeEvent(int fd);

// One frame from the TAP into `buffer`: its length, or -1.
long readFrame(int fd, void* buffer, std::size_t size);
// One frame to the TAP; true when all of it was taken.
bool writeFrame(int fd, const void* frame, std::size_t length);

// Waits until `fd` is readable or `wake` is signalled. True when `fd` is readable.
bool waitReadable(int fd, int wake);

}  // namespace netif
