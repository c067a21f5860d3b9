#include "platform/netif/StreamConnections.h"

#include <cerrno>
#include <sys/socket.h>

namespace netif {

bool listenSocket(int fd, int backlog)
{
  return listen(fd, backlog) == 0;
}

int acceptConnection(int fd)
{
  int connection;
  do
    connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  while (connection < 0 && errno == EINTR);
  return connection;
}

long receiveBlocking(int fd, void* buffer, std::size_t size)
{
  long n;
  do
    n = recv(fd, buffer, size, 0);
  while (n < 0 && errno == EINTR);
  return n;
}

bool sendAll(int fd, const void* data, std::size_t length)
{
  const char* at = static_cast<const char*>(data);
  while (length > 0)
  {
    const long n = send(fd, at, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    at += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool shutdownBoth(int fd)
{
  return shutdown(fd, SHUT_RDWR) == 0;
}

}  // namespace netif
