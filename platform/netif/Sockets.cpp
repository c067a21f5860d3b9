#include "platform/netif/Sockets.h"

#include "platform/netif/MessageHeader.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netif {

namespace {

sockaddr_in makeAddress(Ipv4 address, std::uint16_t port)
{
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  std::memcpy(&sa.sin_addr, address.data(), 4);
  return sa;
}

bool setIntOption(int fd, int level, int name, int value)
{
  return setsockopt(fd, level, name, &value, sizeof(value)) == 0;
}

struct ErrorKindEntry {
  int error;
  SocketErrorKind kind;
};

// The errno values behind the conditions the sessions tell apart.
constexpr ErrorKindEntry kErrorKinds[] = {
    {EAGAIN, SocketErrorKind::WouldBlock},
    {EWOULDBLOCK, SocketErrorKind::WouldBlock},
    {EINPROGRESS, SocketErrorKind::WouldBlock},
    {EINTR, SocketErrorKind::WouldBlock},
    {EINVAL, SocketErrorKind::Invalid},
    {ENOTCONN, SocketErrorKind::Invalid},
    {EPIPE, SocketErrorKind::Shutdown},
    {ESHUTDOWN, SocketErrorKind::Shutdown},
    {ECONNRESET, SocketErrorKind::ConnectionReset},
    {ECONNREFUSED, SocketErrorKind::ConnectionReset},
};

}  // namespace

int lastSocketError()
{
  return errno;
}

SocketErrorKind classifySocketError(int error)
{
  for (const ErrorKindEntry& entry : kErrorKinds)
    if (entry.error == error)
      return entry.kind;
  return SocketErrorKind::Other;
}

int openStreamSocket()
{
  return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

int openDatagramSocket()
{
  return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

void closeSocket(int fd)
{
  if (fd >= 0)
    close(fd);
}

bool setReuseAddress(int fd)
{
  return setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
}

bool setBroadcast(int fd)
{
  return setIntOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
}

bool setNonBlocking(int fd)
{
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool setNoDelay(int fd)
{
  return setIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

bool setReceiveBuffer(int fd, int bytes)
{
  return setIntOption(fd, SOL_SOCKET, SO_RCVBUFFORCE, bytes) || setIntOption(fd, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool setReportDrops(int fd)
{
  return setIntOption(fd, SOL_SOCKET, SO_RXQ_OVFL, 1);
}

bool bindSocket(int fd, Ipv4 address, std::uint16_t port)
{
  const sockaddr_in sa = makeAddress(address, port);
  return bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0;
}

bool connectSocket(int fd, Ipv4 address, std::uint16_t port)
{
  const sockaddr_in sa = makeAddress(address, port);
  return connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0;
}

bool pollSocket(int fd, bool forWrite, SocketReadiness* readiness)
{
  pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
  const int n = poll(&p, 1, 0);
  if (n < 0)
    return false;
  *readiness = {};
  if (n == 0)
    return true;
  readiness->readable = p.revents & POLLIN;
  // A failed connect shows as an error, and a finished one as writable.
  readiness->exception = p.revents & (POLLERR | POLLNVAL);
  readiness->writable = (p.revents & POLLOUT) && !readiness->exception;
  return true;
}

bool pendingSocketError(int fd, int* error)
{
  socklen_t length = sizeof(*error);
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, error, &length) == 0;
}

long bytesWaiting(int fd)
{
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

long receiveFrom(int fd, void* buffer, std::size_t size, Ipv4* address, std::uint16_t* port, std::uint32_t* drops)
{
  sockaddr_in sa{};
  iovec data{buffer, size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint32_t))];
  msghdr message = receiveHeader(&sa, &data, control, sizeof(control));
  const long n = recvmsg(fd, &message, MSG_DONTWAIT);
  if (n < 0)
    return n;
  std::memcpy(address->data(), &sa.sin_addr, 4);
  *port = ntohs(sa.sin_port);
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c && drops; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
      std::memcpy(drops, CMSG_DATA(c), sizeof(*drops));
  return n;
}

long receive(int fd, void* buffer, std::size_t size)
{
  return recv(fd, buffer, size, MSG_DONTWAIT);
}

long sendTo(int fd, const void* data, std::size_t length, Ipv4 address, std::uint16_t port)
{
  const sockaddr_in sa = makeAddress(address, port);
  return sendto(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa));
}

long sendConnected(int fd, const void* data, std::size_t length)
{
  return send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool shutdownSend(int fd)
{
  return shutdown(fd, SHUT_WR) == 0;
}

bool shutdownReceive(int fd)
{
  return shutdown(fd, SHUT_RD) == 0;
}

}  // namespace netif
