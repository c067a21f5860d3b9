#pragma once

#include "platform/netif/HostInterfaces.h"

#include <cstddef>
#include <cstdint>

// IPv4 host sockets as the socket adapter's sessions use them: non-blocking, polled with a zero
// time-out, every send without SIGPIPE. Failures return -1 (or false) and leave the error in
// errno; `classifySocketError` turns it into the few kinds the sessions act on.
namespace netif {

enum class SocketErrorKind {
  WouldBlock,        // try later
  Invalid,           // the socket is not in a state for the call
  Shutdown,          // the side was shut down
  ConnectionReset,   // the peer reset the connection, or refused an earlier datagram
  Other,
};

// The errno value of the thread's last failed socket call.
int lastSocketError();
SocketErrorKind classifySocketError(int error);

// -1 when the socket cannot be made.
int openStreamSocket();
int openDatagramSocket();
void closeSocket(int fd);

bool setReuseAddress(int fd);
bool setBroadcast(int fd);
bool setNonBlocking(int fd);
bool setNoDelay(int fd);
// Asks for a receive buffer of `bytes`, past the system's limit where the process may; false when
// neither request was taken.
bool setReceiveBuffer(int fd, int bytes);
// Has the kernel tell, with the datagrams received, how many the socket dropped (SO_RXQ_OVFL).
bool setReportDrops(int fd);
bool bindSocket(int fd, Ipv4 address, std::uint16_t port);
// A connect that is still in progress on a non-blocking socket counts as a failure whose
// error classifies as WouldBlock.
bool connectSocket(int fd, Ipv4 address, std::uint16_t port);

// Readiness seen by a poll with a zero time-out.
struct SocketReadiness {
  bool readable = false;
  bool writable = false;
  bool exception = false;
};
// False when the poll itself failed.
bool pollSocket(int fd, bool forWrite, SocketReadiness* readiness);
// The pending error of the socket (a finished connect's result); false when it cannot be read.
bool pendingSocketError(int fd, int* error);
// Bytes waiting to be read (the size of the next datagram on a datagram socket); -1 on failure.
long bytesWaiting(int fd);

// `drops`, when given, takes the count of datagrams the socket has dropped since it was made, when
// the kernel told it with this datagram (it does once the count is not 0); otherwise it is left.
long receiveFrom(int fd, void* buffer, std::size_t size, Ipv4* address, std::uint16_t* port,
                 std::uint32_t* drops = nullptr);
long receive(int fd, void* buffer, std::size_t size);
long sendTo(int fd, const void* data, std::size_t length, Ipv4 address, std::uint16_t port);
long sendConnected(int fd, const void* data, std::size_t length);
bool shutdownSend(int fd);
bool shutdownReceive(int fd);

}  // namespace netif
