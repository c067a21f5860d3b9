// The message header recvmsg fills: the sender's address, one data buffer and room for control
// messages.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstddef>

namespace netif {

inline msghdr receiveHeader(sockaddr_in* from, iovec* data, void* control, std::size_t controlSize)
{
  msghdr message{};
  message.msg_name = from;
  message.msg_namelen = sizeof(*from);
  message.msg_iov = data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = controlSize;
  return message;
}

}  // namespace netif
