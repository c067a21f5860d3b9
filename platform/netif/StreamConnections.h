#pragma once

#include <cstddef>

// Blocking stream-socket calls for a server that serves one connection at a time on its own
// thread. Interrupted calls are repeated; failures return -1 (or false) and leave the error in
// errno.
namespace netif {

bool listenSocket(int fd, int backlog);
// The accepted connection (close-on-exec), or -1.
int acceptConnection(int fd);
// Waits for at least one byte; 0 when the peer closed or the socket was shut down.
long receiveBlocking(int fd, void* buffer, std::size_t size);
// Sends every byte, repeating partial sends; a vanished peer gives false, never SIGPIPE.
bool sendAll(int fd, const void* data, std::size_t length);
// Shuts both directions down, waking a thread blocked in accept or receive on the socket.
bool shutdownBoth(int fd);

}  // namespace netif
